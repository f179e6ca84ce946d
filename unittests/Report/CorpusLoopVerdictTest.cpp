//===- CorpusLoopVerdictTest.cpp - Report against MLIR on PolyBench -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// On every loop of the PolyBench kernels, compares the report's loop verdict
// with mlir::affine::isLoopMemoryParallel, and checks that the depths and
// kinds recovered from the record positions match what the nesting of each
// pair predicts.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/DependenceReport.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "PolyBenchKernels.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/Math/IR/Math.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/Path.h"
#include "gtest/gtest.h"

#include <set>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::report;
using namespace ostrel::support;

namespace {

/// The loops where the report deliberately disagrees with MLIR, as
/// "kernel:loop number", and why the report is right. Empty: on the suite
/// the two agree on every loop.
const std::set<std::string> expectedDifferences = {};

std::unique_ptr<MLIRContext> makeCorpusContext() {
  DialectRegistry registry;
  registry
      .insert<affine::AffineDialect, arith::ArithDialect, func::FuncDialect,
              LLVM::LLVMDialect, math::MathDialect, memref::MemRefDialect>();
  auto context = std::make_unique<MLIRContext>(registry);
  context->loadAllAvailableDialects();
  return context;
}

/// Checks the recovered depth and kind of every record of `report` against
/// the nesting: for each depth d and each source sharing at least d
/// `affine.for` loops with the destination, in source order, one
/// loop-carried record, optionally followed by a same-iteration record, which
/// only exists at the depth equal to the destination's loop count.
void checkRecordPositions(const FunctionReport &report,
                          const std::string &where) {
  unsigned numLevels = 0;
  SmallVector<SmallVector<affine::AffineForOp, 4>, 8> forLoops;
  for (const MemoryAccess &access : report.accesses) {
    affine::getAffineForIVs(*access.op, &forLoops.emplace_back());
    numLevels = std::max<unsigned>(numLevels, forLoops.back().size());
  }
  for (const MemoryAccess &destination : report.accesses) {
    SmallVector<std::pair<unsigned, unsigned>, 16> expected; // depth, source
    for (unsigned depth = 1; depth <= numLevels; ++depth) {
      for (const MemoryAccess &source : report.accesses) {
        if (source.number == destination.number)
          continue;
        Operation *pair[] = {source.op, destination.op};
        if (affine::getInnermostCommonLoopDepth(pair) >= depth)
          expected.emplace_back(depth, source.number);
      }
    }
    SmallVector<std::pair<unsigned, unsigned>, 16> loopCarried;
    const DependenceRecord *previous = nullptr;
    bool seenOrdering = false;
    for (const DependenceRecord &record : destination.dependences) {
      // Ordering records follow the table's, for pairs whose destination
      // lies in loops that do not all hold the source.
      if (!record.inTable) {
        unsigned numDestLoops = forLoops[destination.number].size();
        EXPECT_TRUE(numDestLoops == 0 || record.depth <= numDestLoops) << where;
        EXPECT_TRUE(record.sameIteration && !record.carrier) << where;
        EXPECT_NE(record.verdict, affine::DependenceResult::NoDependence)
            << where;
        seenOrdering = true;
        continue;
      }
      ASSERT_FALSE(seenOrdering) << where;
      if (!record.sameIteration) {
        loopCarried.emplace_back(record.depth, record.source);
        previous = &record;
        continue;
      }
      ASSERT_TRUE(previous) << where;
      EXPECT_EQ(previous->source, record.source) << where;
      EXPECT_EQ(previous->depth, record.depth) << where;
      EXPECT_EQ(record.depth, forLoops[destination.number].size()) << where;
      // [0, 0] on each loop, or undecided without components.
      if (record.verdict == affine::DependenceResult::HasDependence) {
        EXPECT_EQ(record.components.size(), record.depth) << where;
      } else {
        EXPECT_TRUE(record.components.empty()) << where;
      }
      previous = nullptr;
    }
    EXPECT_EQ(loopCarried, expected)
        << where << ", destination #" << destination.number;
  }
}

TEST(CorpusLoopVerdictTest, AgreesWithIsLoopMemoryParallel) {
  SmallVector<std::string> kernels = listPolyBenchKernels(OSTREL_POLYBENCH_DIR);
  // The whole suite, so that a lost kernel is noticed.
  ASSERT_EQ(kernels.size(), 30u) << "kernels at " << OSTREL_POLYBENCH_DIR;

  auto context = makeCorpusContext();
  unsigned numLoops = 0;
  std::set<std::string> differences;
  for (const std::string &path : kernels) {
    std::string kernel = llvm::sys::path::stem(path).str();
    OwningOpRef<ModuleOp> module = parseSourceFile<ModuleOp>(path, &*context);
    ASSERT_TRUE(module) << path;
    module->walk([&](func::FuncOp func) {
      if (func.isExternal())
        return;
      MemoryDependenceAnalysis analysis(func);
      FunctionReport report = buildFunctionReport(func, analysis);
      checkRecordPositions(report, kernel);
      for (const Loop &loop : report.loops) {
        auto forOp = dyn_cast<affine::AffineForOp>(loop.op);
        if (!forOp)
          continue;
        ++numLoops;
        bool mlirParallel = affine::isLoopMemoryParallel(forOp);
        bool reportParallel = loop.summary.verdict == LoopVerdict::Parallel;
        if (mlirParallel != reportParallel)
          differences.insert(kernel + ":" + std::to_string(loop.number));
        // Undecided pairs never count as parallel.
        if (loop.summary.numFailures > 0 || loop.summary.numUntestedPairs > 0) {
          EXPECT_NE(loop.summary.verdict, LoopVerdict::Parallel)
              << kernel << " L" << loop.number;
        }
      }
    });
  }
  EXPECT_GT(numLoops, 0u);
  EXPECT_EQ(differences, expectedDifferences);
}

} // namespace
