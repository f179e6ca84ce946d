//===- DependenceTestLimits.h - Where MLIR's test is wrong ------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// MLIR 22's affine dependence test (`checkMemrefAccessDependence`) answers
// wrongly, or not at all, for some pairs of accesses. This file gathers, per
// memory operation, what the construction of MemoryDependenceAnalysis needs
// to know to recognise those pairs, and answers the questions it asks:
// whether MLIR can be trusted for a pair at a depth, at which of MLIR's own
// depths to ask for a given `affine.for`, and whether two different memref
// values may name the same memory.
//
// Not installed: the public header documents the resulting contract.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_DEPENDENCETESTLIMITS_H
#define OSTREL_LIB_ANALYSIS_DEPENDENCETESTLIMITS_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Analysis/AliasAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

namespace ostrel {
namespace analysis {
namespace detail {

/// What is known of one affine memory operation before any pair is tested.
struct AccessFacts {
  /// The operation.
  mlir::Operation *op = nullptr;
  /// The memref that the operation accesses.
  mlir::Value memref;
  /// The value `memref` is a view of, through view-like operations (itself
  /// when it is no view).
  mlir::Value baseMemref;
  /// The buffer in which `memref` has a static layout (ViewLayouts.h), itself
  /// when it is no view; null where the layout is not static. Two memrefs of
  /// one such buffer name the same element where its linear positions are
  /// equal, which the engine's exact relations compare; a static view names
  /// the same memory wherever it is made.
  mlir::Value staticBase;
  /// The induction variables of the `affine.for` and `affine.parallel`
  /// operations around the operation within its affine scope, outermost
  /// first: MLIR's loop dimensions, which its depths count.
  llvm::SmallVector<mlir::Value, 6> loopIVs;
  /// For each `affine.for` around the operation within its affine scope,
  /// outermost first, the position of its induction variable in `loopIVs`.
  llvm::SmallVector<unsigned, 6> forPositions;
  /// Whether the operation writes its memref.
  bool writes = false;
  /// Whether `baseMemref` is a `memref.global` marked `constant`, which no
  /// operation writes.
  bool readsConstantGlobal = false;
  /// The `affine.for` operations around the operation, outermost first, all
  /// the way up (`mlir::affine::getAffineForIVs`).
  llvm::SmallVector<mlir::Operation *, 6> forLoops;
  /// The operands of the subscripts, once `affine.apply` chains are composed
  /// into them, that are not in `loopIVs`: symbols of the affine scope, or
  /// opaque values (which make the operation untrusted).
  llvm::SmallVector<mlir::Value, 2> symbols;
  /// Whether MLIR's access relation of the operation is wrong in a way that
  /// the engine mends by building it as it is: the operation lies in the
  /// else region of an `affine.if`, or reads or writes a vector of its
  /// memref's elements.
  bool needsExactRelation = false;
  /// Why MLIR's test is wrong for the operation's pairs at every depth, and
  /// the engine cannot tell better; empty when it is not.
  std::optional<FailureCause> untrusted;
  /// The number of the outermost `affine.for` loops around the operation in
  /// which `memref` may name different memory from one iteration to the
  /// next: its value is computed inside them, or carried by them.
  unsigned memrefVaryingDepth = 0;
};

/// Gathers the facts of the affine memory operation `op`.
AccessFacts collectAccessFacts(mlir::Operation *op);

/// Returns MLIR's loop depth at which a dependence between `source` and
/// `destination` is carried by their `depth`-th common `affine.for` (1 for
/// the outermost): the position of that loop among their common loop
/// dimensions, parallel dimensions of `affine.parallel` included. Returns 0
/// when the two do not share `depth` `affine.for` loops.
unsigned getLoopDimensionDepth(const AccessFacts &source,
                               const AccessFacts &destination, unsigned depth);

/// Returns whether `memref` may name different memory in different
/// iterations of `loopOp`: it is computed inside it, or carried by it, and is
/// no fresh allocation.
bool mayVaryAcross(mlir::Value memref, mlir::Operation *loopOp);

/// Returns the number of `affine.for` operations around both `source` and
/// `destination`, as `mlir::affine::getInnermostCommonLoopDepth` counts them.
unsigned getCommonForLoopCount(const AccessFacts &source,
                               const AccessFacts &destination);

/// Returns the number of loop dimensions (of `affine.for` and
/// `affine.parallel`) that `source` and `destination` share.
unsigned getCommonLoopDimensionCount(const AccessFacts &source,
                                     const AccessFacts &destination);

/// Returns why MLIR's answer for the pair (`source`, `destination`) at the
/// `depth`-th common `affine.for` can be wrong, whatever it is: the source's
/// reason, the destination's, or a memref that varies across the loop (the
/// source's first); empty when it can be trusted.
std::optional<FailureCause> getUntrustedCause(const AccessFacts &source,
                                              const AccessFacts &destination,
                                              unsigned depth);

/// Returns why the access of `facts` may touch different memory in two runs
/// within one iteration of the loops up to `root`: its memref or a symbol of
/// its subscripts is computed anew inside (see mayBeRecomputedWithin); empty
/// when neither is.
std::optional<FailureCause> getRecomputedCause(const AccessFacts &facts,
                                               mlir::Operation *root);

/// Returns the cause of a pair whose accesses, of facts `destination` and
/// `source`, use different memref values that may alias: about the
/// destination and the memref of the source. Empty when the two memrefs have
/// static layouts in one buffer: the engine compares their elements exactly.
std::optional<FailureCause> getMayAliasCause(const AccessFacts &destination,
                                             const AccessFacts &source);

/// Returns the value whose identity tells what memory the memref of `facts`
/// names: its static base (the same memory wherever the view is made), or
/// the memref itself.
inline mlir::Value getNamedMemory(const AccessFacts &facts) {
  return facts.staticBase ? facts.staticBase : facts.memref;
}

/// Returns true when some component has a lower bound above its upper bound:
/// no distance satisfies it, so MLIR's bounds wrapped around in 64 bits.
bool hasImpossibleComponent(
    llvm::ArrayRef<mlir::affine::DependenceComponent> components);

/// Tells whether two different memref values may name the same memory. MLIR's
/// test takes different values for different memory; this asks MLIR's alias
/// analysis instead, with rules of its own: distinct arguments of the
/// function (and views of them) never alias, as MLIR's affine passes assume
/// (unless told that those of one element type may); `memref.get_global` of
/// different globals never alias while two of the same global always may; a
/// buffer allocated in the function (and views of it) aliases no global and
/// no argument of the function; and a global marked `constant` is never
/// written, so no write touches it.
class MemRefAliasQuery {
public:
  /// Answers, once and for all, for every two different memrefs of the
  /// operations of `facts`, below `functionOp`. Distinct arguments of one
  /// element type may alias unless `distinctArguments`.
  MemRefAliasQuery(mlir::Operation *functionOp,
                   llvm::ArrayRef<AccessFacts> facts, bool distinctArguments);

  /// Returns whether the memrefs of `lhs` and `rhs`, two different values
  /// among those given to the constructor, may name overlapping memory.
  /// Reads only: safe to call from several threads.
  bool mayAlias(const AccessFacts &lhs, const AccessFacts &rhs) const;

  /// Returns whether the accesses of `lhs` and `rhs`, on two different
  /// memrefs among those given to the constructor, may touch the same
  /// memory: their memrefs may alias, and neither is a write against a
  /// constant global. Reads only: safe to call from several threads.
  bool mayOverlap(const AccessFacts &lhs, const AccessFacts &rhs) const;

private:
  bool computeMayAlias(const AccessFacts &lhs, const AccessFacts &rhs);

  mlir::Operation *functionOp;
  bool distinctArguments;
  mlir::AliasAnalysis aliasAnalysis;
  /// Keyed by the two memrefs, the lower address first.
  llvm::DenseMap<std::pair<mlir::Value, mlir::Value>, bool> answers;
};

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_DEPENDENCETESTLIMITS_H
