//===- DependenceRewriteListener.cpp - Table in step with rewrites --------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceRewriteListener.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Interfaces/SideEffectInterfaces.h"

using namespace mlir;
using namespace ostrel::analysis;

/// Returns whether `op` may stand for a memory operation in the table.
static bool mayAccessMemory(Operation *op) { return !isMemoryEffectFree(op); }

void DependenceRewriteListener::notifyOperationInserted(
    Operation *op, OpBuilder::InsertPoint previous) {
  // A moved operation is not new.
  if (!previous.isSet()) {
    createdOps.insert(op);
    if (op->getNumResults() == 0 && mayAccessMemory(op))
      lastCreatedWithoutResults = op;
  }
  analysis.recompute(op);
  ForwardingListener::notifyOperationInserted(op, previous);
}

void DependenceRewriteListener::notifyBlockInserted(
    Block *block, Region *previous, Region::iterator previousIt) {
  // A moved block moves its operations; a new one is empty, or its
  // operations were inserted while it was unlinked.
  for (Operation &op : *block)
    analysis.recompute(&op);
  ForwardingListener::notifyBlockInserted(block, previous, previousIt);
}

void DependenceRewriteListener::notifyOperationModified(Operation *op) {
  analysis.recompute(op);
  ForwardingListener::notifyOperationModified(op);
}

void DependenceRewriteListener::notifyOperationReplaced(Operation *op,
                                                        Operation *newOp) {
  if (mayAccessMemory(newOp))
    analysis.replaceOp(op, newOp);
  lastCreatedWithoutResults = nullptr;
  ForwardingListener::notifyOperationReplaced(op, newOp);
}

Operation *
DependenceRewriteListener::findReplacement(Operation *op,
                                           ValueRange replacement) const {
  Operation *newOp = nullptr;
  if (replacement.empty()) {
    if (op->getNumResults() == 0)
      newOp = lastCreatedWithoutResults;
  } else {
    newOp = replacement.front().getDefiningOp();
    for (Value value : replacement)
      if (value.getDefiningOp() != newOp)
        return nullptr;
  }
  if (!newOp || newOp == op || !createdOps.contains(newOp) ||
      !mayAccessMemory(newOp))
    return nullptr;
  return newOp;
}

void DependenceRewriteListener::notifyOperationReplaced(
    Operation *op, ValueRange replacement) {
  if (Operation *newOp = findReplacement(op, replacement))
    analysis.replaceOp(op, newOp);
  lastCreatedWithoutResults = nullptr;
  ForwardingListener::notifyOperationReplaced(op, replacement);
}

void DependenceRewriteListener::notifyOperationErased(Operation *op) {
  analysis.eraseOp(op);
  createdOps.erase(op);
  if (op == lastCreatedWithoutResults)
    lastCreatedWithoutResults = nullptr;
  ForwardingListener::notifyOperationErased(op);
}
