//===- OrderingDependences.h - Dependences beyond the table -----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// MemoryDependenceAnalysis holds, for two affine memory operations, the
// dependences carried by the `affine.for` loops they share and those within
// one iteration of the destination's loops. Two other orderings are real and
// escape it: between operations that share no loop (a store in one loop nest,
// a load of the same elements in the next) and towards a destination nested
// in loops that do not hold the source (gemm's `C[i][j] *= beta` before the
// k-loop that reads `C[i][j]`). This header finds them, with MLIR's test in
// one iteration of the loops the two share, as MLIR's own checker asks it.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_ANALYSIS_ORDERINGDEPENDENCES_H
#define OSTREL_ANALYSIS_ORDERINGDEPENDENCES_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "llvm/ADT/SmallVector.h"

namespace mlir {
class Operation;
} // namespace mlir

namespace ostrel {
namespace analysis {

/// A dependence of `destinationOp` on `sourceOp` within one iteration of
/// every loop dimension around both, of a pair that MemoryDependenceAnalysis
/// holds no same-iteration record for.
struct OrderingDependence {
  /// The operation depended on, which may run first.
  mlir::Operation *sourceOp = nullptr;
  /// The operation that depends on it.
  mlir::Operation *destinationOp = nullptr;
  /// `HasDependence` or `Failure`; pairs that MLIR's test rules out are not
  /// returned.
  mlir::affine::DependenceResult::ResultEnum verdict =
      mlir::affine::DependenceResult::Failure;
  /// MLIR's components for a `HasDependence`, one per loop dimension the two
  /// share ([0, 0] each), outermost first; none for a `Failure`.
  llvm::SmallVector<mlir::affine::DependenceComponent, 2> components;
  /// The number of `affine.for` loops the two share, within their affine
  /// scope; MLIR's depth for the test is one beyond the loop dimensions they
  /// share (those of `affine.parallel` counted).
  unsigned numCommonLoops = 0;
  /// For a `Failure`, why it is one.
  std::optional<FailureCause> failureCause;
};

/// Returns the ordering dependences among the affine memory operations of
/// the function operation `functionOp`: for every ordered pair (S, T) of two
/// distinct operations, not both reads, on memrefs that may overlap, where
/// T lies inside no `affine.for` or inside an `affine.for` that does not hold
/// S, and where S may run before T within one iteration of the loops they
/// share (as MemoryDependenceAnalysis decides it for same-iteration records:
/// it comes first in the innermost block that holds both, a path of
/// branches leads from its block to T's, both lie in a block on a cycle of
/// branches or in an operation, such as `scf.for` or `scf.forall`, that may
/// repeat them, or T lies in an `async.execute` still running), the verdict of
/// `mlir::affine::checkMemrefAccessDependence` at the depth one beyond their
/// common loop dimensions, unless it is `NoDependence`.
///
/// The verdict is `Failure` where MLIR's answer cannot be trusted, for the
/// reasons that MemoryDependenceAnalysis lists for its records (else
/// regions, vector accesses, opaque subscripts, scopes in loops, aliasing
/// memref values, `async.execute` regions), and where the memref, or a
/// symbol of the subscripts, is computed inside an operation between the
/// shared loops and the accesses that may repeat it, or in a block on a
/// cycle of branches (the counter of a loop made of blocks, say): MLIR's
/// test takes it for one value.
///
/// In the order of destinations, then of sources, in the function's text.
/// Pairs are tested in parallel on the context's thread pool for functions
/// of 8 or more memory operations, with the same result; the order of the
/// operations in every block is computed first, so the IR must not change
/// meanwhile. `options` tell which memrefs may overlap and choose the pair
/// test, as for MemoryDependenceAnalysis.
llvm::SmallVector<OrderingDependence, 0>
findOrderingDependences(mlir::Operation *functionOp,
                        const DependenceAnalysisOptions &options = {});

} // namespace analysis
} // namespace ostrel

#endif // OSTREL_ANALYSIS_ORDERINGDEPENDENCES_H
