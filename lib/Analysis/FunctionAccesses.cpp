//===- FunctionAccesses.cpp - What the pair tests of a function share -----===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "FunctionAccesses.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"

#include <algorithm>

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis;
using namespace ostrel::analysis::detail;

/// Returns the number of `affine.for` operations that enclose `op` inside
/// `root`, `op` itself included when it is one.
static unsigned getLoopLevel(Operation *op, Operation *root) {
  unsigned level = 0;
  for (; op && op != root; op = op->getParentOp())
    if (isa<AffineForOp>(op))
      ++level;
  return level;
}

FunctionAccesses::FunctionAccesses(Operation *functionOp,
                                   const DependenceAnalysisOptions &options)
    : functionOp(functionOp) {
  functionOp->walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (isMemoryAccess(op, options)) {
      memoryOps.push_back(op);
      return;
    }
    if (isa<AffineForOp>(op))
      numLoopLevels = std::max(numLoopLevels, getLoopLevel(op, functionOp));
  });
}

void FunctionAccesses::prepare(const DependenceAnalysisOptions &options) {
  facts.reserve(memoryOps.size());
  for (Operation *op : memoryOps)
    facts.push_back(collectAccessFacts(op));
  aliasQuery.emplace(functionOp, facts, options.assumeDistinctArguments);
  engine = std::make_unique<DependenceEngine>(options.useMLIRDependenceTest);
  engine->addOperations(memoryOps);
  functionOp->walk([](Block *block) {
    if (!block->isOpOrderValid())
      block->recomputeOpOrder();
  });
}

void FunctionAccesses::computePositions() {
  for (auto [index, op] : llvm::enumerate(memoryOps))
    positions[op] = index;
}
