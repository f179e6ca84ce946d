//===- IterationDomains.h - Iteration domains as they really are -*- C++
//-*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The iteration domain of an affine memory operation and its access
// relation, built as MLIR 22 builds them (`getOpIndexSet`,
// `MemRefAccess::getAccessRelation`) except where MLIR is wrong: an
// operation in the else region of an `affine.if` runs where the condition
// does not hold, which is no single polyhedron but a union of disjuncts, each
// the negation of one of the condition's constraints (an equality gives
// two).
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_ITERATIONDOMAINS_H
#define OSTREL_LIB_ANALYSIS_ITERATIONDOMAINS_H

#include "ViewLayouts.h"

#include "mlir/Analysis/Presburger/IntegerRelation.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "llvm/ADT/SmallVector.h"

namespace ostrel {
namespace analysis {
namespace detail {

/// The most disjuncts of an iteration domain that the exact tests take on:
/// beyond, a pair is undecided.
constexpr unsigned kMaxDomainDisjuncts = 64;

/// Builds in `domains` the iteration domain of the affine memory operation
/// `op` as a union of disjuncts: the index set of the affine operations
/// around it, as MLIR's `getIndexSet` builds it from their bounds and
/// conditions, where each `affine.if` whose else region holds `op` gives,
/// instead of its condition, one disjunct per negated constraint (two per
/// equality), and several such `affine.if` give every combination. A
/// disjunct that is empty is left out; `domains` may end up empty (`op`
/// never runs). An operation in no else region gets exactly MLIR's domain.
/// Returns failure where MLIR cannot build the domain, where a condition is
/// not purely affine, and where there would be more than `maxDisjuncts`
/// disjuncts.
mlir::LogicalResult getIterationDomains(
    mlir::Operation *op, unsigned maxDisjuncts,
    llvm::SmallVectorImpl<mlir::affine::FlatAffineValueConstraints> &domains);

/// Builds in `relation` the access relation of `access` over the iteration
/// domain `domain` (whose dimension variables are the induction variables
/// around the access, outermost first), as
/// `MemRefAccess::getAccessRelation` builds it over MLIR's own domain: the
/// domain's variables map to the elements that the access touches. Returns
/// failure where MLIR's would (a subscript that is not affine).
mlir::LogicalResult
getAccessRelation(const mlir::affine::MemRefAccess &access,
                  const mlir::affine::FlatAffineValueConstraints &domain,
                  mlir::presburger::IntegerRelation &relation);

/// Builds in `relation` the access relation of the subscripts `accessMap`
/// over `domain`, as the overload above does for the subscripts of an
/// access.
mlir::LogicalResult
getAccessRelation(const mlir::affine::AffineValueMap &accessMap,
                  const mlir::affine::FlatAffineValueConstraints &domain,
                  mlir::presburger::IntegerRelation &relation);

/// Widens `relation`, the access relation of the affine memory operation
/// `op` to the first element it touches (as MLIR builds it for
/// `affine.vector_load` and `affine.vector_store`), to every element it
/// touches: a vector of shape `s_0 x ... x s_k-1` covers `s_j` consecutive
/// elements along the `j`-th of the memref's last `k` dimensions, each lane
/// an existential variable. Changes nothing for an operation that touches
/// one element (of a memref of vectors too). Fails for a vector of another
/// shape than its memref's elements. For a vector transfer
/// (`vector.transfer_read`, `vector.transfer_write`), its permutation map
/// says which memref dimension each vector dimension advances along, and the
/// touched elements are bounded by the memref's static sizes.
mlir::LogicalResult addVectorLanes(mlir::Operation *op,
                                   mlir::presburger::IntegerRelation &relation);

/// Returns whether `op` lies in the else region of an `affine.if` within its
/// affine scope.
bool isInElseRegion(mlir::Operation *op);

/// Returns whether the memory operation `op` reads or writes a vector of its
/// memref's elements, as `affine.vector_load`, `affine.vector_store` and
/// vector transfers do (an access to one element of a memref of vectors
/// touches one element).
bool touchesSeveralElements(mlir::Operation *op);

/// Returns whether MLIR's access relation of the memory operation `op` is
/// wrong (or, for a vector transfer, missing) in a way that
/// getIterationDomains, addVectorLanes, composeIndexOps and linearizeRange
/// (ViewLayouts.h) mend: `op` lies in an else region, touches several
/// elements, has index operations in its subscripts, or accesses a memref
/// whose layout lets two subscripts name one element
/// (hasOverlappingLayout).
bool needsExactRelation(mlir::Operation *op);

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_ITERATIONDOMAINS_H
