//===- ParallelConstructionTest.cpp - Threads change nothing in the table -===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Builds the table of each function twice, on the context's thread pool and
// with multi-threading disabled, and compares the two record by record:
// sources, verdicts, components and placements, in order. The inputs are the
// PolyBench kernels as written and with their innermost loops unrolled by 2
// (in the same pipeline, so that the IR was changed in place), and a
// generated function of 160 accesses.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DescribeDependences.h"
#include "PolyBenchKernels.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/Transforms/Passes.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/Path.h"
#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace ostrel::analysis;

namespace {

/// Checks that every function of `module` gets the same table with and
/// without threads; returns how many of them were large enough to be built
/// in parallel.
unsigned checkModule(ModuleOp module, const std::string &where) {
  MLIRContext *context = module.getContext();
  unsigned numParallel = 0;
  module.walk([&](func::FuncOp func) {
    if (func.isExternal())
      return;
    unsigned numMemoryOps = 0;
    func->walk([&](Operation *op) {
      numMemoryOps +=
          isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(
              op);
    });
    numParallel += numMemoryOps >= 8;
    context->enableMultithreading();
    std::string threaded = ostrel::test::renderAnswers(func);
    context->disableMultithreading();
    std::string serial = ostrel::test::renderAnswers(func);
    context->enableMultithreading();
    EXPECT_EQ(threaded, serial) << where << " @" << func.getSymName().str();
  });
  return numParallel;
}

TEST(ParallelConstructionTest, PolyBenchKernelsAsWrittenAndUnrolled) {
  SmallVector<std::string> kernels =
      ostrel::support::listPolyBenchKernels(OSTREL_POLYBENCH_DIR);
  ASSERT_EQ(kernels.size(), 30u);
  unsigned numParallel = 0;
  for (const std::string &path : kernels) {
    std::string kernel = llvm::sys::path::stem(path).str();
    for (unsigned factor : {1u, 2u}) {
      auto context = ostrel::test::makeKernelContext();
      OwningOpRef<ModuleOp> module =
          ostrel::test::parseKernel(*context, path, factor);
      ASSERT_TRUE(module);
      numParallel +=
          checkModule(*module, kernel + "@" + std::to_string(factor));
    }
  }
  // The unrolled kernels must exercise the parallel construction.
  EXPECT_GT(numParallel, 10u);
}

TEST(ParallelConstructionTest, GeneratedWideLoop) {
  // 160 accesses to two memrefs in a two-deep nest, shifted copies of each
  // other, some equal: loop-carried and same-iteration records of every kind.
  std::string source =
      "func.func @wide(%A: memref<64x64xf32>, %B: memref<64x64xf32>, %c: "
      "f32) {\n  affine.for %i = 0 to 32 {\n    affine.for %j = 0 to 32 {\n";
  for (int k = 0; k < 160; ++k) {
    std::string memref = k % 2 ? "%A" : "%B";
    std::string subscript = "[%i + " + std::to_string(k % 5) + ", %j + " +
                            std::to_string(k % 3) + "]";
    if (k % 4 == 0)
      source += "      affine.store %c, " + memref + subscript +
                " : memref<64x64xf32>\n";
    else
      source += "      %v" + std::to_string(k) + " = affine.load " + memref +
                subscript + " : memref<64x64xf32>\n";
  }
  source += "    }\n  }\n  return\n}\n";
  auto context = ostrel::test::makeContext();
  auto module = ostrel::test::parseModule(*context, source);
  ASSERT_TRUE(module);
  EXPECT_EQ(checkModule(*module, "wide"), 1u);
}

} // namespace
