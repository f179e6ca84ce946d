//===- OrderingDependences.cpp - Dependences beyond the table -------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Tests the pairs of affine memory operations that the dependence table has
// no same-iteration record for, in one iteration of the loops they share.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/OrderingDependences.h"

#include "DependenceEngine.h"
#include "DependenceTestLimits.h"
#include "IterationOrder.h"
#include "ParallelDestinations.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/Operation.h"

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis;
namespace limits = ostrel::analysis::detail;

namespace {
/// What the pair tests of one function share.
struct FunctionAccesses {
  Operation *functionOp;
  SmallVector<Operation *, 6> ops;
  SmallVector<limits::AccessFacts, 6> facts;
  /// Per operation, the `affine.for` loops around it within its affine
  /// scope, outermost first.
  SmallVector<SmallVector<AffineForOp, 4>, 6> forLoops;
};
} // namespace

/// Returns the number of leading elements that `lhs` and `rhs` share.
static unsigned getCommonPrefixLength(ArrayRef<AffineForOp> lhs,
                                      ArrayRef<AffineForOp> rhs) {
  unsigned length = 0;
  while (length < lhs.size() && length < rhs.size() &&
         lhs[length] == rhs[length])
    ++length;
  return length;
}

/// Appends to `found` the ordering dependences whose destination is
/// `accesses.ops[dstIndex]`, sources in text order. Reads only what is shared.
static void
findOrderingDependencesOf(const FunctionAccesses &accesses,
                          const limits::MemRefAliasQuery &aliases,
                          limits::DependenceEngine &engine, size_t dstIndex,
                          SmallVectorImpl<OrderingDependence> &found) {
  Operation *destination = accesses.ops[dstIndex];
  const limits::AccessFacts &dstFacts = accesses.facts[dstIndex];
  ArrayRef<AffineForOp> dstLoops = accesses.forLoops[dstIndex];
  limits::PairCache cache;
  for (auto [srcIndex, source] : llvm::enumerate(accesses.ops)) {
    const limits::AccessFacts &srcFacts = accesses.facts[srcIndex];
    if (srcIndex == dstIndex || (!dstFacts.writes && !srcFacts.writes))
      continue;
    bool mayAlias = false;
    if (srcFacts.memref != dstFacts.memref) {
      mayAlias = aliases.mayOverlap(srcFacts, dstFacts);
      if (!mayAlias)
        continue;
    }
    // The table holds the orderings within one iteration of every loop
    // around the destination when all of them hold the source.
    unsigned numCommonLoops =
        getCommonPrefixLength(accesses.forLoops[srcIndex], dstLoops);
    if (!dstLoops.empty() && numCommonLoops == dstLoops.size())
      continue;

    unsigned numCommonDims =
        limits::getCommonLoopDimensionCount(srcFacts, dstFacts);
    Operation *root = accesses.functionOp;
    if (numCommonDims > 0)
      root = cast<BlockArgument>(srcFacts.loopIVs[numCommonDims - 1])
                 .getOwner()
                 ->getParentOp();
    if (!limits::mayRunBefore(source, destination, root))
      continue;

    std::optional<FailureCause> undecided =
        srcFacts.untrusted ? srcFacts.untrusted : dstFacts.untrusted;
    for (const limits::AccessFacts *facts : {&srcFacts, &dstFacts})
      if (!undecided)
        undecided = limits::getRecomputedCause(*facts, root);
    if (!undecided && mayAlias)
      undecided = limits::getMayAliasCause(dstFacts, srcFacts);
    SmallVector<DependenceComponent, 2> components;
    DependenceResult::ResultEnum kind = engine.testPair(
        source, destination, numCommonDims + 1, undecided, components, &cache);
    if (kind == DependenceResult::NoDependence)
      continue;
    OrderingDependence &dependence = found.emplace_back();
    dependence.sourceOp = source;
    dependence.destinationOp = destination;
    dependence.kind = kind;
    if (kind == DependenceResult::HasDependence)
      dependence.components = std::move(components);
    if (kind == DependenceResult::Failure)
      dependence.failureCause = undecided;
    dependence.numCommonLoops = numCommonLoops;
  }
}

SmallVector<OrderingDependence, 0> ostrel::analysis::findOrderingDependences(
    Operation *functionOp, const DependenceAnalysisOptions &options) {
  FunctionAccesses accesses;
  accesses.functionOp = functionOp;
  functionOp->walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (isMemoryAccess(op, options))
      accesses.ops.push_back(op);
  });
  if (accesses.ops.size() < 2)
    return {};
  for (Operation *op : accesses.ops) {
    accesses.facts.push_back(limits::collectAccessFacts(op));
    getAffineForIVs(*op, &accesses.forLoops.emplace_back());
  }
  limits::MemRefAliasQuery aliases(functionOp, accesses.facts,
                                   options.assumeDistinctArguments);
  limits::DependenceEngine engine(options.useMLIRDependenceTest);
  engine.addOperations(accesses.ops);
  // `Operation::isBeforeInBlock` computes a block's order on first use.
  functionOp->walk([](Block *block) {
    if (!block->isOpOrderValid())
      block->recomputeOpOrder();
  });

  SmallVector<SmallVector<OrderingDependence, 0>, 6> perDestination(
      accesses.ops.size());
  auto findFor = [&](size_t dstIndex) {
    findOrderingDependencesOf(accesses, aliases, engine, dstIndex,
                              perDestination[dstIndex]);
  };
  limits::forEachDestination(functionOp->getContext(), accesses.ops.size(),
                             findFor);

  SmallVector<OrderingDependence, 0> result;
  for (SmallVector<OrderingDependence, 0> &list : perDestination)
    for (OrderingDependence &dependence : list)
      result.push_back(std::move(dependence));
  return result;
}
