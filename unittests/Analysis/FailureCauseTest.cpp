//===- FailureCauseTest.cpp - Why a record is Failure ---------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The cause that getPlacedDependences returns with each Failure record: its
// reason and what it is about, for every reason of the list (an affine scope
// in a loop, which needs the GPU dialect, is left to the tool's fixture
// test/ostrel-deps/failure-reasons.mlir), and kept in step with its record
// by replaceOp and eraseOp.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "gtest/gtest.h"

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

/// Checks that each Failure record of `op` has a cause and that no other
/// record has one; returns the causes in the order of their records.
std::vector<FailureCause> getCauses(const MemoryDependenceAnalysis &analysis,
                                    Operation *op) {
  std::vector<FailureCause> causes;
  for (const PlacedDependence &placed : analysis.getPlacedDependences(op)) {
    bool isFailure = placed.record->kind == affine::DependenceResult::Failure;
    EXPECT_EQ(placed.failureCause.has_value(), isFailure);
    if (placed.failureCause)
      causes.push_back(*placed.failureCause);
  }
  return causes;
}

struct CauseCase {
  const char *name;
  const char *source;
  /// The destination whose first Failure record is checked.
  const char *destination;
  FailureReason reason;
  /// The tag of the operation the cause names, or null for none.
  const char *opTag;
  /// Whether the cause names a value.
  bool hasValue;
};

TEST(FailureCauseTest, EveryReasonNamesItsConstruct) {
  const CauseCase cases[] = {
      // Else regions are exact up to 64 disjuncts: these nested ones have
      // 9 x 8.
      {"else region", R"mlir(
       func.func @f(%A: memref<16xf32>) {
         affine.for %i = 0 to 8 {
           affine.for %j = 0 to 8 {
             affine.if affine_set<(d0) : (d0 - 1 >= 0, d0 - 2 >= 0, d0 - 3 >= 0, d0 - 4 >= 0, d0 - 5 >= 0, d0 - 6 >= 0, d0 - 7 >= 0, d0 - 8 >= 0, d0 - 9 >= 0)>(%i) {
             } else {
               affine.if affine_set<(d0) : (d0 - 1 >= 0, d0 - 2 >= 0, d0 - 3 >= 0, d0 - 4 >= 0, d0 - 5 >= 0, d0 - 6 >= 0, d0 - 7 >= 0, d0 - 8 >= 0)>(%j) {
               } else {
                 %v = affine.load %A[%i] : memref<16xf32>
                 affine.store %v, %A[%i + 1] {tag = "S"} : memref<16xf32>
               } {tag = "IF"}
             }
           }
         }
         return
       })mlir",
       "S", FailureReason::ElseRegion, "IF", false},
      // Vectors are exact where they fit the memref's last dimensions.
      {"vector access", R"mlir(
       func.func @f(%A: memref<64xf32>) {
         affine.for %i = 0 to 60 {
           %v = affine.vector_load %A[%i] {tag = "L"} : memref<64xf32>, vector<2x4xf32>
           %c = arith.constant 0.0 : f32
           affine.store %c, %A[%i + 1] {tag = "S"} : memref<64xf32>
         }
         return
       })mlir",
       "S", FailureReason::VectorAccess, "L", false},
      // A basis that is no constant: no floor division of the map.
      {"opaque subscript", R"mlir(
       func.func @f(%A: memref<64xf32>, %n: index) {
         affine.for %i = 0 to 63 {
           %q:2 = affine.delinearize_index %i into (8, %n) : index, index
           %v = affine.load %A[%q#1] {tag = "L"} : memref<64xf32>
           affine.store %v, %A[%i + 1] {tag = "S"} : memref<64xf32>
         }
         return
       })mlir",
       "S", FailureReason::OpaqueSubscript, "L", true},
      {"span beyond int64_t", R"mlir(
       func.func @f(%A: memref<?xf32>, %c: f32) {
         affine.for %i = -9223372036854775807 to 9223372036854775807 {
           affine.store %c, %A[%i] {tag = "S"} : memref<?xf32>
           %v = affine.load %A[-%i] : memref<?xf32>
         } {tag = "I"}
         return
       })mlir",
       "S", FailureReason::UnrepresentableSpan, "I", false},
      // The source's memref comes first: the store's.
      {"view made in the loop", R"mlir(
       func.func @f(%A: memref<8x8xf32>) {
         affine.for %i = 0 to 8 {
           %row = memref.subview %A[%i, 0] [1, 8] [1, 1] : memref<8x8xf32> to memref<8xf32, strided<[1], offset: ?>>
           affine.for %j = 0 to 7 {
             %v = affine.load %row[%j] {tag = "L"} : memref<8xf32, strided<[1], offset: ?>>
             affine.store %v, %row[%j + 1] {tag = "S"} : memref<8xf32, strided<[1], offset: ?>>
           }
         }
         return
       })mlir",
       "L", FailureReason::VaryingMemRef, "S", true},
      // One of them of a dynamic offset: no static layout to compare.
      {"views of one buffer", R"mlir(
       func.func @f(%A: memref<100xf32>, %o: index) {
         %s0 = memref.subview %A[0] [50] [1] : memref<100xf32> to memref<50xf32, strided<[1]>>
         %s1 = memref.subview %A[%o] [50] [1] : memref<100xf32> to memref<50xf32, strided<[1], offset: ?>>
         affine.for %i = 0 to 50 {
           %v = affine.load %s0[%i] : memref<50xf32, strided<[1]>>
           affine.store %v, %s1[%i] {tag = "S"} : memref<50xf32, strided<[1], offset: ?>>
         }
         return
       })mlir",
       "S", FailureReason::MayAlias, "S", true},
      {"wrapped bounds", R"mlir(
       func.func @f(%A: memref<?xf32>, %c: f32) {
         affine.for %i = 0 to 3 {
           affine.for %j = affine_map<(d0) -> (d0 * -4611686018427387904)>(%i)
               to affine_map<(d0) -> (d0 * 4611686018427387904)>(%i) {
             affine.store %c, %A[%j] {tag = "S"} : memref<?xf32>
             %v = affine.load %A[-%j] : memref<?xf32>
           } {tag = "J"}
         }
         return
       })mlir",
       // The span of %j, bounded over the domain, exceeds INT64_MAX before
       // MLIR's bounds could wrap.
       "S", FailureReason::UnrepresentableSpan, "J", false},
      {"semi-affine subscript", R"mlir(
       func.func @f(%A: memref<?xf32>, %n: index) {
         affine.for %i = 0 to 10 {
           %v = affine.load %A[%i * symbol(%n)] : memref<?xf32>
           affine.store %v, %A[%i] {tag = "S"} : memref<?xf32>
         }
         return
       })mlir",
       "S", FailureReason::MLIRUndecided, nullptr, false},
  };
  for (const CauseCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto context = makeContext();
    auto module = parseModule(*context, c.source);
    ASSERT_TRUE(module);
    MemoryDependenceAnalysis analysis(getFirstFunction(*module));
    std::vector<FailureCause> causes =
        getCauses(analysis, findTagged(*module, c.destination));
    ASSERT_FALSE(causes.empty());
    EXPECT_EQ(causes.front().reason, c.reason);
    EXPECT_EQ(causes.front().op,
              c.opTag ? findTagged(*module, c.opTag) : nullptr);
    EXPECT_EQ(static_cast<bool>(causes.front().value), c.hasValue);
  }
}

TEST(FailureCauseTest, CausesFollowTheirRecords) {
  auto context = makeContext();
  auto module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<64xf32>, %B: memref<64xf32>) {
      affine.for %i = 0 to 60 {
        %v = affine.vector_load %A[%i] {tag = "V"} : memref<64xf32>, vector<2x4xf32>
        %w = affine.load %B[%i] {tag = "B"} : memref<64xf32>
        affine.store %w, %B[%i + 1] {tag = "S"} : memref<64xf32>
        affine.vector_store %v, %A[%i + 1] {tag = "VS"} : memref<64xf32>, vector<2x4xf32>
      }
      return
    })mlir");
  ASSERT_TRUE(module);
  MemoryDependenceAnalysis analysis(getFirstFunction(*module));
  Operation *vectorLoad = findTagged(*module, "V");
  Operation *vectorStore = findTagged(*module, "VS");
  Operation *store = findTagged(*module, "S");
  // The vector store's records: Failure from both vector accesses, and
  // decided ones from the scalar accesses of %B.
  std::vector<FailureCause> before = getCauses(analysis, vectorStore);
  ASSERT_FALSE(before.empty());

  // Erasing the vector load drops its records and their causes; the others
  // keep theirs, in step with their records.
  analysis.eraseOp(vectorLoad);
  std::vector<FailureCause> afterErase = getCauses(analysis, vectorStore);
  EXPECT_LT(afterErase.size(), before.size());
  for (const FailureCause &cause : afterErase)
    EXPECT_EQ(cause.op, vectorStore);

  // Merging the vector store's list into the scalar store's appends its
  // records after the store's own, with their causes.
  size_t storeFailures = getCauses(analysis, store).size();
  analysis.replaceOp(vectorStore, store);
  std::vector<FailureCause> merged = getCauses(analysis, store);
  EXPECT_EQ(merged.size(), storeFailures + afterErase.size());
}

} // namespace
