//===- ViewLayouts.h - Static views and index operations --------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Two things that MLIR 22's access relation does not see through, made exact
// where they can be:
//
//  - the results of `affine.delinearize_index` and `affine.linearize_index`
//    with constant bases, over induction variables and symbols, are floor
//    divisions and remainders, or sums of products: they compose into the
//    subscripts of an access as affine expressions with `floordiv` and
//    `mod`, which the flattening of an affine map turns into local variables;
//  - a memref made by a chain of views (`memref.subview`, `expand_shape`,
//    `collapse_shape`, `cast`, `transpose`, `reinterpret_cast`) shares the
//    aligned pointer of the buffer it is made from, and its strided layout,
//    when static, gives the position of each element within that buffer:
//    the offset plus the sum of each subscript times its stride. Two accesses
//    of views of one buffer touch one element exactly when these linear
//    positions are equal.
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_VIEWLAYOUTS_H
#define OSTREL_LIB_ANALYSIS_VIEWLAYOUTS_H

#include "mlir/Analysis/Presburger/IntegerRelation.h"
#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>

namespace ostrel {
namespace analysis {
namespace detail {

/// The place of a memref's elements within the buffer it is a view of.
struct StaticViewLayout {
  /// The buffer: the end of the chain of views, a value that is no view.
  mlir::Value base;
  /// The element at subscripts `s` lies `offset + sum(strides[d] * s[d])`
  /// elements after the aligned pointer that the memref shares with `base`.
  llvm::SmallVector<int64_t, 4> strides;
  int64_t offset = 0;
};

/// Returns the buffer that `memref` is a view of, through a chain of
/// `memref.subview`, `memref.expand_shape`, `memref.collapse_shape`,
/// `memref.cast`, `memref.transpose` and `memref.reinterpret_cast` (none
/// for `memref` itself), with the static strided layout of `memref` within
/// it. A `memref.cast` to a layout with dynamic strides or offset takes
/// those of its source, which are the same at run time. None where another
/// view-like operation stands in the chain, or where the layout is not
/// strided or not static. The sizes do not matter: they bound the
/// subscripts, not the place of an element.
std::optional<StaticViewLayout> getStaticViewLayout(mlir::Value memref);

/// Returns whether two different in-bounds subscripts of a memref of type
/// `type` may name one element: its shape and strided layout are static and
/// some stride does not step over the extent of the dimensions of smaller
/// strides (a `reinterpret_cast` to strides [1, 1], say). MLIR's test takes
/// different subscripts of one memref for different elements, which such a
/// layout breaks; a layout that is not static is taken for one that keeps
/// them apart, as MLIR does.
bool hasOverlappingLayout(mlir::Type type);

/// Replaces, in `relation` (from an iteration domain to the subscripts of a
/// memref of layout `layout`), the subscripts by the element's linear
/// position within `layout.base`: one range variable, the subscripts
/// becoming local variables.
void linearizeRange(mlir::presburger::IntegerRelation &relation,
                    const StaticViewLayout &layout);

/// Composes into `accessMap` every operand that is no valid symbol of the
/// affine scope `scope` and is a result of `affine.delinearize_index` or
/// `affine.linearize_index` with constant bases, through `affine.apply`, as
/// often as such operands appear. Succeeds, changing `accessMap`, when
/// something was composed and every operand left is an affine induction
/// variable or a valid symbol of `scope`; otherwise fails and leaves
/// `accessMap` alone.
mlir::LogicalResult composeIndexOps(mlir::affine::AffineValueMap &accessMap,
                                    mlir::Region *scope);

/// Returns the first operand of the subscripts of the affine memory
/// operation `op` (once `affine.apply` is composed into them) that is a
/// result of `affine.delinearize_index` or `affine.linearize_index` and no
/// valid symbol of its affine scope; null for none.
mlir::Value findIndexOpSubscript(mlir::Operation *op);

/// Returns whether the subscripts of the affine memory operation `op` use
/// results of `affine.delinearize_index` or `affine.linearize_index` that
/// composeIndexOps composes, so that MLIR's relation, which takes them for
/// independent dimensions, is wrong and an exact relation stands for it.
bool hasComposableIndexOps(mlir::Operation *op);

/// Returns the subscripts of the affine memory operation `op`, as
/// `MemRefAccess::getAccessMap` composes them, with its index operations
/// composed where composeIndexOps can.
mlir::affine::AffineValueMap getComposedAccessMap(mlir::Operation *op);

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_VIEWLAYOUTS_H
