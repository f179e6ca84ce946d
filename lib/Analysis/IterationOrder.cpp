//===- IterationOrder.cpp - Order of operations within an iteration -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "IterationOrder.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/Region.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"

using namespace mlir;
using namespace mlir::affine;

bool ostrel::analysis::detail::mayRepeatRegions(Operation *op) {
  if (isa<AffineIfOp, AffineParallelOp>(op))
    return false;
  auto branch = dyn_cast<RegionBranchOpInterface>(op);
  return !branch || branch.hasLoop();
}

bool ostrel::analysis::detail::mayRunBefore(Operation *source,
                                            Operation *destination,
                                            Operation *root) {
  for (Operation *op = source; op && op != root; op = op->getParentOp()) {
    Block *block = op->getBlock();
    Operation *destAncestor = block->findAncestorOpInBlock(*destination);
    if (!destAncestor)
      continue;
    for (Operation *parent = block->getParentOp(); parent && parent != root;
         parent = parent->getParentOp())
      if (mayRepeatRegions(parent))
        return true;
    if (op != destAncestor)
      return op->isBeforeInBlock(destAncestor);
    // Both lie in different regions or blocks of one operation `op`: they
    // run in one iteration only if `op` may repeat them, or if they share a
    // region whose blocks may branch to each other.
    return mayRepeatRegions(op) ||
           source->getParentRegion() == destination->getParentRegion();
  }
  return false;
}

bool ostrel::analysis::detail::mayBeRecomputedWithin(Value memref,
                                                     Operation *root) {
  Region *memrefRegion = memref.getParentRegion();
  if (!memrefRegion || root->getNumRegions() == 0)
    return false;
  bool inside = llvm::any_of(root->getRegions(), [&](Region &region) {
    return region.isAncestor(memrefRegion);
  });
  if (!inside)
    return false;
  for (Operation *parent = memrefRegion->getParentOp();
       parent && parent != root; parent = parent->getParentOp())
    if (mayRepeatRegions(parent))
      return true;
  return false;
}
