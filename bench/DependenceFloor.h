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

/// Makes, for every destination of `memoryOps`, every depth d from 1 to
/// `numLoopLevels` and every other operation as source, exactly the MLIR
/// calls of the analysis's pair step, in its order: a `MemRefAccess` of the
/// destination (once) and of the source, `getInnermostCommonLoopDepth`, and
/// when the pair shares at least d loops, an empty
/// `FlatAffineValueConstraints` and component vector and
/// `checkMemrefAccessDependence` (read-after-read pairs included); then, for
/// a destination inside exactly d `affine.for` loops,
/// `MemRefAccess::operator==` and, for a source that comes first and an
/// access that is not equal, `checkMemrefAccessDependence` within one
/// iteration of their common loops (the depth beyond them), as the
/// same-iteration records ask.
/// Returns a checksum of the results, so that the compiler cannot drop the
/// work.
uint64_t runDependenceFloor(llvm::ArrayRef<mlir::Operation *> memoryOps,
                            unsigned numLoopLevels);

/// Makes the calls of runDependenceFloor for the destination
/// `memoryOps[dstIndex]` alone: the destinations can be spread over threads,
/// as the analysis spreads its lists.
uint64_t runDependenceFloorOf(llvm::ArrayRef<mlir::Operation *> memoryOps,
                              unsigned numLoopLevels, size_t dstIndex);

/// Makes the same pair steps as runDependenceFloor, call for call, with the
/// analysis' dependence engine in place of `checkMemrefAccessDependence` and
/// `MemRefAccess::operator==`:
/// the access relations of `memoryOps` built first, the pair sets of each
/// destination kept for all its depths. What the engine costs where MLIR's
/// bare calls cost the floor.
/// When `peakBytes` is given, raises it to the most bytes that the engine's
/// relations and one destination's cache held at once.
uint64_t runEngineFloor(llvm::ArrayRef<mlir::Operation *> memoryOps,
                        unsigned numLoopLevels, size_t *peakBytes = nullptr);

} // namespace bench
} // namespace ostrel

#endif // OSTREL_BENCH_DEPENDENCEFLOOR_H
