//===- DependenceEngineTest.cpp - The engine gives MLIR's answers ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Builds every function twice, once on the analysis' own dependence engine
// and once on MLIR's `checkMemrefAccessDependence`
// (DependenceAnalysisOptions::useMLIRDependenceTest), and compares every
// answer: the table's records with their placements, the ordering
// dependences beyond the table, and the self-dependence of every write
// across every loop around it. The inputs are the PolyBench kernels as
// written and with their innermost loops unrolled by 8, generated stencils
// whose pairs share one, two or three loops, and the random programs with
// every construct (OSTREL_RANDOM_PROGRAMS of them per kind, default 1000).
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DescribeDependences.h"
#include "PolyBenchKernels.h"
#include "RandomAffineProgram.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/Transforms/Passes.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/GPU/IR/GPUDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/Path.h"
#include "gtest/gtest.h"

#include <cstdlib>
#include <string>

using namespace mlir;
using namespace ostrel::analysis;

namespace {

/// Expects the engine and MLIR's test to answer alike for every function of
/// `module`.
void expectSameAnswers(ModuleOp module, const std::string &where) {
  DependenceAnalysisOptions reference;
  reference.useMLIRDependenceTest = true;
  module.walk([&](func::FuncOp func) {
    if (func.isExternal())
      return;
    EXPECT_EQ(ostrel::test::renderAnswers(func),
              ostrel::test::renderAnswers(func, reference))
        << where << " @" << func.getSymName().str();
  });
}

TEST(DependenceEngineTest, PolyBenchKernelsAsWrittenAndUnrolled) {
  SmallVector<std::string> kernels =
      ostrel::support::listPolyBenchKernels(OSTREL_POLYBENCH_DIR);
  ASSERT_EQ(kernels.size(), 30u);
  for (const std::string &path : kernels) {
    std::string kernel = llvm::sys::path::stem(path).str();
    for (unsigned factor : {1u, 8u}) {
      auto context = ostrel::test::makeKernelContext();
      OwningOpRef<ModuleOp> module =
          ostrel::test::parseKernel(*context, path, factor);
      ASSERT_TRUE(module);
      expectSameAnswers(*module, kernel + "@" + std::to_string(factor));
    }
  }
}

/// Returns a stencil of `numPoints` points in a nest of `depth` loops: each
/// point reads three neighbours of one array and writes one, so that the
/// pairs on it depend at distances of every sign along the innermost loop,
/// with steps and offsets that keep some pairs apart.
std::string makeStencil(unsigned numPoints, unsigned depth) {
  std::string memrefType = "memref<";
  for (unsigned dim = 0; dim < depth; ++dim)
    memrefType += "?x";
  memrefType += "f32>";
  std::string source = "func.func @stencil(%A: " + memrefType + ") {\n";
  std::string outer;
  for (unsigned level = 0; level < depth; ++level) {
    bool innermost = level + 1 == depth;
    source += "affine.for %i" + std::to_string(level) + " = 0 to " +
              (innermost ? "96 step 2" : "9") + " {\n";
    if (!innermost)
      outer += "%i" + std::to_string(level) + ", ";
  }
  std::string iv = "%i" + std::to_string(depth - 1);
  for (unsigned point = 0; point < numPoints; ++point) {
    std::string p = std::to_string(point);
    for (unsigned neighbour = 0; neighbour < 3; ++neighbour)
      source += "%a" + p + "_" + std::to_string(neighbour) +
                " = affine.load %A[" + outer + iv + " + " +
                std::to_string(point * 3 + neighbour) + "] : " + memrefType +
                "\n";
    source += "affine.store %a" + p + "_0, %A[" + outer + iv + " + " +
              std::to_string(point * 5 % 7) + "] : " + memrefType + "\n";
  }
  for (unsigned level = 0; level < depth; ++level)
    source += "}\n";
  return source + "return\n}\n";
}

TEST(DependenceEngineTest, GeneratedStencils) {
  auto context = ostrel::test::makeContext();
  for (unsigned depth : {1u, 2u, 3u}) {
    auto module = ostrel::test::parseModule(*context, makeStencil(12, depth));
    ASSERT_TRUE(module);
    expectSameAnswers(*module, "stencil of depth " + std::to_string(depth));
  }
}

TEST(DependenceEngineTest, RandomPrograms) {
  auto context = ostrel::test::makeContext();
  context->loadDialect<gpu::GPUDialect>();
  // OSTREL_RANDOM_PROGRAMS widens the run, as for the oracle's random test.
  uint64_t numPrograms = 1000;
  if (const char *value = std::getenv("OSTREL_RANDOM_PROGRAMS"))
    numPrograms = std::strtoull(value, nullptr, 10);
  for (bool localBuffers : {false, true}) {
    ostrel::test::RandomProgramOptions options;
    options.allConstructs = true;
    options.localBuffers = localBuffers;
    for (uint64_t seed = 1; seed <= numPrograms; ++seed) {
      ostrel::test::RandomProgram program =
          ostrel::test::generateRandomAffineProgram(seed, options);
      auto module = ostrel::test::parseModule(*context, program.text);
      ASSERT_TRUE(module) << program.text;
      expectSameAnswers(*module,
                        "seed " + std::to_string(seed) + "\n" + program.text);
    }
  }
}

} // namespace
