//===- ReplaceOpTest.cpp - Re-targeting the table to new operations -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DependenceTestSupport.h"
#include "DescribeDependences.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/Utils.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

// L's list: "S H i[1,1]; M N"; S's: "L N; M N";
// M's: "L N; L H i[0,0]; S H i[1,1]".
const char *const kLoopSource = R"mlir(
  func.func @f(%A: memref<11xf32>) {
    affine.for %i = 0 to 9 {
      %v = affine.load %A[%i] {tag = "L"} : memref<11xf32>
      affine.store %v, %A[%i + 1] {tag = "S"} : memref<11xf32>
      %w = affine.load %A[%i] {tag = "M"} : memref<11xf32>
    } {tag = "i"}
    return
  })mlir";

// Both accesses stand directly in the function body and use the unequal constant subscripts 0 and
// 1, so this source gives a table without records to replace in.
const char *const kNoLoopSource = R"mlir(
  func.func @f(%A: memref<11xf32>) {
    %v = affine.load %A[0] {tag = "L"} : memref<11xf32>
    affine.store %v, %A[1] {tag = "S"} : memref<11xf32>
    return
  })mlir";

/// One step of a case: replace `oldTag` by `newTag`, or, when `newTag` is
/// null, query `oldTag`.
using Step = std::pair<const char *, const char *>;

// One row of the table test. The steps run in order on a single analysis; `expected` is checked
// once they are all done. An operation that a row leaves out of `expected` is not checked, as with
// M in the empty-entry case.
struct ReplaceCase {
  const char *name;
  const char *source;
  std::vector<Step> steps;
  // Pairs of tag and list as `describe` prints it. The whole text is compared, so the order of
  // records and repeated records count.
  std::vector<std::pair<const char *, const char *>> expected;
};

// Replacing L by M shows the full rule. M's three records are followed by L's two, which makes
// five with no merging, and then each source L becomes M. S's "L N; M N" turns into "M N; M N", so
// records that become equal both stay.
TEST(ReplaceOpTest, RetargetsListsAndSources) {
  const ReplaceCase cases[] = {
      {"old operation with an entry",
       kLoopSource,
       {{"L", "N1"}},
       {{"N1", "S H i[1,1]; M N"},
        {"L", ""},
        {"S", "N1 N; M N"},
        {"M", "N1 N; N1 H i[0,0]; S H i[1,1]"}}},

      {"unknown old operation",
       kLoopSource,
       {{"N1", "N2"}},
       {{"N1", ""},
        {"N2", ""},
        {"L", "S H i[1,1]; M N"},
        {"S", "L N; M N"},
        {"M", "L N; L H i[0,0]; S H i[1,1]"}}},

      {"self-replacement",
       kLoopSource,
       {{"L", "L"}},
       {{"L", "S H i[1,1]; M N"},
        {"S", "L N; M N"},
        {"M", "L N; L H i[0,0]; S H i[1,1]"}}},

      {"empty table", kNoLoopSource, {{"L", "N1"}}, {{"L", ""}, {"N1", ""}}},

      {"chain",
       kLoopSource,
       {{"L", "N1"}, {"N1", "N2"}},
       {{"N2", "S H i[1,1]; M N"},
        {"N1", ""},
        {"L", ""},
        {"S", "N2 N; M N"},
        {"M", "N2 N; N2 H i[0,0]; S H i[1,1]"}}},

      // Components keep naming the loop; nothing else names it.
      {"loop named in components",
       kLoopSource,
       {{"i", "N1"}},
       {{"L", "S H i[1,1]; M N"},
        {"M", "L N; L H i[0,0]; S H i[1,1]"},
        {"N1", ""}}},

      {"new operation with an empty entry",
       kLoopSource,
       {{"N1", nullptr}, {"L", "N1"}},
       {{"N1", "S H i[1,1]; M N"}, {"L", ""}, {"S", "N1 N; M N"}}},

      // L's records go after M's own; then every source L names M.
      {"new operation with records",
       kLoopSource,
       {{"L", "M"}},
       {{"M", "M N; M H i[0,0]; S H i[1,1]; S H i[1,1]; M N"},
        {"L", ""},
        {"S", "M N; M N"}}},
  };

  for (const ReplaceCase &replaceCase : cases) {
    SCOPED_TRACE(replaceCase.name);
    // Each case gets its own context, module and analysis, so replacements made by one case cannot
    // reach the next. The context is declared first and therefore destroyed last, after the
    // modules that live in it.
    auto context = makeContext();
    auto module = parseModule(*context, replaceCase.source);
    ASSERT_TRUE(module);
    MemoryDependenceAnalysis analysis(getFirstFunction(*module));

    // Fresh operations N1..N3 stand outside the analysed function.
    OpBuilder builder(context.get());
    // Owns the fresh operations and keeps them out of the parsed module. It is created after the
    // analysis, which was built without them.
    OwningOpRef<ModuleOp> scratch = ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(scratch->getBody());
    for (const char *tag : {"N1", "N2", "N3"}) {
      Operation *op =
          arith::ConstantIndexOp::create(builder, builder.getUnknownLoc(), 0);
      // Gives the constants the same attribute the parsed sources use, so that `lookup` can find
      // either kind by tag.
      op->setAttr("tag", builder.getStringAttr(tag));
    }
    // Searches the parsed module first and the fresh operations second. Tags of replaced
    // operations still resolve, because these steps change the analysis and leave the IR alone;
    // that is how a case can check L's list after L was replaced.
    auto lookup = [&](const char *tag) {
      Operation *op = findTagged(*module, tag);
      return op ? op : findTagged(*scratch, tag);
    };

    for (auto [oldTag, newTag] : replaceCase.steps) {
      ASSERT_TRUE(lookup(oldTag));
      // A query step puts an empty entry for the operation into the table, so the replacement that
      // follows meets an existing entry for its new operation instead of none.
      if (!newTag) {
        EXPECT_TRUE(analysis.getDependences(lookup(oldTag)).empty());
        continue;
      }
      ASSERT_TRUE(lookup(newTag));
      analysis.replaceOp(lookup(oldTag), lookup(newTag));
    }
    for (auto [tag, expected] : replaceCase.expected)
      EXPECT_EQ(describe(analysis.getDependences(lookup(tag))), expected)
          << "list of " << tag;
  }
}

/// Describes `op`'s records with sources and loops named by their position
/// in `numbering`, so that lists of different operations can be compared.
std::vector<std::string>
describeNumbered(MemoryDependenceAnalysis &analysis, Operation *op,
                 const llvm::DenseMap<Operation *, unsigned> &numbering) {
  std::vector<std::string> result;
  for (const MemoryDependence &record : analysis.getDependences(op)) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // Uses `find` because `lookup` would return 0 for a missing key, and a source outside the
    // numbering would then pass for operation #0.
    auto it = numbering.find(record.sourceOp);
    if (it == numbering.end())
      os << "unknown";
    else
      os << "#" << it->second;
    os << " " << getVerdictLetter(record.kind);
    // Loops are printed by tag, since the numbering holds memory operations alone. The lowering
    // keeps the loops, so their text is the same before and after it.
    for (const affine::DependenceComponent &component : record.components) {
      os << " " << getTag(component.op);
      printBounds(os, component);
    }
    result.push_back(text);
  }
  return result;
}

// A client lowers every affine.load and affine.store into memref.load and
// memref.store with MLIR's rewriter, telling the analysis of each
// replacement before it erases the old operation.
TEST(ReplaceOpTest, FollowsLoweringToMemRef) {
  auto context = makeContext();
  auto module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<12x12xf32>, %B: memref<12xf32>) {
      affine.for %i = 0 to 10 {
        %b = affine.load %B[%i] : memref<12xf32>
        affine.for %j = 0 to 10 {
          %a = affine.load %A[%i, %j] : memref<12x12xf32>
          %s = arith.addf %a, %b : f32
          affine.store %s, %A[%i, %j] : memref<12x12xf32>
          %n = affine.load %A[%i + 1, %j * 2 floordiv 3] : memref<12x12xf32>
          affine.store %n, %B[%i + 1] : memref<12xf32>
        } {tag = "j"}
      } {tag = "i"}
      return
    })mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  MemoryDependenceAnalysis analysis(func);

  SmallVector<Operation *> oldOps;
  // Collects the operations before changing anything, as the lowering loop erases them. The walk
  // order also fixes the numbers: the load of B is #0, and the inner loop's four accesses are #1
  // to #4.
  func.walk([&](Operation *op) {
    if (isa<affine::AffineLoadOp, affine::AffineStoreOp>(op))
      oldOps.push_back(op);
  });
  llvm::DenseMap<Operation *, unsigned> oldNumbers;
  for (auto [index, op] : llvm::enumerate(oldOps))
    oldNumbers[op] = index;
  // Saved as text, because the replacements rewrite the records and the operations they point to
  // are erased.
  std::vector<std::vector<std::string>> before;
  for (Operation *op : oldOps)
    before.push_back(describeNumbered(analysis, op, oldNumbers));

  IRRewriter rewriter(context.get());
  SmallVector<Operation *> newOps;
  for (Operation *op : oldOps) {
    // Index arithmetic and the new access go right before the old one, so their results are
    // defined ahead of the old operation's users.
    rewriter.setInsertionPoint(op);
    Location loc = op->getLoc();
    Operation *newOp = nullptr;
    if (auto load = dyn_cast<affine::AffineLoadOp>(op)) {
      auto indices = affine::expandAffineMap(rewriter, loc, load.getAffineMap(),
                                             load.getMapOperands());
      ASSERT_TRUE(indices);
      newOp = memref::LoadOp::create(rewriter, loc, load.getMemRef(), *indices);
      // Must come before the rewriter call, which erases `op`; the table identifies operations by
      // pointer, and this one dangles afterwards.
      analysis.replaceOp(op, newOp);
      rewriter.replaceOp(op, newOp->getResults());
    } else {
      auto store = cast<affine::AffineStoreOp>(op);
      auto indices = affine::expandAffineMap(
          rewriter, loc, store.getAffineMap(), store.getMapOperands());
      ASSERT_TRUE(indices);
      // The stored value is read from the operand as it is now. For the store to B it is already
      // the result of the new memref.load, since that load was lowered earlier.
      newOp = memref::StoreOp::create(rewriter, loc, store.getValueToStore(),
                                      store.getMemRef(), *indices);
      analysis.replaceOp(op, newOp);
      // A store has no results to hand over, so it is erased directly.
      rewriter.eraseOp(op);
    }
    // Appended in the order of `oldOps`, so an access keeps its number and its list can be
    // compared with `before[index]`.
    newOps.push_back(newOp);
  }

  llvm::DenseMap<Operation *, unsigned> newNumbers;
  for (auto [index, op] : llvm::enumerate(newOps))
    newNumbers[op] = index;
  size_t records = 0;
  for (auto [index, op] : llvm::enumerate(newOps)) {
    EXPECT_EQ(describeNumbered(analysis, op, newNumbers), before[index])
        << "records of memory operation #" << index;
    records += before[index].size();
  }
  // Guards against a vacuous pass: if the analysis found nothing, all the lists would be empty and
  // equal.
  EXPECT_GE(records, 20u);
}

} // namespace
