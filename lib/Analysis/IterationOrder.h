//===- IterationOrder.h - Order of operations within an iteration -*- C++ -*-//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Answers which of two operations may run first within one iteration of the
// affine loops around both, whatever control flow stands between them. MLIR's
// dependence test, asked beyond the loops two accesses share, tells whether
// they may touch one element but not which of them runs first.
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_ITERATIONORDER_H
#define OSTREL_LIB_ANALYSIS_ITERATIONORDER_H

#include "mlir/IR/Operation.h"
#include "mlir/IR/Value.h"

namespace ostrel {
namespace analysis {
namespace detail {

/// Returns whether `op` may run the operations of its regions more than
/// once, or in another order than their text, each time it runs: a loop that
/// is not affine (`scf.for`, `scf.while`), `scf.forall` and `scf.parallel`
/// (whose iterations run in any order), or an operation of unknown control
/// flow. One iteration of an `affine.parallel` runs its body once, and an
/// `affine.if` runs one of its regions.
bool mayRepeatRegions(mlir::Operation *op);

/// Returns whether control may pass from the block `from` to the block `to`
/// of one region along one branch or more: true for `from` itself when it
/// lies on a cycle of branches.
bool mayBranchTo(mlir::Block *from, mlir::Block *to);

/// Returns whether `op`, inside `root`, may run more than once in one run of
/// the regions of `root`: its block, or the block of an operation around it
/// below `root`, lies on a cycle of branches, or an operation around it
/// below `root` may repeat its regions.
bool mayRunRepeatedly(mlir::Operation *op, mlir::Operation *root);

/// Returns whether, within one run of the regions of `root` (an operation
/// around both, such as the innermost loop they share, or the function),
/// `source` may run before `destination`. In the innermost region that
/// holds both: the source comes first in one block, or a path of branches
/// leads from the source's block to the destination's (the block itself,
/// when it lies on a cycle); both lie in regions of one operation that may
/// run the source's region before the destination's; or the region may run
/// more than once (mayRunRepeatedly of its owner, or the owner repeats its
/// regions). The two branches of an `scf.if`, and two blocks that no path
/// joins, never both run in one run of `root`. Besides, a destination in an
/// `async.execute` region that does not hold the source may run after a
/// source that runs after the operation starts, unless an `async.await` of
/// its token in its block has run by then (the source follows the await in
/// that block, or lies outside the block).
bool mayRunBefore(mlir::Operation *source, mlir::Operation *destination,
                  mlir::Operation *root);

/// Returns whether `value`, defined inside `root`, may hold different values
/// in one run of the regions of `root`: its definition may run more than
/// once there (mayRunRepeatedly), or it is an argument of a block that may.
/// A memref then names a new buffer or view each time.
bool mayBeRecomputedWithin(mlir::Value value, mlir::Operation *root);

/// Returns whether the memref of an access, or one of the `symbols` of its
/// subscripts (their operands once `affine.apply` chains are composed, but
/// for induction variables), may be recomputed within one run of the
/// regions of `root` (mayBeRecomputedWithin): MLIR's test then takes one
/// value for what two executions see differently.
bool mayAccessBeRecomputedWithin(mlir::Value memref,
                                 llvm::ArrayRef<mlir::Value> symbols,
                                 mlir::Operation *root);

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_ITERATIONORDER_H
