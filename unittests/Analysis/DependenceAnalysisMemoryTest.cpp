//===- DependenceAnalysisMemoryTest.cpp - Heap use of the table -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Counts the heap blocks of the whole process around the life of one
// analysis. MLIR allocates too while the analysis is built (the dependence
// test's constraint systems, and attributes and maps that the context keeps
// for good), so each measured analysis follows an identical warm-up analysis
// of the same function: by then the context has everything it keeps, and what
// a second construction leaves allocated belongs to the table.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "HeapCounter.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/IR/Builders.h"
#include "gtest/gtest.h"

#include <optional>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::support;
using namespace ostrel::test;

namespace {

/// Counts the heap of the process for the length of each test.
class DependenceAnalysisMemoryTest : public testing::Test {
protected:
  void SetUp() override { startHeapCounting(); }
  void TearDown() override { stopHeapCounting(); }
};

// Eight memory operations in a three-deep nest: every list holds records of
// several depths, and most records have two or three components.
constexpr const char *kDeepNest = R"mlir(
  func.func @f(%A: memref<16x16xf32>, %B: memref<16xf32>) {
    %c = arith.constant 1.0 : f32
    affine.for %i = 0 to 8 {
      affine.for %j = 0 to 8 {
        %a = affine.load %A[%i, %j] : memref<16x16xf32>
        affine.store %a, %A[%i + 1, %j] : memref<16x16xf32>
        affine.for %k = 0 to 4 {
          %b = affine.load %B[%k] : memref<16xf32>
          affine.store %b, %B[%k + %j] : memref<16xf32>
          %d = affine.load %A[%i, %k] : memref<16x16xf32>
          affine.store %d, %A[%i, %j] : memref<16x16xf32>
        }
        %e = affine.load %B[%j] : memref<16xf32>
      }
      affine.store %c, %B[%i] : memref<16xf32>
    }
    return
  })mlir";

TEST_F(DependenceAnalysisMemoryTest, DestructionFreesEveryBlockOfTheTable) {
  auto context = makeContext();
  // On one thread: a thread pool allocates as it grows, beside the table.
  context->disableMultithreading();
  auto module = parseModule(*context, kDeepNest);
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  SmallVector<Operation *, 16> memoryOps = collectAffineAccesses(func);
  // Operations without an entry, enough of them that the queries for them
  // make the table grow beyond its first bucket array.
  SmallVector<Operation *, 128> otherOps;
  OpBuilder builder = OpBuilder::atBlockBegin(&func.getBody().front());
  for (int64_t value = 0; value < 100; ++value)
    otherOps.push_back(
        arith::ConstantIndexOp::create(builder, func.getLoc(), value));

  {
    MemoryDependenceAnalysis warmUp(func);
  }

  HeapUsage before = readHeapCounters();
  std::optional<MemoryDependenceAnalysis> analysis(std::in_place, func);
  HeapUsage built = readHeapCounters();

  // What the table may hold on the heap, whatever room its containers keep
  // inline: its bucket array and, per list, the list and the records'
  // placements, one block for the components of each record, and one for
  // the loops of each destination. A table that keeps anything per pair of
  // operations, per depth or per test (a relation, a constraint system, a
  // cache) holds more.
  int64_t numLists = 0;
  int64_t numRecords = 0;
  for (Operation *op : memoryOps) {
    ArrayRef<MemoryDependence> records = analysis->getDependences(op);
    numLists += !records.empty();
    numRecords += records.size();
  }
  ASSERT_GT(numRecords, int64_t(memoryOps.size()))
      << "the nest was meant to give several records per list";
  int64_t heldBlocks = built.liveBlocks - before.liveBlocks;
  EXPECT_GT(heldBlocks, 0) << "the table holds nothing on the heap";
  EXPECT_LE(heldBlocks, 1 + 3 * numLists + numRecords)
      << "the analysis holds blocks other than its table's";

  for (Operation *op : otherOps)
    EXPECT_TRUE(analysis->getDependences(op).empty());
  HeapUsage queried = readHeapCounters();
  EXPECT_GT(queried.allocations, built.allocations)
      << "the queries were meant to make the table grow";

  analysis.reset();
  HeapUsage after = readHeapCounters();
  EXPECT_EQ(after.liveBlocks, before.liveBlocks);
  EXPECT_EQ(after.liveBytes, before.liveBytes);
}

// Functions whose table never gains an entry. None has more memory
// operations than the construction keeps inline, so nothing at all may be
// allocated, by the analysis or by MLIR on its behalf.
TEST_F(DependenceAnalysisMemoryTest, EmptyTableAllocatesNothing) {
  struct Case {
    const char *name;
    const char *source;
  };
  const Case cases[] = {
      {"empty function", R"mlir(
        func.func @f() {
          return
        })mlir"},
      {"memory operations outside loops", R"mlir(
        func.func @f(%A: memref<8xf32>) {
          %v = affine.load %A[0] : memref<8xf32>
          affine.store %v, %A[1] : memref<8xf32>
          %w = affine.load %A[1] : memref<8xf32>
          affine.store %w, %A[0] : memref<8xf32>
          return
        })mlir"},
      {"loops without memory operations", R"mlir(
        func.func @f() {
          affine.for %i = 0 to 8 {
            affine.for %j = 0 to 8 {
            }
          }
          return
        })mlir"},
      {"one memory operation in a loop", R"mlir(
        func.func @f(%A: memref<8xf32>) {
          affine.for %i = 0 to 8 {
            %v = affine.load %A[%i] : memref<8xf32>
          }
          return
        })mlir"},
  };
  auto context = makeContext();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto module = parseModule(*context, c.source);
    ASSERT_TRUE(module);
    func::FuncOp func = getFirstFunction(*module);
    {
      MemoryDependenceAnalysis warmUp(func);
    }

    HeapUsage before = readHeapCounters();
    ASSERT_GT(before.allocations, 0) << "the heap counter does not count";
    {
      MemoryDependenceAnalysis analysis(func);
    }
    HeapUsage after = readHeapCounters();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
  }
}

} // namespace
