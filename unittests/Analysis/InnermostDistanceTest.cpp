//===- InnermostDistanceTest.cpp - A client's answers against the report --===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The example client examples/consumer/innermost-distances.cpp computes, from
// getPlacedDependences alone (carried-distance.h, which this test includes),
// the smallest distance that each innermost affine.for carries. On every
// innermost loop of the PolyBench kernels, its answer must be the report's: the
// loop summary's smallest distance where the report calls the loop sequential,
// none where it calls it parallel; and both must agree with
// mlir::affine::isLoopMemoryParallel wherever the report knows the answer.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/DependenceReport.h"

#include "PolyBenchKernels.h"
#include "TestIR.h"
#include "carried-distance.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Path.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::report;
using namespace ostrel::support;

namespace {

std::string formatDistance(std::optional<int64_t> distance) {
  return distance ? std::to_string(*distance) : "none";
}

TEST(InnermostDistanceTest, ClientAgreesWithReportOnPolyBench) {
  SmallVector<std::string> kernels = listPolyBenchKernels(OSTREL_POLYBENCH_DIR);
  ASSERT_EQ(kernels.size(), 30u) << "kernels at " << OSTREL_POLYBENCH_DIR;

  std::unique_ptr<MLIRContext> contextOwner = ostrel::test::makeKernelContext();
  MLIRContext &context = *contextOwner;

  // On the suite: 43 sequential innermost loops, 30 parallel, none unknown.
  unsigned numSequential = 0, numParallel = 0;
  std::vector<std::string> differences;
  for (const std::string &path : kernels) {
    std::string kernel = llvm::sys::path::stem(path).str();
    OwningOpRef<ModuleOp> module = parseSourceFile<ModuleOp>(path, &context);
    ASSERT_TRUE(module) << path;
    for (func::FuncOp func : module->getOps<func::FuncOp>()) {
      if (func.isDeclaration())
        continue;
      MemoryDependenceAnalysis analysis(func);
      FunctionReport report = buildFunctionReport(func, analysis);
      for (const Loop &reportLoop : report.loops) {
        auto loop = dyn_cast<affine::AffineForOp>(reportLoop.op);
        if (!loop)
          continue;
        bool innermost = true;
        loop.getBody()->walk([&](affine::AffineForOp) { innermost = false; });
        if (!innermost)
          continue;

        std::optional<int64_t> distance =
            getSmallestCarriedDistance(analysis, loop);
        const LoopSummary &summary = reportLoop.summary;
        std::string where = kernel + " L" + std::to_string(reportLoop.number) +
                            " (" + reportLoop.location + ")";
        auto differ = [&](const std::string &what) {
          differences.push_back(where + ": " + what);
        };
        switch (summary.verdict) {
        case LoopVerdict::Sequential:
          ++numSequential;
          if (!distance || distance != summary.minDistance)
            differ("client " + formatDistance(distance) +
                   ", report sequential, smallest distance " +
                   formatDistance(summary.minDistance));
          break;
        case LoopVerdict::Parallel:
          ++numParallel;
          if (distance)
            differ("client " + formatDistance(distance) + ", report parallel");
          break;
        case LoopVerdict::Unknown:
        case LoopVerdict::Reduction:
          continue;
        }
        bool mlirParallel = affine::isLoopMemoryParallel(loop);
        if (mlirParallel != (summary.verdict == LoopVerdict::Parallel))
          differ(std::string("isLoopMemoryParallel says ") +
                 (mlirParallel ? "parallel" : "not parallel") + ", report " +
                 getLoopVerdictName(summary.verdict).str());
        if (mlirParallel != !distance)
          differ(std::string("isLoopMemoryParallel says ") +
                 (mlirParallel ? "parallel" : "not parallel") + ", client " +
                 formatDistance(distance));
      }
    }
  }
  EXPECT_TRUE(differences.empty()) << llvm::join(differences, "\n");
  // Both answers occur often enough on the suite for the comparison to mean
  // something.
  EXPECT_GE(numSequential, 10u);
  EXPECT_GE(numParallel, 10u);
}

} // namespace
