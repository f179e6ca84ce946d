//===- DependenceAnalysis.cpp - Memory dependences of a function ----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Builds the dependence table of MemoryDependenceAnalysis from MLIR's affine
// dependence test, and answers queries and replacements on it.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DependenceEngine.h"
#include "DependenceTestLimits.h"
#include "FunctionAccesses.h"
#include "IterationOrder.h"
#include "MemoryOperations.h"
#include "ParallelDestinations.h"
#include "Placement.h"

#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Operation.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "llvm/ADT/Sequence.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/Debug.h"

#define DEBUG_TYPE "ostrel-dependence-analysis"

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis;
using namespace ostrel::analysis::detail;

/// Returns the `affine.for` loops around `op`, outermost first.
static SmallVector<Operation *, 2> getLoopsAround(Operation *op) {
  SmallVector<AffineForOp, 6> loops;
  getAffineForIVs(*op, &loops);
  SmallVector<Operation *, 2> result;
  for (AffineForOp loop : loops)
    result.push_back(loop);
  return result;
}

/// Makes `entry` the empty, analysed entry of `op`.
static void resetEntry(DependenceEntry &entry, Operation *op) {
  entry.records.clear();
  entry.placements.clear();
  entry.failureCauses.clear();
  entry.loops = getLoopsAround(op);
  entry.analysed = true;
}

/// Builds a record at the end of `entry`'s list, made at loop depth `depth`
/// (a same-iteration record when `sameIteration`); `components` are copied
/// element by element. A `Failure` record keeps `cause`.
static void
appendDependence(DependenceEntry &entry, Operation *source,
                 DependenceResult::ResultEnum verdict,
                 ArrayRef<DependenceComponent> components, unsigned depth,
                 bool sameIteration,
                 const std::optional<FailureCause> &cause = std::nullopt) {
  if (verdict == DependenceResult::Failure) {
    assert(cause && "a Failure record without its cause");
    entry.failureCauses.push_back({entry.records.size(), *cause});
  }
  MemoryDependence &record = entry.records.emplace_back();
  record.sourceOp = source;
  record.kind = verdict;
  record.components.assign(components.begin(), components.end());
  Placement placement;
  placement.depth = depth;
  placement.sameIteration = sameIteration;
  if (!sameIteration)
    placement.loopIndex = depth - 1;
  entry.placements.push_back(placement.pack());
}

/// Appends the same-iteration record of the pair (`source`, `destination`),
/// two equal accesses, at loop depth `depth` when the source comes first
/// within their innermost common affine operation; returns whether it did.
static bool addSameIterationDependence(DependenceEntry &entry,
                                       Operation *source,
                                       Operation *destination, unsigned depth) {
  SmallVector<AffineForOp, 6> destLoops;
  getAffineForIVs(*destination, &destLoops);
  if (destLoops.size() != depth)
    return false;

  SmallVector<Operation *, 6> sourceParents;
  SmallVector<Operation *, 6> destParents;
  getEnclosingAffineOps(*source, &sourceParents);
  getEnclosingAffineOps(*destination, &destParents);

  // The innermost enclosing affine operation of the source that also
  // encloses the destination.
  Operation *commonParent = nullptr;
  for (Operation *parent : llvm::reverse(sourceParents)) {
    if (llvm::is_contained(destParents, parent)) {
      commonParent = parent;
      break;
    }
  }
  if (!commonParent)
    return false;

  for (Region &region : commonParent->getRegions()) {
    if (region.empty())
      continue;
    Block &block = region.front();
    Operation *sourceAncestor = block.findAncestorOpInBlock(*source);
    Operation *destAncestor = block.findAncestorOpInBlock(*destination);
    if (!sourceAncestor || !destAncestor ||
        !sourceAncestor->isBeforeInBlock(destAncestor))
      continue;

    SmallVector<DependenceComponent, 1> components;
    for (AffineForOp loop : destLoops) {
      DependenceComponent &component = components.emplace_back();
      component.op = loop.getOperation();
      component.lb = 0;
      component.ub = 0;
    }
    appendDependence(entry, source, DependenceResult::HasDependence, components,
                     depth, /*sameIteration=*/true);
    // An operation lies in one region of its parent only.
    return true;
  }
  return false;
}

/// Appends the same-iteration record of the pair (`source`, `destination`),
/// the destination at the depth of its loops, when the source may run before
/// it within one iteration of their common loops and the pair test, asked
/// for that iteration (beyond the common loop dimensions of `srcFacts` and
/// `dstFacts`, their facts), does not rule a dependence out; `Failure` for
/// `undecided`, the cause of a pair known to be undecided. `engine` answers,
/// with the destination's pair sets in `cache`.
static void addOrderingDependence(DependenceEntry &entry, Operation *source,
                                  Operation *destination,
                                  const AccessFacts &srcFacts,
                                  const AccessFacts &dstFacts,
                                  std::optional<FailureCause> undecided,
                                  DependenceEngine &engine, PairCache &cache) {
  SmallVector<AffineForOp, 6> destLoops;
  getAffineForIVs(*destination, &destLoops);
  Operation *innermostLoop = destLoops.back();
  if (!mayRunBefore(source, destination, innermostLoop))
    return;
  // A memref or a symbol computed inside the iteration has one value in it,
  // unless an operation that repeats its regions, or a cycle of blocks,
  // computes it anew.
  for (const AccessFacts *facts : {&srcFacts, &dstFacts})
    if (!undecided)
      undecided = getRecomputedCause(*facts, innermostLoop);
  // One iteration of every common loop dimension: MLIR's depth one beyond
  // them.
  SmallVector<DependenceComponent, 2> mlirComponents;
  DependenceResult::ResultEnum verdict = engine.testPair(
      source, destination, getCommonLoopDimensionCount(srcFacts, dstFacts) + 1,
      undecided, mlirComponents, &cache);
  if (verdict == DependenceResult::NoDependence)
    return;
  SmallVector<DependenceComponent, 1> components;
  if (verdict == DependenceResult::HasDependence) {
    for (AffineForOp loop : destLoops) {
      DependenceComponent &component = components.emplace_back();
      component.op = loop.getOperation();
      component.lb = 0;
      component.ub = 0;
    }
  }
  appendDependence(entry, source, verdict, components, destLoops.size(),
                   /*sameIteration=*/true, undecided);
}

/// Fills `entry`, the entry of `accesses.memoryOps[dstIndex]`: for every loop
/// depth up to the function's deepest loop nesting and every operation of
/// `sourceIndices` (positions in `accesses.memoryOps`, in text order) as
/// source, the pair step. Touches nothing but `entry` and `cache` (the
/// engine's pair sets, which the destinations of one class share), so the
/// entries of different destinations can be filled in parallel.
static void checkDependencesOf(unsigned dstIndex,
                               const FunctionAccesses &accesses,
                               ArrayRef<unsigned> sourceIndices,
                               DependenceEntry &entry, PairCache &cache) {
  ArrayRef<Operation *> memoryOps = accesses.memoryOps;
  DependenceEngine &engine = *accesses.engine;
  ArrayRef<AccessFacts> facts = accesses.facts;
  const MemRefAliasQuery &aliasQuery = *accesses.aliasQuery;
  Operation *destination = memoryOps[dstIndex];
  const AccessFacts &dstFacts = facts[dstIndex];
  for (unsigned depth = 1; depth <= accesses.numLoopLevels; ++depth) {
    for (unsigned srcIndex : sourceIndices) {
      Operation *source = memoryOps[srcIndex];
      if (source == destination)
        continue;
      const AccessFacts &srcFacts = facts[srcIndex];
      if (getCommonForLoopCount(srcFacts, dstFacts) < depth)
        continue;
      // Accesses of memrefs that cannot overlap never depend on each other,
      // whatever MLIR could or could not tell of their domains: MLIR's own
      // answer for two different memref values.
      bool differentMemRefs = srcFacts.memref != dstFacts.memref;
      if (differentMemRefs && !aliasQuery.mayOverlap(srcFacts, dstFacts)) {
        appendDependence(entry, source, DependenceResult::NoDependence, {},
                         depth, /*sameIteration=*/false);
        continue;
      }
      bool mayAlias = differentMemRefs;
      std::optional<FailureCause> undecided =
          getUntrustedCause(srcFacts, dstFacts, depth);
      if (!undecided && mayAlias)
        undecided = getMayAliasCause(dstFacts, srcFacts);
      LLVM_DEBUG({
        if (undecided)
          llvm::dbgs() << "undecided at depth " << depth << " (reason "
                       << static_cast<unsigned>(undecided->reason)
                       << "): " << source->getName() << " at "
                       << source->getLoc() << " -> " << destination->getName()
                       << " at " << destination->getLoc() << "\n";
      });
      // MLIR numbers the dimensions of `affine.parallel` among its depths:
      // ask at the depth that names this pair's `depth`-th `affine.for`.
      SmallVector<DependenceComponent, 2> components;
      std::optional<FailureCause> cause = undecided;
      DependenceResult::ResultEnum verdict = engine.testPair(
          source, destination, getLoopDimensionDepth(srcFacts, dstFacts, depth),
          cause, components, &cache);
      appendDependence(entry, source, verdict, components, depth,
                       /*sameIteration=*/false, cause);

      // Same-iteration records, for a destination at the depth of its loops.
      if (dstFacts.forPositions.size() != depth ||
          (engine.isSameAccess(source, destination, &cache) &&
           addSameIterationDependence(entry, source, destination, depth)))
        continue;
      std::optional<FailureCause> orderingCause =
          srcFacts.untrusted ? srcFacts.untrusted : dstFacts.untrusted;
      if (!orderingCause && mayAlias)
        orderingCause = getMayAliasCause(dstFacts, srcFacts);
      addOrderingDependence(entry, source, destination, srcFacts, dstFacts,
                            orderingCause, engine, cache);
    }
  }
}

/// Where a run of records starts in a list and where the constructor puts
/// it: a loop-carried record and the same-iteration record that may follow
/// it, keyed by their depth and the position of their source in the text.
struct RecordGroup {
  unsigned begin;
  unsigned end;
  std::pair<unsigned, unsigned> key;
};

/// Splits the records of `entry` into groups, each a loop-carried record and
/// the same-iteration records after it. `getPosition` gives a source's
/// position in the text, or nullopt for a source among no memory operations
/// of the function (which keeps the key of the group before it); groups
/// whose source `isDropped` are left out.
static SmallVector<RecordGroup, 8>
groupRecords(const DependenceEntry &entry,
             function_ref<std::optional<unsigned>(Operation *)> getPosition,
             function_ref<bool(Operation *)> isDropped) {
  SmallVector<RecordGroup, 8> groups;
  std::pair<unsigned, unsigned> lastKey = {0, 0};
  for (unsigned begin = 0, size = entry.records.size(); begin < size;) {
    unsigned end = begin + 1;
    while (end < size && Placement::unpack(entry.placements[end]).sameIteration)
      ++end;
    Operation *source = entry.records[begin].sourceOp;
    if (!isDropped(source)) {
      if (std::optional<unsigned> position = getPosition(source))
        lastKey = {Placement::unpack(entry.placements[begin]).depth, *position};
      groups.push_back({begin, end, lastKey});
    }
    begin = end;
  }
  return groups;
}

/// Updates `entry`, the list of the unchanged destination
/// `accesses.memoryOps[dstIndex]`, for the changed operations
/// `changedSources` (positions in text order; `isChanged` tells them by
/// position): drops the records whose source is one of them, makes theirs
/// anew with checkDependencesOf, and merges them into the list in the order
/// the constructor makes. Touches nothing but `entry` and `cache`.
static void mergeDependencesOf(unsigned dstIndex,
                               const FunctionAccesses &accesses,
                               ArrayRef<unsigned> changedSources,
                               ArrayRef<bool> isChanged, DependenceEntry &entry,
                               PairCache &cache) {
  auto getPosition = [&](Operation *source) -> std::optional<unsigned> {
    auto it = accesses.positions.find(source);
    if (it == accesses.positions.end())
      return std::nullopt;
    return it->second;
  };
  auto isDropped = [&](Operation *source) {
    std::optional<unsigned> position = getPosition(source);
    return position && isChanged[*position];
  };

  DependenceEntry fresh;
  fresh.loops = entry.loops;
  checkDependencesOf(dstIndex, accesses, changedSources, fresh, cache);
  bool dropsAny = llvm::any_of(entry.records, [&](const MemoryDependence &r) {
    return isDropped(r.sourceOp);
  });
  if (fresh.records.empty() && !dropsAny)
    return;

  SmallVector<RecordGroup, 8> kept =
      groupRecords(entry, getPosition, isDropped);
  SmallVector<RecordGroup, 8> added =
      groupRecords(fresh, getPosition, [](Operation *) { return false; });
  DependenceList records;
  SmallVector<uint32_t, 1> placements;
  SmallVector<std::pair<unsigned, FailureCause>, 0> failureCauses;
  records.reserve(entry.records.size() + fresh.records.size());
  placements.reserve(records.capacity());
  auto append = [&](DependenceEntry &from, const RecordGroup &group) {
    // The causes of the group's records, found by position.
    const auto *cause = llvm::lower_bound(
        from.failureCauses, group.begin,
        [](const auto &item, unsigned index) { return item.first < index; });
    for (unsigned index = group.begin; index < group.end; ++index) {
      if (cause != from.failureCauses.end() && cause->first == index)
        failureCauses.push_back({records.size(), (cause++)->second});
      records.push_back(std::move(from.records[index]));
      placements.push_back(from.placements[index]);
    }
  };
  const RecordGroup *next = added.begin();
  for (const RecordGroup &group : kept) {
    for (; next != added.end() && next->key < group.key; ++next)
      append(fresh, *next);
    append(entry, group);
  }
  for (; next != added.end(); ++next)
    append(fresh, *next);
  entry.records = std::move(records);
  entry.placements = std::move(placements);
  entry.failureCauses = std::move(failureCauses);
}

MemoryDependenceAnalysis::MemoryDependenceAnalysis(
    Operation *functionOp, const DependenceAnalysisOptions &options)
    : options(options), functionOp(functionOp) {
  build();
}

void MemoryDependenceAnalysis::build() const {
  dependenceTable.clear();
  pendingOps.clear();
  rebuildPending = false;
  FunctionAccesses accesses(functionOp, options);
  ArrayRef<Operation *> memoryOps = accesses.memoryOps;

  unpairedOps.clear();
  // Without loops or without two memory operations, there is no pair, and
  // the table makes no entry.
  if (accesses.numLoopLevels == 0 || memoryOps.size() < 2) {
    unpairedOps.assign(memoryOps.begin(), memoryOps.end());
    return;
  }
  // The entries, made in the order in which the pair steps first meet each
  // destination (so that even the table's iteration order does not depend on
  // threads).
  for (size_t step = 1; step <= memoryOps.size(); ++step) {
    Operation *op = memoryOps[step % memoryOps.size()];
    resetEntry(dependenceTable[op], op);
  }
  LLVM_DEBUG(llvm::dbgs() << "building the table of " << memoryOps.size()
                          << " memory operations, " << accesses.numLoopLevels
                          << " loop levels\n");
  accesses.prepare(options);
  SmallVector<DependenceEntry *, 6> entries;
  for (Operation *op : memoryOps)
    entries.push_back(&dependenceTable.find(op)->second);
  SmallVector<unsigned, 6> allSources =
      llvm::to_vector<6>(llvm::seq<unsigned>(0, memoryOps.size()));

  // Each destination's list depends on nothing but the destination, so the
  // lists can be built in parallel. Destinations with identical inputs ask
  // identical questions: one task builds their lists, with one cache of
  // answers.
  SmallVector<SmallVector<unsigned, 1>, 8> groups =
      accesses.engine->groupByClass(memoryOps);
  auto buildLists = [&](size_t groupIndex) {
    PairCache cache;
    for (unsigned dstIndex : groups[groupIndex])
      checkDependencesOf(dstIndex, accesses, allSources, *entries[dstIndex],
                         cache);
  };
  forEachDestination(functionOp->getContext(), groups.size(), buildLists);
}

void MemoryDependenceAnalysis::applyPendingChanges() const {
  if (rebuildPending) {
    build();
    return;
  }
  if (pendingOps.empty())
    return;
  FunctionAccesses accesses(functionOp, options);
  ArrayRef<Operation *> memoryOps = accesses.memoryOps;
  accesses.computePositions();
  llvm::DenseMap<Operation *, unsigned> &positions = accesses.positions;
  // The operations of a function that had no pair are known, with no record.
  for (Operation *op : unpairedOps)
    if (positions.count(op) && !dependenceTable.count(op))
      resetEntry(dependenceTable[op], op);
  unpairedOps.clear();

  // The changed operations that are still in the function; the others left
  // it.
  SmallVector<bool, 8> isChanged(memoryOps.size(), false);
  SmallVector<Operation *, 2> gone;
  unsigned numChanged = 0;
  for (Operation *op : pendingOps) {
    auto it = positions.find(op);
    if (it == positions.end()) {
      gone.push_back(op);
    } else {
      isChanged[it->second] = true;
      ++numChanged;
    }
  }
  pendingOps.clear();
  if (!gone.empty())
    eraseEntries(gone);
  if (numChanged == 0)
    return;
  LLVM_DEBUG(llvm::dbgs() << "updating the table for " << numChanged << " of "
                          << memoryOps.size() << " memory operations\n");

  // When nearly every operation changed, merging costs more than it saves:
  // every list is made anew, as the constructor makes it.
  bool rebuildAll = numChanged * 10 >= memoryOps.size() * 9;
  SmallVector<unsigned, 8> changedSources;
  for (auto [index, changed] : llvm::enumerate(isChanged))
    if (changed || rebuildAll)
      changedSources.push_back(index);

  // A changed destination gets its list anew. So does an unchanged one whose
  // loops are no longer those of its entry (placements name loops by
  // position); operations the table does not know get no entry.
  SmallVector<bool, 8> rebuildList(memoryOps.size(), false);
  for (auto [index, op] : llvm::enumerate(memoryOps)) {
    if (isChanged[index]) {
      resetEntry(dependenceTable[op], op);
      rebuildList[index] = true;
      continue;
    }
    auto it = dependenceTable.find(op);
    if (it == dependenceTable.end() || !it->second.analysed)
      continue;
    if (rebuildAll) {
      resetEntry(it->second, op);
      rebuildList[index] = true;
      continue;
    }
    SmallVector<Operation *, 2> loops = getLoopsAround(op);
    ArrayRef<Operation *> known = it->second.loops;
    if (known.take_front(loops.size()) != ArrayRef<Operation *>(loops)) {
      resetEntry(it->second, op);
      rebuildList[index] = true;
    }
  }
  SmallVector<DependenceEntry *, 8> entries;
  for (Operation *op : memoryOps) {
    auto it = dependenceTable.find(op);
    entries.push_back(it == dependenceTable.end() || !it->second.analysed
                          ? nullptr
                          : &it->second);
  }
  if (accesses.numLoopLevels == 0 || memoryOps.size() < 2)
    return;
  accesses.prepare(options);
  // An access that the table does not know is the source of no record,
  // as it is the destination of none.
  SmallVector<unsigned, 6> knownSources;
  for (auto [index, entry] : llvm::enumerate(entries))
    if (entry)
      knownSources.push_back(index);
  auto updateList = [&](size_t dstIndex) {
    DependenceEntry *entry = entries[dstIndex];
    if (!entry)
      return;
    PairCache cache;
    if (rebuildList[dstIndex])
      checkDependencesOf(dstIndex, accesses, knownSources, *entry, cache);
    else
      mergeDependencesOf(dstIndex, accesses, changedSources, isChanged, *entry,
                         cache);
  };
  forEachDestination(functionOp->getContext(), memoryOps.size(), updateList);
}

DependenceResult::ResultEnum ostrel::analysis::checkSelfDependence(
    Operation *op, Value inductionVar,
    SmallVectorImpl<DependenceComponent> *components,
    const DependenceAnalysisOptions &options, FailureCause *cause) {
  return checkLoopCarriedDependence(op, op, inductionVar, components, options,
                                    cause);
}

DependenceResult::ResultEnum ostrel::analysis::checkLoopCarriedDependence(
    Operation *source, Operation *destination, Value inductionVar,
    SmallVectorImpl<DependenceComponent> *components,
    const DependenceAnalysisOptions &options, FailureCause *cause) {
  AccessFacts srcFacts = collectAccessFacts(source);
  AccessFacts dstFacts =
      source == destination ? srcFacts : collectAccessFacts(destination);
  ArrayRef<Value> commonIVs =
      ArrayRef(srcFacts.loopIVs)
          .take_front(getCommonLoopDimensionCount(srcFacts, dstFacts));
  const Value *position = llvm::find(commonIVs, inductionVar);
  if (position == commonIVs.end()) {
    if (cause)
      *cause = FailureCause{FailureReason::NestedAffineScope};
    return DependenceResult::Failure;
  }
  unsigned mlirDepth = position - commonIVs.begin() + 1;
  Operation *loopOp =
      cast<BlockArgument>(inductionVar).getOwner()->getParentOp();
  std::optional<FailureCause> undecided =
      srcFacts.untrusted ? srcFacts.untrusted : dstFacts.untrusted;
  for (const AccessFacts *facts : {&srcFacts, &dstFacts})
    if (!undecided && mayVaryAcross(getNamedMemory(*facts), loopOp))
      undecided =
          FailureCause{FailureReason::VaryingMemRef, facts->op, facts->memref};
  if (srcFacts.memref != dstFacts.memref) {
    Operation *functionOp = source->getParentOfType<FunctionOpInterface>();
    AccessFacts pair[] = {srcFacts, dstFacts};
    MemRefAliasQuery aliasQuery(functionOp ? functionOp : source->getParentOp(),
                                pair, options.assumeDistinctArguments);
    if (!aliasQuery.mayOverlap(srcFacts, dstFacts))
      return DependenceResult::NoDependence;
    if (!undecided)
      undecided = getMayAliasCause(dstFacts, srcFacts);
  }
  SmallVector<DependenceComponent, 2> mlirComponents;
  DependenceEngine engine(options.useMLIRDependenceTest);
  DependenceResult::ResultEnum verdict = engine.testPair(
      source, destination, mlirDepth, undecided, mlirComponents);
  if (components && verdict == DependenceResult::HasDependence)
    components->assign(mlirComponents.begin(), mlirComponents.end());
  if (cause && undecided && verdict == DependenceResult::Failure)
    *cause = *undecided;
  return verdict;
}

bool MemoryDependenceAnalysis::isAnalysed(Operation *op) const {
  applyPendingChanges();
  auto it = dependenceTable.find(op);
  if (it != dependenceTable.end() && it->second.analysed)
    return true;
  return llvm::is_contained(unpairedOps, op);
}

ArrayRef<MemoryDependence>
MemoryDependenceAnalysis::getDependences(Operation *op) {
  applyPendingChanges();
  return dependenceTable[op].records;
}

ArrayRef<MemoryDependence>
MemoryDependenceAnalysis::lookupDependences(Operation *op) const {
  applyPendingChanges();
  auto it = dependenceTable.find(op);
  if (it == dependenceTable.end())
    return {};
  return it->second.records;
}

SmallVector<PlacedDependence, 8>
MemoryDependenceAnalysis::getPlacedDependences(Operation *op) const {
  applyPendingChanges();
  SmallVector<PlacedDependence, 8> placed;
  auto it = dependenceTable.find(op);
  if (it == dependenceTable.end())
    return placed;
  const DependenceEntry &entry = it->second;
  const auto *cause = entry.failureCauses.begin();
  for (auto [index, record, placement] :
       llvm::enumerate(entry.records, entry.placements)) {
    Placement where = Placement::unpack(placement);
    PlacedDependence &result = placed.emplace_back();
    result.record = &record;
    result.depth = where.depth;
    result.sameIteration = where.sameIteration;
    result.loop = where.loopIndex ? entry.loops[*where.loopIndex] : nullptr;
    if (cause != entry.failureCauses.end() && cause->first == index)
      result.failureCause = (cause++)->second;
  }
  return placed;
}

void MemoryDependenceAnalysis::replaceOp(Operation *oldOp, Operation *newOp) {
  if (oldOp == newOp)
    return;
  // The caller vouches that the two are equivalent: a recomputation that
  // `oldOp` awaited passes to `newOp`, one that `newOp` awaited (it was just
  // inserted) is not needed.
  bool oldPending = pendingOps.erase(oldOp);
  bool known = dependenceTable.count(oldOp);
  auto unpaired = llvm::find(unpairedOps, oldOp);
  if (unpaired != unpairedOps.end()) {
    *unpaired = newOp;
    known = true;
  }
  if (oldPending && isMemoryAccess(newOp, options))
    pendingOps.insert(newOp);
  else if (known)
    pendingOps.erase(newOp);
  if (dependenceTable.empty())
    return;

  auto it = dependenceTable.find(oldOp);
  if (it != dependenceTable.end()) {
    DependenceEntry moved = std::move(it->second);
    dependenceTable.erase(it);
    DependenceEntry &target = dependenceTable[newOp];
    if (target.records.empty() && target.loops.empty()) {
      target = std::move(moved);
    } else {
      // The moved records name their loops by position: shift them past the
      // target's own loops.
      unsigned offset = target.loops.size();
      for (uint32_t word : moved.placements) {
        Placement placement = Placement::unpack(word);
        if (placement.loopIndex)
          *placement.loopIndex += offset;
        target.placements.push_back(placement.pack());
      }
      unsigned recordOffset = target.records.size();
      for (auto &[index, cause] : moved.failureCauses)
        target.failureCauses.push_back({index + recordOffset, cause});
      target.records.append(std::make_move_iterator(moved.records.begin()),
                            std::make_move_iterator(moved.records.end()));
      target.loops.append(moved.loops.begin(), moved.loops.end());
      target.analysed |= moved.analysed;
    }
  }

  for (auto &entry : dependenceTable)
    for (MemoryDependence &record : entry.second.records)
      if (record.sourceOp == oldOp)
        record.sourceOp = newOp;
}

void MemoryDependenceAnalysis::eraseOp(Operation *op) {
  pendingOps.erase(op);
  llvm::erase(unpairedOps, op);
  if (!rebuildPending)
    eraseEntries(op);
}

void MemoryDependenceAnalysis::eraseEntries(ArrayRef<Operation *> ops) const {
  // Only operations with an entry are the sources of records.
  llvm::SmallPtrSet<Operation *, 4> erased;
  for (Operation *op : ops)
    if (dependenceTable.erase(op))
      erased.insert(op);
  if (erased.empty() || dependenceTable.empty())
    return;
  for (auto &item : dependenceTable) {
    DependenceEntry &entry = item.second;
    unsigned kept = 0;
    unsigned keptCauses = 0;
    auto *cause = entry.failureCauses.begin();
    for (unsigned index = 0, end = entry.records.size(); index != end;
         ++index) {
      bool hasCause =
          cause != entry.failureCauses.end() && cause->first == index;
      if (erased.contains(entry.records[index].sourceOp)) {
        cause += hasCause;
        continue;
      }
      if (hasCause)
        entry.failureCauses[keptCauses++] = {kept, (cause++)->second};
      if (kept != index) {
        entry.records[kept] = std::move(entry.records[index]);
        entry.placements[kept] = entry.placements[index];
      }
      ++kept;
    }
    entry.records.truncate(kept);
    entry.placements.truncate(kept);
    entry.failureCauses.truncate(keptCauses);
  }
}

void MemoryDependenceAnalysis::recompute(Operation *op) {
  if (rebuildPending)
    return;
  // Memory operations moved out of the function lose their records.
  if (op != functionOp && !functionOp->isProperAncestor(op)) {
    op->walk([&](Operation *nested) {
      if (dependenceTable.count(nested) ||
          llvm::is_contained(unpairedOps, nested))
        pendingOps.insert(nested);
    });
    return;
  }
  // The operations that `op` holds, and the users of its results, which may
  // compute subscripts, memrefs or loop bounds from them. A store's records
  // do not depend on the value it stores.
  SmallVector<Operation *, 8> worklist = {op};
  llvm::SmallPtrSet<Operation *, 8> visited = {op};
  while (!worklist.empty()) {
    Operation *current = worklist.pop_back_val();
    current->walk([&](Operation *nested) {
      if (isMemoryAccess(nested, options))
        pendingOps.insert(nested);
    });
    for (Value result : current->getResults()) {
      for (Operation *user : result.getUsers()) {
        if (isMemoryAccess(user, options) && getStoredValue(user) == result &&
            llvm::count(user->getOperands(), result) == 1)
          continue;
        if (visited.insert(user).second)
          worklist.push_back(user);
      }
    }
  }
}

void MemoryDependenceAnalysis::invalidate() {
  rebuildPending = true;
  pendingOps.clear();
  unpairedOps.clear();
}

void MemoryDependenceAnalysis::recomputeAll() { build(); }

SmallVector<Operation *, 16> MemoryDependenceAnalysis::getMemoryOps() const {
  SmallVector<Operation *, 16> ops;
  functionOp->walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (isMemoryAccess(op, options))
      ops.push_back(op);
  });
  return ops;
}

void MemoryDependenceAnalysis::update() { applyPendingChanges(); }
