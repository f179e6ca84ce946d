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
#include "FunctionAccesses.h"
#include "IterationOrder.h"
#include "ParallelDestinations.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/Operation.h"

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis;
namespace limits = ostrel::analysis::detail;

/// Returns the number of leading elements that `lhs` and `rhs` share.
static unsigned getCommonPrefixLength(ArrayRef<Operation *> lhs,
                                      ArrayRef<Operation *> rhs) {
  unsigned length = 0;
  while (length < lhs.size() && length < rhs.size() &&
         lhs[length] == rhs[length])
    ++length;
  return length;
}

/// Appends to `found` the ordering dependences whose destination is
/// `accesses.ops[dstIndex]`, sources in text order. Reads only what is shared.
static void
findOrderingDependencesOf(const limits::FunctionAccesses &accesses,
                          size_t dstIndex,
                          SmallVectorImpl<OrderingDependence> &found) {
  const limits::MemRefAliasQuery &aliases = *accesses.aliasQuery;
  limits::DependenceEngine &engine = *accesses.engine;
  Operation *destination = accesses.memoryOps[dstIndex];
  const limits::AccessFacts &dstFacts = accesses.facts[dstIndex];
  ArrayRef<Operation *> dstLoops = dstFacts.forLoops;
  limits::PairCache cache;
  for (auto [srcIndex, source] : llvm::enumerate(accesses.memoryOps)) {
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
        getCommonPrefixLength(srcFacts.forLoops, dstLoops);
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
    DependenceResult::ResultEnum verdict = engine.testPair(
        source, destination, numCommonDims + 1, undecided, components, &cache);
    if (verdict == DependenceResult::NoDependence)
      continue;
    OrderingDependence &dependence = found.emplace_back();
    dependence.sourceOp = source;
    dependence.destinationOp = destination;
    dependence.verdict = verdict;
    if (verdict == DependenceResult::HasDependence)
      dependence.components = std::move(components);
    if (verdict == DependenceResult::Failure)
      dependence.failureCause = undecided;
    dependence.numCommonLoops = numCommonLoops;
  }
}

SmallVector<OrderingDependence, 0> ostrel::analysis::findOrderingDependences(
    Operation *functionOp, const DependenceAnalysisOptions &options) {
  limits::FunctionAccesses accesses(functionOp, options);
  if (accesses.memoryOps.size() < 2)
    return {};
  accesses.prepare(options);

  SmallVector<SmallVector<OrderingDependence, 0>, 6> perDestination(
      accesses.memoryOps.size());
  auto findFor = [&](size_t dstIndex) {
    findOrderingDependencesOf(accesses, dstIndex, perDestination[dstIndex]);
  };
  limits::forEachDestination(functionOp->getContext(),
                             accesses.memoryOps.size(), findFor);

  SmallVector<OrderingDependence, 0> result;
  for (SmallVector<OrderingDependence, 0> &list : perDestination)
    for (OrderingDependence &dependence : list)
      result.push_back(std::move(dependence));
  return result;
}
