//===- IncrementalUpdateBench.cpp - Upkeep of the table after a rewrite ---===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Every kernel of the suite, its innermost loops unrolled by 8 and its table
// built, is rewritten, and the table kept current:
//  - BM_IncrementalUnroll/<kernel>/all: every innermost loop is unrolled by 4
//    again (MLIR's loopUnrollByFactor, which takes no listener), followed by
//    recompute calls for what each unrolling changed, then update();
//  - BM_IncrementalUnroll/<kernel>/tenth: every tenth access is modified in
//    place through an IRRewriter with a DependenceRewriteListener (it gains
//    an attribute, which changes none of its records: the pairs to test are
//    as costly as before), then update();
//  - BM_IncrementalUnroll/<kernel>/tenth-shift: the same, but the first
//    subscript of each gains 1, which makes new dependences (their pairs
//    cost MLIR's test more than the average pair of the table).
// Timed against building a new table of the rewritten IR, in the same
// iteration. Counters: `ratio`, upkeep time over rebuild time; `changed`,
// the fraction of the accesses that the change touches; `pairs`, the
// fraction of the pair steps of a rebuild (pairs times their common loops)
// that involve one of them, which the upkeep must redo; `N`, the accesses
// after the rewrite. The unrolling itself is not timed.
//
//===----------------------------------------------------------------------===//

#include "BenchIR.h"
#include "PolyBenchKernels.h"

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Analysis/DependenceRewriteListener.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/LoopUtils.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/Path.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::bench;
using namespace ostrel::support;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool isAccess(Operation *op) {
  return isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(op);
}

unsigned countAccesses(Operation *root) {
  unsigned count = 0;
  root->walk([&](Operation *op) { count += isAccess(op); });
  return count;
}

/// Returns the pair steps of `function`'s table (ordered pairs of accesses
/// times their common loops), and in `touched` those involving an access of
/// `changed`.
int64_t countPairSteps(func::FuncOp function,
                       const llvm::SmallPtrSetImpl<Operation *> &changed,
                       int64_t &touched) {
  SmallVector<Operation *> accesses;
  function.walk([&](Operation *op) {
    if (isAccess(op))
      accesses.push_back(op);
  });
  int64_t total = 0;
  for (Operation *source : accesses) {
    for (Operation *destination : accesses) {
      if (source == destination)
        continue;
      Operation *pair[] = {source, destination};
      int64_t steps = affine::getInnermostCommonLoopDepth(pair);
      total += steps;
      if (changed.contains(source) || changed.contains(destination))
        touched += steps;
    }
  }
  return total;
}

/// The innermost `affine.for` loops of `function`, in text order.
SmallVector<affine::AffineForOp> getInnermostLoops(func::FuncOp function) {
  SmallVector<affine::AffineForOp> loops;
  function.walk<WalkOrder::PreOrder>([&](affine::AffineForOp loop) {
    bool hasInner = false;
    loop.getBody()->walk([&](affine::AffineForOp) { hasInner = true; });
    if (!hasInner)
      loops.push_back(loop);
  });
  return loops;
}

/// Unrolls `loops` by 4, telling `analysis` (when given) of every operation
/// between each loop's neighbours, where the unrolling changes, inserts and
/// erases operations; returns the time those calls took, and adds to
/// `changed` the accesses they name.
double unrollAndRecompute(ArrayRef<affine::AffineForOp> loops,
                          MemoryDependenceAnalysis *analysis,
                          unsigned &changed) {
  double seconds = 0;
  for (affine::AffineForOp loop : loops) {
    Block *block = loop->getBlock();
    Operation *prev = loop->getPrevNode();
    Operation *next = loop->getNextNode();
    (void)affine::loopUnrollByFactor(loop, 4);
    Block::iterator it = prev ? std::next(prev->getIterator()) : block->begin();
    Block::iterator end = next ? next->getIterator() : block->end();
    Clock::time_point start = Clock::now();
    for (; it != end; ++it) {
      if (analysis)
        analysis->recompute(&*it);
      changed += countAccesses(&*it);
    }
    seconds += secondsSince(start);
  }
  return seconds;
}

/// Modifies every tenth `affine.load` and `affine.store` of `function`
/// (adding 1 to its first subscript when `shift`, else giving it an
/// attribute), through a rewriter that tells `analysis`; returns the time it
/// took, and adds to `changed` the accesses it changed.
double modifyEveryTenth(func::FuncOp function,
                        MemoryDependenceAnalysis &analysis, bool shift,
                        unsigned &changed,
                        llvm::SmallPtrSetImpl<Operation *> &changedOps) {
  SmallVector<Operation *> chosen;
  unsigned index = 0;
  function.walk([&](Operation *op) {
    if (isa<affine::AffineLoadOp, affine::AffineStoreOp>(op) &&
        index++ % 10 == 0)
      chosen.push_back(op);
  });
  DependenceRewriteListener listener(analysis);
  IRRewriter rewriter(function.getContext(), &listener);
  Clock::time_point start = Clock::now();
  for (Operation *op : chosen) {
    if (!shift) {
      rewriter.modifyOpInPlace(
          op, [&] { op->setAttr("touched", rewriter.getUnitAttr()); });
      ++changed;
      changedOps.insert(op);
      continue;
    }
    auto access = cast<affine::AffineMapAccessInterface>(op);
    Value memref = isa<affine::AffineLoadOp>(op)
                       ? cast<affine::AffineLoadOp>(op).getMemRef()
                       : cast<affine::AffineStoreOp>(op).getMemRef();
    NamedAttribute mapAttr = access.getAffineMapAttrForMemRef(memref);
    AffineMap map = cast<AffineMapAttr>(mapAttr.getValue()).getValue();
    if (map.getNumResults() == 0)
      continue;
    SmallVector<AffineExpr> results(map.getResults());
    results[0] = results[0] + 1;
    AffineMap shifted = AffineMap::get(map.getNumDims(), map.getNumSymbols(),
                                       results, map.getContext());
    rewriter.modifyOpInPlace(op, [&] {
      op->setAttr(mapAttr.getName(), AffineMapAttr::get(shifted));
    });
    ++changed;
    changedOps.insert(op);
  }
  return secondsSince(start);
}

/// The rewrites.
enum class Change { UnrollAll, TouchTenth, ShiftTenth };

void BM_IncrementalUnroll(benchmark::State &state, std::string path,
                          Change change) {
  auto context = makeBenchContext();
  OwningOpRef<ModuleOp> base = parseBenchFile(*context, path);
  if (!base || !unrollInnermostLoops(*base, 8)) {
    state.SkipWithError("the kernel does not parse or unroll");
    return;
  }
  double upkeepSeconds = 0, rebuildSeconds = 0;
  double changedFraction = 0, pairFraction = 0;
  unsigned numAccesses = 0;
  for (auto _ : state) {
    OwningOpRef<ModuleOp> module = cast<ModuleOp>((*base)->clone());
    double iterationSeconds = 0;
    unsigned changed = 0, total = 0;
    int64_t pairSteps = 0, touchedSteps = 0;
    for (func::FuncOp function : getDefinedFunctions(*module)) {
      std::optional<MemoryDependenceAnalysis> analysis;
      analysis.emplace(function);
      if (change != Change::UnrollAll) {
        llvm::SmallPtrSet<Operation *, 16> changedOps;
        iterationSeconds +=
            modifyEveryTenth(function, *analysis, change == Change::ShiftTenth,
                             changed, changedOps);
        pairSteps += countPairSteps(function, changedOps, touchedSteps);
      } else {
        iterationSeconds += unrollAndRecompute(getInnermostLoops(function),
                                               &*analysis, changed);
      }
      Clock::time_point start = Clock::now();
      analysis->update();
      iterationSeconds += secondsSince(start);
      benchmark::DoNotOptimize(*analysis);
      analysis.reset();

      start = Clock::now();
      MemoryDependenceAnalysis rebuilt(function);
      rebuildSeconds += secondsSince(start);
      benchmark::DoNotOptimize(rebuilt);
      total += countAccesses(function);
    }
    upkeepSeconds += iterationSeconds;
    state.SetIterationTime(iterationSeconds);
    changedFraction = total ? double(changed) / total : 0;
    pairFraction = pairSteps ? double(touchedSteps) / pairSteps : 1;
    numAccesses = total;
  }
  state.counters["ratio"] = upkeepSeconds / rebuildSeconds;
  state.counters["rebuild"] =
      benchmark::Counter(rebuildSeconds, benchmark::Counter::kAvgIterations);
  state.counters["changed"] = changedFraction;
  state.counters["pairs"] = pairFraction;
  state.counters["N"] = numAccesses;
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  for (const std::string &path : listPolyBenchKernels(getPolyBenchDir())) {
    llvm::StringRef kernel = llvm::sys::path::stem(path);
    const std::pair<const char *, Change> changes[] = {
        {"tenth", Change::TouchTenth},
        {"tenth-shift", Change::ShiftTenth},
        {"all", Change::UnrollAll}};
    for (auto [suffix, change] : changes) {
      std::string name =
          ("BM_IncrementalUnroll/" + kernel + "/" + suffix).str();
      benchmark::RegisterBenchmark(name.c_str(), BM_IncrementalUnroll, path,
                                   change)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
