//===- MemoryConstructsOracleTest.cpp - Views, globals, scopes by hand ----===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Small programs whose dependences are known by hand check what the random
// programs rely on beyond plain affine code:
//
//  - the interpreter maps an access through a view, a global or a memref
//    `iter_args` to the element of the buffer beneath, runs `scf.if`,
//    `scf.for` and `gpu.launch`, and computes `affine.delinearize_index` and
//    `affine.linearize_index`;
//  - for each construct where MLIR's own test answers `NoDependence` to a
//    real dependence (opaque subscripts, views made in a loop, swapped
//    `iter_args`, two values of one buffer, an affine scope in a loop), the
//    oracle accepts the table and reports MLIR's answer;
//  - a same-iteration dependence that runs against the text inside an
//    `scf.for` must be in the table;
//  - findCarriedConflict tells loops that carry a dependence from those that
//    do not.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "AffineInterpreter.h"
#include "DependenceOracle.h"
#include "OracleRuns.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Async/IR/Async.h"
#include "mlir/Dialect/ControlFlow/IR/ControlFlow.h"
#include "mlir/Dialect/GPU/IR/GPUDialect.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;
using affine::DependenceResult;

namespace {

using Lines = std::vector<std::string>;

std::unique_ptr<MLIRContext> makeGpuContext() {
  auto context = makeContext();
  context->loadDialect<gpu::GPUDialect>();
  return context;
}

/// Runs `func` following views, with `%n` = `size` and `%c` = `condition`
/// where the function has them; fails the current test when it cannot.
ExecutionTrace run(func::FuncOp func, int64_t size = 3,
                   bool condition = false) {
  InterpreterOptions options;
  options.followViews = true;
  for (Type type : func.getArgumentTypes()) {
    if (type.isIndex())
      options.indexArguments.push_back(size);
    else if (type.isInteger(1))
      options.conditionArguments.push_back(condition);
  }
  return runOrFail(func, options);
}

/// The oracle's problems with `placed` on the runs of `func` with both
/// values of its condition.
Lines check(func::FuncOp func, ArrayRef<Operation *> memoryOps,
            std::vector<std::vector<PlacedRecord>> placed) {
  DependenceOracle oracle(memoryOps, std::move(placed));
  for (bool condition : {false, true})
    oracle.checkTrace(run(func, 3, condition));
  oracle.finish();
  return oracle.getProblems().vec();
}

//===----------------------------------------------------------------------===//
// The interpreter
//===----------------------------------------------------------------------===//

TEST(MemoryConstructsInterpreterTest, MapsViewsToTheirBuffers) {
  auto context = makeGpuContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    memref.global "private" @G : memref<8xf32> = uninitialized
    func.func @f(%A: memref<32xf32>, %B: memref<16x16xf32>) {
      %cf = arith.constant 1.5 : f32
      %s = memref.subview %A[3] [8] [2] : memref<32xf32> to memref<8xf32, strided<[2], offset: 3>>
      %ss = memref.subview %s[1] [3] [2] : memref<8xf32, strided<[2], offset: 3>> to memref<3xf32, strided<[4], offset: 5>>
      %row = memref.subview %B[2, 0] [1, 16] [1, 1] : memref<16x16xf32> to memref<16xf32, strided<[1], offset: 32>>
      %flat = memref.collapse_shape %B [[0, 1]] : memref<16x16xf32> into memref<256xf32>
      %cast = memref.cast %A : memref<32xf32> to memref<?xf32>
      %g = memref.get_global @G : memref<8xf32>
      %h = memref.get_global @G : memref<8xf32>
      affine.for %i = 0 to 2 {
        %w = memref.subview %B[%i, 1] [2, 4] [1, 2] : memref<16x16xf32> to memref<2x4xf32, strided<[16, 2], offset: ?>>
        affine.store %cf, %s[%i] : memref<8xf32, strided<[2], offset: 3>>
        affine.store %cf, %ss[%i] : memref<3xf32, strided<[4], offset: 5>>
        affine.store %cf, %row[%i + 1] : memref<16xf32, strided<[1], offset: 32>>
        affine.store %cf, %flat[%i + 17] : memref<256xf32>
        affine.store %cf, %w[1, %i] : memref<2x4xf32, strided<[16, 2], offset: ?>>
        affine.store %cf, %cast[%i] : memref<?xf32>
        affine.store %cf, %g[%i] : memref<8xf32>
        affine.store %cf, %h[%i + 1] : memref<8xf32>
        %t = memref.alloca() : memref<4xf32>
        affine.store %cf, %t[%i] : memref<4xf32>
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  ExecutionTrace trace = run(getFirstFunction(*module));
  ASSERT_EQ(trace.memoryOps.size(), 9u);
  EXPECT_EQ(describeExecutions(trace, 0),
            (Lines{"0: (0) %arg0[3]", "9: (1) %arg0[5]"}));
  EXPECT_EQ(describeExecutions(trace, 1),
            (Lines{"1: (0) %arg0[5]", "10: (1) %arg0[9]"}));
  EXPECT_EQ(describeExecutions(trace, 2),
            (Lines{"2: (0) %arg1[2, 1]", "11: (1) %arg1[2, 2]"}));
  EXPECT_EQ(describeExecutions(trace, 3),
            (Lines{"3: (0) %arg1[1, 1]", "12: (1) %arg1[1, 2]"}));
  EXPECT_EQ(describeExecutions(trace, 4),
            (Lines{"4: (0) %arg1[1, 1]", "13: (1) %arg1[2, 3]"}));
  EXPECT_EQ(describeExecutions(trace, 5),
            (Lines{"5: (0) %arg0[0]", "14: (1) %arg0[1]"}));
  EXPECT_EQ(describeExecutions(trace, 6),
            (Lines{"6: (0) @G[0]", "15: (1) @G[1]"}));
  EXPECT_EQ(describeExecutions(trace, 7),
            (Lines{"7: (0) @G[1]", "16: (1) @G[2]"}));
  // A fresh buffer in each iteration.
  EXPECT_EQ(describeExecutions(trace, 8),
            (Lines{"8: (0) alloc0[0]", "17: (1) alloc1[1]"}));
}

TEST(MemoryConstructsInterpreterTest, RunsIterArgsIndexOpsAndRegions) {
  auto context = makeGpuContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<32xf32>, %B: memref<32xf32>, %c: i1, %n: index) {
      %cf = arith.constant 1.5 : f32
      %c0 = arith.constant 0 : index
      %c1 = arith.constant 1 : index
      %c2 = arith.constant 2 : index
      %r:2 = affine.for %i = 0 to 3 iter_args(%x = %A, %y = %B) -> (memref<32xf32>, memref<32xf32>) {
        affine.store %cf, %x[%i] : memref<32xf32>
        affine.yield %y, %x : memref<32xf32>, memref<32xf32>
      }
      affine.for %j = 5 to 7 {
        %d:2 = affine.delinearize_index %j into (2, 4) : index, index
        %l = affine.linearize_index [%d#1, %j] by (3, 10) : index
        affine.store %cf, %A[%d#0 + %l] : memref<32xf32>
        scf.if %c {
          affine.store %cf, %B[%j] : memref<32xf32>
        } else {
          scf.for %s = %c0 to %c2 step %c1 {
            %v = affine.load %B[%j + 1] : memref<32xf32>
            memref.store %cf, %A[%s] : memref<32xf32>
          }
        }
      }
      affine.for %k = 0 to 2 {
        gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %c1)
                   threads(%tx, %ty, %tz) in (%sx = %c1, %sy = %c1, %sz = %c1) {
          affine.store %cf, %A[%k + %n + %tx] : memref<32xf32>
          gpu.terminator
        }
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  ExecutionTrace trace = run(func, 3, false);
  ASSERT_EQ(trace.memoryOps.size(), 5u);
  ASSERT_EQ(trace.otherMemoryOps.size(), 1u);
  // The two memrefs swap places in each iteration.
  EXPECT_EQ(describeExecutions(trace, 0),
            (Lines{"0: (0) %arg0[0]", "1: (1) %arg1[1]", "2: (2) %arg0[2]"}));
  // j = 5: d = (1, 1), l = 1 * 10 + 5; j = 6: d = (1, 2), l = 2 * 10 + 6.
  EXPECT_EQ(describeExecutions(trace, 1),
            (Lines{"3: (5) %arg0[16]", "8: (6) %arg0[27]"}));
  EXPECT_EQ(describeExecutions(trace, 2), Lines());
  EXPECT_EQ(describeExecutions(trace, 3),
            (Lines{"4: (5) %arg1[6]", "6: (5) %arg1[6]", "9: (6) %arg1[7]",
                   "11: (6) %arg1[7]"}));
  EXPECT_EQ(describeExecutions(trace, 0, {/*affine=*/false}),
            (Lines{"5: (5) %arg0[0]", "7: (5) %arg0[1]", "10: (6) %arg0[0]",
                   "12: (6) %arg0[1]"}));
  // The launch's body runs once per iteration, with the thread id 0.
  EXPECT_EQ(describeExecutions(trace, 4),
            (Lines{"13: (0) %arg0[3]", "14: (1) %arg0[4]"}));

  trace = run(func, 3, true);
  EXPECT_EQ(describeExecutions(trace, 2),
            (Lines{"4: (5) %arg1[5]", "6: (6) %arg1[6]"}));
  EXPECT_EQ(describeExecutions(trace, 3), Lines());
}

// Blocks run along their branches, a cycle as often as its counter says;
// `scf.forall` runs its body once per iteration; an `async.execute` runs
// where it stands, or deferred to its await or the end of its block, the
// last started first.
TEST(MemoryConstructsInterpreterTest, RunsBlocksForallAndAsync) {
  auto context = makeContext();
  context->loadDialect<cf::ControlFlowDialect, async::AsyncDialect>();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<32xf32>, %c: i1) {
      %cf = arith.constant 1.5 : f32
      %c0 = arith.constant 0 : index
      %c1 = arith.constant 1 : index
      %c3 = arith.constant 3 : index
      cf.cond_br %c, ^bb1(%c0 : index), ^bb2
    ^bb1(%t: index):
      affine.store %cf, %A[%t] : memref<32xf32>
      %t1 = arith.addi %t, %c1 : index
      %b = arith.cmpi slt, %t1, %c3 : index
      cf.cond_br %b, ^bb1(%t1 : index), ^bb2
    ^bb2:
      affine.for %i = 0 to 2 {
        scf.forall (%f) in (2) {
          affine.store %cf, %A[%i + 10] : memref<32xf32>
        }
        %first = async.execute {
          affine.store %cf, %A[20] : memref<32xf32>
          async.yield
        }
        %second = async.execute {
          affine.store %cf, %A[21] : memref<32xf32>
          async.yield
        }
        affine.store %cf, %A[22] : memref<32xf32>
        async.await %first : !async.token
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  InterpreterOptions options;
  options.conditionArguments = {true};
  ExecutionTrace trace;
  std::string error;
  ASSERT_TRUE(interpretAffineFunction(func, options, trace, error)) << error;
  ASSERT_EQ(trace.memoryOps.size(), 5u);
  EXPECT_EQ(describeExecutions(trace, 0),
            (Lines{"0: () %arg0[0]", "1: () %arg0[1]", "2: () %arg0[2]"}));
  EXPECT_EQ(describeExecutions(trace, 1),
            (Lines{"3: (0) %arg0[10]", "4: (0) %arg0[10]", "8: (1) %arg0[11]",
                   "9: (1) %arg0[11]"}));
  EXPECT_EQ(describeExecutions(trace, 2),
            (Lines{"5: (0) %arg0[20]", "10: (1) %arg0[20]"}));
  EXPECT_EQ(describeExecutions(trace, 4),
            (Lines{"7: (0) %arg0[22]", "12: (1) %arg0[22]"}));

  // Deferred: the store to A[22] runs first, then the awaited region, then
  // the other one at the end of the body.
  options.conditionArguments = {false};
  options.deferAsync = true;
  ASSERT_TRUE(interpretAffineFunction(func, options, trace, error)) << error;
  EXPECT_EQ(describeExecutions(trace, 0), Lines());
  EXPECT_EQ(describeExecutions(trace, 2),
            (Lines{"3: (0) %arg0[20]", "8: (1) %arg0[20]"}));
  EXPECT_EQ(describeExecutions(trace, 3),
            (Lines{"4: (0) %arg0[21]", "9: (1) %arg0[21]"}));
  EXPECT_EQ(describeExecutions(trace, 4),
            (Lines{"2: (0) %arg0[22]", "7: (1) %arg0[22]"}));
}

// Without following views, a view or a global stops the run, as a cast does
// (PolyBenchOracleTest): the memrefs are then the buffers.
TEST(MemoryConstructsInterpreterTest, RefusesViewsUnlessAsked) {
  auto context = makeGpuContext();
  const char *sources[] = {R"mlir(
        func.func @f(%A: memref<8xf32>) {
          %s = memref.subview %A[2] [4] [1] : memref<8xf32> to memref<4xf32, strided<[1], offset: 2>>
          %v = affine.load %s[0] : memref<4xf32, strided<[1], offset: 2>>
          return
        }
      )mlir",
                           R"mlir(
        memref.global "private" @G : memref<8xf32> = uninitialized
        func.func @f() {
          %g = memref.get_global @G : memref<8xf32>
          %v = affine.load %g[0] : memref<8xf32>
          return
        }
      )mlir"};
  for (const char *source : sources) {
    OwningOpRef<ModuleOp> module = parseModule(*context, source);
    ASSERT_TRUE(module);
    ExecutionTrace trace;
    std::string error;
    EXPECT_FALSE(interpretAffineFunction(getFirstFunction(*module), {}, 1000,
                                         trace, error));
    EXPECT_NE(error.find("cannot tell the memref it makes from others"),
              std::string::npos)
        << error;
  }
}

//===----------------------------------------------------------------------===//
// MLIR's own answers against the oracle
//===----------------------------------------------------------------------===//

/// A program where MLIR's test answers `NoDependence` for the loop-carried
/// record of `source` in the list of `destination` (memory operations by
/// position) although the dependence is real; the table has `Failure`, or
/// the real dependence where it builds the relations exactly.
struct WrongAnswerCase {
  const char *name;
  const char *source;
  unsigned sourceIndex;
  unsigned destIndex;
  /// The table's verdict.
  DependenceResult::ResultEnum tableKind;
  /// What the oracle reports once MLIR's answer replaces the table's.
  const char *problem;
};

const WrongAnswerCase kWrongAnswerCases[] = {
    // The store of i writes A[i][i mod 4][0], which the load of i + 4 reads.
    {"delinearized subscript", R"mlir(
      func.func @f(%A: memref<16x4x1xf32>) {
        affine.for %i = 0 to 16 {
          %r:2 = affine.delinearize_index %i into (4, 4) : index, index
          %v = "affine.load"(%A, %r#1) <{map = affine_map<(d0) -> (d0, d0, 0)>}> : (memref<16x4x1xf32>, index) -> f32
          "affine.store"(%v, %A, %i, %r#1) <{map = affine_map<(d0, d1) -> (d0, d1, 0)>}> : (f32, memref<16x4x1xf32>, index, index) -> ()
        }
        return
      }
    )mlir",
     1, 0, DependenceResult::HasDependence,
     "missed dependence at depth 1: #1 at (0) and #0 at (4) touch (0, 0, 0), "
     "the record says #1 N"},
    // The load of i reads A[i + 1][i + 1], which the store of i + 1
    // overwrites.
    {"view made in the loop", R"mlir(
      func.func @f(%A: memref<10x10xf32>) {
        affine.for %i = 0 to 8 {
          %v = memref.subview %A[%i, 0] [2, 10] [1, 1] : memref<10x10xf32> to memref<2x10xf32, strided<[10, 1], offset: ?>>
          %x = affine.load %v[1, %i + 1] : memref<2x10xf32, strided<[10, 1], offset: ?>>
          affine.store %x, %v[0, %i] : memref<2x10xf32, strided<[10, 1], offset: ?>>
        }
        return
      }
    )mlir",
     0, 1, DependenceResult::Failure,
     "missed dependence at depth 1: #0 at (0) and #1 at (1) touch (1, 1) of "
     "%arg0, the record says #0 N"},
    // %y of one iteration is %x of the next: the store feeds the next load.
    {"swapped iter_args", R"mlir(
      func.func @f(%A: memref<8xf32>, %B: memref<8xf32>) {
        %r:2 = affine.for %i = 0 to 4 iter_args(%x = %A, %y = %B) -> (memref<8xf32>, memref<8xf32>) {
          %v = affine.load %x[0] : memref<8xf32>
          affine.store %v, %y[0] : memref<8xf32>
          affine.yield %y, %x : memref<8xf32>, memref<8xf32>
        }
        return
      }
    )mlir",
     1, 0, DependenceResult::Failure,
     "missed dependence at depth 1: #1 at (1) and #0 at (2) touch (0) of "
     "%arg0, the record says #1 N"},
    // Two values of one global.
    {"one global twice", R"mlir(
      memref.global "private" @g : memref<100xf32> = uninitialized
      func.func @f() {
        %G = memref.get_global @g : memref<100xf32>
        %G2 = memref.get_global @g : memref<100xf32>
        affine.for %i = 0 to 50 {
          %w = affine.load %G[%i] : memref<100xf32>
          affine.store %w, %G2[%i + 1] : memref<100xf32>
        }
        return
      }
    )mlir",
     1, 0, DependenceResult::Failure,
     "missed dependence at depth 1: #1 at (0) and #0 at (1) touch (1) of @g, "
     "the record says #1 N"},
    // A cast of the argument.
    {"cast of an argument", R"mlir(
      func.func @f(%A: memref<100xf32>) {
        %c = memref.cast %A : memref<100xf32> to memref<?xf32>
        affine.for %i = 0 to 50 {
          %v = affine.load %A[%i] : memref<100xf32>
          affine.store %v, %c[%i + 1] : memref<?xf32>
        }
        return
      }
    )mlir",
     1, 0, DependenceResult::HasDependence,
     "missed dependence at depth 1: #1 at (0) and #0 at (1) touch (1) of "
     "%arg0, the record says #1 N"},
    // MLIR builds the domain from %i, %p and %k but reads the subscripts
    // with %i as a symbol: at its depth 3 it misses the distance 1 on %k.
    {"affine scope in a loop", R"mlir(
      func.func @f(%A: memref<6x4x8xf32>) {
        %c1 = arith.constant 1 : index
        affine.for %i = 0 to 4 {
          gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %c1)
                     threads(%tx, %ty, %tz) in (%sx = %c1, %sy = %c1, %sz = %c1) {
            affine.parallel (%p) = (0) to (4) {
              affine.for %k = 1 to 8 {
                %v = affine.load %A[%i, %p, %k - 1] : memref<6x4x8xf32>
                affine.store %v, %A[%i, %p, %k] : memref<6x4x8xf32>
              }
            }
            gpu.terminator
          }
        }
        return
      }
    )mlir",
     1, 0, DependenceResult::Failure,
     "missed dependence at depth 1: #1 at (0, 0, 1) and #0 at (0, 0, 2) touch "
     "(0, 0, 1), the record says #1 N"},
};

TEST(MemoryConstructsOracleTest, ReportsMLIRsAnswersWhereTheTableMendsThem) {
  auto context = makeGpuContext();
  for (const WrongAnswerCase &c : kWrongAnswerCases) {
    SCOPED_TRACE(c.name);
    OwningOpRef<ModuleOp> module = parseModule(*context, c.source);
    ASSERT_TRUE(module);
    func::FuncOp func = getFirstFunction(*module);
    SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
    MemoryDependenceAnalysis analysis(func);
    std::vector<std::vector<PlacedRecord>> table;
    std::string error;
    ASSERT_TRUE(placeAllRecords(analysis, memoryOps, getLoopNestDepth(func),
                                table, error))
        << error;
    EXPECT_EQ(check(func, memoryOps, table), Lines());

    // The loop-carried record at depth 1.
    std::vector<PlacedRecord> &list = table[c.destIndex];
    auto record = llvm::find_if(list, [&](const PlacedRecord &placed) {
      return placed.record.sourceOp == memoryOps[c.sourceIndex] &&
             !placed.sameIteration && placed.depth == 1;
    });
    ASSERT_NE(record, list.end());
    EXPECT_EQ(record->record.kind, c.tableKind);
    MemoryDependence answer;
    ASSERT_TRUE(getMLIRAnswer(*record, memoryOps[c.destIndex], 8, answer));
    EXPECT_EQ(answer.kind, DependenceResult::NoDependence);
    record->record = answer;
    EXPECT_EQ(check(func, memoryOps, table), Lines{c.problem});
  }
}

// Inside an `scf.for`, the store of one repetition runs before the load of
// the next, in one iteration of %i: the load's list needs a same-iteration
// record of the store although the load comes first in the text.
TEST(MemoryConstructsOracleTest, RequiresBothOrdersInsideScfFor) {
  auto context = makeGpuContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<8xf32>) {
      %cf = arith.constant 1.5 : f32
      %c0 = arith.constant 0 : index
      %c1 = arith.constant 1 : index
      %c2 = arith.constant 2 : index
      affine.for %i = 0 to 4 {
        scf.for %s = %c0 to %c2 step %c1 {
          %v = affine.load %A[%i] : memref<8xf32>
          affine.store %cf, %A[%i] : memref<8xf32>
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
  {
    DependenceOracle oracle(memoryOps, table);
    oracle.checkTrace(run(func));
    oracle.finish();
    EXPECT_TRUE(oracle.ranFirstInIteration(1, 0));
  }
  EXPECT_EQ(check(func, memoryOps, table), Lines());

  std::vector<PlacedRecord> &list = table[0];
  auto record = llvm::find_if(
      list, [&](const PlacedRecord &placed) { return placed.sameIteration; });
  ASSERT_NE(record, list.end());
  EXPECT_EQ(record->record.sourceOp, memoryOps[1]);
  list.erase(record);
  EXPECT_EQ(check(func, memoryOps, table),
            Lines{"missed same-iteration dependence: #1 at (0) and #0 at (0) "
                  "touch (0), the list of #0 has no same-iteration record of "
                  "#1"});
}

// What runs first within an iteration comes from the runs: a same-iteration
// record of a store that only ever runs after the load in each iteration of
// %i, as a wrong rule of the analysis would give, is reported.
TEST(MemoryConstructsOracleTest, ReportsASourceThatNeverRunsFirst) {
  auto context = makeGpuContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<8xf32>) {
      %cf = arith.constant 1.5 : f32
      affine.for %i = 0 to 4 {
        %v = affine.load %A[%i] : memref<8xf32>
        affine.store %cf, %A[%i + 1] : memref<8xf32>
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
  std::vector<std::vector<PlacedRecord>> table = placeTable(func, memoryOps);
  ASSERT_FALSE(testing::Test::HasFailure());
  EXPECT_EQ(check(func, memoryOps, table), Lines());

  std::vector<PlacedRecord> &list = table[0];
  ASSERT_TRUE(llvm::none_of(
      list, [](const PlacedRecord &placed) { return placed.sameIteration; }));
  auto carried = llvm::find_if(list, [&](const PlacedRecord &placed) {
    return placed.record.sourceOp == memoryOps[1];
  });
  ASSERT_NE(carried, list.end());
  PlacedRecord superfluous = *carried;
  superfluous.sameIteration = true;
  superfluous.record.kind = DependenceResult::Failure;
  superfluous.record.components.clear();
  list.insert(std::next(carried), superfluous);
  EXPECT_EQ(check(func, memoryOps, table),
            Lines{"same-iteration record #1 F of #0: in no iteration of the "
                  "runs does the source run before the destination"});
}

//===----------------------------------------------------------------------===//
// Loops that carry dependences
//===----------------------------------------------------------------------===//

TEST(MemoryConstructsOracleTest, FindsTheLoopsThatCarryADependence) {
  auto context = makeGpuContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<8xf32>, %B: memref<8xf32>, %C: memref<8x8xf32>) {
      %cf = arith.constant 1.5 : f32
      %c0 = arith.constant 0 : index
      affine.for %i = 0 to 4 {
        affine.store %cf, %A[0] : memref<8xf32>
      }
      affine.for %j = 0 to 4 {
        affine.store %cf, %B[%j] : memref<8xf32>
        %v = affine.load %B[%j] : memref<8xf32>
      }
      affine.for %k = 0 to 4 {
        memref.store %cf, %A[%k] : memref<8xf32>
        %u = affine.load %A[%k + 1] : memref<8xf32>
      }
      affine.for %l = 0 to 4 {
        affine.parallel (%p, %q) = (0, 0) to (2, 2) {
          affine.store %cf, %C[%l, %p] : memref<8x8xf32>
        }
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  std::vector<ExecutionTrace> traces = {run(func)};
  SmallVector<Value, 6> ivs;
  func->walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (auto forOp = dyn_cast<affine::AffineForOp>(op))
      ivs.push_back(forOp.getInductionVar());
    if (auto parallelOp = dyn_cast<affine::AffineParallelOp>(op))
      llvm::append_range(ivs, parallelOp.getIVs());
  });
  ASSERT_EQ(ivs.size(), 6u);
  struct Expected {
    bool carries;
    const char *witness;
  };
  const Expected expected[] = {
      // A write paired with itself.
      {true, "#0 at (0) writes and #0 at (3) touches element (0) of %arg0"},
      {false, ""},
      // A `memref.store`, which the table does not model.
      {true, "#5 at (1) writes and #3 at (0) touches element (1) of %arg0"},
      {false, ""},
      {false, ""},
      // Two iterations of %q in one of %l and %p.
      {true, "#4 at (0, 0, 0) writes and #4 at (0, 0, 1) touches element "
             "(0, 0) of %arg2"},
  };
  for (auto [index, iv] : llvm::enumerate(ivs)) {
    SCOPED_TRACE("loop dimension " + std::to_string(index));
    std::string witness;
    EXPECT_EQ(findCarriedConflict(traces, iv, witness),
              expected[index].carries);
    EXPECT_EQ(witness, expected[index].witness);
  }
}

} // namespace
