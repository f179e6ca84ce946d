//===- DependenceReportTest.cpp - Building the report of a function -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/DependenceReport.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"

#include "TestIR.h"
#include "gtest/gtest.h"

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::report;
using namespace ostrel::test;

namespace {

/// Parses `source` and builds the report of its first function.
struct ReportFixture {
  explicit ReportFixture(StringRef source)
      : context(makeContext()), module(parseModule(*context, source)) {
    if (!module)
      return;
    func::FuncOp func = getFirstFunction(*module);
    MemoryDependenceAnalysis analysis(func);
    report = buildFunctionReport(func, analysis);
  }

  std::unique_ptr<MLIRContext> context;
  OwningOpRef<ModuleOp> module;
  FunctionReport report;
};

/// Renders a record as "source:depth:LC|SI:type:verdict".
std::string describe(const DependenceRecord &record) {
  return (Twine(record.source) + ":" + Twine(record.depth) + ":" +
          (record.sameIteration ? "SI" : "LC") + ":" +
          getDependenceTypeName(record.type) + ":" +
          getVerdictName(record.verdict))
      .str();
}

std::vector<std::string> describeAll(const MemoryAccess &access) {
  std::vector<std::string> result;
  for (const DependenceRecord &record : access.dependences)
    result.push_back(describe(record));
  return result;
}

TEST(DependenceReportTest, NumbersTypesAndSameIteration) {
  ReportFixture fixture(R"mlir(
    func.func @f(%A: memref<10x10xf32>, %B: memref<10xf32>) {
      affine.for %i = 0 to 10 {
        affine.for %j = 0 to 9 {
          %v = affine.load %A[%i, %j] : memref<10x10xf32>
          affine.store %v, %A[%i, %j + 1] : memref<10x10xf32>
          %w = affine.load %A[%i, %j + 1] : memref<10x10xf32>
        }
        %b = affine.load %B[%i * 2 - 1] : memref<10xf32>
      }
      return
    })mlir");
  const FunctionReport &report = fixture.report;
  EXPECT_EQ(report.name, "f");
  ASSERT_EQ(report.loops.size(), 2u);
  EXPECT_EQ(report.loops[0].inductionVar, "%arg2");
  EXPECT_EQ(report.loops[0].depth, 1u);
  EXPECT_EQ(report.loops[1].depth, 2u);
  EXPECT_EQ(report.loops[1].parent, 0u);

  ASSERT_EQ(report.accesses.size(), 4u);
  const MemoryAccess &store = report.accesses[1];
  EXPECT_EQ(store.opName, "affine.store");
  EXPECT_TRUE(store.isWrite);
  EXPECT_EQ(store.memref, "%arg0");
  EXPECT_EQ(store.subscripts,
            (SmallVector<std::string, 2>{"%arg2", "%arg3 + 1"}));
  EXPECT_EQ(store.loops, (SmallVector<unsigned, 4>{0, 1}));
  EXPECT_EQ(report.accesses[3].subscripts,
            (SmallVector<std::string, 2>{"%arg2 * 2 - 1"}));
  EXPECT_EQ(report.accesses[3].loops, (SmallVector<unsigned, 4>{0}));

  // The second load reads what the store wrote in the same iteration, and
  // what the store writes is read by the first load one iteration later.
  EXPECT_EQ(describeAll(report.accesses[2]),
            (std::vector<std::string>{
                "0:1:LC:RAR:NoDependence", "1:1:LC:RAW:NoDependence",
                "3:1:LC:RAR:NoDependence", "0:2:LC:RAR:NoDependence",
                "1:2:LC:RAW:NoDependence", "1:2:SI:RAW:HasDependence"}));
  EXPECT_EQ(describeAll(report.accesses[0]),
            (std::vector<std::string>{
                "1:1:LC:RAW:NoDependence", "2:1:LC:RAR:NoDependence",
                "3:1:LC:RAR:NoDependence", "1:2:LC:RAW:HasDependence",
                "2:2:LC:RAR:HasDependence"}));
  const DependenceRecord &carried = report.accesses[0].dependences[3];
  EXPECT_EQ(carried.carrier, 1u);
  ASSERT_EQ(carried.components.size(), 2u);
  EXPECT_EQ(carried.components[0].loop, 0u);
  EXPECT_EQ(carried.components[0].lb, 0);
  EXPECT_EQ(carried.components[1].loop, 1u);
  EXPECT_EQ(carried.components[1].lb, 1);
  EXPECT_EQ(carried.components[1].ub, 1);
  const DependenceRecord &same = report.accesses[2].dependences[5];
  EXPECT_FALSE(same.carrier);
  ASSERT_EQ(same.components.size(), 2u);
  EXPECT_EQ(same.components[1].loop, 1u);
  EXPECT_EQ(same.components[1].lb, 0);

  // The j loop carries the store-to-load RAW (the RAR is not counted); the
  // i loop carries nothing.
  EXPECT_EQ(report.loops[0].summary.verdict, LoopVerdict::Parallel);
  EXPECT_EQ(report.loops[1].summary.verdict, LoopVerdict::Sequential);
  EXPECT_EQ(report.loops[1].summary.numDependences, 1u);
  EXPECT_EQ(report.loops[1].summary.minDistance, 1);
}

// The else region runs for %i < 5, where the then region does not: the
// store writes elements that the load never reads, and no iteration writes
// another's element, whatever MLIR's domain of the else region says.
TEST(DependenceReportTest, ElseRegionsRunWhereTheConditionFails) {
  ReportFixture fixture(R"mlir(
    #set = affine_set<(d0) : (d0 - 5 >= 0)>
    func.func @f(%A: memref<10xf32>) {
      affine.for %i = 0 to 10 {
        affine.if #set(%i) {
          %v = affine.load %A[%i] : memref<10xf32>
        } else {
          %c = arith.constant 0.0 : f32
          affine.store %c, %A[%i] : memref<10xf32>
        }
      }
      return
    })mlir");
  const FunctionReport &report = fixture.report;
  ASSERT_EQ(report.accesses.size(), 2u);
  EXPECT_EQ(describeAll(report.accesses[1]),
            (std::vector<std::string>{"0:1:LC:WAR:NoDependence"}));
  EXPECT_EQ(report.loops[0].summary.numFailures, 0u);
  EXPECT_EQ(report.loops[0].summary.verdict, LoopVerdict::Parallel);
}

TEST(DependenceReportTest, ParallelDimensionsAreLoops) {
  // MLIR's depths count the affine.parallel dimension; the record of depth 2
  // names the second affine.for, %j, which carries the RAW dependence, not
  // %p. Components follow every loop dimension. No record speaks for %p:
  // the report tests its pairs, which touch different rows.
  ReportFixture fixture(R"mlir(
    func.func @f(%A: memref<100x100xf32>) {
      affine.for %i = 0 to 10 {
        affine.parallel (%p) = (0) to (10) {
          affine.for %j = 1 to 10 {
            %v = affine.load %A[%p, %j - 1] : memref<100x100xf32>
            affine.store %v, %A[%p, %j] : memref<100x100xf32>
          }
        }
      }
      return
    })mlir");
  const FunctionReport &report = fixture.report;
  ASSERT_EQ(report.loops.size(), 3u);
  EXPECT_EQ(report.loops[1].opName, "affine.parallel");
  EXPECT_EQ(report.loops[2].depth, 3u);
  const MemoryAccess &load = report.accesses[0];
  ASSERT_EQ(load.dependences.size(), 2u);
  ASSERT_EQ(load.dependences[0].components.size(), 3u);
  EXPECT_EQ(load.dependences[0].components[1].loop, 1u);
  EXPECT_EQ(load.dependences[0].components[2].loop, 2u);
  EXPECT_EQ(load.dependences[1].carrier, 2u);
  EXPECT_EQ(load.dependences[1].verdict,
            mlir::affine::DependenceResult::HasDependence);
  EXPECT_EQ(report.loops[0].summary.verdict, LoopVerdict::Sequential);
  EXPECT_EQ(report.loops[1].summary.verdict, LoopVerdict::Parallel);
  EXPECT_EQ(report.loops[2].summary.verdict, LoopVerdict::Sequential);
}

TEST(DependenceReportTest, WritesPairedWithThemselves) {
  // The table makes no pair of an operation with itself; the report asks
  // MLIR for each write across each loop around it, as isLoopMemoryParallel
  // does, and agrees with it wherever MLIR's answer can be trusted.
  ReportFixture fixture(R"mlir(
    func.func @f(%A: memref<30xf32>, %B: memref<30xf32>, %c: f32,
                 %v: vector<4xf32>) {
      affine.for %i = 0 to 10 {
        affine.store %c, %A[0] : memref<30xf32>
      }
      affine.for %i = 0 to 10 {
        affine.for %j = 0 to 10 {
          affine.store %c, %A[%i + %j] : memref<30xf32>
        }
      }
      affine.for %i = 0 to 10 {
        affine.store %c, %B[%i * 2 + 1] : memref<30xf32>
        affine.store %c, %A[%i mod 2] : memref<30xf32>
      }
      affine.for %i = 0 to 10 {
        affine.store %c, %A[(%i + 1) * 2 - %i * 2] : memref<30xf32>
      }
      affine.for %i = 0 to 10 {
        %k = affine.apply affine_map<(d0) -> (d0 * 3)>(%i)
        affine.store %c, %A[%k] : memref<30xf32>
      }
      affine.for %i = 5 to 6 {
        affine.store %c, %A[0] : memref<30xf32>
      }
      affine.for %i = 0 to 10 {
        affine.vector_store %v, %A[%i] : memref<30xf32>, vector<4xf32>
      }
      return
    })mlir");
  const FunctionReport &report = fixture.report;
  ASSERT_EQ(report.loops.size(), 8u);
  // A[0] in every iteration; A[i + j] is fresh along %j only; A[i mod 2]
  // repeats; A[2] always; A[3 * i] is fresh; one iteration carries nothing;
  // four lanes overlap those of the next three iterations, which MLIR cannot
  // see.
  const LoopVerdict expected[] = {
      LoopVerdict::Sequential, LoopVerdict::Sequential, LoopVerdict::Parallel,
      LoopVerdict::Sequential, LoopVerdict::Sequential, LoopVerdict::Parallel,
      LoopVerdict::Parallel,   LoopVerdict::Sequential};
  for (const Loop &loop : report.loops) {
    EXPECT_EQ(loop.summary.verdict, expected[loop.number]) << loop.number;
    if (loop.number == 7)
      continue;
    EXPECT_EQ(loop.summary.verdict == LoopVerdict::Parallel,
              affine::isLoopMemoryParallel(cast<affine::AffineForOp>(loop.op)))
        << loop.number;
  }
  EXPECT_EQ(report.loops[0].summary.minDistance, 1);
  EXPECT_EQ(report.loops[7].summary.numFailures, 0u);
  EXPECT_EQ(report.loops[7].summary.minDistance, 1);
}

TEST(DependenceReportTest, UnanalysedMemoryOperations) {
  // Memory operations that the table does not model are listed, and a loop
  // where one may conflict with another access is not called parallel.
  ReportFixture fixture(R"mlir(
    func.func @f(%A: memref<100xf32>, %B: memref<100xf32>) {
      affine.for %i = 0 to 99 {
        %v = affine.load %A[%i] : memref<100xf32>
        %c1 = arith.constant 1 : index
        %ip = arith.addi %i, %c1 : index
        memref.store %v, %A[%ip] : memref<100xf32>
      }
      affine.for %i = 0 to 99 {
        %v = affine.load %A[%i] : memref<100xf32>
        %w = memref.load %B[%i] : memref<100xf32>
      }
      affine.for %i = 0 to 99 {
        func.call @g() : () -> ()
      }
      affine.for %i = 0 to 99 {
        %t = memref.alloca() : memref<4xf32>
        %v = affine.load %A[%i] : memref<100xf32>
      }
      return
    }
    func.func private @g()
    )mlir");
  const FunctionReport &report = fixture.report;
  ASSERT_EQ(report.loops.size(), 4u);
  std::vector<std::string> unanalysed;
  for (const UnanalysedOperation &op : report.unanalysed)
    unanalysed.push_back(op.opName + ":" +
                         getMemoryEffectName(op.effect).str() + ":L" +
                         std::to_string(op.loops.front()));
  EXPECT_EQ(unanalysed, (std::vector<std::string>{"memref.store:write:L0",
                                                  "memref.load:read:L1",
                                                  "func.call:unknown:L2"}));
  // Reads beside reads conflict with nothing (MLIR's isLoopMemoryParallel
  // refuses any access that is not affine, so it says no to L1); an
  // allocation is no access.
  const LoopVerdict expected[] = {LoopVerdict::Unknown, LoopVerdict::Parallel,
                                  LoopVerdict::Unknown, LoopVerdict::Parallel};
  for (const Loop &loop : report.loops) {
    EXPECT_EQ(loop.summary.verdict, expected[loop.number]) << loop.number;
    if (loop.number != 1) {
      EXPECT_EQ(
          loop.summary.verdict == LoopVerdict::Parallel,
          affine::isLoopMemoryParallel(cast<affine::AffineForOp>(loop.op)))
          << loop.number;
    }
  }
  EXPECT_EQ(report.loops[0].summary.numUnanalysed, 1u);
}

// A store inserted behind the table's back has no records: the report lists
// it as not analysed and the loop it shares with a load of the same buffer is
// not called parallel; once the table is told, it is analysed.
TEST(DependenceReportTest, AccessUnknownToTheTable) {
  auto context = makeContext();
  auto module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<100xf32>) {
      affine.for %i = 0 to 99 {
        %v = affine.load %A[%i] {tag = "L"} : memref<100xf32>
      }
      return
    })mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  MemoryDependenceAnalysis analysis(func);
  auto load = cast<affine::AffineLoadOp>(findTagged(func, "L"));
  OpBuilder builder(load->getContext());
  builder.setInsertionPointAfter(load);
  AffineMap shifted = AffineMap::get(1, 0, builder.getAffineDimExpr(0) + 1);
  Operation *store = builder.create<affine::AffineStoreOp>(
      load.getLoc(), load.getResult(), load.getMemRef(), shifted,
      load.getMapOperands());
  EXPECT_FALSE(analysis.isAnalysed(store));
  EXPECT_TRUE(analysis.isAnalysed(load));

  FunctionReport report = buildFunctionReport(func, analysis);
  ASSERT_EQ(report.unanalysed.size(), 1u);
  EXPECT_EQ(report.unanalysed[0].op, store);
  EXPECT_EQ(report.unanalysed[0].effect, MemoryEffect::Write);
  EXPECT_EQ(report.loops[0].summary.verdict, LoopVerdict::Unknown);

  analysis.recompute(store);
  EXPECT_TRUE(analysis.isAnalysed(store));
  report = buildFunctionReport(func, analysis);
  EXPECT_TRUE(report.unanalysed.empty());
  EXPECT_EQ(report.loops[0].summary.verdict, LoopVerdict::Sequential);
}

} // namespace

TEST(DependenceReportTest, IterationBoundsRoundInwards) {
  struct Case {
    int64_t step;
    std::optional<int64_t> distance;
    bool isLower;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {1, 7, true, 7},
      {16, 16, true, 1},
      {16, 16, false, 1},
      {8, 13, true, 2},
      {8, 17, false, 2},
      {8, -13, true, -1},
      {8, -13, false, -2},
      {8, 0, true, 0},
      {4, std::nullopt, true, std::nullopt},
      {0, 5, true, std::nullopt},
      {-2, 4, false, std::nullopt},
  };
  for (const Case &c : cases) {
    Loop loop;
    loop.step = c.step;
    EXPECT_EQ(getIterationBound(loop, c.distance, c.isLower), c.expected)
        << "step " << c.step << ", distance "
        << (c.distance ? std::to_string(*c.distance) : "open")
        << (c.isLower ? " (lower)" : " (upper)");
  }
}
