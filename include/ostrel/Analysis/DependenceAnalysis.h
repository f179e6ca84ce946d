//===- DependenceAnalysis.h - Memory dependences of a function --*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This header declares MemoryDependenceAnalysis, which computes, for every
// affine memory operation of one function (and, when asked, every vector
// transfer whose indices are affine), the memory operations it depends on,
// and keeps that dependence table for later queries. The constructor
// builds the table from the answers of MLIR's affine dependence test
// (computed by the analysis' own engine on MLIR's Presburger library, or by
// MLIR's function itself, see DependenceAnalysisOptions); afterwards it follows
// the changes to the IR that it is told of (through DependenceRewriteListener,
// or recompute, replaceOp and eraseOp), recomputing what they touch on the
// next query.
//
// What the table promises holds for the function as written, under one
// assumption that MLIR's affine passes make too: distinct memref arguments
// of the function, and views of them, name memory that does not overlap
// (DependenceAnalysisOptions::assumeDistinctArguments drops it for arguments
// of one element type). The table speaks of memory only. A loop that the
// report (ostrel/Report/DependenceReport.h) calls `parallel` has no
// dependence through memory across its iterations and carries no value from
// one iteration to the next (`iter_args`): its iterations may run in any
// order. One that carries only reductions is a `reduction`, never
// `parallel`.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_ANALYSIS_DEPENDENCEANALYSIS_H
#define OSTREL_ANALYSIS_DEPENDENCEANALYSIS_H

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace mlir {
class Operation;
} // namespace mlir

namespace ostrel {
namespace analysis {

/// Why a record is `Failure`: where MLIR's answer for the pair was not asked
/// for, because it can be wrong, or where MLIR's test gave none. A closed
/// list; each reason names what FailureCause points at.
enum class FailureReason : uint8_t {
  /// An access lies in the else region of an `affine.if` within its affine
  /// scope, whose domain has more disjuncts than the exact test takes on
  /// (64), or a condition that is not purely affine. `op`: that `affine.if`.
  ElseRegion,
  /// An access reads or writes a vector of its memref's elements
  /// (`affine.vector_load`, `affine.vector_store`) of more dimensions than
  /// its memref, or a vector transfer whose access relation cannot be built.
  /// `op`: the access.
  VectorAccess,
  /// A subscript uses a value computed inside the loops that is neither an
  /// induction variable nor composed from them by `affine.apply`, nor by
  /// index operations of constant bases (a result of
  /// `affine.delinearize_index` by a basis that is no constant, say). `op`:
  /// the access; `value`: that value.
  OpaqueSubscript,
  /// An access lies in an affine scope nested in an affine loop (inside a
  /// `gpu.launch` in an `affine.for`, say), or the loop is one that MLIR does
  /// not count for the pair. `op`: the operation that opens the scope, or
  /// null.
  NestedAffineScope,
  /// An access lies in an `affine.for` whose first and last iterations lie
  /// more than `INT64_MAX` apart, or whose step is not positive. `op`: that
  /// `affine.for`.
  UnrepresentableSpan,
  /// The memref names different memory in different iterations of the loop
  /// that carries the record (computed inside it, or carried by it in
  /// `iter_args`), or, for a same-iteration record, in different runs of an
  /// operation that repeats its region within one iteration (`scf.for`).
  /// `op`: the access; `value`: its memref.
  VaryingMemRef,
  /// The two accesses use different memref values that may name the same
  /// memory (views of one buffer, one of no static layout; two
  /// `memref.get_global` of one global).
  /// `op`: the destination; `value`: the memref of the source.
  MayAlias,
  /// A symbol of a subscript takes different values within one iteration of
  /// the loops around the pair: a block argument or value computed in a
  /// cycle of blocks or in an operation that repeats its region. `op`: the
  /// access; `value`: that symbol.
  VaryingSymbol,
  /// An access lies in an `async.execute` region, which runs concurrently
  /// with what follows it, in this iteration and later ones. `op`: that
  /// `async.execute`.
  ConcurrentRegion,
  /// MLIR gave a component whose lower bound lies above its upper bound: its
  /// 64-bit distance bounds wrapped around.
  WrappedDistance,
  /// MLIR's dependence test itself answered `Failure`.
  MLIRUndecided,
};

/// The reason of a `Failure` record, with what it is about.
struct FailureCause {
  FailureReason reason = FailureReason::MLIRUndecided;
  /// The operation the reason is about, as FailureReason says; may be null.
  /// Referred to by address only.
  mlir::Operation *op = nullptr;
  /// The value the reason is about, as FailureReason says; may be null.
  mlir::Value value;
};

/// One dependence of a destination memory operation (the operation under
/// whose entry the record is filed) on a source memory operation.
///
/// The record itself holds no loop depth: the table keeps where each record
/// was made beside it, which getPlacedDependences returns with the record
/// (the depth also follows from the record's position in its list, see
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
  /// For a `Failure` record, why it is one; empty for the other verdicts.
  std::optional<FailureCause> failureCause;
};

namespace detail {
/// What the table files under one destination operation. Internal to the
/// analysis; clients read it through getDependences, lookupDependences and
/// getPlacedDependences.
struct DependenceEntry {
  /// Whether the analysis computed the records (or received them through
  /// replaceOp); false for the empty entry that getDependences makes for an
  /// operation it does not know.
  bool analysed = false;
  /// The records, in the order in which they were made.
  DependenceList records;
  /// Per record, where it was made: its depth, whether it is a
  /// same-iteration record and the position in `loops` of its loop, packed
  /// (see lib/Analysis/Placement.h).
  llvm::SmallVector<uint32_t, 1> placements;
  /// The `affine.for` loops around the destination when the analysis was
  /// built, outermost first (with those of lists merged into it later).
  llvm::SmallVector<mlir::Operation *, 2> loops;
  /// The cause of each `Failure` record, with the record's position in
  /// `records`, by increasing position; the other records take no room here.
  llvm::SmallVector<std::pair<unsigned, FailureCause>, 0> failureCauses;
};
} // namespace detail

/// What a MemoryDependenceAnalysis assumes about the function it analyses.
struct DependenceAnalysisOptions {
  /// Take distinct memref arguments of the function (and views of them) for
  /// memory that does not overlap, as MLIR's affine passes do. The caller
  /// promises it: a call that passes one buffer as two arguments makes every
  /// record between them meaningless. When false, two arguments of one
  /// element type (or views of them) may overlap, and their pairs are
  /// `Failure`; arguments of different element types still never do.
  bool assumeDistinctArguments = true;
  /// Ask MLIR's own `mlir::affine::checkMemrefAccessDependence` for every
  /// pair and depth, instead of the analysis' engine. The engine gives MLIR's
  /// answers, verdict and components, record for record, but builds the
  /// access relation of each operation once, the dependence set of each pair
  /// once for all its depths, and answers a pair whose set is empty, or whose
  /// inputs equal those of a pair already tested, without testing again. The
  /// switch keeps MLIR's test at hand as the reference: the table is the
  /// same either way, only slower with it.
  bool useMLIRDependenceTest = false;
  /// Also hold records for `vector.transfer_read` and `vector.transfer_write`
  /// on a memref of scalars, with a permutation map that names each memref
  /// dimension at most once (broadcasts allowed) and indices that are affine
  /// in the loops around them (through `affine.apply`). Each lane of such a
  /// transfer counts as touched, in bounds or not, masked or not: the
  /// answers are exact but for the lanes that a mask or the memref's bounds
  /// leave out, which can only add dependences. Their pairs are tested on
  /// the analysis' own relations, with either test, since MLIR's test does
  /// not take them. Off by default: a client that tells reads from writes by
  /// the affine interfaces would take a transfer for neither. A transfer that
  /// is not modelled is no memory operation of the table.
  bool analyseVectorTransfers = false;
};

/// Returns whether the table built with `options` holds records for `op`:
/// an affine load or store (`mlir::affine::AffineReadOpInterface`,
/// `mlir::affine::AffineWriteOpInterface`), or a vector transfer that
/// DependenceAnalysisOptions::analyseVectorTransfers admits.
bool isMemoryAccess(mlir::Operation *op,
                    const DependenceAnalysisOptions &options = {});

/// Returns the memref that the memory operation `op` (see isMemoryAccess)
/// accesses.
mlir::Value getAccessedMemRef(mlir::Operation *op);

/// Returns whether the memory operation `op` (see isMemoryAccess) writes its
/// memref.
bool isWriteAccess(mlir::Operation *op);

/// Returns the memref that `memref` is a view of, through any chain of
/// view-like operations (and `memref.transpose`, which is one but does not
/// say so), or `memref` itself: the buffer whose memory it names.
mlir::Value getBaseMemRef(mlir::Value memref);

/// Returns MLIR's verdict for the affine memory operation `op` paired with
/// itself across the iterations of the loop dimension `inductionVar` (of an
/// `affine.for` or `affine.parallel` around `op`), the loops outside it in
/// one iteration: `HasDependence` when two of its iterations may touch one
/// element, with MLIR's components in `components`. The table holds no such
/// pairs; this is the test that `mlir::affine::isLoopMemoryParallel` makes,
/// with the table's mends: `Failure` wherever MLIR's answer for `op` cannot
/// be trusted (see MemoryDependenceAnalysis), and when MLIR does not count
/// `inductionVar` among the loops of `op` (a loop around its affine scope).
/// `options` chooses the test as for MemoryDependenceAnalysis. For a
/// `Failure`, sets `cause` (when given) to why: `NestedAffineScope` for a
/// loop that MLIR does not count.
mlir::affine::DependenceResult::ResultEnum checkSelfDependence(
    mlir::Operation *op, mlir::Value inductionVar,
    llvm::SmallVectorImpl<mlir::affine::DependenceComponent> *components =
        nullptr,
    const DependenceAnalysisOptions &options = {},
    FailureCause *cause = nullptr);

/// Returns MLIR's verdict for a dependence of the affine memory operation
/// `destination` on `source` carried by the loop dimension `inductionVar`
/// (of an `affine.for` or `affine.parallel` around both): `HasDependence`
/// when an iteration of `source` and a later one of `destination`, the
/// loops outside the dimension in one iteration, may touch one element,
/// with MLIR's components in `components`. Where the table has no record
/// for the dimension (a dimension of an `affine.parallel`), this is its
/// test, with the table's rules: `NoDependence` for memrefs that cannot
/// overlap, `Failure` wherever MLIR's answer cannot be trusted and when
/// MLIR does not count `inductionVar` among the loops the two share.
/// `source` may be `destination`, as checkSelfDependence asks. `options`
/// are those of the table (whether distinct arguments may alias, which test
/// answers). For a `Failure`, sets `cause` (when given) to why.
mlir::affine::DependenceResult::ResultEnum checkLoopCarriedDependence(
    mlir::Operation *source, mlir::Operation *destination,
    mlir::Value inductionVar,
    llvm::SmallVectorImpl<mlir::affine::DependenceComponent> *components =
        nullptr,
    const DependenceAnalysisOptions &options = {},
    FailureCause *cause = nullptr);

/// The memory dependences among the memory operations of one function: its
/// affine loads and stores, and the vector transfers that
/// DependenceAnalysisOptions::analyseVectorTransfers admits (isMemoryAccess).
///
/// The constructor does all the work. It collects every memory operation of
/// the function (an operation that implements `AffineReadOpInterface` or
/// `AffineWriteOpInterface`, or an admitted vector transfer), in the order of
/// the function's text, and for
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
///    S and T on two different memref values that cannot name the same
///    memory get MLIR's `NoDependence` before any of the rules below: they
///    are independent whatever their domains, vectors or memrefs are. Two
///    memrefs are kept apart when they are (views of) distinct arguments of
///    the function, of different globals, or of a buffer allocated in the
///    function on one side and a global or an argument on the other; and
///    when one is a write and the other reads a `memref.global` marked
///    `constant`, which nothing writes. MLIR's alias analysis decides the
///    rest.
///
///    Where MLIR's access relation is wrong in a way that the analysis
///    mends, the record holds the answer of the same steps on the relation as
///    it is, whatever the test asked for the other pairs:
///     - S or T lies in the else region of an `affine.if` within its affine
///       scope: MLIR builds the iteration domain from the condition instead
///       of its negation. The domain is the union of the negations of the
///       condition's constraints (two per equality, every combination for
///       nested else regions); every pair of disjuncts of S and T is tested,
///       and the answers merged: `HasDependence` where one pair has a
///       dependence, with the hull of their distances, `NoDependence` where
///       none has. More than 64 disjuncts, or a condition that is not purely
///       affine, leave the pair `Failure`;
///     - S or T reads or writes a vector of its memref's elements, as
///       `affine.vector_load` and `affine.vector_store` do: MLIR takes it for
///       a scalar access at its first index. Each lane is a bounded variable
///       of the relation, along the memref's last dimensions (an
///       `affine.load` of one element of a memref of vectors is exact as
///       MLIR has it); a vector of more dimensions than the memref leaves the
///       pair `Failure`;
///     - a subscript uses results of `affine.delinearize_index` or
///       `affine.linearize_index` whose bases are all constants and whose
///       operands are affine in the induction variables and symbols
///       (through `affine.apply` too): they are composed into the
///       subscripts as floor divisions, remainders and sums of products;
///     - S and T access two memref values that are views of one buffer, or
///       the buffer and a view of it, through `memref.subview`,
///       `expand_shape`, `collapse_shape`, `cast`, `transpose` and
///       `reinterpret_cast`, each of a static strided layout (a cast takes
///       its source's): both are compared as linear positions in the buffer
///       (the offset plus each subscript times its stride), made wherever
///       the views are, loops included. These pairs' distances are the exact
///       integer bounds where MLIR's library finds them, else the rational
///       ones;
///     - S or T accesses a memref of static shape and layout whose strides
///       let two different subscripts name one element (a
///       `reinterpret_cast` to strides [1, 1], say), which MLIR takes for
///       two: the pair is compared as linear positions too. A layout that is
///       not static is taken, as MLIR takes it, to keep different subscripts
///       apart;
///     - S or T is a vector transfer (with
///       DependenceAnalysisOptions::analyseVectorTransfers), which MLIR's
///       test does not take at all: its relation is built from its indices
///       (composed with the `affine.apply` operations that compute them), a
///       bounded variable per lane along the memref dimension that its
///       permutation map names (none for a broadcast), and the memref's
///       static bounds. Every lane counts, whatever its mask and `in_bounds`
///       say: a record may show a dependence that only masked lanes would
///       make, never miss one.
///
///    Where MLIR's answer can be wrong otherwise, the record is `Failure`
///    with no components instead:
///     - a subscript of S or T uses a value computed inside the loops that is
///       neither an induction variable nor composed from them by
///       `affine.apply`, nor an index operation of constant bases as above,
///       such as a result of `affine.delinearize_index` by a basis that is
///       no constant (MLIR builds a wrong access relation for it;
///       `affine.apply` chains keep MLIR's exact answer);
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
///       `memref.reinterpret_cast`, reshapes, ...) of which one has a
///       dynamic offset or stride, or a layout that is not strided, or is
///       made by another view (`memref.view`), two `memref.get_global`
///       of one global, or a global and an argument, as MLIR's alias
///       analysis sees them (MLIR's test takes different values for
///       different memory), unless the rule above keeps them apart (with
///       DependenceAnalysisOptions::assumeDistinctArguments false, distinct
///       arguments of one element type may alias);
///     - two iterations of a loop dimension around S or T (of an
///       `affine.for` or an `affine.parallel`, inner ones included) may lie
///       more than `INT64_MAX` apart: between the first and last iterations
///       of a loop with constant bounds, and, for bounds that are not
///       constants, anywhere in the iteration domain of the operation, with
///       the symbols free but every index value a 64-bit integer (bounded
///       exactly, by integer programming over two copies of the domain); or
///       MLIR gives a component with a lower bound above its upper one.
///       MLIR's distance bounds are 64-bit integers and wrap around. A loop
///       from 0 (or any value of at least -1) to a symbol never spans that
///       far;
///     - S or T lies in an `async.execute` region: it runs concurrently with
///       what follows it, in this iteration and in later ones, until its
///       token is awaited, an order that MLIR's test knows nothing of. Every
///       loop-carried record of such a pair is `Failure` (unknown), and so
///       is its same-iteration record unless the two accesses are equal (see
///       below); both orders within one iteration are recorded where the
///       rule below allows them.
///    MLIR's test is not run for a pair already known to be undecided.
///    Every `Failure` record keeps its FailureCause, the first of these that
///    applies (or MLIR's own `Failure`, or wrapped bounds), which
///    getPlacedDependences returns with it.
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
/// than two memory operations yields an empty table (its memory operations
/// are still analysed, see isAnalysed).
///
/// Keeping the table current. Operations are referred to by address only;
/// the analysis learns of changes to the IR from the calls below, which
/// DependenceRewriteListener makes for every notification of a rewriter, and
/// never looks for changes itself. After a change it is told of, every query
/// first brings the table up to date: it recomputes the lists of the memory
/// operations that were inserted, moved or modified (and of those nested in
/// an inserted, moved or modified operation, or using its results, directly
/// or through other operations), with the same pair steps, rules and order
/// as the constructor, and, in every other list, the records whose source is
/// one of them, merged in their place. The cost is proportional to the pairs
/// that involve a changed operation; when nearly every operation changed,
/// the lists are all built anew. Afterwards every record of an operation the
/// table knows equals the record that a new analysis of the current IR would
/// make, except where a caller used replaceOp for operations that are not
/// equivalent, and except for the entries of operations that are no affine
/// memory operations (records renamed to a `memref.load`, say), which are
/// kept as renamed. A memory operation inserted without the analysis being
/// told has no entry: isAnalysed tells it apart from an operation without
/// dependences. A client that changed the IR without telling the analysis
/// calls recompute for what it changed, or invalidate.
///
/// Calls on one analysis must not overlap (a query may update the table);
/// separate analyses share no state.
///
/// Threads: each destination's list depends on nothing but the destination,
/// so the constructor builds the lists in tasks, one per group of
/// destinations whose accesses are identical (which share the engine's
/// answers), and runs 8 or more tasks in parallel on the thread pool of the
/// operations' MLIRContext (`mlir::parallelFor`, which nests within a pass
/// manager's threads), unless the context has multi-threading disabled; an
/// update does the same per changed destination. The table is the same
/// either way, record for record and in the same order. What MLIR does
/// lazily is done first, on the calling thread: the order of the operations
/// in every block of the function (which `Operation::isBeforeInBlock`
/// computes on first use, a write), the alias queries between memrefs and
/// the access relations of the engine. The IR must not change while the
/// analysis is built or updated.
class MemoryDependenceAnalysis {
public:
  /// Builds the dependence table of the function operation `functionOp`
  /// (normally a `func.func`). Works with MLIR's analysis manager, so a pass
  /// can obtain the analysis with `getAnalysis<MemoryDependenceAnalysis>()`.
  explicit MemoryDependenceAnalysis(
      mlir::Operation *functionOp,
      const DependenceAnalysisOptions &options = {});

  /// Returns the options that the analysis was built with.
  const DependenceAnalysisOptions &getOptions() const { return options; }

  /// Returns the memory operations of the function as it is now
  /// (isMemoryAccess with the analysis' options), in the order of the text:
  /// the operations that the table holds records for once it is up to date,
  /// and those inserted without the analysis being told (see isAnalysed).
  llvm::SmallVector<mlir::Operation *, 16> getMemoryOps() const;

  /// Returns whether the table holds the records of `op`: true for every
  /// memory operation of the function that the analysis was built on
  /// or told of since (and for an operation that took the place of one
  /// through replaceOp), false for any other operation, notably a memory
  /// operation inserted without the analysis being told. An empty list of an
  /// operation that is not analysed says nothing of its dependences. Brings
  /// the table up to date first, as every query does.
  bool isAnalysed(mlir::Operation *op) const;

  /// Returns the records filed under `op`, in the order in which they were
  /// made. An operation without an entry (one that is not a memory operation
  /// of the function, say) gets an empty entry and an empty view, which does
  /// not make it analysed (see isAnalysed).
  ///
  /// The view points into the table. It stays valid until the next call that
  /// inserts into the table (a getDependences for an operation without an
  /// entry), the next change the analysis is told of (replaceOp, eraseOp,
  /// recompute, invalidate, a notification of DependenceRewriteListener), or
  /// the destruction of the analysis, whichever comes first; an insertion or
  /// an update may move every entry, so this holds for views of all
  /// operations, not only the one queried.
  llvm::ArrayRef<MemoryDependence> getDependences(mlir::Operation *op);

  /// Returns the records filed under `op`, like getDependences, but never
  /// inserts into the table: an operation without an entry gets an empty
  /// view, and the views of other operations stay valid (unless the table
  /// had a change to catch up with). Check isAnalysed before reading an
  /// empty view as "no dependences".
  llvm::ArrayRef<MemoryDependence> lookupDependences(mlir::Operation *op) const;

  /// Returns the records filed under `op`, in their order, each with the
  /// depth at which it was made, whether it is a same-iteration record, for a
  /// loop-carried record the loop that carries it, and for a `Failure` record
  /// why it is one: for example, the
  /// smallest distance that an innermost loop `L` carries is the smallest
  /// `lb` of the component of `L` among the `HasDependence` records whose
  /// `loop` is `L`. Empty, inserting nothing, for an operation without an
  /// entry. The records point into the table, as a view does; replaceOp
  /// keeps the placements (and loops) of the records it moves.
  llvm::SmallVector<PlacedDependence, 8>
  getPlacedDependences(mlir::Operation *op) const;

  /// Tells the analysis that `oldOp` has been replaced by `newOp`, an
  /// equivalent operation (one that accesses the same memory at the same
  /// place): the list filed under `oldOp`, if any, is filed under `newOp`
  /// from then on, and every record whose source is `oldOp` names `newOp`
  /// instead. Verdicts and components are left untouched (a component naming
  /// a loop equal to `oldOp` keeps naming it), and nothing is added, removed
  /// or reordered. A pending recomputation of `newOp` is dropped (its
  /// records are `oldOp`'s), unless `oldOp` itself was waiting for one, which
  /// then passes to `newOp`.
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

  /// Tells the analysis that `op` has been inserted, moved or modified (its
  /// map, operands, memref, bounds or attributes): the affine memory
  /// operations that `op` is or holds, and those that use its results,
  /// directly or through other operations, get their records anew on the
  /// next query, as destinations and as sources. An operation outside the
  /// function drops the records of the memory operations it holds (they were
  /// moved out of it). Nothing is recomputed before the next query.
  /// Invalidates every view.
  void recompute(mlir::Operation *op);

  /// Tells the analysis that the IR may have changed in any way, operations
  /// erased included: the next query builds the table anew, as the
  /// constructor does. Invalidates every view.
  void invalidate();

  /// Builds the table anew now, as the constructor does. Invalidates every
  /// view.
  void recomputeAll();

  /// Brings the table up to date with the changes it was told of now, rather
  /// than on the next query (which does the same). Invalidates every view.
  void update();

private:
  /// Builds every list, as the constructor does.
  void build() const;

  /// Recomputes what the changes told of since the last update touch, or
  /// builds the table anew after invalidate.
  void applyPendingChanges() const;

  /// Removes the entries of `ops` and every record whose source is one of
  /// them.
  void eraseEntries(llvm::ArrayRef<mlir::Operation *> ops) const;

  /// What the analysis was built with.
  DependenceAnalysisOptions options;

  /// The function operation the table describes.
  mlir::Operation *functionOp;
  /// The records of every destination operation, keyed by its address.
  /// Queries bring it up to date, hence mutable.
  mutable llvm::DenseMap<mlir::Operation *, detail::DependenceEntry>
      dependenceTable;
  /// The memory operations whose records are to be made anew on the
  /// next query.
  mutable llvm::SmallPtrSet<mlir::Operation *, 8> pendingOps;
  /// Whether the next query builds the table anew.
  mutable bool rebuildPending = false;
  /// The memory operations of a function without pairs, which the table
  /// knows but gives no entry.
  mutable llvm::SmallVector<mlir::Operation *, 6> unpairedOps;
};

} // namespace analysis
} // namespace ostrel

#endif // OSTREL_ANALYSIS_DEPENDENCEANALYSIS_H
