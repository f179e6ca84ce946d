//===- DependenceAnalysis.cpp - Memory dependences of a function ----------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Builds the dependence table of MemoryDependenceAnalysis from MLIR's affine
// dependence test, and answers queries and replacements on it.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DependenceTestLimits.h"

#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Operation.h"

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

  if (numLoopLevels == 0 || memoryOps.empty())
    return;
  SmallVector<detail::AccessFacts, 6> facts;
  facts.reserve(memoryOps.size());
  for (Operation *op : memoryOps)
    facts.push_back(detail::collectAccessFacts(op));
  detail::MemRefAliasQuery aliasQuery(functionOp);
  for (unsigned depth = 1; depth <= numLoopLevels; ++depth)
    checkDependencesAtDepth(memoryOps, facts, aliasQuery, depth);
}

void MemoryDependenceAnalysis::checkDependencesAtDepth(
    ArrayRef<Operation *> memoryOps, ArrayRef<detail::AccessFacts> facts,
    detail::MemRefAliasQuery &aliasQuery, unsigned depth) {
  for (auto [srcIndex, source] : llvm::enumerate(memoryOps)) {
    for (auto [dstIndex, destination] : llvm::enumerate(memoryOps)) {
      if (source == destination)
        continue;
      // Every destination of a pair has an entry, even without records.
      dependenceTable.try_emplace(destination);

      MemRefAccess sourceAccess(source);
      MemRefAccess destAccess(destination);
      FlatAffineValueConstraints constraints;
      SmallVector<DependenceComponent, 2> components;
      Operation *pair[] = {source, destination};
      if (getInnermostCommonLoopDepth(pair) < depth)
        continue;

      const detail::AccessFacts &srcFacts = facts[srcIndex];
      const detail::AccessFacts &dstFacts = facts[dstIndex];
      // MLIR numbers the dimensions of `affine.parallel` among its depths:
      // ask at the depth that names this pair's `depth`-th `affine.for`.
      unsigned mlirDepth =
          detail::getLoopDimensionDepth(srcFacts, dstFacts, depth);
      if (mlirDepth == 0 ||
          detail::isUntrustedPair(srcFacts, dstFacts, depth) ||
          (sourceAccess.memref != destAccess.memref &&
           aliasQuery.mayAlias(srcFacts, dstFacts))) {
        appendDependence(destination, source, DependenceResult::Failure, {});
      } else {
        DependenceResult result = checkMemrefAccessDependence(
            sourceAccess, destAccess, mlirDepth, &constraints, &components,
            /*allowRAR=*/true);
        if (detail::hasImpossibleComponent(components))
          appendDependence(destination, source, DependenceResult::Failure, {});
        else
          appendDependence(destination, source, result.value, components);
      }
      addSameIterationDependence(source, destination, sourceAccess, destAccess,
                                 depth);
    }
  }
}

void MemoryDependenceAnalysis::addSameIterationDependence(
    Operation *source, Operation *destination, const MemRefAccess &sourceAccess,
    const MemRefAccess &destAccess, unsigned depth) {
  if (!(sourceAccess == destAccess))
    return;

  SmallVector<AffineForOp, 6> destLoops;
  getAffineForIVs(*destination, &destLoops);
  if (destLoops.size() != depth)
    return;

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
    return;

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
    appendDependence(destination, source, DependenceResult::HasDependence,
                     components);
  }
}

void MemoryDependenceAnalysis::appendDependence(
    Operation *destination, Operation *source,
    DependenceResult::ResultEnum kind,
    ArrayRef<DependenceComponent> components) {
  MemoryDependence &record = dependenceTable[destination].emplace_back();
  record.sourceOp = source;
  record.kind = kind;
  record.components.assign(components.begin(), components.end());
}

ArrayRef<MemoryDependence>
MemoryDependenceAnalysis::getDependences(Operation *op) {
  return dependenceTable[op];
}

void MemoryDependenceAnalysis::replaceOp(Operation *oldOp, Operation *newOp) {
  if (oldOp == newOp || dependenceTable.empty())
    return;

  auto it = dependenceTable.find(oldOp);
  if (it != dependenceTable.end()) {
    DependenceList records = std::move(it->second);
    dependenceTable.erase(it);
    DependenceList &target = dependenceTable[newOp];
    if (target.empty())
      target = std::move(records);
    else
      target.append(std::make_move_iterator(records.begin()),
                    std::make_move_iterator(records.end()));
  }

  for (auto &entry : dependenceTable)
    for (MemoryDependence &record : entry.second)
      if (record.sourceOp == oldOp)
        record.sourceOp = newOp;
}
