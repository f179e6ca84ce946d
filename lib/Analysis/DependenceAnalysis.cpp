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

#include "DependenceTestLimits.h"
#include "IterationOrder.h"
#include "ParallelDestinations.h"

#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Operation.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "llvm/ADT/Sequence.h"
#include "llvm/Support/Debug.h"

#define DEBUG_TYPE "ostrel-dependence-analysis"

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis;

/// Returns the number of `affine.for` operations that enclose `op` inside
/// `root`, `op` itself included when it is one.
static unsigned getLoopLevel(Operation *op, Operation *root) {
  unsigned level = 0;
  for (; op && op != root; op = op->getParentOp())
    if (isa<AffineForOp>(op))
      ++level;
  return level;
}

MemoryDependenceAnalysis::MemoryDependenceAnalysis(Operation *functionOp) {
  // One walk finds both the memory operations, in the order of the text, and
  // the deepest nesting of `affine.for` loops, whatever operations (such as
  // `affine.if`) stand between the loops of a nest.
  unsigned numLoopLevels = 0;
  SmallVector<Operation *, 6> memoryOps;
  functionOp->walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (isa<AffineReadOpInterface>(op) || isa<AffineWriteOpInterface>(op)) {
      memoryOps.push_back(op);
      return;
    }
    if (isa<AffineForOp>(op))
      numLoopLevels = std::max(numLoopLevels, getLoopLevel(op, functionOp));
  });

  // Without loops or without two memory operations, there is no pair.
  if (numLoopLevels == 0 || memoryOps.size() < 2)
    return;
  SmallVector<detail::AccessFacts, 6> facts;
  facts.reserve(memoryOps.size());
  for (Operation *op : memoryOps)
    facts.push_back(detail::collectAccessFacts(op));
  LLVM_DEBUG(llvm::dbgs() << "building the table of " << memoryOps.size()
                          << " memory operations, " << numLoopLevels
                          << " loop levels\n");
  detail::MemRefAliasQuery aliasQuery(functionOp, facts);

  // Each destination's list depends on nothing but the destination, so the
  // lists can be built in parallel. Everything shared is settled first: the
  // entries, made in the order in which the pair steps first meet each
  // destination (so that even the table's iteration order does not depend
  // on threads), and the order of the operations in every block, which
  // `Operation::isBeforeInBlock` would otherwise compute lazily, racing.
  for (size_t step = 1; step <= memoryOps.size(); ++step) {
    Operation *op = memoryOps[step % memoryOps.size()];
    DependenceEntry &entry = dependenceTable[op];
    SmallVector<AffineForOp, 6> loops;
    getAffineForIVs(*op, &loops);
    for (AffineForOp loop : loops)
      entry.loops.push_back(loop);
  }
  SmallVector<DependenceEntry *, 6> entries;
  for (Operation *op : memoryOps)
    entries.push_back(&dependenceTable.find(op)->second);
  functionOp->walk([](Block *block) {
    if (!block->isOpOrderValid())
      block->recomputeOpOrder();
  });

  auto buildList = [&](size_t dstIndex) {
    checkDependencesOf(dstIndex, memoryOps, facts, aliasQuery, numLoopLevels,
                       *entries[dstIndex]);
  };
  detail::forEachDestination(functionOp->getContext(), memoryOps.size(),
                             buildList);
}

DependenceResult::ResultEnum ostrel::analysis::checkSelfDependence(
    Operation *op, Value inductionVar,
    SmallVectorImpl<DependenceComponent> *components, FailureCause *cause) {
  detail::AccessFacts facts = detail::collectAccessFacts(op);
  auto position = llvm::find(facts.loopIVs, inductionVar);
  if (position == facts.loopIVs.end()) {
    if (cause)
      *cause = FailureCause{FailureReason::NestedAffineScope};
    return DependenceResult::Failure;
  }
  unsigned mlirDepth = position - facts.loopIVs.begin() + 1;
  Operation *loopOp =
      cast<BlockArgument>(inductionVar).getOwner()->getParentOp();
  MemRefAccess access(op);
  SmallVector<DependenceComponent, 2> mlirComponents;
  std::optional<FailureCause> undecided = facts.untrusted;
  if (!undecided && detail::mayVaryAcross(access.memref, loopOp))
    undecided = FailureCause{FailureReason::VaryingMemRef, op, access.memref};
  DependenceResult::ResultEnum kind =
      detail::testPair(access, access, mlirDepth, undecided, mlirComponents);
  if (components && kind == DependenceResult::HasDependence)
    components->assign(mlirComponents.begin(), mlirComponents.end());
  if (cause && undecided && kind == DependenceResult::Failure)
    *cause = *undecided;
  return kind;
}

void MemoryDependenceAnalysis::checkDependencesOf(
    unsigned dstIndex, ArrayRef<Operation *> memoryOps,
    ArrayRef<detail::AccessFacts> facts,
    const detail::MemRefAliasQuery &aliasQuery, unsigned numLoopLevels,
    DependenceEntry &entry) {
  Operation *destination = memoryOps[dstIndex];
  const detail::AccessFacts &dstFacts = facts[dstIndex];
  MemRefAccess destAccess(destination);
  for (unsigned depth = 1; depth <= numLoopLevels; ++depth) {
    for (auto [srcIndex, source] : llvm::enumerate(memoryOps)) {
      if (source == destination)
        continue;
      MemRefAccess sourceAccess(source);
      Operation *pair[] = {source, destination};
      if (getInnermostCommonLoopDepth(pair) < depth)
        continue;

      const detail::AccessFacts &srcFacts = facts[srcIndex];
      bool mayAlias = sourceAccess.memref != destAccess.memref &&
                      aliasQuery.mayAlias(srcFacts, dstFacts);
      std::optional<FailureCause> undecided =
          detail::getUntrustedCause(srcFacts, dstFacts, depth);
      if (!undecided && mayAlias)
        undecided = detail::getMayAliasCause(destination, srcFacts);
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
      DependenceResult::ResultEnum kind = detail::testPair(
          sourceAccess, destAccess,
          detail::getLoopDimensionDepth(srcFacts, dstFacts, depth), cause,
          components);
      appendDependence(entry, source, kind, components, depth,
                       /*sameIteration=*/false, cause);

      // Same-iteration records, for a destination at the depth of its loops.
      if (dstFacts.forPositions.size() != depth ||
          addSameIterationDependence(entry, source, destination, sourceAccess,
                                     destAccess, depth))
        continue;
      std::optional<FailureCause> orderingCause =
          srcFacts.untrusted ? srcFacts.untrusted : dstFacts.untrusted;
      if (!orderingCause && mayAlias)
        orderingCause = detail::getMayAliasCause(destination, srcFacts);
      addOrderingDependence(
          entry, source, destination, sourceAccess, destAccess,
          detail::getCommonLoopDimensionCount(srcFacts, dstFacts),
          orderingCause);
    }
  }
}

void MemoryDependenceAnalysis::addOrderingDependence(
    DependenceEntry &entry, Operation *source, Operation *destination,
    const MemRefAccess &sourceAccess, const MemRefAccess &destAccess,
    unsigned numCommonDims, std::optional<FailureCause> undecided) {
  SmallVector<AffineForOp, 6> destLoops;
  getAffineForIVs(*destination, &destLoops);
  Operation *innermostLoop = destLoops.back();
  if (!detail::mayRunBefore(source, destination, innermostLoop))
    return;
  // A memref computed inside the iteration names one buffer in it, unless an
  // operation that repeats its regions computes it anew.
  if (!undecided &&
      detail::mayBeRecomputedWithin(sourceAccess.memref, innermostLoop))
    undecided =
        FailureCause{FailureReason::VaryingMemRef, source, sourceAccess.memref};
  // One iteration of every common loop dimension: MLIR's depth one beyond
  // them.
  SmallVector<DependenceComponent, 2> mlirComponents;
  DependenceResult::ResultEnum kind = detail::testPair(
      sourceAccess, destAccess, numCommonDims + 1, undecided, mlirComponents);
  if (kind == DependenceResult::NoDependence)
    return;
  SmallVector<DependenceComponent, 1> components;
  if (kind == DependenceResult::HasDependence) {
    for (AffineForOp loop : destLoops) {
      DependenceComponent &component = components.emplace_back();
      component.op = loop.getOperation();
      component.lb = 0;
      component.ub = 0;
    }
  }
  appendDependence(entry, source, kind, components, destLoops.size(),
                   /*sameIteration=*/true, undecided);
}

bool MemoryDependenceAnalysis::addSameIterationDependence(
    DependenceEntry &entry, Operation *source, Operation *destination,
    const MemRefAccess &sourceAccess, const MemRefAccess &destAccess,
    unsigned depth) {
  if (!(sourceAccess == destAccess))
    return false;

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

/// Packs the placement of a record made at `depth`, carried by the loop at
/// position `loopIndex` of its entry's loops when `hasLoop`.
static uint32_t packPlacement(unsigned depth, bool sameIteration, bool hasLoop,
                              unsigned loopIndex) {
  return depth << 16 | (hasLoop ? loopIndex + 1 : 0) << 1 |
         (sameIteration ? 1 : 0);
}

void MemoryDependenceAnalysis::appendDependence(
    DependenceEntry &entry, Operation *source,
    DependenceResult::ResultEnum kind, ArrayRef<DependenceComponent> components,
    unsigned depth, bool sameIteration,
    const std::optional<FailureCause> &cause) {
  if (kind == DependenceResult::Failure) {
    assert(cause && "a Failure record without its cause");
    entry.failureCauses.push_back({entry.records.size(), *cause});
  }
  MemoryDependence &record = entry.records.emplace_back();
  record.sourceOp = source;
  record.kind = kind;
  record.components.assign(components.begin(), components.end());
  entry.placements.push_back(
      packPlacement(depth, sameIteration, !sameIteration, depth - 1));
}

ArrayRef<MemoryDependence>
MemoryDependenceAnalysis::getDependences(Operation *op) {
  return dependenceTable[op].records;
}

ArrayRef<MemoryDependence>
MemoryDependenceAnalysis::lookupDependences(Operation *op) const {
  auto it = dependenceTable.find(op);
  if (it == dependenceTable.end())
    return {};
  return it->second.records;
}

SmallVector<PlacedDependence, 8>
MemoryDependenceAnalysis::getPlacedDependences(Operation *op) const {
  SmallVector<PlacedDependence, 8> placed;
  auto it = dependenceTable.find(op);
  if (it == dependenceTable.end())
    return placed;
  const DependenceEntry &entry = it->second;
  const auto *cause = entry.failureCauses.begin();
  for (auto [index, record, placement] :
       llvm::enumerate(entry.records, entry.placements)) {
    unsigned loopIndex = (placement >> 1) & 0x7fff;
    PlacedDependence &result = placed.emplace_back();
    result.record = &record;
    result.depth = placement >> 16;
    result.sameIteration = (placement & 1) != 0;
    result.loop = loopIndex ? entry.loops[loopIndex - 1] : nullptr;
    if (cause != entry.failureCauses.end() && cause->first == index)
      result.failureCause = (cause++)->second;
  }
  return placed;
}

void MemoryDependenceAnalysis::replaceOp(Operation *oldOp, Operation *newOp) {
  if (oldOp == newOp || dependenceTable.empty())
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
      for (uint32_t placement : moved.placements) {
        unsigned loopIndex = (placement >> 1) & 0x7fff;
        target.placements.push_back(
            packPlacement(placement >> 16, placement & 1, loopIndex != 0,
                          loopIndex ? loopIndex - 1 + offset : 0));
      }
      unsigned recordOffset = target.records.size();
      for (auto &[index, cause] : moved.failureCauses)
        target.failureCauses.push_back({index + recordOffset, cause});
      target.records.append(std::make_move_iterator(moved.records.begin()),
                            std::make_move_iterator(moved.records.end()));
      target.loops.append(moved.loops.begin(), moved.loops.end());
    }
  }

  for (auto &entry : dependenceTable)
    for (MemoryDependence &record : entry.second.records)
      if (record.sourceOp == oldOp)
        record.sourceOp = newOp;
}

void MemoryDependenceAnalysis::eraseOp(Operation *op) {
  dependenceTable.erase(op);
  for (auto &item : dependenceTable) {
    DependenceEntry &entry = item.second;
    unsigned kept = 0;
    unsigned keptCauses = 0;
    auto *cause = entry.failureCauses.begin();
    for (unsigned index = 0, end = entry.records.size(); index != end;
         ++index) {
      bool hasCause =
          cause != entry.failureCauses.end() && cause->first == index;
      if (entry.records[index].sourceOp == op) {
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
