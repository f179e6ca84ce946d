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
/// is not affine (`scf.for`, `scf.while`), or an operation of unknown control
/// flow. One iteration of an `affine.parallel` runs its body once, and an
/// `affine.if` runs one of its regions.
bool mayRepeatRegions(mlir::Operation *op);

/// Returns whether, within one run of the regions of `root` (an operation
/// around both, such as the innermost loop they share, or the function),
/// `source` may run before `destination`: the source comes first in the
/// innermost block that holds both, whatever operations stand between, or
/// both lie inside an operation below `root` that may repeat them. The two
/// branches of an `scf.if` never run in one run of `root`.
bool mayRunBefore(mlir::Operation *source, mlir::Operation *destination,
                  mlir::Operation *root);

/// Returns whether `memref` may name different memory in the different runs
/// of the regions of an operation below `root` that may repeat them, when it
/// is computed inside such an operation: one SSA value then names a new
/// buffer or view each time.
bool mayBeRecomputedWithin(mlir::Value memref, mlir::Operation *root);

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_ITERATIONORDER_H
