//===- BenchIR.cpp - Inputs of the dependence analysis benchmarks ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "BenchIR.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/LoopUtils.h"
#include "mlir/Dialect/Affine/Transforms/Passes.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/InitAllDialects.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

using namespace mlir;

namespace ostrel {
namespace bench {

// Supplies benchmark inputs in stages: a context is made, stencil text is generated or a kernel
// path chosen, the parser turns either into an owned module, and functions and memory operations
// are collected from that. The collected lists hold plain handles into the module, so the module
// must outlive them, and the context must outlive the module. Unrolling rewrites the module in
// place, so it has to run before anything is collected.
std::unique_ptr<MLIRContext> makeBenchContext() {
  DialectRegistry registry;
  registerAllDialects(registry);
  // Threading starts disabled because MLIRContext::setThreadPool, which the parallel benchmark
  // calls later, requires that.
  auto context =
      std::make_unique<MLIRContext>(registry, MLIRContext::Threading::DISABLED);
  // Registration only makes dialects available; operations created through a builder, without a
  // parser to load their dialect, need it loaded already.
  context->loadDialect<affine::AffineDialect, arith::ArithDialect,
                       func::FuncDialect, memref::MemRefDialect>();
  return context;
}

std::string makeStencilSource(unsigned numMemoryOps, unsigned depth) {
  // Each point takes three loads and one store, so 8 operations make 2 points. Fewer than 4 would
  // give no points and a step of 0, which affine.for rejects.
  unsigned numPoints = numMemoryOps / 4;
  std::string source;
  llvm::raw_string_ostream os(source);

  std::string memrefType = "memref<";
  for (unsigned dim = 0; dim < depth; ++dim)
    memrefType += "?x";
  memrefType += "f32>";

  os << "func.func @stencil(%A: " << memrefType << ", %B: " << memrefType
     << ") {\n";
  std::string indent = "  ";
  for (unsigned level = 0; level < depth; ++level) {
    bool innermost = level + 1 == depth;
    os << indent << "affine.for %i" << level << " = 0 to "
       << (innermost ? 1024 : 64);
    // Stepping by the number of points makes iterations continue each other: with 2 points, one
    // iteration stores at offsets 1 and 2, and the next begins at 3.
    if (innermost)
      os << " step " << numPoints;
    os << " {\n";
    indent += "  ";
  }

  // The outer subscripts are the outer induction variables; the innermost
  // one is offset by the point's position.
  std::string outerSubscripts;
  for (unsigned level = 0; level + 1 < depth; ++level)
    outerSubscripts += "%i" + std::to_string(level) + ", ";
  std::string innermostIv = "%i" + std::to_string(depth - 1);
  // At depth 3, offset 2 yields "%i0, %i1, %i2 + 2"; at depth 1 there is no outer part, leaving
  // "%i0 + 2".
  auto subscripts = [&](unsigned offset) {
    return outerSubscripts + innermostIv + " + " + std::to_string(offset);
  };

  for (unsigned point = 0; point < numPoints; ++point) {
    std::string p = std::to_string(point);
    for (unsigned neighbour = 0; neighbour < 3; ++neighbour)
      os << indent << "%a" << p << "_" << neighbour << " = affine.load %A["
         << subscripts(point + neighbour) << "] : " << memrefType << "\n";
    os << indent << "%s" << p << "_0 = arith.addf %a" << p << "_0, %a" << p
       << "_1 : f32\n";
    os << indent << "%s" << p << "_1 = arith.addf %s" << p << "_0, %a" << p
       << "_2 : f32\n";
    // The store goes to the middle of the three loaded positions: point 0 loads offsets 0 to 2 and
    // stores at 1.
    os << indent << "affine.store %s" << p << "_1, %B[" << subscripts(point + 1)
       << "] : " << memrefType << "\n";
  }

  for (unsigned level = depth; level > 0; --level) {
    indent.resize(indent.size() - 2);
    os << indent << "}\n";
  }
  os << "  return\n}\n";
  return source;
}

OwningOpRef<ModuleOp> parseBenchModule(MLIRContext &context,
                                       llvm::StringRef source) {
  return parseSourceString<ModuleOp>(source, &context);
}

OwningOpRef<ModuleOp> parseBenchFile(MLIRContext &context,
                                     llvm::StringRef path) {
  return parseSourceFile<ModuleOp>(path, &context);
}

bool unrollInnermostLoops(ModuleOp module, unsigned factor) {
  PassManager pm(module.getContext());
  // A trip count that the factor does not divide leaves a cleanup loop, whose memory operations
  // are collected too.
  pm.addNestedPass<func::FuncOp>(affine::createLoopUnrollPass(factor));
  return succeeded(pm.run(module));
}

SmallVector<func::FuncOp> getDefinedFunctions(ModuleOp module) {
  SmallVector<func::FuncOp> functions;
  module.walk([&](func::FuncOp function) {
    if (!function.isExternal())
      functions.push_back(function);
  });
  return functions;
}

MemoryOpSet collectMemoryOps(func::FuncOp function) {
  MemoryOpSet set;
  // Memory operations hold no regions, so post-order visits them in text order.
  function->walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(op))
      set.memoryOps.push_back(op);
  });
  std::vector<SmallVector<affine::AffineForOp, 2>> loopLevels;
  affine::gatherLoops(function, loopLevels);
  // gatherLoops groups loops by depth, so two separate nests of two loops count as 2 levels, not
  // 4.
  set.numLoopLevels = loopLevels.size();
  return set;
}

std::string getPolyBenchDir() {
  if (const char *dir = std::getenv("OSTREL_POLYBENCH_DIR"))
    return dir;
  return OSTREL_BENCH_POLYBENCH_DIR;
}

} // namespace bench
} // namespace ostrel
