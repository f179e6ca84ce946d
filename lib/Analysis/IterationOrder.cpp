//===- IterationOrder.cpp - Order of operations within an iteration -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Within a block, operations run in the order of the text. Between blocks of
// one region, they run in the order of the control-flow graph: a block may
// run before another when a path of branches leads from it to the other, and
// a block on a cycle of branches may run again after any block of the cycle,
// itself included. A region owned by an operation that may repeat it (a loop
// that is not affine, `scf.forall`, an operation of unknown control flow)
// may run again as a whole. An `async.execute` region may run at any time
// after the operation starts, until its token is awaited.
//
//===----------------------------------------------------------------------===//

#include "IterationOrder.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Async/IR/Async.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/IR/Region.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis::detail;

bool ostrel::analysis::detail::mayRepeatRegions(Operation *op) {
  if (isa<AffineIfOp, AffineParallelOp>(op))
    return false;
  // Each iteration of these runs the body once, in any order and possibly
  // at the same time: two operations of the body run in either order.
  if (isa<scf::ForallOp, scf::ParallelOp>(op))
    return true;
  auto branch = dyn_cast<RegionBranchOpInterface>(op);
  return !branch || branch.hasLoop();
}

bool ostrel::analysis::detail::mayBranchTo(Block *from, Block *to) {
  SmallVector<Block *, 8> worklist(from->getSuccessors().begin(),
                                   from->getSuccessors().end());
  llvm::SmallPtrSet<Block *, 8> visited;
  while (!worklist.empty()) {
    Block *block = worklist.pop_back_val();
    if (block == to)
      return true;
    if (!visited.insert(block).second)
      continue;
    worklist.append(block->getSuccessors().begin(),
                    block->getSuccessors().end());
  }
  return false;
}

bool ostrel::analysis::detail::mayRunRepeatedly(Operation *op,
                                                Operation *root) {
  for (Operation *current = op; current && current != root;
       current = current->getParentOp()) {
    Block *block = current->getBlock();
    if (!block)
      return false;
    if (mayBranchTo(block, block))
      return true;
    Operation *parent = block->getParentOp();
    if (parent && parent != root && mayRepeatRegions(parent))
      return true;
  }
  return false;
}

/// Returns whether the regions `from` and `to` of `op` may both run, `from`
/// first, in one run of `op`: `op` may repeat its regions, or, as its region
/// branches tell, control may pass from `from` to `to`.
static bool mayRunRegionBefore(Operation *op, Region *from, Region *to) {
  if (mayRepeatRegions(op))
    return true;
  auto branch = dyn_cast<RegionBranchOpInterface>(op);
  if (!branch)
    return false;
  SmallVector<Region *, 4> worklist = {from};
  llvm::SmallPtrSet<Region *, 4> visited;
  while (!worklist.empty()) {
    Region *region = worklist.pop_back_val();
    SmallVector<RegionSuccessor, 2> successors;
    branch.getSuccessorRegions(*region, successors);
    for (RegionSuccessor &successor : successors) {
      Region *next = successor.getSuccessor();
      if (next == to)
        return true;
      if (next && visited.insert(next).second)
        worklist.push_back(next);
    }
  }
  return false;
}

/// The order of the text and of the control-flow graph, without the
/// concurrency of `async.execute`: see mayRunBefore.
static bool mayRunBeforeInProgramOrder(Operation *source,
                                       Operation *destination,
                                       Operation *root) {
  for (Operation *sourceAncestor = source;
       sourceAncestor && sourceAncestor != root;
       sourceAncestor = sourceAncestor->getParentOp()) {
    Block *sourceBlock = sourceAncestor->getBlock();
    Region *region = sourceBlock->getParent();
    Operation *destAncestor = region->findAncestorOpInRegion(*destination);
    if (!destAncestor)
      continue;
    // `region` is the innermost one that holds both. Repeated as a whole,
    // it runs either first.
    Operation *owner = region->getParentOp();
    if (owner != root &&
        (mayRepeatRegions(owner) || mayRunRepeatedly(owner, root)))
      return true;
    if (sourceAncestor == destAncestor) {
      // Both lie in different regions of one operation.
      Region *sourceRegion = nullptr, *destRegion = nullptr;
      for (Region &candidate : sourceAncestor->getRegions()) {
        if (candidate.findAncestorOpInRegion(*source))
          sourceRegion = &candidate;
        if (candidate.findAncestorOpInRegion(*destination))
          destRegion = &candidate;
      }
      return sourceRegion && destRegion &&
             mayRunRegionBefore(sourceAncestor, sourceRegion, destRegion);
    }
    Block *destBlock = destAncestor->getBlock();
    if (sourceBlock == destBlock &&
        sourceAncestor->isBeforeInBlock(destAncestor))
      return true;
    return mayBranchTo(sourceBlock, destBlock);
  }
  return false;
}

/// Returns whether an `async.await` of the token of `executeOp`, in its
/// block, has run when `op` runs after `executeOp` started: `op` comes after
/// the await in that block, or lies outside the block, which the await ends
/// with `executeOp` done.
static bool isAwaitedBefore(async::ExecuteOp executeOp, Operation *op) {
  Block *block = executeOp->getBlock();
  Operation *ancestor = block->findAncestorOpInBlock(*op);
  return llvm::any_of(executeOp.getToken().getUsers(), [&](Operation *user) {
    return isa<async::AwaitOp>(user) && user->getBlock() == block &&
           (!ancestor || user->isBeforeInBlock(ancestor));
  });
}

bool ostrel::analysis::detail::mayRunBefore(Operation *source,
                                            Operation *destination,
                                            Operation *root) {
  if (mayRunBeforeInProgramOrder(source, destination, root))
    return true;
  // An `async.execute` region around the destination, but not around the
  // source, may still be running when the source runs after its start.
  for (Operation *parent = destination->getParentOp(); parent && parent != root;
       parent = parent->getParentOp()) {
    auto executeOp = dyn_cast<async::ExecuteOp>(parent);
    if (executeOp && !executeOp->isAncestor(source) &&
        mayRunBeforeInProgramOrder(executeOp, source, root) &&
        !isAwaitedBefore(executeOp, source))
      return true;
  }
  return false;
}

bool ostrel::analysis::detail::mayBeRecomputedWithin(Value value,
                                                     Operation *root) {
  Region *valueRegion = value.getParentRegion();
  if (!valueRegion || root->getNumRegions() == 0)
    return false;
  bool inside = llvm::any_of(root->getRegions(), [&](Region &region) {
    return region.isAncestor(valueRegion);
  });
  if (!inside)
    return false;
  if (Operation *def = value.getDefiningOp())
    return mayRunRepeatedly(def, root);
  // A block argument takes a new value each time its block runs.
  Block *block = cast<BlockArgument>(value).getOwner();
  Operation *owner = block->getParentOp();
  return mayBranchTo(block, block) ||
         (owner != root &&
          (mayRepeatRegions(owner) || mayRunRepeatedly(owner, root)));
}

bool ostrel::analysis::detail::mayAccessBeRecomputedWithin(
    Value memref, ArrayRef<Value> symbols, Operation *root) {
  // Induction variables are MLIR's dimensions, which it tells apart from
  // one iteration to the next; a symbol is one value for both accesses.
  return mayBeRecomputedWithin(memref, root) ||
         llvm::any_of(symbols, [&](Value symbol) {
           return mayBeRecomputedWithin(symbol, root);
         });
}
