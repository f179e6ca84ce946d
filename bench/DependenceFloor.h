//===- DependenceFloor.h - The MLIR work every pair step does ---*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Declares the floor of the dependence analysis: the MLIR calls that its
// construction must make for every pair step, made bare, with nothing stored.
// Construction time divided by floor time is what the analysis's own code
// (table, records, parent lists, region walk) adds on top of MLIR.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_BENCH_DEPENDENCEFLOOR_H
#define OSTREL_BENCH_DEPENDENCEFLOOR_H

#include "llvm/ADT/ArrayRef.h"

#include <cstdint>

namespace mlir {
class Operation;
} // namespace mlir

namespace ostrel {
namespace bench {

/// Makes, for every depth d from 1 to `numLoopLevels` and every ordered pair
/// (source, destination) of two distinct operations of `memoryOps` (sources
/// outer, destinations inner), exactly the MLIR calls of the analysis's pair
/// step, in its order: two fresh `MemRefAccess`es, an empty
/// `FlatAffineValueConstraints` and component vector,
/// `getInnermostCommonLoopDepth`, and when the pair shares at least d loops,
/// `checkMemrefAccessDependence` (read-after-read pairs included) and
/// `MemRefAccess::operator==`. Returns a checksum of the results, so that the
/// compiler cannot drop the work.
uint64_t runDependenceFloor(llvm::ArrayRef<mlir::Operation *> memoryOps,
                            unsigned numLoopLevels);

} // namespace bench
} // namespace ostrel

#endif // OSTREL_BENCH_DEPENDENCEFLOOR_H
