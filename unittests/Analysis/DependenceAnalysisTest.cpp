//===- DependenceAnalysisTest.cpp - Dependence table construction ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DependenceTestSupport.h"
#include "TestIR.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/IR/Builders.h"
#include "gtest/gtest.h"

#include <utility>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

// Distinct arguments name distinct memory unless the options say that those
// of one element type may alias: then their pairs, and those of views of
// them, are undecided, while arguments of another element type stay apart.
TEST(DependenceAnalysisTest, DistinctArgumentsOptOut) {
  const char *source = R"mlir(
       func.func @f(%A: memref<10xf32>, %B: memref<10xf32>, %C: memref<10xi32>) {
         %c = arith.constant 0 : i32
         %s = memref.subview %B[1] [8] [1] : memref<10xf32> to memref<8xf32, strided<[1], offset: 1>>
         affine.for %i = 0 to 9 {
           %v = affine.load %A[%i + 1] {tag = "LA"} : memref<10xf32>
           affine.store %v, %s[%i] {tag = "SB"} : memref<8xf32, strided<[1], offset: 1>>
           affine.store %c, %C[%i] {tag = "SC"} : memref<10xi32>
         } {tag = "i"}
         return
       })mlir";
  DependenceAnalysisOptions mayAlias;
  mayAlias.assumeDistinctArguments = false;
  checkTables({
      {"distinct arguments",
       source,
       {{"LA", "SB N; SC N"}, {"SB", "LA N; SC N"}, {"SC", "LA N; SB N"}}},
      {"arguments of one element type may alias",
       source,
       {{"LA", "SB F; SC N"}, {"SB", "LA F; LA F; SC N"}, {"SC", "LA N; SB N"}},
       mayAlias},
  });
}

TEST(DependenceAnalysisTest, LoopCarriedRecords) {
  checkTables({
      {"load then store of the next element",
       R"mlir(
       func.func @f(%A: memref<10xf32>) {
         affine.for %i = 0 to 9 {
           %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
           affine.store %v, %A[%i + 1] {tag = "S"} : memref<10xf32>
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S H i[1,1]"}, {"S", "L N"}}},

      // Two reads are tested like any other pair.
      {"read after read",
       R"mlir(
       func.func @f(%A: memref<10xf32>) {
         affine.for %i = 0 to 9 {
           %a = affine.load %A[%i] {tag = "L1"} : memref<10xf32>
           %b = affine.load %A[%i + 1] {tag = "L2"} : memref<10xf32>
         } {tag = "i"}
         return
       })mlir",
       {{"L1", "L2 H i[1,1]"}, {"L2", "L1 N"}}},

      // NoDependence and Failure records are kept; a semi-affine subscript
      // cannot be decided.
      {"every verdict kept",
       R"mlir(
       func.func @f(%A: memref<20xf32>, %B: memref<100xf32>, %s: index) {
         affine.for %i = 0 to 9 {
           %v = affine.load %A[%i * 2] {tag = "EVEN"} : memref<20xf32>
           affine.store %v, %A[%i * 2 + 1] {tag = "ODD"} : memref<20xf32>
           %w = affine.load %B[%i * symbol(%s)] {tag = "SEMI"} : memref<100xf32>
           affine.store %w, %B[%i] {tag = "PLAIN"} : memref<100xf32>
         } {tag = "i"}
         return
       })mlir",
       {{"EVEN", "ODD N; SEMI N; PLAIN N"},
        {"ODD", "EVEN N; SEMI N; PLAIN N"},
        {"SEMI", "EVEN N; ODD N; PLAIN F"},
        // The semi-affine read comes first in the iteration: undecided there
        // too, a same-iteration Failure.
        {"PLAIN", "EVEN N; ODD N; SEMI F; SEMI F"}}},

      // A shares two loops with T, B only the outer one; a three-deep nest
      // elsewhere makes D = 3, which adds nothing for them. The records made
      // at depth 2 come after B's depth-1 record, though their sources stand
      // before B. B's components name only the loop it shares.
      {"depth by depth",
       R"mlir(
       func.func @f(%A: memref<10x10xf32>, %C: memref<10x10x10xf32>) {
         %c = arith.constant 1.0 : f32
         affine.for %i = 0 to 9 {
           affine.for %j = 0 to 9 {
             %a = affine.load %A[%i, %j] {tag = "A"} : memref<10x10xf32>
             affine.store %c, %A[%i, %j + 1] {tag = "T"} : memref<10x10xf32>
           } {tag = "j"}
           affine.store %c, %A[%i + 1, 0] {tag = "B"} : memref<10x10xf32>
         } {tag = "i"}
         affine.for %x = 0 to 9 {
           affine.for %y = 0 to 9 {
             affine.for %z = 0 to 9 {
               affine.store %c, %C[%x, %y, %z] {tag = "Z"} : memref<10x10x10xf32>
             }
           }
         }
         return
       })mlir",
       {{"A", "T N; B H i[1,1]; T H i[0,0] j[1,1]"},
        {"T", "A N; B N; A N"},
        {"B", "A N; T N"},
        {"Z", ""}}},
  });
}

TEST(DependenceAnalysisTest, PairsWithoutSharedLoops) {
  checkTables({
      {"no loop at all",
       R"mlir(
       func.func @f(%A: memref<10xf32>) {
         %v = affine.load %A[0] {tag = "L"} : memref<10xf32>
         affine.store %v, %A[0] {tag = "S"} : memref<10xf32>
         return
       })mlir",
       {{"L", ""}, {"S", ""}}},

      {"one memory operation",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %v: f32) {
         affine.for %i = 0 to 9 {
           affine.store %v, %A[%i] {tag = "S"} : memref<10xf32>
         }
         return
       })mlir",
       {{"S", ""}}},

      {"one outside all loops, two in separate nests",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %v: f32) {
         affine.store %v, %A[0] {tag = "OUT"} : memref<10xf32>
         affine.for %i = 0 to 9 {
           affine.store %v, %A[%i] {tag = "N1"} : memref<10xf32>
         }
         affine.for %i = 0 to 9 {
           %w = affine.load %A[%i] {tag = "N2"} : memref<10xf32>
         }
         return
       })mlir",
       {{"OUT", ""}, {"N1", ""}, {"N2", ""}}},
  });
}

// Loops under other operations than affine.for count as loop levels.
TEST(DependenceAnalysisTest, LoopsUnderAffineIfCount) {
  checkTables({
      {"only loop inside an affine.if",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %n: index) {
         affine.if affine_set<(d0) : (d0 - 1 >= 0)>(%n) {
           affine.for %i = 0 to 9 {
             %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
             affine.store %v, %A[%i + 1] {tag = "S"} : memref<10xf32>
           } {tag = "i"}
         }
         return
       })mlir",
       {{"L", "S H i[1,1]"}, {"S", "L N"}}},

      {"inner loop under an affine.if",
       R"mlir(
       func.func @f(%A: memref<10x10xf32>, %n: index) {
         affine.for %i = 0 to 9 {
           affine.if affine_set<(d0) : (d0 - 1 >= 0)>(%n) {
             affine.for %j = 0 to 9 {
               %v = affine.load %A[%i, %j] {tag = "L"} : memref<10x10xf32>
               affine.store %v, %A[%i, %j + 1] {tag = "S"} : memref<10x10xf32>
             } {tag = "j"}
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S H i[0,0] j[1,1]"}, {"S", "L N; L N"}}},
  });
}

// MLIR's test gives wrong answers for operations in the else region of an
// affine.if; such pairs are recorded as undecided. Same-iteration records are
// made as usual.
// An else region runs where its condition fails, which MLIR's domain gets
// wrong: the store below runs for %i in [0, 3], as the then region of the
// second case does, and gets the same records (MLIR finds none).
TEST(DependenceAnalysisTest, ElseRegionsRunWhereTheConditionFails) {
  checkTables({
      {"store in an else region, load in a then region",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 8 {
           affine.if affine_set<(d0) : (d0 - 4 >= 0)>(%i) {
           } else {
             affine.store %c, %A[0] {tag = "S"} : memref<10xf32>
           }
           affine.if affine_set<(d0) : (-d0 + 3 >= 0)>(%i) {
             %v = affine.load %A[0] {tag = "L"} : memref<10xf32>
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S H i[1,3]; S H i[0,0]"}, {"S", "L H i[1,3]"}}},

      // Then regions alone are handled by MLIR's test as they are.
      {"then regions only",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 8 {
           affine.if affine_set<(d0) : (-d0 + 3 >= 0)>(%i) {
             affine.store %c, %A[0] {tag = "S"} : memref<10xf32>
           }
           affine.if affine_set<(d0) : (-d0 + 3 >= 0)>(%i) {
             %v = affine.load %A[0] {tag = "L"} : memref<10xf32>
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S H i[1,3]; S H i[0,0]"}, {"S", "L H i[1,3]"}}},
  });
}

// MLIR counts the dimensions of an affine.parallel among the loop depths, so
// the record of the d-th affine.for holds MLIR's answer at the depth that
// names that loop. The store feeds the load of the next iteration of %i here,
// which MLIR's depth 1 (the %p dimension) would miss; its depth 2 has it.
TEST(DependenceAnalysisTest, LoopsInsideAffineParallelAskTheirOwnDepth) {
  checkTables({
      {"loop inside an affine.parallel",
       R"mlir(
       func.func @f(%A: memref<4x20xf32>) {
         affine.parallel (%p) = (0) to (4) {
           affine.for %i = 0 to 9 {
             %v = affine.load %A[%p, %i] {tag = "L"} : memref<4x20xf32>
             affine.store %v, %A[%p, %i + 1] {tag = "S"} : memref<4x20xf32>
           } {tag = "i"}
         }
         return
       })mlir",
       {{"L", "S H null[0,0] i[1,1]"}, {"S", "L N"}}},

      // The affine.parallel dimension shows as a component without a loop
      // operation; %j is MLIR's depth 3.
      {"affine.parallel between two loops",
       R"mlir(
       func.func @f(%A: memref<20x20xf32>) {
         affine.for %i = 0 to 9 {
           affine.parallel (%p) = (0) to (4) {
             affine.for %j = 0 to 9 {
               %v = affine.load %A[%i, %j] {tag = "L"} : memref<20x20xf32>
               affine.store %v, %A[%i + 1, %j] {tag = "S"} : memref<20x20xf32>
             } {tag = "j"}
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S H i[1,1] null[-3,3] j[0,0]; S N"}, {"S", "L N; L N"}}},
  });
}

// MLIR's test takes a vector access for a scalar one at its first index, so
// it misses overlapping footprints: a pair with a vector access is recorded as
// undecided. Equal accesses in one iteration still touch the same elements.
TEST(DependenceAnalysisTest, VectorAccessesCoverEveryLane) {
  checkTables({
      {"overlapping vectors",
       R"mlir(
       func.func @f(%A: memref<64xf32>, %B: memref<64xf32>, %c: f32) {
         affine.for %i = 0 to 32 {
           %v = affine.vector_load %A[%i] {tag = "VL"} : memref<64xf32>, vector<8xf32>
           affine.vector_store %v, %A[%i + 1] {tag = "VS"} : memref<64xf32>, vector<8xf32>
           affine.store %c, %A[%i] {tag = "S"} : memref<64xf32>
           %w = affine.vector_load %A[%i] {tag = "VL2"} : memref<64xf32>, vector<8xf32>
           %x = affine.load %B[%i] {tag = "B"} : memref<64xf32>
         } {tag = "i"}
         return
       })mlir",
       // Each vector covers eight elements from its subscript on: VS writes
       // A[i + 1, i + 8], which VL reads 1 to 8 iterations later and VL2 in
       // the same iteration. A vector of %A and an element of %B never
       // overlap.
       {{"VL", "VS H i[1,8]; S N; VL2 H i[1,7]; B N"},
        {"VS", "VL H i[1,6]; VL H i[0,0]; S N; VL2 H i[1,6]; B N"},
        {"S", "VL H i[1,7]; VL H i[0,0]; VS H i[1,8]; VL2 H i[1,7]; B N"},
        {"VL2", "VL H i[1,7]; VL H i[0,0]; VS H i[1,8]; VS H i[0,0]; S N; "
                "S H i[0,0]; B N"}}},
  });
}

TEST(DependenceAnalysisTest, ManyMemoryOperations) {
  // Eight loads of A[i + k]: more than the memory-operation list keeps
  // inline. Every load gets one record per other load, in text order.
  std::string source = "func.func @f(%A: memref<20xf32>) {\n"
                       "  affine.for %i = 0 to 9 {\n";
  for (int k = 0; k < 8; ++k)
    source += "    %v" + std::to_string(k) + " = affine.load %A[%i + " +
              std::to_string(k) + "] {tag = \"L" + std::to_string(k) +
              "\"} : memref<20xf32>\n";
  source += "  } {tag = \"i\"}\n  return\n}\n";

  auto context = makeContext();
  auto module = parseModule(*context, source);
  ASSERT_TRUE(module);
  MemoryDependenceAnalysis analysis(getFirstFunction(*module));
  for (int dst = 0; dst < 8; ++dst) {
    // L_dst at iteration i reads what L_src read at iteration i - (src -
    // dst) when src > dst.
    std::string expected;
    for (int src = 0; src < 8; ++src) {
      if (src == dst)
        continue;
      if (!expected.empty())
        expected += "; ";
      expected += "L" + std::to_string(src);
      if (src > dst)
        expected += " H i[" + std::to_string(src - dst) + "," +
                    std::to_string(src - dst) + "]";
      else
        expected += " N";
    }
    EXPECT_EQ(describe(analysis.getDependences(
                  findTagged(*module, "L" + std::to_string(dst)))),
              expected)
        << "list of L" << dst;
  }
}

TEST(DependenceAnalysisTest, QueriesOfUnknownOperationsAreEmpty) {
  auto context = makeContext();
  auto module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<10xf32>) {
      affine.for %i = 0 to 9 {
        %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
        affine.store %v, %A[%i + 1] {tag = "S"} : memref<10xf32>
      } {tag = "i"}
      return
    })mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  MemoryDependenceAnalysis analysis(func);
  Operation *returnOp = &func.getBody().front().back();
  EXPECT_TRUE(analysis.getDependences(returnOp).empty());
  EXPECT_TRUE(analysis.getDependences(returnOp).empty());
  EXPECT_TRUE(analysis.getDependences(func).empty());
  EXPECT_EQ(describe(analysis.getDependences(findTagged(func, "L"))),
            "S H i[1,1]");
}

// Lists of several records, some with several components, keep their
// contents when queries for many new operations make the table grow.
TEST(DependenceAnalysisTest, RecordsSurviveTableGrowth) {
  auto context = makeContext();
  auto module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<10x10xf32>) {
      affine.for %i = 0 to 9 {
        affine.for %j = 0 to 9 {
          %v = affine.load %A[%i, %j] {tag = "L"} : memref<10x10xf32>
          affine.store %v, %A[%i + 1, %j + 1] {tag = "S"} : memref<10x10xf32>
          %w = affine.load %A[%i, %j + 1] {tag = "M"} : memref<10x10xf32>
        } {tag = "j"}
      } {tag = "i"}
      return
    })mlir");
  ASSERT_TRUE(module);
  MemoryDependenceAnalysis analysis(getFirstFunction(*module));
  llvm::SmallVector<Operation *> memoryOps = {findTagged(*module, "L"),
                                              findTagged(*module, "S"),
                                              findTagged(*module, "M")};
  llvm::SmallVector<std::string> before;
  for (Operation *op : memoryOps)
    before.push_back(describe(analysis.getDependences(op)));
  EXPECT_EQ(before[0], "S H i[1,1] j[1,1]; M N; S N; M H i[0,0] j[1,1]");

  OpBuilder builder(context.get());
  OwningOpRef<ModuleOp> scratch = ModuleOp::create(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(scratch->getBody());
  for (int k = 0; k < 500; ++k) {
    Operation *op =
        arith::ConstantIndexOp::create(builder, builder.getUnknownLoc(), k);
    EXPECT_TRUE(analysis.getDependences(op).empty());
  }
  for (auto [op, expected] : llvm::zip(memoryOps, before))
    EXPECT_EQ(describe(analysis.getDependences(op)), expected);
}

} // namespace
