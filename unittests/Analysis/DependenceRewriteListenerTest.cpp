//===- DependenceRewriteListenerTest.cpp - The table follows rewrites -----===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Lowers affine loads, stores and loops to memref and scf with a
// DependenceRewriteListener installed, in each of MLIR's rewrite drivers (an
// IRRewriter, the greedy pattern driver, dialect conversion), and checks that
// every memref.load and memref.store holds exactly the records of the affine
// operation it replaced. Also erases stores and folds loads away with the
// listener installed, and checks that listeners which drop notifications are
// caught.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceRewriteListener.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DescribeDependences.h"
#include "TestIR.h"
#include "mlir/Conversion/AffineToStandard/AffineToStandard.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/Utils.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Transforms/DialectConversion.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

/// Loop-carried and same-iteration records at two depths, a scalar memref, a
/// loop of step 2, a loop inside an `affine.parallel` and a store outside
/// loops. Every load is used, so that no driver erases one as dead.
const char *const kKernel = R"mlir(
  func.func @f(%A: memref<12x12xf32>, %B: memref<12xf32>, %s: memref<f32>) {
    %zero = arith.constant 0.0 : f32
    affine.store %zero, %s[] : memref<f32>
    affine.for %i = 0 to 10 {
      %b = affine.load %B[%i] : memref<12xf32>
      affine.for %j = 0 to 10 {
        %a = affine.load %A[%i, %j] : memref<12x12xf32>
        %sum = arith.addf %a, %b : f32
        affine.store %sum, %A[%i, %j + 1] : memref<12x12xf32>
        %t = affine.load %s[] : memref<f32>
        %u = arith.addf %t, %a : f32
        affine.store %u, %s[] : memref<f32>
      }
      affine.store %b, %B[%i + 1] : memref<12xf32>
    }
    affine.for %k = 0 to 10 step 2 {
      %v = affine.load %B[%k floordiv 2] : memref<12xf32>
      affine.store %v, %B[%k floordiv 2 + 1] : memref<12xf32>
    }
    affine.parallel (%p) = (0) to (4) {
      affine.for %q = 0 to 10 {
        %x = affine.load %A[%p, %q] : memref<12x12xf32>
        affine.store %x, %A[%p, %q + 1] : memref<12x12xf32>
      }
    }
    return
  })mlir";

using Numbering = llvm::DenseMap<Operation *, unsigned>;

/// Returns whether `op` is a load or store of the affine or memref dialect.
bool isAccess(Operation *op) {
  return isa<affine::AffineLoadOp, affine::AffineStoreOp, memref::LoadOp,
             memref::StoreOp>(op);
}

/// Returns the loads and stores of `func` in the order of its text.
SmallVector<Operation *> collectAccesses(func::FuncOp func) {
  SmallVector<Operation *> accesses;
  func.walk([&](Operation *op) {
    if (isAccess(op))
      accesses.push_back(op);
  });
  return accesses;
}

/// Numbers `ops` by position.
Numbering numberOps(ArrayRef<Operation *> ops) {
  Numbering numbers;
  for (auto [index, op] : llvm::enumerate(ops))
    numbers[op] = index;
  return numbers;
}

/// Renders the record `placed` without looking at any operation it names:
/// "#<source> <verdict> d<depth> <carrier> <components>", where the source
/// is named by `accesses` and loops (the carrier, "same" for a
/// same-iteration record, and the loop of each component, "par" for an
/// `affine.parallel` dimension) by `loops`; an operation missing from them
/// prints as "?". The rewrites erase the affine loops, so that loops can
/// only be compared by address.
std::string describePlaced(const PlacedDependence &placed,
                           const Numbering &accesses, const Numbering &loops) {
  auto name = [](const Numbering &numbers, Operation *op, const char *prefix) {
    auto it = numbers.find(op);
    return it == numbers.end() ? std::string("?")
                               : prefix + std::to_string(it->second);
  };
  std::string text;
  llvm::raw_string_ostream os(text);
  os << name(accesses, placed.record->sourceOp, "#") << " "
     << getVerdictLetter(placed.record->kind) << " d" << placed.depth << " "
     << (placed.sameIteration ? std::string("same")
                              : name(loops, placed.loop, "L"));
  for (const affine::DependenceComponent &component :
       placed.record->components) {
    os << " " << (component.op ? name(loops, component.op, "L") : "par");
    printBounds(os, component);
  }
  return text;
}

/// Per operation of `ops`, its records as describePlaced renders them, joined
/// by "; ". Records whose source `skipSource` accepts are left out.
std::vector<std::string>
describeTable(const MemoryDependenceAnalysis &analysis,
              ArrayRef<Operation *> ops, const Numbering &accesses,
              const Numbering &loops,
              llvm::function_ref<bool(Operation *)> skipSource = nullptr) {
  std::vector<std::string> lists;
  for (Operation *op : ops) {
    std::string list;
    for (const PlacedDependence &placed : analysis.getPlacedDependences(op)) {
      if (skipSource && skipSource(placed.record->sourceOp))
        continue;
      if (!list.empty())
        list += "; ";
      list += describePlaced(placed, accesses, loops);
    }
    lists.push_back(list);
  }
  return lists;
}

/// Lowers the function's affine operations with `listener` installed (the
/// listener sees every notification of the driver).
using Lowering = LogicalResult (*)(func::FuncOp, RewriterBase::Listener &);

/// Replaces every affine.load and affine.store by hand with a memref.load or
/// memref.store, through an IRRewriter; the loops stay affine.
LogicalResult lowerAccessesByHand(func::FuncOp func,
                                  RewriterBase::Listener &listener) {
  IRRewriter rewriter(func.getContext(), &listener);
  SmallVector<Operation *> accesses = collectAccesses(func);
  for (Operation *op : accesses) {
    rewriter.setInsertionPoint(op);
    Location loc = op->getLoc();
    if (auto load = dyn_cast<affine::AffineLoadOp>(op)) {
      auto indices = affine::expandAffineMap(rewriter, loc, load.getAffineMap(),
                                             load.getMapOperands());
      if (!indices)
        return failure();
      rewriter.replaceOpWithNewOp<memref::LoadOp>(op, load.getMemRef(),
                                                  *indices);
      continue;
    }
    auto store = cast<affine::AffineStoreOp>(op);
    auto indices = affine::expandAffineMap(rewriter, loc, store.getAffineMap(),
                                           store.getMapOperands());
    if (!indices)
      return failure();
    rewriter.replaceOpWithNewOp<memref::StoreOp>(op, store.getValueToStore(),
                                                 store.getMemRef(), *indices);
  }
  return success();
}

/// MLIR's affine-to-standard patterns in the greedy driver.
LogicalResult lowerGreedily(func::FuncOp func,
                            RewriterBase::Listener &listener) {
  RewritePatternSet patterns(func.getContext());
  populateAffineToStdConversionPatterns(patterns);
  GreedyRewriteConfig config;
  config.setListener(&listener);
  return applyPatternsGreedily(func, std::move(patterns), config);
}

/// MLIR's affine-to-standard patterns in a partial dialect conversion, with
/// or without pattern rollback.
LogicalResult lowerByConversion(func::FuncOp func,
                                RewriterBase::Listener &listener,
                                bool allowPatternRollback) {
  MLIRContext *context = func.getContext();
  RewritePatternSet patterns(context);
  populateAffineToStdConversionPatterns(patterns);
  ConversionTarget target(*context);
  target.addLegalDialect<arith::ArithDialect, memref::MemRefDialect,
                         scf::SCFDialect>();
  target.addIllegalDialect<affine::AffineDialect>();
  ConversionConfig config;
  config.listener = &listener;
  config.allowPatternRollback = allowPatternRollback;
  return applyPartialConversion(func, target, std::move(patterns), config);
}

/// The drivers, by name.
struct Driver {
  const char *name;
  Lowering lower;
};

const Driver kDrivers[] = {
    {"IRRewriter, by hand", lowerAccessesByHand},
    {"greedy driver", lowerGreedily},
    {"dialect conversion",
     [](func::FuncOp func, RewriterBase::Listener &listener) {
       return lowerByConversion(func, listener, /*allowPatternRollback=*/true);
     }},
    {"dialect conversion without rollback",
     [](func::FuncOp func, RewriterBase::Listener &listener) {
       return lowerByConversion(func, listener, /*allowPatternRollback=*/false);
     }},
};

/// Remembers which operations it was told were replaced or erased.
struct RecordingListener : RewriterBase::Listener {
  void notifyOperationReplaced(Operation *op, ValueRange) override {
    replaced.insert(op);
  }
  void notifyOperationReplaced(Operation *op, Operation *) override {
    replaced.insert(op);
  }
  void notifyOperationErased(Operation *op) override { erased.insert(op); }

  llvm::SmallPtrSet<Operation *, 16> replaced;
  llvm::SmallPtrSet<Operation *, 16> erased;
};

/// A faulty listener: tells the analysis of no replacement.
struct ReplacementDroppingListener : DependenceRewriteListener {
  using DependenceRewriteListener::DependenceRewriteListener;
  void notifyOperationReplaced(Operation *op, Operation *newOp) override {
    ForwardingListener::notifyOperationReplaced(op, newOp);
  }
  void notifyOperationReplaced(Operation *op, ValueRange values) override {
    ForwardingListener::notifyOperationReplaced(op, values);
  }
};

/// A faulty listener: tells the analysis of no erasure.
struct ErasureDroppingListener : DependenceRewriteListener {
  using DependenceRewriteListener::DependenceRewriteListener;
  void notifyOperationErased(Operation *op) override {
    ForwardingListener::notifyOperationErased(op);
  }
};

/// What a lowering did to the table of kKernel.
struct LoweringOutcome {
  /// Per affine access, in the order of the text, its records before.
  std::vector<std::string> before;
  /// Per memref access that took its place, its records after.
  std::vector<std::string> after;
  /// The number of records before.
  size_t numRecords = 0;
  /// Every affine access that still has records after the lowering.
  std::vector<unsigned> staleEntries;
  /// Whether the next listener heard of the replacement and the erasure of
  /// every affine access.
  bool forwardedAll = false;
};

/// Lowers kKernel with `lower` and a listener of type `ListenerT` installed
/// (forwarding to a RecordingListener), and reports the table before and
/// after.
template <typename ListenerT>
void runLowering(const Driver &driver, LoweringOutcome &outcome) {
  auto context = makeContext();
  auto module = parseModule(*context, kKernel);
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  MemoryDependenceAnalysis analysis(func);

  SmallVector<Operation *> oldOps = collectAccesses(func);
  SmallVector<Operation *> loopOps;
  func.walk<WalkOrder::PreOrder>(
      [&](affine::AffineForOp loop) { loopOps.push_back(loop); });
  Numbering oldNumbers = numberOps(oldOps);
  Numbering loopNumbers = numberOps(loopOps);
  outcome.before = describeTable(analysis, oldOps, oldNumbers, loopNumbers);
  for (Operation *op : oldOps)
    outcome.numRecords += analysis.lookupDependences(op).size();

  RecordingListener recorder;
  ListenerT listener(analysis, &recorder);
  ASSERT_TRUE(succeeded(driver.lower(func, listener)));

  SmallVector<Operation *> newOps = collectAccesses(func);
  ASSERT_EQ(newOps.size(), oldOps.size());
  for (Operation *op : newOps)
    ASSERT_TRUE((isa<memref::LoadOp, memref::StoreOp>(op)));
  Numbering newNumbers = numberOps(newOps);
  outcome.after = describeTable(analysis, newOps, newNumbers, loopNumbers);

  // The erased operations are looked up by address only. An address that a
  // new access reuses is not checked.
  for (auto [index, op] : llvm::enumerate(oldOps))
    if (!newNumbers.count(op) && !analysis.lookupDependences(op).empty())
      outcome.staleEntries.push_back(index);
  outcome.forwardedAll = llvm::all_of(oldOps, [&](Operation *op) {
    return recorder.replaced.contains(op) && recorder.erased.contains(op);
  });
}

TEST(DependenceRewriteListenerTest, FollowsLoweringInEveryDriver) {
  for (const Driver &driver : kDrivers) {
    SCOPED_TRACE(driver.name);
    LoweringOutcome outcome;
    runLowering<DependenceRewriteListener>(driver, outcome);
    if (testing::Test::HasFatalFailure())
      return;
    // Same sources (renamed), same verdicts, depths, loops and components.
    EXPECT_EQ(outcome.after, outcome.before);
    EXPECT_TRUE(outcome.staleEntries.empty());
    EXPECT_TRUE(outcome.forwardedAll);
    // Enough to go wrong: dependences and independences, same-iteration
    // records, distances of the loop of step 2, parallel dimensions.
    EXPECT_GE(outcome.numRecords, 40u);
    std::string all = llvm::join(outcome.before, "; ");
    for (const char *shape : {" H ", " N ", " same", "[2,2]", "par[0,0]"})
      EXPECT_NE(all.find(shape), std::string::npos) << shape;
  }
}

// The check above would catch a listener that loses the replacements: the
// erasure that follows each one then takes the records with it.
TEST(DependenceRewriteListenerTest, CatchesDroppedReplacements) {
  for (const Driver &driver : kDrivers) {
    SCOPED_TRACE(driver.name);
    LoweringOutcome outcome;
    runLowering<ReplacementDroppingListener>(driver, outcome);
    if (testing::Test::HasFatalFailure())
      return;
    EXPECT_NE(outcome.after, outcome.before);
    EXPECT_TRUE(llvm::all_of(
        outcome.after, [](const std::string &list) { return list.empty(); }));
    EXPECT_TRUE(outcome.forwardedAll);
  }
}

/// Two stores that nothing reads: D1 is overwritten by S in the same
/// iteration, D2 writes a buffer that is never read.
const char *const kDeadStores = R"mlir(
  func.func @f(%A: memref<12xf32>, %B: memref<12xf32>) {
    %t = memref.alloc() : memref<12xf32>
    affine.for %i = 0 to 10 {
      %v = affine.load %A[%i] {tag = "L"} : memref<12xf32>
      affine.store %v, %B[%i] {tag = "D1"} : memref<12xf32>
      affine.for %j = 0 to 10 {
        %w = affine.load %B[%j] {tag = "M"} : memref<12xf32>
        affine.store %w, %t[%j] {tag = "D2"} : memref<12xf32>
        affine.store %w, %A[%j + 1] {tag = "N"} : memref<12xf32>
      } {tag = "j"}
      affine.store %v, %B[%i] {tag = "S"} : memref<12xf32>
    } {tag = "i"}
    return
  })mlir";

/// What erasing operations of kDeadStores did to the table.
struct ErasureOutcome {
  /// The lists of the accesses that remain, after the erasure.
  std::vector<std::string> after;
  /// The same lists before, with the records whose source is gone left out.
  std::vector<std::string> expected;
  /// Whether an erased access still has records.
  bool erasedHaveEntries = false;
};

/// Erases the operations tagged `tags` of kDeadStores, with whatever they
/// hold, through an IRRewriter with a listener of type `ListenerT` installed.
template <typename ListenerT>
void eraseTagged(ArrayRef<const char *> tags, ErasureOutcome &outcome) {
  auto context = makeContext();
  auto module = parseModule(*context, kDeadStores);
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  MemoryDependenceAnalysis analysis(func);

  SmallVector<Operation *> erased;
  for (const char *tag : tags)
    erased.push_back(findTagged(func, tag));
  auto isGone = [&](Operation *op) {
    return llvm::any_of(erased, [&](Operation *root) {
      return root == op || root->isProperAncestor(op);
    });
  };
  SmallVector<Operation *> live, gone;
  for (Operation *op : collectAccesses(func))
    (isGone(op) ? gone : live).push_back(op);
  Numbering loopNumbers =
      numberOps({findTagged(func, "i"), findTagged(func, "j")});
  Numbering liveNumbers = numberOps(live);
  // Before, records name the accesses that go (here as "#100" and up).
  Numbering allNumbers = liveNumbers;
  for (auto [index, op] : llvm::enumerate(gone))
    allNumbers[op] = 100 + index;
  std::string withGone =
      llvm::join(describeTable(analysis, live, allNumbers, loopNumbers), "; ");
  for (unsigned index = 0; index < gone.size(); ++index)
    EXPECT_NE(withGone.find("#" + std::to_string(100 + index)),
              std::string::npos)
        << "no record names access #" << 100 + index;
  outcome.expected = describeTable(
      analysis, live, liveNumbers, loopNumbers,
      [&](Operation *op) { return llvm::is_contained(gone, op); });

  ListenerT listener(analysis);
  IRRewriter rewriter(context.get(), &listener);
  for (Operation *op : erased)
    rewriter.eraseOp(op);
  // The erased accesses are looked up by address only; records that still
  // name one print its source as "?".
  outcome.erasedHaveEntries = llvm::any_of(gone, [&](Operation *op) {
    return !analysis.lookupDependences(op).empty();
  });
  outcome.after = describeTable(analysis, live, liveNumbers, loopNumbers);
}

TEST(DependenceRewriteListenerTest, ErasedStoresLeaveTheTable) {
  ErasureOutcome outcome;
  eraseTagged<DependenceRewriteListener>({"D1", "D2"}, outcome);
  EXPECT_EQ(outcome.after, outcome.expected);
  EXPECT_FALSE(outcome.erasedHaveEntries);
  // The records that remain, in full for two lists. Accesses: #0 L, #1 M,
  // #2 N, #3 S; loops: L0 i, L1 j. Before, S's list was "#0 N d1 L0;
  // D1 N d1 L0; D1 H d1 same L0[0,0]; #1 H d1 L0 L0[1,9]; #1 H d1 same
  // L0[0,0]; D2 N d1 L0; #2 N d1 L0", and M's ended in "D2 N d2 L1; #2 N d2
  // L1".
  ASSERT_EQ(outcome.after.size(), 4u);
  EXPECT_EQ(outcome.after[3],
            "#0 N d1 L0; #1 H d1 L0 L0[1,9]; #1 H d1 same L0[0,0]; #2 N d1 L0");
  EXPECT_EQ(outcome.after[1],
            "#0 N d1 L0; #2 N d1 L0; #3 H d1 L0 L0[1,9]; #2 N d2 L1");
}

// The rewriter tells of the erasure of every operation inside an erased one.
TEST(DependenceRewriteListenerTest, ErasedLoopTakesItsAccesses) {
  ErasureOutcome outcome;
  eraseTagged<DependenceRewriteListener>({"j"}, outcome);
  EXPECT_EQ(outcome.after, outcome.expected);
  EXPECT_FALSE(outcome.erasedHaveEntries);
  // Accesses: #0 L, #1 D1, #2 S.
  EXPECT_EQ(outcome.after,
            (std::vector<std::string>{"#1 N d1 L0; #2 N d1 L0",
                                      "#0 N d1 L0; #2 N d1 L0",
                                      "#0 N d1 L0; #1 N d1 L0; #1 H d1 same "
                                      "L0[0,0]"}));
}

TEST(DependenceRewriteListenerTest, CatchesDroppedErasures) {
  const std::vector<const char *> cases[] = {{"D1", "D2"}, {"j"}};
  for (const std::vector<const char *> &tags : cases) {
    SCOPED_TRACE(tags.front());
    ErasureOutcome outcome;
    eraseTagged<ErasureDroppingListener>(tags, outcome);
    EXPECT_NE(outcome.after, outcome.expected);
    EXPECT_TRUE(outcome.erasedHaveEntries);
  }
}

/// Two equal loads from a constant global, and two stores of their values.
const char *const kLoadsOfAConstant = R"mlir(
  memref.global "private" constant @G : memref<4xf32> =
      dense<[1.0, 2.0, 3.0, 4.0]>
  func.func @f(%A: memref<12xf32>) {
    %g = memref.get_global @G : memref<4xf32>
    affine.for %i = 0 to 10 {
      %v = affine.load %g[1] {tag = "G1"} : memref<4xf32>
      %w = affine.load %g[1] {tag = "G2"} : memref<4xf32>
      affine.store %v, %A[%i] {tag = "S"} : memref<12xf32>
      affine.store %w, %A[%i + 1] {tag = "T"} : memref<12xf32>
    } {tag = "i"}
    return
  })mlir";

/// Rewrites G1 and G2 of kLoadsOfAConstant away with `listener` installed;
/// returns the loads that are gone.
using LoadRewrite = SmallVector<Operation *> (*)(func::FuncOp,
                                                 RewriterBase::Listener &);

// Loads that vanish, rather than being replaced by another access, leave the
// table with their records: no operation that accesses no memory may take
// their place, and no operation may come to depend on itself.
TEST(DependenceRewriteListenerTest, VanishedLoadsLeaveTheTable) {
  struct VanishCase {
    const char *name;
    LoadRewrite rewrite;
  };
  const VanishCase cases[] = {
      // The greedy driver folds both into constants, then merges those.
      {"folded by the greedy driver",
       [](func::FuncOp func, RewriterBase::Listener &listener) {
         SmallVector<Operation *> gone = {findTagged(func, "G1"),
                                          findTagged(func, "G2")};
         GreedyRewriteConfig config;
         config.setListener(&listener);
         EXPECT_TRUE(succeeded(applyPatternsGreedily(
             func, RewritePatternSet(func.getContext()), config)));
         return gone;
       }},
      // G2 reads what G1 reads: its result is G1's.
      {"replaced by an equal load",
       [](func::FuncOp func, RewriterBase::Listener &listener) {
         Operation *first = findTagged(func, "G1");
         Operation *second = findTagged(func, "G2");
         IRRewriter rewriter(func.getContext(), &listener);
         rewriter.replaceOp(second, first->getResults());
         return SmallVector<Operation *>{second};
       }},
      {"replaced by a new constant",
       [](func::FuncOp func, RewriterBase::Listener &listener) {
         SmallVector<Operation *> gone = {findTagged(func, "G1"),
                                          findTagged(func, "G2")};
         IRRewriter rewriter(func.getContext(), &listener);
         for (Operation *op : gone) {
           rewriter.setInsertionPoint(op);
           rewriter.replaceOpWithNewOp<arith::ConstantOp>(
               op, rewriter.getF32FloatAttr(2.0));
         }
         return gone;
       }},
  };

  for (const VanishCase &vanishCase : cases) {
    SCOPED_TRACE(vanishCase.name);
    auto context = makeContext();
    auto module = parseModule(*context, kLoadsOfAConstant);
    ASSERT_TRUE(module);
    func::FuncOp func = getFirstFunction(*module);
    MemoryDependenceAnalysis analysis(func);
    SmallVector<Operation *> before = collectAccesses(func);
    Numbering loopNumbers = numberOps({findTagged(func, "i")});

    DependenceRewriteListener listener(analysis);
    SmallVector<Operation *> gone = vanishCase.rewrite(func, listener);
    SmallVector<Operation *> kept;
    for (Operation *op : before)
      if (!llvm::is_contained(gone, op))
        kept.push_back(op);
    ASSERT_EQ(collectAccesses(func), kept) << "the loads did not go";

    // The records of the accesses that stay, as they were but for those
    // whose source is gone (the stores had "G1 N d1 L0; G2 N d1 L0" first);
    // the erased loads are looked up by address only.
    Numbering numbers = numberOps(kept);
    std::vector<std::string> after =
        describeTable(analysis, kept, numbers, loopNumbers);
    if (kept.size() == 2) {
      // Accesses: #0 S, #1 T.
      EXPECT_EQ(after,
                (std::vector<std::string>{"#1 H d1 L0 L0[1,1]", "#0 N d1 L0"}));
    } else {
      // Accesses: #0 G1, #1 S, #2 T. No store writes the constant global.
      EXPECT_EQ(after,
                (std::vector<std::string>{"#1 N d1 L0; #2 N d1 L0",
                                          "#0 N d1 L0; #2 H d1 L0 L0[1,1]",
                                          "#0 N d1 L0; #1 N d1 L0"}));
    }
    for (Operation *op : gone)
      EXPECT_TRUE(analysis.lookupDependences(op).empty());
    func.walk([&](Operation *op) {
      if (!isAccess(op)) {
        EXPECT_TRUE(analysis.lookupDependences(op).empty())
            << op->getName().getStringRef().str() << " has records";
      }
      for (const MemoryDependence &record : analysis.lookupDependences(op))
        EXPECT_NE(record.sourceOp, op) << "an operation depends on itself";
    });
  }
}

/// Returns the records of `op` in `analysis` and in a new analysis of `func`,
/// described with the numbering of the accesses of `func`.
std::pair<std::string, std::string>
describeAgainstFresh(func::FuncOp func,
                     const MemoryDependenceAnalysis &analysis, Operation *op) {
  MemoryDependenceAnalysis fresh(func);
  SmallVector<Operation *> accesses = collectAccesses(func);
  SmallVector<Operation *> loopOps;
  func.walk<WalkOrder::PreOrder>(
      [&](affine::AffineForOp loop) { loopOps.push_back(loop); });
  Numbering numbers = numberOps(accesses);
  Numbering loopNumbers = numberOps(loopOps);
  return {describeTable(analysis, {op}, numbers, loopNumbers).front(),
          describeTable(fresh, {op}, numbers, loopNumbers).front()};
}

// The ways a client tells the table of a new access, each for a clone of the
// load of %A[%i, %j] that takes its place: the listener hears the clone's
// insertion whatever follows (replaceAllUsesWith then eraseOp, which tells
// of no replacement), recompute names it after a rewrite the table did not
// hear, invalidate or recomputeAll build everything anew. Without any of
// them, the clone is not analysed, which its empty list must not hide.
TEST(DependenceRewriteListenerTest, NewAccessesGetTheirRecords) {
  enum class Telling { Listener, Recompute, Invalidate, RecomputeAll, None };
  const std::pair<const char *, Telling> cases[] = {
      {"replaceAllUsesWith then eraseOp, with the listener", Telling::Listener},
      {"recompute", Telling::Recompute},
      {"invalidate", Telling::Invalidate},
      {"recomputeAll", Telling::RecomputeAll},
      {"nothing", Telling::None},
  };
  for (auto [name, telling] : cases) {
    SCOPED_TRACE(name);
    auto context = makeContext();
    auto module = parseModule(*context, kKernel);
    ASSERT_TRUE(module);
    func::FuncOp func = getFirstFunction(*module);
    MemoryDependenceAnalysis analysis(func);
    Operation *load = collectAccesses(func)[2];
    ASSERT_FALSE(analysis.lookupDependences(load).empty());

    DependenceRewriteListener listener(analysis);
    IRRewriter rewriter(context.get(),
                        telling == Telling::Listener ? &listener : nullptr);
    rewriter.setInsertionPoint(load);
    Operation *clone = rewriter.clone(*load);
    rewriter.replaceAllUsesWith(load->getResults(), clone->getResults());
    // The table must hear of the erasure: it cannot tell a dangling address.
    rewriter.eraseOp(load);
    if (telling != Telling::Listener)
      analysis.eraseOp(load);
    if (telling == Telling::Recompute)
      analysis.recompute(clone);
    else if (telling == Telling::Invalidate)
      analysis.invalidate();
    else if (telling == Telling::RecomputeAll)
      analysis.recomputeAll();

    if (telling == Telling::None) {
      EXPECT_FALSE(analysis.isAnalysed(clone));
      EXPECT_TRUE(analysis.lookupDependences(clone).empty());
      continue;
    }
    EXPECT_TRUE(analysis.isAnalysed(clone));
    auto [actual, expected] = describeAgainstFresh(func, analysis, clone);
    EXPECT_FALSE(actual.empty());
    EXPECT_EQ(actual, expected);
    // As a source, too: the store of %A[%i, %j + 1] reads after it.
    Operation *store = collectAccesses(func)[3];
    auto [storeActual, storeExpected] =
        describeAgainstFresh(func, analysis, store);
    EXPECT_EQ(storeActual, storeExpected);
  }
}

// An access inserted behind the table's back stays unknown while the table
// updates for others: it is the source of no record (a record would dangle
// once it is erased, since the table cannot hear of that).
TEST(DependenceRewriteListenerTest, UnknownAccessesStayUnknown) {
  auto context = makeContext();
  auto module = parseModule(*context, kKernel);
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  MemoryDependenceAnalysis analysis(func);
  SmallVector<Operation *> accesses = collectAccesses(func);
  OpBuilder builder(context.get());
  builder.setInsertionPointAfter(accesses[2]);
  Operation *unknown = builder.clone(*accesses[2]);

  DependenceRewriteListener listener(analysis);
  IRRewriter rewriter(context.get(), &listener);
  rewriter.setInsertionPointAfter(accesses[3]);
  Operation *known = rewriter.clone(*accesses[3]);
  EXPECT_TRUE(analysis.isAnalysed(known));
  EXPECT_FALSE(analysis.isAnalysed(unknown));
  for (Operation *op : collectAccesses(func))
    for (const MemoryDependence &record : analysis.lookupDependences(op))
      EXPECT_NE(record.sourceOp, unknown);
}

} // namespace
