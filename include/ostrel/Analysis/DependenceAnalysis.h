//===- DependenceAnalysis.h - Memory dependences of a function --*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This header declares MemoryDependenceAnalysis, which computes, for every
// affine memory operation of one function, the memory operations it depends
// on, and keeps that dependence table for later queries. The table is built
// once, by the constructor, from MLIR's affine dependence test; afterwards it
// is only read (getDependences) or re-targeted (replaceOp).
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_ANALYSIS_DEPENDENCEANALYSIS_H
#define OSTREL_ANALYSIS_DEPENDENCEANALYSIS_H

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

namespace mlir {
class Operation;
} // namespace mlir

namespace ostrel {
namespace analysis {

namespace detail {
struct AccessFacts;
class MemRefAliasQuery;
} // namespace detail

/// One dependence of a destination memory operation (the operation under
/// whose entry the record is filed) on a source memory operation.
///
/// A record does not store the loop depth at which it was made; the depth
/// shows only in the record's position within its list (see
/// MemoryDependenceAnalysis). Records are kept whatever their verdict: a
/// client tells real dependences apart by `kind`.
struct MemoryDependence {
  /// The memory operation on which the destination depends. Referred to by
  /// address only; never owned.
  mlir::Operation *sourceOp;

  /// The verdict for this source and destination: `HasDependence` when a
  /// dependence exists (or, for a same-iteration record, when the source
  /// comes first in one iteration), `NoDependence` when MLIR's test proved
  /// that none exists, `Failure` when it could not be decided.
  mlir::affine::DependenceResult::ResultEnum kind;

  /// The dependence components, one per loop, outermost loop first: `op` is
  /// the `affine.for` operation, `lb` and `ub` the inclusive bounds of the
  /// dependence distance along it, in units of the induction variable (in a
  /// loop of step 2, consecutive iterations are 2 apart). MLIR gives an open
  /// bound as `INT64_MIN` (lower) or `INT64_MAX` (upper), not as an empty
  /// optional; same-iteration records have [0, 0] on every loop. May
  /// be empty, e.g. for `NoDependence` and `Failure` records. A dimension of
  /// an `affine.parallel` around both operations has a component too, whose
  /// `op` is null (MLIR's dependence test counts it as a loop).
  llvm::SmallVector<mlir::affine::DependenceComponent, 1> components;
};

/// The records of one destination operation, in the order in which they were
/// made. Records are only ever appended.
using DependenceList = llvm::SmallVector<MemoryDependence, 1>;

/// One record with where it was made, as getPlacedDependences returns it.
struct PlacedDependence {
  /// The record, in the table (valid as long as a view of the list).
  const MemoryDependence *record;
  /// The loop depth at which the record was made, from 1: the record speaks
  /// of the `depth`-th `affine.for` around both operations, counted within
  /// their affine scope.
  unsigned depth;
  /// True for a same-iteration record, false for a loop-carried one.
  bool sameIteration;
  /// For a loop-carried record, the `affine.for` that carries it (the
  /// `depth`-th around the destination); null for a same-iteration record.
  /// Referred to by address only.
  mlir::Operation *loop;
};

/// What the table files under one destination operation. Internal to the
/// analysis; clients read it through getDependences, lookupDependences and
/// getPlacedDependences.
struct DependenceEntry {
  /// The records, in the order in which they were made.
  DependenceList records;
  /// Per record, where it was made: its depth (bits 16 and up), the position
  /// in `loops` of its loop plus one, 0 for none (bits 1 to 15), and whether
  /// it is a same-iteration record (bit 0).
  llvm::SmallVector<uint32_t, 1> placements;
  /// The `affine.for` loops around the destination when the analysis was
  /// built, outermost first (with those of lists merged into it later).
  llvm::SmallVector<mlir::Operation *, 2> loops;
};

/// Returns MLIR's verdict for the affine memory operation `op` paired with
/// itself across the iterations of the loop dimension `inductionVar` (of an
/// `affine.for` or `affine.parallel` around `op`), the loops outside it in
/// one iteration: `HasDependence` when two of its iterations may touch one
/// element, with MLIR's components in `components`. The table holds no such
/// pairs; this is the test that `mlir::affine::isLoopMemoryParallel` makes,
/// with the table's mends: `Failure` wherever MLIR's answer for `op` cannot
/// be trusted (see MemoryDependenceAnalysis), and when MLIR does not count
/// `inductionVar` among the loops of `op` (a loop around its affine scope).
mlir::affine::DependenceResult::ResultEnum checkSelfDependence(
    mlir::Operation *op, mlir::Value inductionVar,
    llvm::SmallVectorImpl<mlir::affine::DependenceComponent> *components =
        nullptr);

/// The memory dependences among the affine memory operations of one function.
///
/// The constructor does all the work. It collects every operation of the
/// function that implements `AffineReadOpInterface` or
/// `AffineWriteOpInterface`, in the order of the function's text, and for
/// every loop depth d from 1 to D (the deepest nesting of `affine.for` loops
/// in the function) and every ordered pair (source S, destination T) of two
/// distinct such operations that share at least d `affine.for` loops, files
/// under T:
///
///  - one loop-carried record: S, the verdict of
///    `mlir::affine::checkMemrefAccessDependence` for the dependence carried
///    by the d-th `affine.for` around both (read-after-read pairs included),
///    and the components it produced. Loops are counted as MLIR counts them,
///    within the affine scope of the operations (a `gpu.launch` starts one).
///    MLIR numbers the dimensions of `affine.parallel` among its depths: the
///    record holds MLIR's answer at the depth that names the d-th
///    `affine.for`, and its components cover the parallel dimensions too.
///
///    Where MLIR's answer can be wrong, the record is `Failure` with no
///    components instead:
///     - S or T lies in the else region of an `affine.if` within its affine
///       scope (MLIR builds the iteration domain of such operations with the
///       condition instead of its negation);
///     - S or T reads or writes a vector of its memref's elements, as
///       `affine.vector_load` and `affine.vector_store` do (MLIR takes it for
///       a scalar access at its first index; an `affine.load` of one element
///       of a memref of vectors is exact);
///     - a subscript of S or T uses a value computed inside the loops that is
///       neither an induction variable nor composed from them by
///       `affine.apply`, such as a result of `affine.delinearize_index` or
///       `affine.linearize_index` (MLIR builds a wrong access relation for
///       it; `affine.apply` chains keep MLIR's exact answer);
///     - S or T lies in an affine scope nested in an affine loop (MLIR builds
///       the iteration domain from all enclosing loops but reads the
///       subscripts within the scope);
///     - the memref of S and T is computed inside the d outermost
///       `affine.for` loops or carried by one of them (a view made from the
///       induction variable, a memref `iter_args` swapped by `affine.yield`):
///       one SSA value then names different memory in different iterations.
///       A buffer allocated inside the loop is exempt: it is fresh in every
///       iteration, and MLIR's answer errs on the safe side;
///     - S and T access different memref values that may name the same
///       memory: views of one buffer (`memref.subview`, `memref.cast`,
///       `memref.reinterpret_cast`, reshapes, ...), two `memref.get_global`
///       of one global, or a global and an argument, as MLIR's alias
///       analysis sees them (MLIR's test takes different values for
///       different memory). Distinct arguments of the function, and views of
///       them, are assumed not to alias, as in MLIR's affine passes; so are
///       fresh allocations and different globals;
///     - S or T lies in an `affine.for` whose first and last iterations lie
///       more than `INT64_MAX` apart, or MLIR gives a component with a lower
///       bound above its upper one (MLIR's distance bounds are 64-bit
///       integers and wrap around);
///     - S or T lies in an `async.execute` region: it runs concurrently with
///       what follows it, in this iteration and in later ones, until its
///       token is awaited, an order that MLIR's test knows nothing of. Every
///       loop-carried record of such a pair is `Failure` (unknown), and so
///       is its same-iteration record unless the two accesses are equal (see
///       below); both orders within one iteration are recorded where the
///       rule below allows them.
///    MLIR's test is not run for a pair already known to be undecided.
///  - directly after it, when T is surrounded by exactly d `affine.for` loops
///    (all of which surround S as well), at most one same-iteration record,
///    for a dependence within one iteration of those loops:
///     - when S and T access the same element through equal subscripts and
///       S comes before T within their innermost common affine operation:
///       `HasDependence` with components [0, 0] on each of T's loops,
///       outermost first;
///     - otherwise, when S may run before T in one iteration and MLIR's test
///       for that iteration (at its depth one beyond their common loop
///       dimensions) does not rule a dependence out: its verdict,
///       `HasDependence` with the same components, or `Failure` without
///       components (also where, as above, MLIR's answer cannot be trusted,
///       and where the memref or a symbol of the subscripts is computed
///       anew between the runs of S and T within the iteration).
///       S may run before T when it comes first in the innermost block that
///       holds both, whatever operations stand between (an `scf.if` around
///       both, say); when, in the innermost region that holds both, a path
///       of branches (`cf.br`, `cf.cond_br`, any terminator's successors)
///       leads from S's block to T's: blocks are ordered by the
///       control-flow graph, not by the text, in a function body, an
///       `scf.execute_region` or any region of several blocks; and always
///       when S's and T's block is on a cycle of branches (a block that
///       branches back to itself, or a back edge from a later block), or
///       when both lie in one operation below the loops that may run its
///       regions repeatedly (`scf.for`, `scf.while`, `scf.forall`,
///       `scf.parallel`, an operation of unknown control flow) or in a block
///       on such a cycle: then both orders are recorded. Accesses in the two
///       branches of an `scf.if`, or in two blocks that no path of branches
///       joins, never are. T in an `async.execute` region that does not
///       hold S may also run after S, when S runs after the region starts
///       and before an `async.await` of its token in the region's block has
///       run (S follows the await in that block, or lies outside the
///       block): the smallest rule that keeps both orders of concurrent
///       accesses, with `Failure` as the verdict (see above).
///
/// Within a list, records made at depth 1 come first, then those of depth 2,
/// and so on; within one depth they follow the order of their sources in the
/// function's text. Every memory operation that is the destination of some
/// pair has an entry, possibly empty; a function without loops or with fewer
/// than two memory operations yields an empty table.
///
/// Operations are referred to by address only; the analysis learns of changes
/// to the IR through replaceOp and eraseOp only (DependenceRewriteListener
/// calls them for a rewriter). Calls on one analysis must not overlap;
/// separate analyses share no state.
///
/// Threads: each destination's list depends on nothing but the destination,
/// so the constructor builds the lists of a function of 8 or more memory
/// operations in parallel on the thread pool of the operations' MLIRContext
/// (`mlir::parallelFor`, which nests within a pass manager's threads), unless
/// the context has multi-threading disabled. The table is the same either
/// way, record for record and in the same order. What MLIR does lazily is
/// done first, on the calling thread: the order of the operations in every
/// block of the function (which `Operation::isBeforeInBlock` computes on
/// first use, a write) and the alias queries between memrefs. The IR must not
/// change while the analysis is built.
class MemoryDependenceAnalysis {
public:
  /// Builds the dependence table of the function operation `functionOp`
  /// (normally a `func.func`). Works with MLIR's analysis manager, so a pass
  /// can obtain the analysis with `getAnalysis<MemoryDependenceAnalysis>()`.
  explicit MemoryDependenceAnalysis(mlir::Operation *functionOp);

  /// Returns the records filed under `op`, in the order in which they were
  /// made. An operation without an entry (one that is not a memory operation
  /// of the function, say) gets an empty entry and an empty view; nothing is
  /// ever computed anew.
  ///
  /// The view points into the table. It stays valid until the next call that
  /// inserts into the table (a getDependences for an operation without an
  /// entry), the next replaceOp, or the destruction of the analysis, whichever
  /// comes first; an insertion may move every entry, so this holds for views
  /// of all operations, not only the one queried.
  llvm::ArrayRef<MemoryDependence> getDependences(mlir::Operation *op);

  /// Returns the records filed under `op`, like getDependences, but never
  /// inserts into the table: an operation without an entry gets an empty
  /// view, and the views of other operations stay valid.
  llvm::ArrayRef<MemoryDependence> lookupDependences(mlir::Operation *op) const;

  /// Returns the records filed under `op`, in their order, each with the
  /// depth at which it was made, whether it is a same-iteration record and,
  /// for a loop-carried record, the loop that carries it: for example, the
  /// smallest distance that an innermost loop `L` carries is the smallest
  /// `lb` of the component of `L` among the `HasDependence` records whose
  /// `loop` is `L`. Empty, inserting nothing, for an operation without an
  /// entry. The records point into the table, as a view does; replaceOp
  /// keeps the placements (and loops) of the records it moves.
  llvm::SmallVector<PlacedDependence, 8>
  getPlacedDependences(mlir::Operation *op) const;

  /// Tells the analysis that `oldOp` has been replaced by `newOp`: the list
  /// filed under `oldOp`, if any, is filed under `newOp` from then on, and
  /// every record whose source is `oldOp` names `newOp` instead. Verdicts and
  /// components are left untouched (a component naming a loop equal to
  /// `oldOp` keeps naming it), and nothing is added, removed or reordered.
  ///
  /// When `newOp` already has an entry, `oldOp`'s records are appended after
  /// `newOp`'s own, in their order; an empty entry simply receives the list.
  /// When `oldOp` has no entry, no entry is made for either operation.
  /// `replaceOp(op, op)` changes nothing. Invalidates every view.
  void replaceOp(mlir::Operation *oldOp, mlir::Operation *newOp);

  /// Tells the analysis that `op` has been erased: its entry is removed, and
  /// so is every record whose source is `op`. All other records keep their
  /// order and placements. Components are left untouched (a component may
  /// still name an erased loop by address). An operation unknown to the
  /// table changes nothing. Invalidates every view.
  void eraseOp(mlir::Operation *op);

private:
  /// Fills `entry`, the entry of `memoryOps[dstIndex]`: for every loop depth
  /// up to `numLoopLevels` and every other operation as source, in text
  /// order, the pair step. `facts` holds, per operation, what tells when
  /// MLIR's dependence test can be trusted for it, and `aliasQuery` whether
  /// two of their memrefs may overlap. Touches nothing but `entry`, so the
  /// entries of different destinations can be filled in parallel.
  void checkDependencesOf(unsigned dstIndex,
                          llvm::ArrayRef<mlir::Operation *> memoryOps,
                          llvm::ArrayRef<detail::AccessFacts> facts,
                          const detail::MemRefAliasQuery &aliasQuery,
                          unsigned numLoopLevels, DependenceEntry &entry);

  /// Appends the same-iteration record of the pair (`source`, `destination`)
  /// at loop depth `depth` when their accesses are equal and the source comes
  /// first within their innermost common affine operation; returns whether
  /// it did.
  bool
  addSameIterationDependence(DependenceEntry &entry, mlir::Operation *source,
                             mlir::Operation *destination,
                             const mlir::affine::MemRefAccess &sourceAccess,
                             const mlir::affine::MemRefAccess &destAccess,
                             unsigned depth);

  /// Appends the same-iteration record of the pair (`source`, `destination`),
  /// the destination at the depth of its loops, when the source may run
  /// before it within one iteration of their common loops and MLIR's test,
  /// asked for that iteration (beyond the common loop dimensions of
  /// `srcFacts` and `dstFacts`, their facts), does not rule a dependence
  /// out; `Failure` when `undecided`.
  void addOrderingDependence(DependenceEntry &entry, mlir::Operation *source,
                             mlir::Operation *destination,
                             const mlir::affine::MemRefAccess &sourceAccess,
                             const mlir::affine::MemRefAccess &destAccess,
                             const detail::AccessFacts &srcFacts,
                             const detail::AccessFacts &dstFacts,
                             bool undecided);

  /// Builds a record at the end of `entry`'s list, made at loop depth
  /// `depth` (a same-iteration record when `sameIteration`); `components` are
  /// copied element by element.
  void
  appendDependence(DependenceEntry &entry, mlir::Operation *source,
                   mlir::affine::DependenceResult::ResultEnum kind,
                   llvm::ArrayRef<mlir::affine::DependenceComponent> components,
                   unsigned depth, bool sameIteration);

  /// The records of every destination operation, keyed by its address.
  llvm::DenseMap<mlir::Operation *, DependenceEntry> dependenceTable;
};

} // namespace analysis
} // namespace ostrel

#endif // OSTREL_ANALYSIS_DEPENDENCEANALYSIS_H
