//===- DependenceRewriteListener.cpp - Table in step with rewrites --------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceRewriteListener.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Interfaces/SideEffectInterfaces.h"

using namespace mlir;
using namespace ostrel::analysis;

void DependenceRewriteListener::notifyOperationInserted(
    Operation *op, OpBuilder::InsertPoint previous) {
  if (op->getNumResults() == 0 && !isMemoryEffectFree(op))
    lastInsertedWithoutResults = op;
  ForwardingListener::notifyOperationInserted(op, previous);
}

void DependenceRewriteListener::notifyOperationReplaced(Operation *op,
                                                        Operation *newOp) {
  analysis.replaceOp(op, newOp);
  lastInsertedWithoutResults = nullptr;
  ForwardingListener::notifyOperationReplaced(op, newOp);
}

void DependenceRewriteListener::notifyOperationReplaced(
    Operation *op, ValueRange replacement) {
  Operation *newOp = nullptr;
  if (replacement.empty()) {
    if (op->getNumResults() == 0)
      newOp = lastInsertedWithoutResults;
  } else {
    newOp = replacement.front().getDefiningOp();
    for (Value value : replacement)
      if (value.getDefiningOp() != newOp)
        newOp = nullptr;
  }
  if (newOp && newOp != op)
    analysis.replaceOp(op, newOp);
  lastInsertedWithoutResults = nullptr;
  ForwardingListener::notifyOperationReplaced(op, replacement);
}

void DependenceRewriteListener::notifyOperationErased(Operation *op) {
  analysis.eraseOp(op);
  if (op == lastInsertedWithoutResults)
    lastInsertedWithoutResults = nullptr;
  ForwardingListener::notifyOperationErased(op);
}
