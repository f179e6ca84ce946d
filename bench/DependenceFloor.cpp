//===- DependenceFloor.cpp - The MLIR work every pair step does -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This mirrors the pair steps of MemoryDependenceAnalysis call for call,
// minus everything the analysis does with the results: no table entry, no
// record, no trust rule. Keep the two in step.
//
//===----------------------------------------------------------------------===//

#include "DependenceFloor.h"

#include "DependenceEngine.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/IR/Operation.h"

#include <algorithm>

using namespace mlir;
using namespace mlir::affine;

/// Returns whether `source` comes before `destination` in the innermost
/// block that holds both. (The analysis also counts operations that repeat
/// their regions, which the inputs of the benchmarks do not have.)
static bool comesBefore(Operation *source, Operation *destination) {
  for (Operation *op = source; op; op = op->getParentOp()) {
    if (Operation *destAncestor =
            op->getBlock()->findAncestorOpInBlock(*destination))
      return op != destAncestor && op->isBeforeInBlock(destAncestor);
  }
  return false;
}

uint64_t ostrel::bench::runDependenceFloorOf(ArrayRef<Operation *> memoryOps,
                                             unsigned numLoopLevels,
                                             size_t dstIndex) {
  // One access of the destination for all its pairs, as the analysis.
  uint64_t checksum = 0;
  Operation *destination = memoryOps[dstIndex];
  MemRefAccess destAccess(destination);
  SmallVector<AffineForOp, 4> destLoops;
  getAffineForIVs(*destination, &destLoops);
  for (unsigned depth = 1; depth <= numLoopLevels; ++depth) {
    for (Operation *source : memoryOps) {
      if (source == destination)
        continue;
      MemRefAccess sourceAccess(source);
      Operation *pair[] = {source, destination};
      if (getInnermostCommonLoopDepth(pair) < depth)
        continue;

      FlatAffineValueConstraints constraints;
      SmallVector<DependenceComponent, 2> components;
      DependenceResult result = checkMemrefAccessDependence(
          sourceAccess, destAccess, depth, &constraints, &components,
          /*allowRAR=*/true);
      checksum += result.value + components.size();

      // A destination at the depth of its loops: the test within one
      // iteration of the loops the two share, for a source that runs first,
      // unless equal accesses already decide it.
      if (destLoops.size() != depth)
        continue;
      bool equalAccesses = sourceAccess == destAccess;
      checksum += equalAccesses;
      if (equalAccesses || !comesBefore(source, destination))
        continue;
      FlatAffineValueConstraints iterationConstraints;
      SmallVector<DependenceComponent, 2> iterationComponents;
      DependenceResult iteration = checkMemrefAccessDependence(
          sourceAccess, destAccess,
          getNumCommonSurroundingLoops(*source, *destination) + 1,
          &iterationConstraints, &iterationComponents, /*allowRAR=*/true);
      checksum += iteration.value + iterationComponents.size();
    }
  }
  return checksum;
}

uint64_t ostrel::bench::runDependenceFloor(ArrayRef<Operation *> memoryOps,
                                           unsigned numLoopLevels) {
  // Destination by destination, as the analysis builds its lists.
  uint64_t checksum = 0;
  for (size_t dstIndex = 0; dstIndex < memoryOps.size(); ++dstIndex)
    checksum += runDependenceFloorOf(memoryOps, numLoopLevels, dstIndex);
  return checksum;
}

uint64_t ostrel::bench::runEngineFloor(ArrayRef<Operation *> memoryOps,
                                       unsigned numLoopLevels,
                                       size_t *peakBytes) {
  uint64_t checksum = 0;
  if (memoryOps.empty())
    return checksum;
  analysis::detail::DependenceEngine engine(/*useMLIRDependenceTest=*/false);
  engine.addOperations(memoryOps);
  for (Operation *destination : memoryOps) {
    analysis::detail::PairCache cache;
    SmallVector<AffineForOp, 4> destLoops;
    getAffineForIVs(*destination, &destLoops);
    for (unsigned depth = 1; depth <= numLoopLevels; ++depth) {
      for (Operation *source : memoryOps) {
        if (source == destination)
          continue;
        Operation *pair[] = {source, destination};
        if (getInnermostCommonLoopDepth(pair) < depth)
          continue;
        SmallVector<DependenceComponent, 2> components;
        std::optional<analysis::FailureCause> cause;
        checksum += engine.testPair(source, destination, depth, cause,
                                    components, &cache) +
                    components.size();
        if (destLoops.size() != depth)
          continue;
        bool equalAccesses = engine.isSameAccess(source, destination, &cache);
        checksum += equalAccesses;
        if (equalAccesses || !comesBefore(source, destination))
          continue;
        SmallVector<DependenceComponent, 2> iterationComponents;
        std::optional<analysis::FailureCause> iterationCause;
        checksum += engine.testPair(
                        source, destination,
                        getNumCommonSurroundingLoops(*source, *destination) + 1,
                        iterationCause, iterationComponents, &cache) +
                    iterationComponents.size();
      }
    }
    if (peakBytes)
      *peakBytes = std::max(*peakBytes, engine.getMemoryFootprint() +
                                            cache.getMemoryFootprint());
  }
  return checksum;
}
