//===- IncrementalUpdateTest.cpp - The table after random rewrites --------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Runs random sequences of rewrites on random programs and on the PolyBench
// kernels, with a DependenceRewriteListener installed where a rewriter takes
// one (clones, moves, in-place changes of maps and memrefs, erasures,
// replaceAllUsesWith then eraseOp, replaceOp by an equal clone, new loops
// around accesses, clones of loop nests, the greedy driver with
// canonicalization patterns) and with recompute or invalidate after MLIR's
// transforms that take none (unrolling, unroll-and-jam, tiling, scalar
// replacement). After every step, every list of the table must equal that of
// a new analysis of the IR: same sources, verdicts, components, depths,
// placements and order. Listeners that drop a kind of notification are
// caught.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Analysis/DependenceRewriteListener.h"

#include "PolyBenchKernels.h"
#include "RandomAffineProgram.h"
#include "TestEnvironment.h"
#include "TestIR.h"
#include "mlir/Analysis/AliasAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/LoopUtils.h"
#include "mlir/Dialect/Affine/Utils.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/GPU/IR/GPUDialect.h"
#include "mlir/Dialect/Vector/IR/VectorOps.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

bool isAccess(Operation *op) {
  return isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(op);
}

SmallVector<Operation *> collectAccesses(Operation *func) {
  return SmallVector<Operation *>(collectAffineAccesses(func));
}

/// Returns a description of the first difference between the table and a new
/// analysis of `func`, or an empty string.
std::string compareWithFresh(Operation *func,
                             const MemoryDependenceAnalysis &analysis) {
  MemoryDependenceAnalysis fresh(func, analysis.getOptions());
  SmallVector<Operation *> accesses(fresh.getMemoryOps());
  for (auto [index, op] : llvm::enumerate(accesses)) {
    std::string where = "access #" + std::to_string(index) + " (" +
                        op->getName().getStringRef().str() + ")";
    if (!analysis.isAnalysed(op))
      return where + " is not analysed";
    SmallVector<PlacedDependence, 8> actual = analysis.getPlacedDependences(op);
    SmallVector<PlacedDependence, 8> expected = fresh.getPlacedDependences(op);
    if (actual.size() != expected.size())
      return where + ": " + std::to_string(actual.size()) + " records, not " +
             std::to_string(expected.size());
    for (auto [position, pair] : llvm::enumerate(llvm::zip(actual, expected))) {
      auto [got, want] = pair;
      const MemoryDependence &lhs = *got.record;
      const MemoryDependence &rhs = *want.record;
      bool same = lhs.sourceOp == rhs.sourceOp && lhs.kind == rhs.kind &&
                  got.depth == want.depth &&
                  got.sameIteration == want.sameIteration &&
                  got.loop == want.loop &&
                  lhs.components.size() == rhs.components.size();
      for (size_t c = 0; same && c < lhs.components.size(); ++c)
        same = lhs.components[c].op == rhs.components[c].op &&
               lhs.components[c].lb == rhs.components[c].lb &&
               lhs.components[c].ub == rhs.components[c].ub;
      if (!same) {
        auto found = llvm::find(accesses, lhs.sourceOp);
        return where + ": record " + std::to_string(position) +
               " differs (source #" + std::to_string(found - accesses.begin()) +
               ")";
      }
    }
  }
  return "";
}

/// Returns whether every value that `op` and the operations in it use, and
/// that is defined in `op`'s block, is defined before `before`, and every
/// user of `op`'s results in that block comes at or after it.
bool canMoveBefore(Operation *op, Operation *before) {
  Block *block = op->getBlock();
  if (before->getBlock() != block || before == op)
    return false;
  bool ok = true;
  op->walk([&](Operation *nested) {
    for (Value operand : nested->getOperands()) {
      Operation *def = operand.getDefiningOp();
      Operation *inBlock = def ? block->findAncestorOpInBlock(*def) : nullptr;
      if (inBlock && inBlock != op && op->isAncestor(def) == false &&
          !inBlock->isBeforeInBlock(before))
        ok = false;
      if (!def) {
        auto arg = cast<BlockArgument>(operand);
        if (arg.getOwner() != block &&
            !op->isAncestor(arg.getOwner()->getParentOp()) &&
            block->findAncestorOpInBlock(*arg.getOwner()->getParentOp()))
          ok = false;
      }
    }
  });
  for (Operation *user : op->getUsers()) {
    Operation *inBlock = block->findAncestorOpInBlock(*user);
    if (inBlock && inBlock != before && inBlock->isBeforeInBlock(before))
      ok = false;
  }
  return ok;
}

/// Picks an element of `items`.
template <typename T> T pick(SeededRandom &random, ArrayRef<T> items) {
  return items[random.range(0, items.size() - 1)];
}

/// Returns `map` with 1 added to its first result.
AffineMap shiftFirstResult(AffineMap map) {
  SmallVector<AffineExpr> results(map.getResults());
  results[0] = results[0] + 1;
  return AffineMap::get(map.getNumDims(), map.getNumSymbols(), results,
                        map.getContext());
}

/// The recompute calls a client makes after a transform that takes no
/// rewriter, changing operations between `prev` and `next` (exclusive; null
/// for the ends of `block`): every operation there is told to the table.
void recomputeBetween(MemoryDependenceAnalysis &analysis, Block *block,
                      Operation *prev, Operation *next) {
  Block::iterator it = prev ? std::next(prev->getIterator()) : block->begin();
  Block::iterator end = next ? next->getIterator() : block->end();
  for (; it != end; ++it)
    analysis.recompute(&*it);
}

/// The kinds of rewrite steps.
enum class Step {
  Clone,
  Move,
  ShiftMap,
  SwapMemRef,
  Erase,
  ReplaceUsesThenErase,
  ReplaceByClone,
  WrapInLoop,
  CloneLoop,
  EraseLoop,
  Canonicalize,
  Unroll,
  UnrollJam,
  Tile,
  ScalarReplace,
  ShiftApply,
  RebuildLoop,
  NumSteps
};

const char *getStepName(Step step) {
  const char *names[] = {"clone an access",    "move an operation",
                         "shift a map",        "swap a memref",
                         "erase an access",    "replace uses then erase",
                         "replace by clone",   "wrap in a loop",
                         "clone a loop",       "erase a loop",
                         "canonicalize",       "unroll",
                         "unroll and jam",     "tile",
                         "scalar replacement", "shift an apply",
                         "rebuild a loop"};
  return names[static_cast<unsigned>(step)];
}

/// Performs one random step of kind `step` on `func`, through `rewriter`
/// (whose listener tells `analysis`) or followed by recompute calls. Returns
/// false when the step found nothing to do.
bool performStep(Step step, func::FuncOp func, IRRewriter &rewriter,
                 MemoryDependenceAnalysis &analysis, SeededRandom &random) {
  SmallVector<Operation *> accesses = collectAccesses(func);
  SmallVector<Operation *> loops;
  SmallVector<Operation *> innermost;
  func.walk([&](affine::AffineForOp loop) {
    loops.push_back(loop);
    bool hasInner = false;
    loop.getBody()->walk([&](affine::AffineForOp) { hasInner = true; });
    if (!hasInner)
      innermost.push_back(loop);
  });
  Location loc = func.getLoc();
  switch (step) {
  case Step::Clone: {
    if (accesses.empty())
      return false;
    Operation *op = pick<Operation *>(random, accesses);
    rewriter.setInsertionPoint(random.chance(50) ? op : op->getNextNode());
    rewriter.clone(*op);
    return true;
  }
  case Step::Move: {
    SmallVector<Operation *> candidates(accesses);
    candidates.append(loops);
    if (candidates.empty())
      return false;
    Operation *op = pick<Operation *>(random, candidates);
    SmallVector<Operation *> places;
    for (Operation &other : *op->getBlock())
      if (&other != op->getNextNode() && canMoveBefore(op, &other))
        places.push_back(&other);
    if (places.empty())
      return false;
    rewriter.moveOpBefore(op, pick<Operation *>(random, places));
    return true;
  }
  case Step::ShiftMap: {
    SmallVector<Operation *> candidates;
    for (Operation *op : accesses)
      if (isa<affine::AffineLoadOp, affine::AffineStoreOp>(op) &&
          cast<AffineMapAttr>(
              cast<affine::AffineMapAccessInterface>(op)
                  .getAffineMapAttrForMemRef(getAccessedMemRef(op))
                  .getValue())
                  .getValue()
                  .getNumResults() > 0)
        candidates.push_back(op);
    if (candidates.empty())
      return false;
    Operation *op = pick<Operation *>(random, candidates);
    auto access = cast<affine::AffineMapAccessInterface>(op);
    NamedAttribute mapAttr =
        access.getAffineMapAttrForMemRef(getAccessedMemRef(op));
    AffineMap map = cast<AffineMapAttr>(mapAttr.getValue()).getValue();
    rewriter.modifyOpInPlace(op, [&] {
      op->setAttr(mapAttr.getName(), AffineMapAttr::get(shiftFirstResult(map)));
    });
    return true;
  }
  case Step::SwapMemRef: {
    SmallVector<std::pair<Operation *, Value>> candidates;
    for (Operation *op : accesses) {
      Value memref = getAccessedMemRef(op);
      for (BlockArgument arg : func.getArguments())
        if (arg != memref && arg.getType() == memref.getType())
          candidates.push_back({op, arg});
    }
    if (candidates.empty())
      return false;
    auto [op, other] = candidates[random.range(0, candidates.size() - 1)];
    Value memref = getAccessedMemRef(op);
    rewriter.modifyOpInPlace(op, [&] {
      for (OpOperand &operand : op->getOpOperands())
        if (operand.get() == memref)
          operand.set(other);
    });
    return true;
  }
  case Step::Erase: {
    SmallVector<Operation *> candidates;
    for (Operation *op : accesses)
      if (op->use_empty())
        candidates.push_back(op);
    if (candidates.empty())
      return false;
    rewriter.eraseOp(pick<Operation *>(random, candidates));
    return true;
  }
  case Step::ReplaceUsesThenErase:
  case Step::ReplaceByClone: {
    SmallVector<Operation *> loads;
    for (Operation *op : accesses)
      if (op->getNumResults() > 0)
        loads.push_back(op);
    if (loads.empty())
      return false;
    Operation *load = pick<Operation *>(random, loads);
    rewriter.setInsertionPoint(load);
    Operation *clone = rewriter.clone(*load);
    if (step == Step::ReplaceByClone) {
      rewriter.replaceOp(load, clone);
      return true;
    }
    rewriter.replaceAllUsesWith(load->getResults(), clone->getResults());
    rewriter.eraseOp(load);
    return true;
  }
  case Step::WrapInLoop: {
    SmallVector<Operation *> candidates;
    for (Operation *op : accesses)
      if (op->use_empty())
        candidates.push_back(op);
    if (candidates.empty())
      return false;
    Operation *op = pick<Operation *>(random, candidates);
    rewriter.setInsertionPoint(op);
    auto loop = affine::AffineForOp::create(rewriter, loc, 0, 3);
    rewriter.moveOpBefore(op, loop.getBody()->getTerminator());
    return true;
  }
  case Step::CloneLoop: {
    if (loops.empty())
      return false;
    Operation *loop = pick<Operation *>(random, loops);
    if (loop->getNumResults() > 0)
      return false;
    rewriter.setInsertionPointAfter(loop);
    rewriter.clone(*loop);
    return true;
  }
  case Step::EraseLoop: {
    SmallVector<Operation *> candidates;
    for (Operation *loop : loops)
      if (loop->use_empty())
        candidates.push_back(loop);
    if (candidates.empty())
      return false;
    rewriter.eraseOp(pick<Operation *>(random, candidates));
    return true;
  }
  case Step::Canonicalize: {
    RewritePatternSet patterns(func.getContext());
    for (RegisteredOperationName name :
         func.getContext()->getRegisteredOperations())
      name.getCanonicalizationPatterns(patterns, func.getContext());
    GreedyRewriteConfig config;
    config.setListener(
        static_cast<RewriterBase::Listener *>(rewriter.getListener()));
    (void)applyPatternsGreedily(func, std::move(patterns), config);
    return true;
  }
  case Step::Unroll:
  case Step::UnrollJam:
  case Step::Tile: {
    // Loops of constant bounds, with constant bounds inside: tiles of
    // symbolic or tiled bounds can make MLIR's test explode.
    SmallVector<Operation *> candidates;
    for (Operation *loop : step == Step::Unroll ? innermost : loops) {
      bool constant = loop->getNumResults() == 0;
      loop->walk([&](affine::AffineForOp inner) {
        constant &= inner.hasConstantBounds();
      });
      if (constant)
        candidates.push_back(loop);
    }
    if (candidates.empty())
      return false;
    auto loop =
        cast<affine::AffineForOp>(pick<Operation *>(random, candidates));
    Block *block = loop->getBlock();
    Operation *prev = loop->getPrevNode();
    Operation *next = loop->getNextNode();
    LogicalResult result = failure();
    if (step == Step::Unroll) {
      result = affine::loopUnrollByFactor(loop, random.range(2, 4));
    } else if (step == Step::UnrollJam) {
      result = affine::loopUnrollJamByFactor(loop, 2);
    } else {
      SmallVector<affine::AffineForOp> band;
      affine::getPerfectlyNestedLoops(band, loop);
      SmallVector<unsigned> sizes(band.size(), 2);
      result = affine::tilePerfectlyNested(band, sizes);
    }
    // The transforms change operations, insert and erase some (a cleanup
    // loop, a promoted body) around and inside `loop`, telling no listener.
    recomputeBetween(analysis, block, prev, next);
    return succeeded(result);
  }
  case Step::ScalarReplace: {
    DominanceInfo dominance(func);
    PostDominanceInfo postDominance(func);
    AliasAnalysis aliases(func);
    affine::affineScalarReplace(func, dominance, postDominance, aliases);
    // It erases accesses without a rewriter.
    analysis.invalidate();
    return true;
  }
  case Step::ShiftApply: {
    SmallVector<Operation *> applies;
    func.walk([&](affine::AffineApplyOp apply) { applies.push_back(apply); });
    if (applies.empty())
      return false;
    auto apply =
        cast<affine::AffineApplyOp>(pick<Operation *>(random, applies));
    AffineMap map = shiftFirstResult(apply.getAffineMap());
    rewriter.modifyOpInPlace(apply, [&] { apply.setMap(map); });
    return true;
  }
  case Step::RebuildLoop: {
    // A new loop of step 2 takes the body of a loop of constant bounds: the
    // body's block moves (with the induction variable, its argument).
    SmallVector<affine::AffineForOp> candidates;
    for (Operation *op : loops) {
      auto loop = cast<affine::AffineForOp>(op);
      if (loop.hasConstantBounds() && loop->getNumResults() == 0)
        candidates.push_back(loop);
    }
    if (candidates.empty())
      return false;
    affine::AffineForOp old =
        candidates[random.range(0, candidates.size() - 1)];
    rewriter.setInsertionPoint(old);
    auto loop = affine::AffineForOp::create(
        rewriter, old.getLoc(), old.getConstantLowerBound(),
        old.getConstantUpperBound(), old.getStepAsInt() * 2);
    rewriter.eraseBlock(loop.getBody());
    rewriter.inlineRegionBefore(old.getRegion(), loop.getRegion(),
                                loop.getRegion().end());
    rewriter.eraseOp(old);
    return true;
  }
  case Step::NumSteps:
    break;
  }
  return false;
}

/// Runs `numSteps` random steps on the first function of `module`, checking
/// the table after each; returns the first difference, or an empty string.
/// `steps` are the kinds to draw from.
template <typename ListenerT = DependenceRewriteListener>
std::string runSteps(ModuleOp module, uint64_t seed, unsigned numSteps,
                     ArrayRef<Step> steps, std::string *trace = nullptr,
                     const DependenceAnalysisOptions &options = {}) {
  func::FuncOp func = getFirstFunction(module);
  MemoryDependenceAnalysis analysis(func, options);
  ListenerT listener(analysis);
  IRRewriter rewriter(func.getContext(), &listener);
  SeededRandom random(seed);
  for (unsigned i = 0; i < numSteps; ++i) {
    Step step = steps[random.range(0, steps.size() - 1)];
    if (!performStep(step, func, rewriter, analysis, random))
      continue;
    if (trace)
      *trace += std::string(getStepName(step)) + "; ";
    std::string difference = compareWithFresh(func, analysis);
    if (!difference.empty())
      return std::string("after step ") + std::to_string(i) + " (" +
             getStepName(step) + "): " + difference;
  }
  return "";
}

SmallVector<Step> getAllSteps() {
  SmallVector<Step> steps;
  for (unsigned i = 0; i < static_cast<unsigned>(Step::NumSteps); ++i)
    steps.push_back(static_cast<Step>(i));
  return steps;
}

// The programs of every construct, those with local buffers and those with
// vector transfers (analysed as memory operations), from seeds of their own.
// OSTREL_RANDOM_REWRITES sets the number of programs of each
// (a soak run), OSTREL_RANDOM_SEED the first seed.
TEST(IncrementalUpdateTest, RandomRewritesOfRandomPrograms) {
  auto context = makeContext();
  context->loadDialect<gpu::GPUDialect, vector::VectorDialect>();
  context->disableMultithreading();
  int64_t numPrograms = getEnvInteger("OSTREL_RANDOM_REWRITES", 150);
  int64_t firstSeed = getEnvInteger("OSTREL_RANDOM_SEED", 1);
  SmallVector<Step> steps = getAllSteps();
  for (unsigned variant = 0; variant < 3; ++variant) {
    RandomProgramOptions options;
    options.allConstructs = true;
    options.localBuffers = variant == 1;
    options.vectorTransfers = variant == 2;
    DependenceAnalysisOptions analysisOptions;
    analysisOptions.analyseVectorTransfers = options.vectorTransfers;
    unsigned numFailures = 0;
    for (int64_t i = 0; i < numPrograms && numFailures < 3; ++i) {
      uint64_t seed = firstSeed + i + variant * 1000000;
      RandomProgram program = generateRandomAffineProgram(seed, options);
      OwningOpRef<ModuleOp> module = parseModule(*context, program.text);
      ASSERT_TRUE(module) << program.text;
      std::string trace;
      std::string difference =
          runSteps(*module, seed, 8, steps, &trace, analysisOptions);
      if (!difference.empty()) {
        ++numFailures;
        ADD_FAILURE() << "seed " << seed << ", " << difference
                      << "\nsteps: " << trace << "\n"
                      << program.text;
      }
    }
  }
}

TEST(IncrementalUpdateTest, RandomRewritesOfPolyBench) {
  auto context = makeKernelContext();
  SmallVector<Step> steps = getAllSteps();
  SmallVector<std::string> paths =
      ostrel::support::listPolyBenchKernels(OSTREL_POLYBENCH_MINI_DIR);
  ASSERT_FALSE(paths.empty());
  for (auto [index, path] : llvm::enumerate(paths)) {
    auto buffer = llvm::MemoryBuffer::getFile(path);
    ASSERT_TRUE(buffer) << path;
    OwningOpRef<ModuleOp> module =
        parseModule(*context, (*buffer)->getBuffer());
    ASSERT_TRUE(module) << path;
    std::string trace;
    std::string difference =
        runSteps(*module, getEnvInteger("OSTREL_RANDOM_SEED", 1) + index, 6,
                 steps, &trace);
    EXPECT_TRUE(difference.empty())
        << path << ": " << difference << "\nsteps: " << trace;
  }
}

/// A listener that drops one kind of notification.
template <Step Dropped> struct DroppingListener : DependenceRewriteListener {
  using DependenceRewriteListener::DependenceRewriteListener;
  void notifyOperationInserted(Operation *op,
                               OpBuilder::InsertPoint previous) override {
    if (Dropped == Step::Clone && !previous.isSet())
      return;
    if (Dropped == Step::Move && previous.isSet())
      return;
    DependenceRewriteListener::notifyOperationInserted(op, previous);
  }
  void notifyOperationModified(Operation *op) override {
    if (Dropped != Step::ShiftMap)
      DependenceRewriteListener::notifyOperationModified(op);
  }
  void notifyBlockInserted(Block *block, Region *previous,
                           Region::iterator previousIt) override {
    if (Dropped != Step::RebuildLoop)
      DependenceRewriteListener::notifyBlockInserted(block, previous,
                                                     previousIt);
  }
};

// Steps of one kind on random programs, with a listener that drops the
// notification they rely on: the comparison must see it.
TEST(IncrementalUpdateTest, CatchesDroppedNotifications) {
  auto context = makeContext();
  context->loadDialect<gpu::GPUDialect>();
  context->disableMultithreading();
  auto caught = [&](auto runner) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
      RandomProgram program = generateRandomAffineProgram(seed);
      OwningOpRef<ModuleOp> module = parseModule(*context, program.text);
      if (module && !runner(*module, seed).empty())
        return true;
    }
    return false;
  };
  EXPECT_TRUE(caught([](ModuleOp module, uint64_t seed) {
    return runSteps<DroppingListener<Step::Clone>>(module, seed, 4,
                                                   {Step::Clone});
  })) << "a listener that drops insertions";
  EXPECT_TRUE(caught([](ModuleOp module, uint64_t seed) {
    return runSteps<DroppingListener<Step::Move>>(module, seed, 4,
                                                  {Step::Move});
  })) << "a listener that drops moves";
  EXPECT_TRUE(caught([](ModuleOp module, uint64_t seed) {
    return runSteps<DroppingListener<Step::ShiftMap>>(module, seed, 4,
                                                      {Step::ShiftMap});
  })) << "a listener that drops modifications";
  EXPECT_TRUE(caught([](ModuleOp module, uint64_t seed) {
    return runSteps<DroppingListener<Step::RebuildLoop>>(module, seed, 4,
                                                         {Step::RebuildLoop});
  })) << "a listener that drops moved blocks";
  // With every notification, the same runs hold.
  EXPECT_FALSE(caught([](ModuleOp module, uint64_t seed) {
    return runSteps(
        module, seed, 4,
        {Step::Clone, Step::Move, Step::ShiftMap, Step::RebuildLoop});
  }));
}

} // namespace
