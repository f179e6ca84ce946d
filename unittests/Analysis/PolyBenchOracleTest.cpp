//===- PolyBenchOracleTest.cpp - PolyBench tables against real runs -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Runs every kernel of the MINI PolyBench dataset in the affine interpreter
// and checks the dependence table of each against its trace with the
// dependence oracle: no real loop-carried dependence may be `NoDependence`,
// every real distance must lie within its component, and every
// same-iteration record must have its source run first in some iteration.
// Prints one line of figures per kernel, and the totals at the end.
//
// Before the suite, small programs whose dependences are known by hand check
// the interpreter and the oracle themselves: that the interpreter runs what
// the kernels use and refuses what it cannot run, and that the oracle
// reports each kind of wrong record.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "AffineInterpreter.h"
#include "DependenceOracle.h"
#include "OracleRuns.h"
#include "PolyBenchKernels.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;
using affine::DependenceResult;

namespace {

/// The kernels of PolyBench/C 4.2, separated by spaces.
constexpr const char *kKernelNames =
    "2mm 3mm adi atax bicg cholesky correlation covariance deriche doitgen "
    "durbin fdtd-2d floyd-warshall gemm gemver gesummv gramschmidt heat-3d "
    "jacobi-1d jacobi-2d lu ludcmp mvt nussinov seidel-2d symm syr2k syrk "
    "trisolv trmm";

/// A bound on the executions of one run, far above the MINI kernels' (at
/// most about a million), so that a runaway loop fails instead of filling
/// the memory.
constexpr size_t kMaxExecutions = 16 * 1000 * 1000;

/// The number of problems of one function reported one by one.
constexpr size_t kMaxReported = 10;

/// Runs `func` with the default execution bound; fails the current test when
/// it cannot be run.
ExecutionTrace run(func::FuncOp func) {
  InterpreterOptions options;
  options.maxInstances = kMaxExecutions;
  return runOrFail(func, options);
}

/// How the interpreter tests below render executions: by element alone.
constexpr ExecutionStyle kElementsOnly = {/*affine=*/true,
                                          /*nameBuffers=*/false};

/// Checks `placed` against one run of `func`; returns the oracle's problems
/// and sets `counts`.
std::vector<std::string>
checkAgainstRun(func::FuncOp func, ArrayRef<Operation *> memoryOps,
                std::vector<std::vector<PlacedRecord>> placed,
                OracleCounts &counts) {
  DependenceOracle oracle(memoryOps, std::move(placed));
  oracle.checkTrace(run(func));
  counts = oracle.finish();
  return oracle.getProblems().vec();
}

//===----------------------------------------------------------------------===//
// The interpreter
//===----------------------------------------------------------------------===//

// Triangular and max/min bounds, affine.apply subscripts, a rank-0 local,
// data operations that need no value, and an if/else on a loop variable.
TEST(AffineInterpreterTest, RunsWhatTheKernelsUse) {
  auto context = makeKernelContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%alpha: f64, %A: memref<4x4xf64>) {
      %w = memref.alloca() : memref<f64>
      affine.for %i = 0 to 4 {
        affine.for %j = 0 to affine_map<(d0) -> (d0)>(%i) {
          %t = affine.apply affine_map<(d0, d1) -> (d0 - d1)>(%i, %j)
          %a = affine.load %A[%i, %t] : memref<4x4xf64>
          %c = arith.index_cast %j : index to i64
          %f = arith.sitofp %c : i64 to f64
          %r = math.sqrt %f : f64
          %p = arith.mulf %r, %a : f64
          affine.store %p, %w[] : memref<f64>
        }
        affine.for %k = max affine_map<(d0) -> (d0, 2)>(%i)
            to min affine_map<(d0) -> (4, d0 + 2)>(%i) {
          affine.if affine_set<(d0) : (d0 - 3 >= 0)>(%k) {
            %v = affine.load %w[] : memref<f64>
            affine.store %v, %A[%k, %i] : memref<4x4xf64>
          } else {
            %e = math.exp %alpha : f64
            affine.store %e, %A[%i, %k] : memref<4x4xf64>
          }
        }
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  ExecutionTrace trace = run(getFirstFunction(*module));
  ASSERT_EQ(trace.memoryOps.size(), 5u);
  using Lines = std::vector<std::string>;
  EXPECT_EQ(
      describeExecutions(trace, 0, kElementsOnly),
      (Lines{"0: (1, 0) [1, 1]", "3: (2, 0) [2, 2]", "5: (2, 1) [2, 1]",
             "10: (3, 0) [3, 3]", "12: (3, 1) [3, 2]", "14: (3, 2) [3, 1]"}));
  EXPECT_EQ(describeExecutions(trace, 1, kElementsOnly),
            (Lines{"1: (1, 0) []", "4: (2, 0) []", "6: (2, 1) []",
                   "11: (3, 0) []", "13: (3, 1) []", "15: (3, 2) []"}));
  EXPECT_EQ(describeExecutions(trace, 2, kElementsOnly),
            (Lines{"8: (2, 3) []", "16: (3, 3) []"}));
  EXPECT_EQ(describeExecutions(trace, 3, kElementsOnly),
            (Lines{"9: (2, 3) [3, 2]", "17: (3, 3) [3, 3]"}));
  EXPECT_EQ(describeExecutions(trace, 4, kElementsOnly),
            (Lines{"2: (1, 2) [1, 2]", "7: (2, 2) [2, 2]"}));
}

// An index it cannot compute, a region it does not know and a memref that
// may alias another stop the run instead of yielding a wrong trace.
TEST(AffineInterpreterTest, RefusesWhatItCannotRun) {
  struct Case {
    const char *source;
    const char *error;
  };
  const Case cases[] = {
      {R"mlir(
        func.func @f(%A: memref<4xf64>, %n: i64) {
          %k = arith.index_cast %n : i64 to index
          affine.for %i = 0 to %k {
            %v = affine.load %A[%i] : memref<4xf64>
          }
          return
        }
      )mlir",
       "cannot compute the index result: arith.index_cast"},
      {R"mlir(
        func.func @f(%A: memref<4xf64>) {
          affine.for %i = 0 to 4 {
            memref.alloca_scope {
              %v = affine.load %A[%i] : memref<4xf64>
              affine.store %v, %A[%i] : memref<4xf64>
            }
          }
          return
        }
      )mlir",
       "cannot interpret an operation with regions: memref.alloca_scope"},
      {R"mlir(
        func.func @f(%A: memref<4xf64>) {
          %B = memref.cast %A : memref<4xf64> to memref<?xf64>
          affine.for %i = 0 to 4 {
            %v = affine.load %A[%i] : memref<4xf64>
            affine.store %v, %B[%i] : memref<?xf64>
          }
          return
        }
      )mlir",
       "cannot tell the memref it makes from others: memref.cast"},
  };
  auto context = makeKernelContext();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    OwningOpRef<ModuleOp> module = parseModule(*context, c.source);
    ASSERT_TRUE(module);
    ExecutionTrace trace;
    std::string error;
    EXPECT_FALSE(interpretAffineFunction(getFirstFunction(*module), {},
                                         kMaxExecutions, trace, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

//===----------------------------------------------------------------------===//
// The oracle
//===----------------------------------------------------------------------===//

// A[i] = A[i - 1]: the store feeds the load of the next iteration (distance
// 1), the load never reads what a later store writes.
constexpr const char *kShiftProgram = R"mlir(
  func.func @f(%A: memref<10xf64>) {
    affine.for %i = 1 to 10 {
      %v = affine.load %A[%i - 1] : memref<10xf64>
      affine.store %v, %A[%i] : memref<10xf64>
    }
    return
  }
)mlir";

TEST(DependenceOracleTest, AcceptsTheTableOfAShift) {
  auto context = makeKernelContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, kShiftProgram);
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
  OracleCounts counts;
  EXPECT_EQ(
      checkAgainstRun(func, memoryOps, placeTable(func, memoryOps), counts),
      std::vector<std::string>());
  EXPECT_EQ(counts.loopCarried, 2);
  EXPECT_EQ(counts.realDependences, 1);
  EXPECT_EQ(counts.exactNoDependence, 1);
  EXPECT_EQ(counts.conservativeHasDependence, 0);
}

TEST(DependenceOracleTest, ReportsAMissedDependenceAndAWrongDistance) {
  auto context = makeKernelContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, kShiftProgram);
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
  Operation *load = memoryOps[0], *store = memoryOps[1];
  std::vector<std::vector<PlacedRecord>> table = placeTable(func, memoryOps);
  ASSERT_FALSE(testing::Test::HasFailure());
  // Each list holds the other operation's loop-carried record.
  ASSERT_EQ(table[0].size(), 1u);
  ASSERT_EQ(table[0][0].record.sourceOp, store);
  ASSERT_EQ(table[1].size(), 1u);
  ASSERT_EQ(table[1][0].record.sourceOp, load);

  std::vector<std::vector<PlacedRecord>> missed = table;
  MemoryDependence &feed = missed[0][0].record;
  feed.kind = DependenceResult::NoDependence;
  feed.components.clear();
  OracleCounts counts;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, missed, counts),
            std::vector<std::string>{
                "missed dependence at depth 1: #1 at (1) and #0 at (2) touch "
                "(1), the record says #1 N"});

  std::vector<std::vector<PlacedRecord>> tooFar = table;
  MemoryDependence &far = tooFar[0][0].record;
  ASSERT_EQ(far.kind, DependenceResult::HasDependence);
  ASSERT_EQ(far.components.size(), 1u);
  far.components[0].lb = 2;
  far.components[0].ub = 2;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, tooFar, counts),
            std::vector<std::string>{
                "distance 1 on common loop 0 outside its component at depth "
                "1: #1 at (1) and #0 at (2) touch (1), the record says #1 H "
                "[2,2]"});

  // A dependence claimed where none is real is only counted.
  std::vector<std::vector<PlacedRecord>> claimed = table;
  ASSERT_EQ(claimed[1][0].record.kind, DependenceResult::NoDependence);
  claimed[1][0].record.kind = DependenceResult::HasDependence;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, claimed, counts),
            std::vector<std::string>());
  EXPECT_EQ(counts.conservativeHasDependence, 1);
  EXPECT_EQ(counts.exactNoDependence, 0);
}

// A[j] is read and written in every iteration of i: the store reaches the
// loads of all later iterations, at distances 1 to 3 on i.
TEST(DependenceOracleTest, ChecksTheWholeRangeOfDistances) {
  auto context = makeKernelContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<3xf64>) {
      affine.for %i = 0 to 4 {
        affine.for %j = 0 to 3 {
          %v = affine.load %A[%j] : memref<3xf64>
          affine.store %v, %A[%j] : memref<3xf64>
        }
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
  std::vector<std::vector<PlacedRecord>> table = placeTable(func, memoryOps);
  ASSERT_FALSE(testing::Test::HasFailure());
  OracleCounts counts;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, table, counts),
            std::vector<std::string>());

  // The load's first record: the store's, at depth 1.
  ASSERT_FALSE(table[0].empty());
  PlacedRecord &slot = table[0].front();
  ASSERT_EQ(slot.record.sourceOp, memoryOps[1]);
  ASSERT_EQ(slot.depth, 1u);
  ASSERT_EQ(slot.record.kind, DependenceResult::HasDependence);
  ASSERT_EQ(slot.record.components.size(), 2u);
  slot.record.components[1].lb = 0;
  slot.record.components[1].ub = 0;

  slot.record.components[0].lb = 2;
  slot.record.components[0].ub = 3;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, table, counts),
            std::vector<std::string>{
                "distance 1 on common loop 0 outside its component at depth "
                "1: #1 at (0, 0) and #0 at (1, 0) touch (0), the record says "
                "#1 H [2,3] [0,0]"});
  slot.record.components[0].lb = 1;
  slot.record.components[0].ub = 2;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, table, counts),
            std::vector<std::string>{
                "distance 3 on common loop 0 outside its component at depth "
                "1: #1 at (0, 0) and #0 at (3, 0) touch (0), the record says "
                "#1 H [1,2] [0,0]"});
  slot.record.components[0].ub = 3;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, table, counts),
            std::vector<std::string>());
}

TEST(DependenceOracleTest, ChecksSameIterationRecordsBothWays) {
  auto context = makeKernelContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<4xf64>) {
      affine.for %i = 0 to 4 {
        %v = affine.load %A[%i] : memref<4xf64>
        affine.store %v, %A[%i] : memref<4xf64>
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
  Operation *load = memoryOps[0], *store = memoryOps[1];
  std::vector<std::vector<PlacedRecord>> table = placeTable(func, memoryOps);
  ASSERT_FALSE(testing::Test::HasFailure());
  // The store's list ends with the load's same-iteration record.
  ASSERT_EQ(table[1].size(), 2u);
  ASSERT_TRUE(table[1][1].sameIteration);
  ASSERT_EQ(table[1][1].record.sourceOp, load);

  OracleCounts counts;
  EXPECT_EQ(checkAgainstRun(func, memoryOps, table, counts),
            std::vector<std::string>());
  EXPECT_EQ(counts.sameIteration, 1);
  EXPECT_EQ(counts.realSameIteration, 1);

  // The store runs after the load in every iteration: a same-iteration
  // record of the store in the load's list is wrong.
  PlacedRecord backwards = table[1][1];
  backwards.record.sourceOp = store;
  table[0].push_back(backwards);
  EXPECT_EQ(checkAgainstRun(func, memoryOps, table, counts),
            std::vector<std::string>{
                "same-iteration record #1 H [0,0] of #0: within an iteration "
                "the source touches the element only after the destination"});
  EXPECT_EQ(counts.realSameIteration, 1);
  EXPECT_EQ(counts.conservativeSameIteration, 0);

  // Without its same-iteration record, the store's list claims that the
  // store never follows the load within an iteration.
  table[0].pop_back();
  table[1].pop_back();
  EXPECT_EQ(checkAgainstRun(func, memoryOps, table, counts),
            std::vector<std::string>{
                "missed same-iteration dependence: #0 at (0) and #1 at (0) "
                "touch (0), the list of #1 has no same-iteration record of "
                "#0"});
}

//===----------------------------------------------------------------------===//
// The PolyBench suite
//===----------------------------------------------------------------------===//

/// The figures of one kernel, or summed over kernels.
struct Figures {
  int64_t kernels = 0;
  int64_t records = 0;
  int64_t executions = 0;
  OracleCounts counts;

  void add(const OracleCounts &other) {
    counts.loopCarried += other.loopCarried;
    counts.realDependences += other.realDependences;
    counts.exactNoDependence += other.exactNoDependence;
    counts.conservativeHasDependence += other.conservativeHasDependence;
    counts.undecided += other.undecided;
    counts.sameIteration += other.sameIteration;
    counts.realSameIteration += other.realSameIteration;
    counts.conservativeSameIteration += other.conservativeSameIteration;
    counts.undecidedSameIteration += other.undecidedSameIteration;
  }

  void add(const Figures &other) {
    kernels += other.kernels;
    records += other.records;
    executions += other.executions;
    add(other.counts);
  }

  void print(llvm::raw_ostream &os, StringRef name) const {
    os << name << ": " << records << " records (" << counts.loopCarried
       << " loop-carried, " << counts.sameIteration << " same-iteration), "
       << counts.realDependences << " with a real dependence, "
       << counts.exactNoDependence << " confirmed NoDependence, "
       << counts.undecided << " Failure, " << counts.conservativeHasDependence
       << " conservative HasDependence, " << counts.realSameIteration
       << " real same-iteration, " << counts.conservativeSameIteration
       << " conservative same-iteration, " << counts.undecidedSameIteration
       << " undecided same-iteration; " << executions << " executions\n";
  }
};

/// The figures of the kernels checked so far.
Figures &getTotals() {
  static Figures totals;
  return totals;
}

/// Prints the totals once every test has run.
class TotalsPrinter : public testing::Environment {
public:
  void TearDown() override {
    const Figures &totals = getTotals();
    if (totals.kernels == 0)
      return;
    totals.print(llvm::outs(),
                 "total of " + std::to_string(totals.kernels) + " kernels");
    llvm::outs().flush();
  }
};

testing::Environment *const totalsPrinter =
    testing::AddGlobalTestEnvironment(new TotalsPrinter);

/// The paths of the MINI kernels, sorted by name.
std::vector<std::string> getMiniKernelPaths() {
  SmallVector<std::string> paths =
      ostrel::support::listPolyBenchKernels(OSTREL_POLYBENCH_MINI_DIR);
  return std::vector<std::string>(paths.begin(), paths.end());
}

/// The text of `op`, for messages.
std::string describeOp(Operation *op) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << *op;
  return text;
}

std::string getKernelName(StringRef path) {
  return llvm::sys::path::stem(path).str();
}

/// Checks the table of `func` against one run; adds to `figures`.
void checkKernelFunction(func::FuncOp func, Figures &figures) {
  SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
  std::vector<std::vector<PlacedRecord>> placed = placeTable(func, memoryOps);
  if (testing::Test::HasFailure())
    return;
  for (const std::vector<PlacedRecord> &records : placed)
    figures.records += records.size();

  ExecutionTrace trace;
  std::string error;
  ASSERT_TRUE(interpretAffineFunction(func, {}, kMaxExecutions, trace, error))
      << error;
  ASSERT_TRUE(llvm::equal(trace.memoryOps, memoryOps));
  // An operation that never runs would take part in no dependence at all.
  for (auto [index, op] : llvm::enumerate(memoryOps)) {
    EXPECT_NE(trace.accesses[index].size(), 0u)
        << "memory operation #" << index << " never runs: " << describeOp(op);
    figures.executions += trace.accesses[index].size();
  }

  DependenceOracle oracle(memoryOps, std::move(placed));
  oracle.checkTrace(trace);
  figures.add(oracle.finish());

  ArrayRef<std::string> problems = oracle.getProblems();
  for (const std::string &problem : problems.take_front(kMaxReported))
    ADD_FAILURE() << problem;
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems";
}

class PolyBenchOracleTest : public testing::TestWithParam<std::string> {};

TEST_P(PolyBenchOracleTest, TableAgreesWithARun) {
  const std::string &path = GetParam();
  auto context = makeKernelContext();
  std::string diagnostics;
  OwningOpRef<ModuleOp> module;
  {
    ScopedDiagnosticHandler handler(context.get(), [&](Diagnostic &diag) {
      diagnostics += diag.str() + "\n";
      return success();
    });
    module = parseSourceFile<ModuleOp>(path, ParserConfig(context.get()));
  }
  ASSERT_TRUE(module) << path << " does not parse:\n" << diagnostics;

  Figures figures;
  figures.kernels = 1;
  unsigned numFunctions = 0;
  for (func::FuncOp func : module->getOps<func::FuncOp>()) {
    ++numFunctions;
    SCOPED_TRACE("@" + func.getSymName().str());
    checkKernelFunction(func, figures);
  }
  EXPECT_NE(numFunctions, 0u);
  // Every kernel carries data from one iteration to another; a run that
  // shows nothing has not run the kernel.
  EXPECT_NE(figures.counts.realDependences, 0);

  figures.print(llvm::outs(), getKernelName(path));
  llvm::outs().flush();
  getTotals().add(figures);
}

INSTANTIATE_TEST_SUITE_P(MINI, PolyBenchOracleTest,
                         testing::ValuesIn(getMiniKernelPaths()),
                         [](const testing::TestParamInfo<std::string> &info) {
                           std::string name = getKernelName(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
// Without kernels the suite test below fails; say that, not this.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PolyBenchOracleTest);

TEST(PolyBenchSuiteTest, MiniDatasetHasEveryKernel) {
  SmallVector<StringRef, 30> expected;
  StringRef(kKernelNames).split(expected, ' ');
  ASSERT_EQ(expected.size(), 30u);
  std::vector<std::string> names;
  for (const std::string &path : getMiniKernelPaths())
    names.push_back(getKernelName(path));
  EXPECT_EQ(names.size(), expected.size())
      << "kernels in " << OSTREL_POLYBENCH_MINI_DIR << ": "
      << llvm::join(names, " ");
  for (StringRef name : expected)
    EXPECT_TRUE(llvm::is_contained(names, name))
        << "no MINI kernel " << name.str();
}

} // namespace
