//===- TableQueriesTest.cpp - Placements, lookups and erasures ------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Checks the queries that read the dependence table without changing it
// (getPlacedDependences, lookupDependences) and the updates that keep it in
// step with the IR (replaceOp, eraseOp), on tagged snippets: which depth,
// kind and carrying loop each record has, before and after an update.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DescribeDependences.h"
#include "TestIR.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

/// Renders the records of `op` with their placements, separated by "; ":
/// "<source tag> <verdict> d<depth> <carrier>", the carrier being the tag of
/// the loop that carries a loop-carried record, "same" for a same-iteration
/// record. A loop-carried record without a loop, or a same-iteration record
/// with one, prints "!".
std::string describePlaced(const MemoryDependenceAnalysis &analysis,
                           Operation *op) {
  std::string text;
  llvm::raw_string_ostream os(text);
  llvm::interleave(
      analysis.getPlacedDependences(op), os,
      [&](const PlacedDependence &placed) {
        os << getTag(placed.record->sourceOp) << " "
           << getVerdictLetter(placed.record->kind) << " d" << placed.depth
           << " ";
        if (placed.sameIteration)
          os << (placed.loop ? "!" : "same");
        else
          os << (placed.loop ? getTag(placed.loop) : "!");
      },
      "; ");
  return text;
}

/// Checks that getPlacedDependences returns the records of lookupDependences,
/// in their order, pointing into the table.
void expectSameRecords(const MemoryDependenceAnalysis &analysis,
                       Operation *op) {
  ArrayRef<MemoryDependence> records = analysis.lookupDependences(op);
  SmallVector<PlacedDependence, 8> placed = analysis.getPlacedDependences(op);
  ASSERT_EQ(placed.size(), records.size()) << getTag(op).str();
  for (auto [index, entry] : llvm::enumerate(placed))
    EXPECT_EQ(entry.record, &records[index]) << getTag(op).str();
}

// One loop: every loop-carried record is carried by i; M's same-iteration
// record from L names no loop.
const char *const kOneNest = R"mlir(
  func.func @f(%A: memref<11xf32>) {
    affine.for %i = 0 to 9 {
      %v = affine.load %A[%i] {tag = "L"} : memref<11xf32>
      affine.store %v, %A[%i + 1] {tag = "S"} : memref<11xf32>
      %w = affine.load %A[%i] {tag = "M"} : memref<11xf32>
    } {tag = "i"}
    return
  })mlir";

// Records at depth 1 are carried by i, those at depth 2 by j; X, inside i
// only, has a same-iteration record at depth 1 from L, which runs before it
// in the nest of j; T's loop k holds no other access.
const char *const kTwoDepths = R"mlir(
  func.func @f(%A: memref<12x12xf32>, %B: memref<12xf32>) {
    affine.for %i = 0 to 10 {
      affine.for %j = 0 to 10 {
        %a = affine.load %A[%i, %j] {tag = "L"} : memref<12x12xf32>
        affine.store %a, %A[%i + 1, %j] {tag = "S"} : memref<12x12xf32>
      } {tag = "j"}
      %x = affine.load %A[%i, 0] {tag = "X"} : memref<12x12xf32>
      affine.for %k = 0 to 10 {
        affine.store %x, %A[%i, %k + 1] {tag = "T"} : memref<12x12xf32>
      } {tag = "k"}
    } {tag = "i"}
    return
  })mlir";

// A store outside loops, then a loop in which L and S have one record each.
const char *const kOneLoop = R"mlir(
  func.func @f(%A: memref<12xf32>) {
    %c = arith.constant 0.0 : f32
    affine.store %c, %A[0] {tag = "O"} : memref<12xf32>
    affine.for %i = 0 to 10 {
      %v = affine.load %A[%i] {tag = "L"} : memref<12xf32>
      affine.store %v, %A[%i + 1] {tag = "S"} : memref<12xf32>
    } {tag = "i"}
    return
  })mlir";

TEST(TableQueriesTest, PlacesEveryRecord) {
  struct PlacementCase {
    const char *name;
    const char *source;
    std::vector<std::pair<const char *, const char *>> expected;
  };
  const PlacementCase cases[] = {
      {"one nest",
       kOneNest,
       {{"L", "S H d1 i; M N d1 i"},
        {"S", "L N d1 i; M N d1 i"},
        {"M", "L N d1 i; L H d1 same; S H d1 i"}}},

      {"two depths",
       kTwoDepths,
       {{"L", "S H d1 i; X N d1 i; T N d1 i; S N d2 j"},
        {"S", "L N d1 i; X N d1 i; T N d1 i; L N d2 j"},
        {"X", "L N d1 i; L H d1 same; S H d1 i; T N d1 i"},
        {"T", "L N d1 i; S H d1 i; X N d1 i"}}},

      {"same-iteration records",
       R"mlir(
         func.func @f(%A: memref<12x12xf32>) {
           affine.for %i = 0 to 10 {
             affine.for %j = 0 to 10 {
               %a = affine.load %A[%i, %j] {tag = "L"} : memref<12x12xf32>
               affine.store %a, %A[%i, %j] {tag = "S"} : memref<12x12xf32>
               %b = affine.load %A[%j, %i] {tag = "M"} : memref<12x12xf32>
             } {tag = "j"}
           } {tag = "i"}
           return
         })mlir",
       {{"L", "S N d1 i; M H d1 i; S N d2 j; M N d2 j"},
        {"S", "L N d1 i; M H d1 i; L N d2 j; L H d2 same; M N d2 j"},
        {"M", "L H d1 i; S H d1 i; L N d2 j; L H d2 same; S N d2 j; "
              "S H d2 same"}}},

      // The record speaks of the loop inside the parallel dimension.
      {"loop inside affine.parallel",
       R"mlir(
         func.func @f(%A: memref<12x12xf32>) {
           affine.parallel (%p) = (0) to (4) {
             affine.for %q = 0 to 10 {
               %x = affine.load %A[%p, %q] {tag = "L"} : memref<12x12xf32>
               affine.store %x, %A[%p, %q + 1] {tag = "S"}
                   : memref<12x12xf32>
             } {tag = "q"}
           }
           return
         })mlir",
       {{"L", "S H d1 q"}, {"S", "L N d1 q"}}},

      // A store outside loops shares none with the others: no records name
      // it, and its list is empty.
      {"store outside loops",
       kOneLoop,
       {{"O", ""}, {"L", "S H d1 i"}, {"S", "L N d1 i"}}},
  };

  for (const PlacementCase &placementCase : cases) {
    SCOPED_TRACE(placementCase.name);
    auto context = makeContext();
    auto module = parseModule(*context, placementCase.source);
    ASSERT_TRUE(module);
    MemoryDependenceAnalysis analysis(getFirstFunction(*module));
    for (auto [tag, expected] : placementCase.expected) {
      Operation *op = findTagged(*module, tag);
      ASSERT_TRUE(op) << "no operation tagged " << tag;
      EXPECT_EQ(describePlaced(analysis, op), expected) << "list of " << tag;
      expectSameRecords(analysis, op);
    }
  }
}

/// Creates operations tagged `tags` in a module of their own, outside the
/// analysed function.
OwningOpRef<ModuleOp> makeScratchOps(MLIRContext &context,
                                     ArrayRef<std::string> tags) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> scratch = ModuleOp::create(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(scratch->getBody());
  for (const std::string &tag : tags) {
    Operation *op =
        arith::ConstantIndexOp::create(builder, builder.getUnknownLoc(), 0);
    op->setAttr("tag", builder.getStringAttr(tag));
  }
  return scratch;
}

// replaceOp moves records with their placements: a record keeps its depth,
// its kind and its loop, also when it is appended to a list of another nest.
TEST(TableQueriesTest, ReplaceOpKeepsPlacements) {
  /// Replace `oldTag` by `newTag`, one after the other.
  using Step = std::pair<const char *, const char *>;
  struct ReplaceCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::pair<const char *, const char *>> expected;
  };
  const ReplaceCase cases[] = {
      {"fresh operation",
       {{"L", "N1"}},
       {{"N1", "S H d1 i; X N d1 i; T N d1 i; S N d2 j"},
        {"L", ""},
        {"S", "N1 N d1 i; X N d1 i; T N d1 i; N1 N d2 j"},
        {"X", "N1 N d1 i; N1 H d1 same; S H d1 i; T N d1 i"}}},

      // T's own records come first, then L's; L's record at depth 2 keeps
      // naming j, although the second loop around T is k.
      {"operation of another nest",
       {{"L", "T"}},
       {{"T", "T N d1 i; S H d1 i; X N d1 i; S H d1 i; X N d1 i; T N d1 i; "
              "S N d2 j"},
        {"L", ""},
        {"S", "T N d1 i; X N d1 i; T N d1 i; T N d2 j"}}},

      {"chain into an operation with an entry",
       {{"L", "N1"}, {"N1", "T"}},
       {{"T", "T N d1 i; S H d1 i; X N d1 i; S H d1 i; X N d1 i; T N d1 i; "
              "S N d2 j"},
        {"N1", ""},
        {"L", ""}}},

      // Two merges: each record still names the loop it was made for.
      {"two merges",
       {{"S", "T"}, {"L", "T"}},
       {{"T", "T N d1 i; T H d1 i; X N d1 i; T N d1 i; X N d1 i; T N d1 i; "
              "T N d2 j; T H d1 i; X N d1 i; T N d1 i; T N d2 j"},
        {"X", "T N d1 i; T H d1 same; T H d1 i; T N d1 i"}}},
  };

  for (const ReplaceCase &replaceCase : cases) {
    SCOPED_TRACE(replaceCase.name);
    auto context = makeContext();
    auto module = parseModule(*context, kTwoDepths);
    ASSERT_TRUE(module);
    MemoryDependenceAnalysis analysis(getFirstFunction(*module));
    OwningOpRef<ModuleOp> scratch = makeScratchOps(*context, {"N1"});
    auto lookup = [&](const char *tag) {
      Operation *op = findTagged(*module, tag);
      return op ? op : findTagged(*scratch, tag);
    };
    for (auto [oldTag, newTag] : replaceCase.steps) {
      ASSERT_TRUE(lookup(oldTag) && lookup(newTag));
      analysis.replaceOp(lookup(oldTag), lookup(newTag));
    }
    for (auto [tag, expected] : replaceCase.expected) {
      EXPECT_EQ(describePlaced(analysis, lookup(tag)), expected)
          << "list of " << tag;
      expectSameRecords(analysis, lookup(tag));
    }
  }
}

// A merged list names the loops of both nests: the records that came from
// another nest keep their own loop, not the one at their depth around the
// new operation.
TEST(TableQueriesTest, MergedRecordsKeepTheirLoop) {
  auto context = makeContext();
  auto module = parseModule(*context, kTwoDepths);
  ASSERT_TRUE(module);
  MemoryDependenceAnalysis analysis(getFirstFunction(*module));
  Operation *loadL = findTagged(*module, "L");
  Operation *storeT = findTagged(*module, "T");
  SmallVector<Operation *> ownLoops, movedLoops;
  for (const PlacedDependence &placed : analysis.getPlacedDependences(storeT))
    ownLoops.push_back(placed.loop);
  for (const PlacedDependence &placed : analysis.getPlacedDependences(loadL))
    movedLoops.push_back(placed.loop);

  analysis.replaceOp(loadL, storeT);
  SmallVector<Operation *> merged;
  for (const PlacedDependence &placed : analysis.getPlacedDependences(storeT))
    merged.push_back(placed.loop);
  SmallVector<Operation *> expected(ownLoops);
  expected.append(movedLoops);
  EXPECT_EQ(merged, expected);
  EXPECT_TRUE(llvm::is_contained(merged, findTagged(*module, "j")));
}

// lookupDependences and getPlacedDependences never insert: a view taken
// before many lookups of unknown operations still points at the same
// records. getDependences, by contrast, inserts an entry for each; the table
// then grows and moves its entries, and with them a list of one record,
// which an entry holds inside itself.
TEST(TableQueriesTest, LookupNeverInserts) {
  auto context = makeContext();
  auto module = parseModule(*context, kOneLoop);
  ASSERT_TRUE(module);
  MemoryDependenceAnalysis analysis(getFirstFunction(*module));
  Operation *loadL = findTagged(*module, "L");
  Operation *storeS = findTagged(*module, "S");
  ArrayRef<MemoryDependence> view = analysis.lookupDependences(loadL);
  ASSERT_EQ(describe(view), "S H i[1,1]");

  std::vector<std::string> tags;
  for (unsigned index = 0; index < 64; ++index)
    tags.push_back("U" + std::to_string(index));
  OwningOpRef<ModuleOp> scratch = makeScratchOps(*context, tags);
  SmallVector<Operation *> unknownOps;
  for (Operation &op : *scratch->getBody())
    unknownOps.push_back(&op);
  // Operations of the function that are no memory operations, and the store
  // outside loops, which has an empty entry.
  unknownOps.push_back(findTagged(*module, "i"));
  unknownOps.push_back(getFirstFunction(*module));

  for (Operation *op : unknownOps) {
    EXPECT_TRUE(analysis.lookupDependences(op).empty());
    EXPECT_TRUE(analysis.getPlacedDependences(op).empty());
  }
  EXPECT_TRUE(analysis.lookupDependences(findTagged(*module, "O")).empty());
  EXPECT_EQ(analysis.lookupDependences(loadL).data(), view.data());
  EXPECT_EQ(describe(view), "S H i[1,1]");
  EXPECT_EQ(describePlaced(analysis, loadL), "S H d1 i");
  EXPECT_EQ(describePlaced(analysis, storeS), "L N d1 i");

  for (Operation *op : unknownOps)
    EXPECT_TRUE(analysis.getDependences(op).empty());
  // The view is stale now: only its address is compared.
  EXPECT_NE(analysis.lookupDependences(loadL).data(), view.data());
  EXPECT_EQ(describePlaced(analysis, loadL), "S H d1 i");
  EXPECT_EQ(describePlaced(analysis, storeS), "L N d1 i");
}

// eraseOp removes the entry of the operation and every record whose source
// it is; the other records keep their order, depth, kind and loop.
TEST(TableQueriesTest, EraseOpRemovesEntryAndSources) {
  struct EraseCase {
    const char *name;
    std::vector<const char *> erased;
    std::vector<std::pair<const char *, const char *>> expected;
  };
  const EraseCase cases[] = {
      {"operation in the inner nest",
       {"S"},
       {{"S", ""},
        {"L", "X N d1 i; T N d1 i"},
        {"X", "L N d1 i; L H d1 same; T N d1 i"},
        {"T", "L N d1 i; X N d1 i"}}},

      // In L's and S's lists, the record at depth 2 moves up past the
      // removed one and keeps its own depth and loop.
      {"operation between the nests",
       {"X"},
       {{"X", ""},
        {"L", "S H d1 i; T N d1 i; S N d2 j"},
        {"S", "L N d1 i; T N d1 i; L N d2 j"},
        {"T", "L N d1 i; S H d1 i"}}},

      // X loses both records from L, loop-carried and same-iteration.
      {"two operations",
       {"L", "T"},
       {{"L", ""}, {"T", ""}, {"S", "X N d1 i"}, {"X", "S H d1 i"}}},

      {"the same operation twice",
       {"X", "X"},
       {{"X", ""},
        {"L", "S H d1 i; T N d1 i; S N d2 j"},
        {"T", "L N d1 i; S H d1 i"}}},

      {"a loop, which the table does not know",
       {"j"},
       {{"L", "S H d1 i; X N d1 i; T N d1 i; S N d2 j"},
        {"S", "L N d1 i; X N d1 i; T N d1 i; L N d2 j"},
        {"X", "L N d1 i; L H d1 same; S H d1 i; T N d1 i"},
        {"T", "L N d1 i; S H d1 i; X N d1 i"}}},
  };

  for (const EraseCase &eraseCase : cases) {
    SCOPED_TRACE(eraseCase.name);
    auto context = makeContext();
    auto module = parseModule(*context, kTwoDepths);
    ASSERT_TRUE(module);
    MemoryDependenceAnalysis analysis(getFirstFunction(*module));
    for (const char *tag : eraseCase.erased) {
      ASSERT_TRUE(findTagged(*module, tag));
      analysis.eraseOp(findTagged(*module, tag));
    }
    for (auto [tag, expected] : eraseCase.expected) {
      Operation *op = findTagged(*module, tag);
      EXPECT_EQ(describePlaced(analysis, op), expected) << "list of " << tag;
      expectSameRecords(analysis, op);
    }
  }
}

// Erasing an operation unknown to the table changes no list, not even the
// components that name it.
TEST(TableQueriesTest, EraseOfUnknownOperationChangesNothing) {
  auto context = makeContext();
  auto module = parseModule(*context, kTwoDepths);
  ASSERT_TRUE(module);
  MemoryDependenceAnalysis analysis(getFirstFunction(*module));
  const char *tags[] = {"L", "S", "X", "T"};
  std::vector<std::string> before;
  for (const char *tag : tags)
    before.push_back(
        describePlaced(analysis, findTagged(*module, tag)) + " | " +
        describe(analysis.lookupDependences(findTagged(*module, tag))));

  OwningOpRef<ModuleOp> scratch = makeScratchOps(*context, {"N1"});
  analysis.eraseOp(findTagged(*scratch, "N1"));
  analysis.eraseOp(findTagged(*module, "i"));
  std::vector<std::string> after;
  for (const char *tag : tags)
    after.push_back(
        describePlaced(analysis, findTagged(*module, tag)) + " | " +
        describe(analysis.lookupDependences(findTagged(*module, tag))));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(analysis.lookupDependences(findTagged(*scratch, "N1")).empty());
}

} // namespace
