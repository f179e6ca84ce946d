//===- MemoryOperations.h - The operations the table holds ------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The one rule for which operations of a function are memory operations of
// the table, and what each of them accesses: affine loads and stores, and,
// when asked, `vector.transfer_read` and `vector.transfer_write` on a memref
// whose indices are affine in the loops around them.
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_MEMORYOPERATIONS_H
#define OSTREL_LIB_ANALYSIS_MEMORYOPERATIONS_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "mlir/IR/Operation.h"

namespace ostrel {
namespace analysis {
namespace detail {

/// Returns whether `op` is a `vector.transfer_read` or `vector.transfer_write`
/// that the table models: on a memref of scalars of the vector's element
/// type, of a vector of fixed shape, with a permutation map that names each
/// memref dimension at most once (broadcast dimensions allowed), and with
/// indices that are affine in the induction variables and symbols of its
/// affine scope once the `affine.apply` operations that compute them are
/// composed in. Its lanes are the elements it may touch; a mask or an
/// out-of-bounds lane only leaves some of them out.
bool isModelledTransfer(mlir::Operation *op);

/// Returns the value that the memory operation `op` stores, or null for a
/// read.
mlir::Value getStoredValue(mlir::Operation *op);

/// Builds in `accessMap` the subscripts of the memory operation `op`,
/// composed with the `affine.apply` operations that feed them, as
/// `mlir::affine::MemRefAccess::getAccessMap` builds them for an affine
/// access. For a vector transfer, these are the indices of its first lane.
/// (getComposedAccessMap in ViewLayouts.h composes index operations too.)
void getAccessMap(mlir::Operation *op, mlir::affine::AffineValueMap &accessMap);

/// Returns the index operands of the memory operation `op`, as written.
mlir::ValueRange getIndexOperands(mlir::Operation *op);

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_MEMORYOPERATIONS_H
