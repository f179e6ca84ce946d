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

#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Operation.h"

#include <limits>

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

/// Returns true when two iterations of `forOp`, a loop with constant bounds,
/// can lie further apart than `int64_t` counts: MLIR computes the bounds of
/// distances along such a loop in 64 bits, where they wrap around.
static bool hasUnrepresentableSpan(AffineForOp forOp) {
  if (!forOp.hasConstantBounds())
    return false;
  int64_t lower = forOp.getConstantLowerBound();
  int64_t upper = forOp.getConstantUpperBound();
  if (upper <= lower)
    return false;
  // The first and the last iteration are the furthest apart. The unsigned
  // difference is exact, since upper > lower.
  uint64_t span = static_cast<uint64_t>(upper) - static_cast<uint64_t>(lower);
  uint64_t step = static_cast<uint64_t>(forOp.getStepAsInt());
  uint64_t largestDistance = (span - 1) / step * step;
  return largestDistance >
         static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

/// Returns true when some component of `components` has a lower bound above
/// its upper bound: no distance satisfies it, so the bounds are the result of
/// an overflow inside MLIR's test, not a property of the program.
static bool hasImpossibleComponent(ArrayRef<DependenceComponent> components) {
  return llvm::any_of(components, [](const DependenceComponent &component) {
    return component.lb && component.ub && *component.lb > *component.ub;
  });
}

/// Returns the deepest loop depth at which MLIR's dependence test answers
/// correctly for pairs that involve the memory operation `op`, which lies
/// below `root`:
///  - 0 when `op` reads or writes a vector of elements of its memref (an
///    `affine.vector_load` or `affine.vector_store`): MLIR's test takes such
///    an access for a scalar one at its first index and misses overlapping
///    footprints. An access to one element of a memref of vectors is exact;
///  - 0 when an `affine.for` around `op` has constant bounds further apart
///    than `int64_t` can count: MLIR's distance bounds along it can wrap
///    around;
///  - 0 when `op` lies, at any depth, in the else region of an `affine.if`:
///    MLIR builds the iteration domain of such an operation from the condition
///    of the `affine.if` instead of its negation;
///  - when an `affine.parallel` encloses `op`, the number of `affine.for`
///    loops outside the outermost one: MLIR counts the dimensions of an
///    `affine.parallel` among the loop depths, so from the first `affine.for`
///    inside it on, its depth d no longer stands for the d-th `affine.for`;
///  - otherwise no limit.
static unsigned getTrustedDepth(Operation *op, Operation *root) {
  auto read = dyn_cast<AffineReadOpInterface>(op);
  auto write = dyn_cast<AffineWriteOpInterface>(op);
  Value value = read ? read.getValue() : write.getValueToStore();
  MemRefType memrefType = read ? read.getMemRefType() : write.getMemRefType();
  if (value.getType() != memrefType.getElementType())
    return 0;

  bool underParallel = false;
  unsigned loopsOutsideParallel = 0;
  for (Operation *parent = op->getParentOp(); parent && parent != root;
       op = parent, parent = parent->getParentOp()) {
    auto ifOp = dyn_cast<AffineIfOp>(parent);
    if (ifOp && op->getParentRegion() == &ifOp.getElseRegion())
      return 0;
    if (isa<AffineParallelOp>(parent)) {
      underParallel = true;
      loopsOutsideParallel = 0;
    } else if (auto forOp = dyn_cast<AffineForOp>(parent)) {
      if (hasUnrepresentableSpan(forOp))
        return 0;
      ++loopsOutsideParallel;
    }
  }
  return underParallel ? loopsOutsideParallel
                       : std::numeric_limits<unsigned>::max();
}

MemoryDependenceAnalysis::MemoryDependenceAnalysis(Operation *functionOp) {
  // One walk finds both the memory operations, in the order of the text, and
  // the deepest nesting of `affine.for` loops, whatever operations (such as
  // `affine.if`) stand between the loops of a nest.
  unsigned numLoopLevels = 0;
  SmallVector<Operation *, 6> memoryOps;
  SmallVector<unsigned, 6> trustedDepths;
  functionOp->walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (isa<AffineReadOpInterface>(op) || isa<AffineWriteOpInterface>(op)) {
      memoryOps.push_back(op);
      trustedDepths.push_back(getTrustedDepth(op, functionOp));
      return;
    }
    if (isa<AffineForOp>(op))
      numLoopLevels = std::max(numLoopLevels, getLoopLevel(op, functionOp));
  });

  if (numLoopLevels == 0 || memoryOps.empty())
    return;
  for (unsigned depth = 1; depth <= numLoopLevels; ++depth)
    checkDependencesAtDepth(memoryOps, trustedDepths, depth);
}

void MemoryDependenceAnalysis::checkDependencesAtDepth(
    ArrayRef<Operation *> memoryOps, ArrayRef<unsigned> trustedDepths,
    unsigned depth) {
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

      DependenceResult result = checkMemrefAccessDependence(
          sourceAccess, destAccess, depth, &constraints, &components,
          /*allowRAR=*/true);
      if (depth > trustedDepths[srcIndex] || depth > trustedDepths[dstIndex] ||
          hasImpossibleComponent(components))
        appendDependence(destination, source, DependenceResult::Failure, {});
      else
        appendDependence(destination, source, result.value, components);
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
