//===- DependenceFloor.cpp - The MLIR work every pair step does -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This mirrors MemoryDependenceAnalysis::checkDependencesAtDepth call for
// call, minus everything the analysis does with the results: no table entry,
// no record, no same-iteration search. Keep the two in step.
//
//===----------------------------------------------------------------------===//

#include "DependenceFloor.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/IR/Operation.h"

using namespace mlir;
using namespace mlir::affine;

uint64_t ostrel::bench::runDependenceFloor(ArrayRef<Operation *> memoryOps,
                                           unsigned numLoopLevels) {
  uint64_t checksum = 0;
  for (unsigned depth = 1; depth <= numLoopLevels; ++depth) {
    for (Operation *source : memoryOps) {
      for (Operation *destination : memoryOps) {
        if (source == destination)
          continue;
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
        checksum += result.value + components.size();
        checksum += sourceAccess == destAccess;
      }
    }
  }
  return checksum;
}
