//===- DependenceReport.h - Structured report of one function ---*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This header declares FunctionReport, plain data that describes the memory
// dependences of one function as a MemoryDependenceAnalysis found them: the
// memory operations and loops, numbered; every record with the loop depth at
// which it was made, its dependence type and its components; and, per loop,
// a summary of what it carries. Besides the table's records, the report holds
// ordering records for the pairs the table leaves out. Building the report
// asks the analysis library for those and for the pairs across the
// dimensions of `affine.parallel`; the printers (text, JSON, DOT) and the
// remark pass only render the data.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_REPORT_DEPENDENCEREPORT_H
#define OSTREL_REPORT_DEPENDENCEREPORT_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>

namespace ostrel {
namespace report {

/// Why a `Failure` record is one (see analysis::FailureReason).
using FailureReason = analysis::FailureReason;

/// The number of failure reasons.
constexpr unsigned numFailureReasons =
    static_cast<unsigned>(FailureReason::MLIRUndecided) + 1;

/// Returns the name of `reason` in every rendering: "else-region",
/// "vector-access", "opaque-subscript", "nested-affine-scope",
/// "unrepresentable-span", "varying-memref", "may-alias",
/// "wrapped-distance" or "mlir-undecided".
llvm::StringRef getFailureReasonName(FailureReason reason);

/// The verdict of a record, as MLIR's dependence test gives it.
using Verdict = mlir::affine::DependenceResult::ResultEnum;

/// The kind of a dependence, from the read/write interfaces of its source
/// (the operation depended on) and its destination.
enum class DependenceType : uint8_t {
  RAW, ///< The source writes, the destination reads.
  WAR, ///< The source reads, the destination writes.
  WAW, ///< Both write.
  RAR, ///< Both read.
};

/// What a loop's summary says about running its iterations in parallel.
/// `Parallel` is a promise on memory and values alike: no iteration touches
/// an element that another one writes, and no iteration reads a value that
/// another one computes.
enum class LoopVerdict {
  Parallel,   ///< No dependence and no undecided pair is carried by it, and
              ///< it carries no value from one iteration to the next.
  Sequential, ///< It carries at least one `HasDependence` record, or a value
              ///< through `iter_args` that is no reduction.
  Unknown,    ///< It carries only `Failure` records, or pairs went untested.
  Reduction,  ///< Parallel on memory, and every value that it carries is a
              ///< reduction that MLIR recognises (getSupportedReductions),
              ///< or one that an `affine.parallel` declares: its iterations
              ///< may run in parallel if the values are combined.
};

/// Returns "HasDependence", "NoDependence" or "Failure".
llvm::StringRef getVerdictName(Verdict verdict);

/// Returns "RAW", "WAR", "WAW" or "RAR".
llvm::StringRef getDependenceTypeName(DependenceType type);

/// Returns "parallel", "sequential", "unknown" or "reduction".
llvm::StringRef getLoopVerdictName(LoopVerdict verdict);

/// The dependence type of a pair whose source writes when `sourceWrites` and
/// whose destination writes when `destinationWrites`.
DependenceType getDependenceType(bool sourceWrites, bool destinationWrites);

/// The dependence that sets the smallest distance that a loop carries
/// (LoopSummary::minDistance): a record, or a write paired with itself
/// across the loop's iterations, whose source and destination are the same
/// write (and whose type is WAW).
struct DistanceDependence {
  /// The number of the operation depended on.
  unsigned source = 0;
  /// The number of the operation that depends on it.
  unsigned destination = 0;
  DependenceType type = DependenceType::RAW;
};

/// What one loop carries, over the loop-carried records made at its depth for
/// pairs of operations that both lie inside it. Read-after-read records are
/// left out of every count.
struct LoopSummary {
  /// The number of `HasDependence` records carried by the loop.
  unsigned numDependences = 0;
  /// The number of `Failure` records carried by the loop.
  unsigned numFailures = 0;
  /// Of them, and of the writes paired with themselves that are undecided,
  /// how many have each reason (indexed by FailureReason).
  unsigned failureReasons[numFailureReasons] = {};
  /// The writes paired with themselves across the loop whose verdict is
  /// `Failure` (counted in `numFailures`): the write's number and why.
  llvm::SmallVector<std::pair<unsigned, FailureReason>, 0> selfFailures;
  /// The writes paired with themselves across the loop whose verdict is
  /// `HasDependence` (counted in `numDependences`), by number.
  llvm::SmallVector<unsigned, 0> selfDependences;
  /// For a dimension of an `affine.parallel`, which no record names: the
  /// pairs (source, destination) across it that MLIR's test finds
  /// `HasDependence` (counted in `numDependences`), and those it finds
  /// `Failure` (counted in `numFailures`), with why.
  llvm::SmallVector<std::pair<unsigned, unsigned>, 0> pairDependences;
  llvm::SmallVector<std::tuple<unsigned, unsigned, FailureReason>, 0>
      pairFailures;
  /// The number of ordered pairs of two distinct operations inside the loop
  /// (not both reads) that no record carried by the loop speaks for: every
  /// such pair inside an `affine.for` around the affine scope that holds the
  /// pair (MLIR counts loops within the scope). The pairs of a dimension of
  /// an `affine.parallel`, which no record names either, are tested by
  /// MLIR's test (analysis::checkLoopCarriedDependence) and counted among
  /// `numDependences` and `numFailures`.
  unsigned numUntestedPairs = 0;
  /// The number of memory operations inside the loop that the analysis does
  /// not model and that may conflict with another access in it (see
  /// FunctionReport::unanalysed): one that may write, or one that reads
  /// while something in the loop may write.
  unsigned numUnanalysed = 0;
  /// The smallest lower bound of the distance along this loop among the
  /// carried `HasDependence` records; empty when there is none (or none of
  /// them bounds the distance from below).
  std::optional<int64_t> minDistance;
  /// The dependence whose distance lower bound is `minDistance`: of the
  /// carried records (by destination, then in the analysis' order) and then
  /// the writes paired with themselves (in text order) that reach it, the
  /// first. Empty when `minDistance` is.
  std::optional<DistanceDependence> minDistanceDependence;
  /// The position in Loop::carriedValues of the first value that the loop
  /// carries and that is no reduction; empty when there is none.
  std::optional<unsigned> nonReduction;
  /// Sequential when a `HasDependence` is carried, or a value that is no
  /// reduction (`nonReduction`); otherwise unknown when a `Failure` is
  /// carried, a pair went untested or an unanalysed operation may conflict;
  /// otherwise reduction when the loop carries values, parallel when not. The
  /// counts take in each write paired with itself across the loop's iterations,
  /// which MLIR's test decides (analysis::checkSelfDependence) although the
  /// table holds no such pair, and the pairs of a dimension of an
  /// `affine.parallel`.
  LoopVerdict verdict = LoopVerdict::Parallel;
};

/// A value that a loop hands from one iteration to the next: an `iter_args`
/// argument of an `affine.for`, or a result of an `affine.parallel` that
/// combines its iterations' values.
struct CarriedValue {
  /// The value as printed: the `iter_args` argument of an `affine.for`
  /// ("%arg5"), the result of an `affine.parallel` ("%0").
  std::string name;
  /// The kind of reduction that it is, as MLIR names it ("addf", "maxnumf",
  /// ...): what MLIR's getSupportedReductions finds for an `affine.for`, what
  /// an `affine.parallel` declares. Empty when it is none.
  std::optional<std::string> reduction;
};

/// One loop dimension of the function: an `affine.for`, or one induction
/// variable of an `affine.parallel` (MLIR's dependence test counts both).
struct Loop {
  /// Position in a pre-order walk of the function, from 0.
  unsigned number = 0;
  /// The `affine.for` or `affine.parallel` operation. Not owned; valid while
  /// the IR lives.
  mlir::Operation *op = nullptr;
  /// "affine.for" or "affine.parallel".
  std::string opName;
  /// Which induction variable of `op` this is (always 0 for `affine.for`).
  unsigned inductionVarIndex = 0;
  /// The induction variable as printed, e.g. "%arg3".
  std::string inductionVar;
  /// The number of loop dimensions around and including this one: 1 for an
  /// outermost loop. Records made at this depth are carried by this loop.
  unsigned depth = 0;
  /// The number of the innermost loop around this one, if any.
  std::optional<unsigned> parent;
  /// The step of this loop dimension, in units of its induction variable
  /// (the unit of MLIR's distances): consecutive iterations lie `step` apart.
  /// MLIR's verifier lets a step of 0 or below through.
  int64_t step = 1;
  /// The source location, "file:line:col" when the location has one.
  std::string location;
  /// The values that the loop carries from one iteration to the next, in
  /// order (the same for every dimension of an `affine.parallel`).
  llvm::SmallVector<CarriedValue, 0> carriedValues;
  /// What the loop carries.
  LoopSummary summary;
};

/// Converts a bound on the distance along `loop`, in units of its induction
/// variable, to a bound in iterations of the loop. Two iterations' induction
/// variables differ by a multiple of the step, so a lower bound rounds up
/// (`isLower`) and an upper bound rounds down: along a loop of step 16, the
/// distance range [16, 40] is [1, 2] in iterations. An open bound stays open;
/// so is every bound of a loop whose step is not positive.
std::optional<int64_t> getIterationBound(const Loop &loop,
                                         std::optional<int64_t> distance,
                                         bool isLower);

/// One component of a record: the range [lb, ub] of the dependence distance
/// along one loop, in units of the loop's induction variable, as MLIR gives
/// it (getIterationBound counts it in iterations). An empty bound is open
/// ("-inf" or "+inf"): MLIR's empty optionals and its markers for an unbounded
/// side (the smallest int64_t as lower bound, the largest as upper bound)
/// alike.
struct Component {
  /// The number of the loop (see Loop::number).
  unsigned loop = 0;
  std::optional<int64_t> lb;
  std::optional<int64_t> ub;
};

/// One record of a destination's list, with what its position tells.
struct DependenceRecord {
  /// The number of the source operation (see MemoryAccess::number).
  unsigned source = 0;
  /// The number of the destination operation, under whose entry it is filed.
  unsigned destination = 0;
  /// The loop depth at which the record was made, from 1.
  unsigned depth = 0;
  /// The verdict.
  Verdict verdict = Verdict::Failure;
  /// For a loop-carried record, the loop that carries it: the `depth`-th
  /// `affine.for` around both operations, within their affine scope. Empty
  /// for a same-iteration record.
  std::optional<unsigned> carrier;
  /// For a `Failure` record, the position of its explanation in
  /// FunctionReport::failures; noFailure for the other verdicts.
  unsigned failure = noFailure;
  static constexpr unsigned noFailure = ~0u;
  /// The type from the two operations' read/write interfaces.
  DependenceType type = DependenceType::RAR;
  /// True for a same-iteration record: the source comes first within one
  /// iteration of the destination's loops, or, for an ordering record, of
  /// the loops the two share. False for a loop-carried record.
  bool sameIteration = false;
  /// True for a record of the analysis' table. False for an ordering record,
  /// which the report adds (analysis::findOrderingDependences) for a pair
  /// that the table holds no same-iteration record for: two operations that
  /// share no `affine.for`, or a destination nested in loops that do not hold
  /// the source. Its depth is one beyond the `affine.for` loops the two share,
  /// and it is carried by no loop.
  bool inTable = true;
  /// The components, outermost loop first; possibly none (most records that
  /// are not `HasDependence` have none, and take no heap for them).
  llvm::SmallVector<Component, 0> components;
};

/// One affine memory operation of the function.
struct MemoryAccess {
  /// Position among the function's memory operations in walk order, from 0:
  /// the order of the analysis and of the function's text.
  unsigned number = 0;
  /// The operation. Not owned; valid while the IR lives.
  mlir::Operation *op = nullptr;
  /// The operation's name, e.g. "affine.load".
  std::string opName;
  /// The memref operand as printed, e.g. "%arg5".
  std::string memref;
  /// The value that `memref` is a view of, through view-like operations
  /// (`memref.subview`, `memref.cast`, ...), as printed; `memref` itself when
  /// it is no view.
  std::string baseMemref;
  /// The subscripts as written in the source, e.g. "%arg8", "%arg9 + 1".
  llvm::SmallVector<std::string, 2> subscripts;
  /// True for a write (`AffineWriteOpInterface`), false for a read.
  bool isWrite = false;
  /// The source location, "file:line:col" when the location has one.
  std::string location;
  /// The numbers of the loops around the operation, outermost first.
  llvm::SmallVector<unsigned, 4> loops;
  /// The records filed under this operation, in the analysis' order, then
  /// its ordering records, their sources in text order.
  llvm::SmallVector<DependenceRecord, 4> dependences;
};

/// Why `Failure` records are undecided, as the report shows it: a reason and
/// what it is about (see analysis::FailureReason). Records that share a cause
/// share one explanation.
struct FailureExplanation {
  FailureReason reason = FailureReason::MLIRUndecided;
  /// The name of the operation the reason is about, e.g. "affine.if"; empty
  /// when none.
  std::string opName;
  /// The location of that operation, "file:line:col".
  std::string opLocation;
  /// The number of the memory operation it is about, when it is one.
  std::optional<unsigned> access;
  /// The number of the loop it is about, when it is one (the `affine.for`
  /// of `UnrepresentableSpan`).
  std::optional<unsigned> loop;
  /// The value the reason is about, as printed ("%0"); empty when none.
  std::string value;
  /// Where `value` is defined: the location of its defining operation, or of
  /// the operation whose region it is an argument of.
  std::string valueLocation;
  /// The name of the operation that defines `value` ("memref.subview"), or
  /// of the one whose block argument it is ("affine.for"); empty when none.
  std::string valueDefinition;
  /// A standard MLIR pass that removes this cause, as its option
  /// ("--affine-fold-memref-alias-ops"); empty when none is known to:
  /// `--affine-fold-memref-alias-ops` for a `memref.subview` that may alias
  /// or that varies across a loop, `--canonicalize` for the else region of
  /// an `affine.if` whose condition is the empty or the universal set.
  std::string pass;
};

/// What an operation that the analysis does not model may do to memory.
enum class MemoryEffect {
  Read,    ///< It only reads.
  Write,   ///< It writes (or frees).
  Unknown, ///< Its effects are not known (no memory-effect interface).
};

/// Returns "read", "write" or "unknown".
llvm::StringRef getMemoryEffectName(MemoryEffect effect);

/// An operation that may access memory but is no affine load or store, so
/// that no record speaks of it: a `memref.store`, an `affine.dma_start`, a
/// `func.call`, an operation of unknown effects. Allocations are not listed.
/// An affine load or store that the analysis does not know
/// (MemoryDependenceAnalysis::isAnalysed is false: it was inserted without
/// the analysis being told) is listed too, as a read or a write, besides its
/// place among the accesses.
struct UnanalysedOperation {
  /// The operation. Not owned; valid while the IR lives.
  mlir::Operation *op = nullptr;
  /// The operation's name, e.g. "memref.store".
  std::string opName;
  /// What it may do.
  MemoryEffect effect = MemoryEffect::Unknown;
  /// The source location, "file:line:col" when the location has one.
  std::string location;
  /// The numbers of the loops around the operation, outermost first.
  llvm::SmallVector<unsigned, 4> loops;
};

/// The report of one function.
struct FunctionReport {
  /// The symbol name of the function, without "@".
  std::string name;
  /// The function operation. Not owned; valid while the IR lives.
  mlir::Operation *op = nullptr;
  /// The source location, "file:line:col" when the location has one.
  std::string location;
  /// The memory operations, by number.
  llvm::SmallVector<MemoryAccess, 8> accesses;
  /// The loops, by number.
  llvm::SmallVector<Loop, 4> loops;
  /// The operations that may access memory outside the analysis, in the
  /// order of the function's text.
  llvm::SmallVector<UnanalysedOperation, 2> unanalysed;
  /// The explanations of the `Failure` records (DependenceRecord::failure),
  /// in the order of their first record.
  llvm::SmallVector<FailureExplanation, 0> failures;
  /// Whether the report was built with its ordering records
  /// (ReportOptions::orderingRecords), however many there are.
  bool hasOrderingRecords = false;
};

/// What buildFunctionReport puts in the report.
struct ReportOptions {
  /// Add the ordering records (DependenceRecord::inTable false), for which
  /// the report runs MLIR's test on the pairs beyond the table. Without them
  /// the report shows the table alone.
  bool orderingRecords = true;
};

/// Builds the report of the function operation `function` from `analysis`,
/// which must have been built on it and not changed by `replaceOp` since
/// (the changes it was told of otherwise, it catches up with first).
/// Only reads the analysis, through its const queries, and the IR.
FunctionReport
buildFunctionReport(mlir::Operation *function,
                    const analysis::MemoryDependenceAnalysis &analysis,
                    const ReportOptions &options = {});

/// Formats `loc` as "file:line:col" when it holds a file location, else as
/// MLIR prints it.
std::string formatLocation(mlir::Location loc);

} // namespace report
} // namespace ostrel

#endif // OSTREL_REPORT_DEPENDENCEREPORT_H
