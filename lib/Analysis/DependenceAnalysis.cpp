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
    SmallVectorImpl<DependenceComponent> *components) {
  detail::AccessFacts facts = detail::collectAccessFacts(op);
  auto position = llvm::find(facts.loopIVs, inductionVar);
  if (position == facts.loopIVs.end())
    return DependenceResult::Failure;
  unsigned mlirDepth = position - facts.loopIVs.begin() + 1;
  Operation *loopOp =
      cast<BlockArgument>(inductionVar).getOwner()->getParentOp();
  MemRefAccess access(op);
  SmallVector<DependenceComponent, 2> mlirComponents;
  DependenceResult::ResultEnum kind = detail::testPair(
      access, access, mlirDepth,
      facts.untrusted || detail::mayVaryAcross(access.memref, loopOp),
      mlirComponents);
  if (components && kind == DependenceResult::HasDependence)
    components->assign(mlirComponents.begin(), mlirComponents.end());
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
      bool undecided =
          mayAlias || detail::isUntrustedPair(srcFacts, dstFacts, depth);
      LLVM_DEBUG({
        if (undecided)
          llvm::dbgs() << "undecided at depth " << depth << " ("
                       << (mayAlias ? "memrefs may alias" : "untrusted access")
                       << "): " << source->getName() << " at "
                       << source->getLoc() << " -> " << destination->getName()
                       << " at " << destination->getLoc() << "\n";
      });
      // MLIR numbers the dimensions of `affine.parallel` among its depths:
      // ask at the depth that names this pair's `depth`-th `affine.for`.
      SmallVector<DependenceComponent, 2> components;
      DependenceResult::ResultEnum kind = detail::testPair(
          sourceAccess, destAccess,
          detail::getLoopDimensionDepth(srcFacts, dstFacts, depth), undecided,
          components);
      appendDependence(entry, source, kind, components, depth,
                       /*sameIteration=*/false);

      // Same-iteration records, for a destination at the depth of its loops.
      if (dstFacts.forPositions.size() != depth ||
          addSameIterationDependence(entry, source, destination, sourceAccess,
                                     destAccess, depth))
        continue;
      addOrderingDependence(
          entry, source, destination, sourceAccess, destAccess, srcFacts,
          dstFacts, mayAlias || srcFacts.untrusted || dstFacts.untrusted);
    }
  }
}

void MemoryDependenceAnalysis::addOrderingDependence(
    DependenceEntry &entry, Operation *source, Operation *destination,
    const MemRefAccess &sourceAccess, const MemRefAccess &destAccess,
    const detail::AccessFacts &srcFacts, const detail::AccessFacts &dstFacts,
    bool undecided) {
  SmallVector<AffineForOp, 6> destLoops;
  getAffineForIVs(*destination, &destLoops);
  Operation *innermostLoop = destLoops.back();
  if (!detail::mayRunBefore(source, destination, innermostLoop))
    return;
  // A memref or a symbol computed inside the iteration has one value in it,
  // unless an operation that repeats its regions, or a cycle of blocks,
  // computes it anew.
  undecided = undecided ||
              detail::mayAccessBeRecomputedWithin(
                  srcFacts.memref, srcFacts.symbols, innermostLoop) ||
              detail::mayAccessBeRecomputedWithin(
                  dstFacts.memref, dstFacts.symbols, innermostLoop);
  // One iteration of every common loop dimension: MLIR's depth one beyond
  // them.
  SmallVector<DependenceComponent, 2> mlirComponents;
  DependenceResult::ResultEnum kind = detail::testPair(
      sourceAccess, destAccess,
      detail::getCommonLoopDimensionCount(srcFacts, dstFacts) + 1, undecided,
      mlirComponents);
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
                   /*sameIteration=*/true);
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
    unsigned depth, bool sameIteration) {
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
  for (auto [record, placement] :
       llvm::zip_equal(entry.records, entry.placements)) {
    unsigned loopIndex = (placement >> 1) & 0x7fff;
    placed.push_back({&record, placement >> 16, (placement & 1) != 0,
                      loopIndex ? entry.loops[loopIndex - 1] : nullptr});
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
    for (unsigned index = 0, end = entry.records.size(); index != end;
         ++index) {
      if (entry.records[index].sourceOp == op)
        continue;
      if (kept != index) {
        entry.records[kept] = std::move(entry.records[index]);
        entry.placements[kept] = entry.placements[index];
      }
      ++kept;
    }
    entry.records.truncate(kept);
    entry.placements.truncate(kept);
  }
}
