//===- DependenceOracle.h - Dependence tables against real runs -*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Checks the meaning of a dependence table against the traces of real runs
// of its function (AffineInterpreter.h). A record does not say at which loop
// depth it was made nor whether it is a same-iteration record: both follow
// from its position in its list, which placeRecords reads. DependenceOracle
// then reads the real dependences off the traces, over every pair of
// executions that touch one element (with no polyhedral reasoning), and
// finds:
//
//  - a loop-carried record `NoDependence` although a pair of executions of
//    its source and destination touches one element with the destination in
//    a later iteration of the loop at the record's depth (the first common
//    loop whose induction variable differs);
//  - a real distance, on some common loop, outside the bounds of the record's
//    component on that loop (for `HasDependence` records), or a record with
//    more components than common loops;
//  - a same-iteration record whose source touches the element only after the
//    destination within every iteration of the loop dimensions around both
//    (parallel ones included) in which both touch it, and never first in an
//    iteration of the destination's `affine.for` loops (unless the two touch a
//    buffer allocated anew in each repetition of an `scf.for` around both
//    below those loops, which no order within one iteration reaches, or one
//    of them lies in an `async.execute`, whose runs show some of the orders
//    its concurrency allows, not all: the record is then conservative);
//  - a same-iteration record, of accesses that are not equal, whose source
//    never runs before the destination, on any element, within an iteration
//    of the destination's `affine.for` loops in which both run: the order
//    of execution of the runs, not a rule of the program's text, tells what
//    may run first (but in an `async.execute`, as above);
//  - a pair whose source touches an element before the destination in one
//    iteration of the loops around both, where the destination's
//    `affine.for` loops all surround the source, without a same-iteration
//    record: the analysis records every such pair that MLIR's test does not
//    rule out.
//
// For the other pairs, whose dependences within one iteration the table
// leaves out (isOrderingPair), it tells which ones show the source touching
// an element before the destination in one iteration of the loop dimensions
// around both (hasOrderingDependence): each needs an ordering record of the
// report.
//
// A `HasDependence` record without a real dependence behind it is counted,
// not reported: MLIR's test may be conservative, and a run only sees one
// size.
//
// Memory is told apart as the interpreter records it: by buffer and element
// within it, so that accesses through views, globals and memref `iter_args`
// meet where their memory does, whatever SSA values name it. Loop depths
// count the `affine.for` loops within the operations' affine scope, as the
// table does; loops around the scope (a `gpu.launch` inside a loop) still
// tell iterations apart, as parallel dimensions do.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_UNITTESTS_ANALYSIS_DEPENDENCEORACLE_H
#define OSTREL_UNITTESTS_ANALYSIS_DEPENDENCEORACLE_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "AffineInterpreter.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mlir {
class Operation;
} // namespace mlir

namespace ostrel {
namespace test {

/// Returns the operations of `root` that implement `AffineReadOpInterface` or
/// `AffineWriteOpInterface`, in the order of the text: the order in which the
/// analysis and the interpreter number them.
llvm::SmallVector<mlir::Operation *, 16>
collectMemoryOps(mlir::Operation *root);

/// Returns the `affine.for` operations around `op` within its affine scope,
/// outermost first: the loops that the table's depths count.
llvm::SmallVector<mlir::Operation *, 6> getEnclosingForOps(mlir::Operation *op);

/// Returns the deepest nesting of `affine.for` operations within `root`, in
/// one affine scope: the deepest loop depth at which the analysis makes
/// records.
unsigned getLoopNestDepth(mlir::Operation *root);

/// Returns whether equal accesses make a same-iteration record of `source`
/// due in the list of `destination` at `depth`: equal accesses, exactly
/// `depth` `affine.for` loops around the destination that all surround the
/// source, and the source first within the innermost affine operation around
/// both.
bool isSameIterationDue(mlir::Operation *source, mlir::Operation *destination,
                        unsigned depth);

/// Returns whether the dependences of `destination` on `source` within one
/// iteration of the loops around both are left out of the table, for the
/// report's ordering records to speak of: the two are distinct, not both
/// reads, and `destination` lies in no `affine.for` within its affine scope or
/// in one that does not surround `source`.
bool isOrderingPair(mlir::Operation *source, mlir::Operation *destination);

/// A buffer that a memref value may name: the value at the root of its
/// views and of the `iter_args` it may be (an argument, an allocation), or
/// a global.
struct PossibleBuffer {
  /// The root value; null for a global.
  mlir::Value root;
  /// The name of the global, for `memref.get_global`.
  mlir::StringAttr global;

  bool operator==(const PossibleBuffer &other) const {
    return root == other.root && global == other.global;
  }
};

/// Returns the buffers that `memref` may name, as far as the IR tells:
/// through views (ViewLikeOpInterface) to their sources, through loop
/// `iter_args` and results to the operands and yielded values.
llvm::SmallVector<PossibleBuffer, 2> getPossibleBuffers(mlir::Value memref);

/// Returns whether some run of `traces` shows the loop dimension `iv` (of an
/// `affine.for` or `affine.parallel`) carrying a dependence: two executions
/// of memory operations inside it (affine or not, possibly one operation
/// twice, and `memref.dealloc`, which writes every element of its buffer) in
/// different iterations of it, in one iteration of the loops around it, touch
/// one element, and one of them writes. Describes the first
/// such pair found in `witness`, naming operations by their position in
/// the trace (the affine ones first, then the others). One iteration of the
/// loops around the loop must mean one run of it: no `scf.for` may stand
/// around it.
bool findCarriedConflict(llvm::ArrayRef<ExecutionTrace> traces, mlir::Value iv,
                         std::string &witness);

/// A record of the table, with what its position says about it.
struct PlacedRecord {
  /// The record itself.
  analysis::MemoryDependence record;
  /// The loop depth at which it was made, from 1.
  unsigned depth;
  /// Whether it is the same-iteration record of its source and depth.
  bool sameIteration;
};

/// Sets `answer` to the record that MLIR's own test makes in place of
/// `placed`, a record of the list of `destination`: its verdict at the loop
/// depth at which MLIR counts the record's loop (for a same-iteration
/// record, one beyond the loop dimensions around both), with its components;
/// a same-iteration `HasDependence` gets [0, 0] on the destination's loops.
/// The table departs from this answer where MLIR's test is wrong. Returns
/// false, without asking, when MLIR does not count the loop among the
/// pair's, or when the pair has more than `maxDimensions` variables (loop
/// dimensions of the source and of the destination, and subscript operands
/// computed inside the function that are none): where the table does not
/// ask it, MLIR's test may run out of time or memory.
bool getMLIRAnswer(const PlacedRecord &placed, mlir::Operation *destination,
                   unsigned maxDimensions, analysis::MemoryDependence &answer);

/// Places `records`, the list of `destination`, by their positions: for each
/// depth d from 1 to `loopNestDepth`, for each operation of `memoryOps` (in
/// order) other than `destination` that shares at least d `affine.for` loops
/// with it, one loop-carried record of that source; when the destination has
/// exactly d `affine.for` loops, a record of the same source right after it
/// is the pair's same-iteration record. Fails, with a description in
/// `mismatch`, when the list does not have this shape.
bool placeRecords(llvm::ArrayRef<mlir::Operation *> memoryOps,
                  mlir::Operation *destination, unsigned loopNestDepth,
                  llvm::ArrayRef<analysis::MemoryDependence> records,
                  std::vector<PlacedRecord> &placed, std::string &mismatch);

/// Returns whether the analysis' own placement of the records of
/// `destination` (getPlacedDependences) agrees with `placed`, their placement
/// by position: the same depths and kinds, and for each loop-carried record
/// the destination's `affine.for` at its depth. Fails with a description in
/// `mismatch`.
bool matchesAnalysisPlacement(
    const analysis::MemoryDependenceAnalysis &analysis,
    mlir::Operation *destination, llvm::ArrayRef<PlacedRecord> placed,
    std::string &mismatch);

/// Places the records of every operation of `memoryOps` (the memory
/// operations of the function of `analysis`, in text order) into `placed`,
/// one list per operation, and checks that the analysis places them alike.
/// Fails, with a description naming the first destination whose list does
/// not match, in `error`.
bool placeAllRecords(analysis::MemoryDependenceAnalysis &analysis,
                     llvm::ArrayRef<mlir::Operation *> memoryOps,
                     unsigned loopNestDepth,
                     std::vector<std::vector<PlacedRecord>> &placed,
                     std::string &error);

/// Renders `record` as "#<source> <verdict letter> [lb,ub]...", naming the
/// source by its position in `memoryOps`.
std::string describeRecord(const analysis::MemoryDependence &record,
                           llvm::ArrayRef<mlir::Operation *> memoryOps);

/// What DependenceOracle::finish counts over the traces it checked.
struct OracleCounts {
  /// Loop-carried records checked.
  int64_t loopCarried = 0;
  /// Loop-carried records with a real dependence behind them, whatever
  /// their verdict.
  int64_t realDependences = 0;
  /// Loop-carried `NoDependence` records without a real dependence.
  int64_t exactNoDependence = 0;
  /// Loop-carried `HasDependence` records without a real dependence.
  int64_t conservativeHasDependence = 0;
  /// Loop-carried `Failure` records without a real dependence.
  int64_t undecided = 0;
  /// Same-iteration records.
  int64_t sameIteration = 0;
  /// Same-iteration records whose source touched the element before the
  /// destination in some iteration.
  int64_t realSameIteration = 0;
  /// `HasDependence` same-iteration records whose source and destination
  /// never touched one element in one iteration (neither real nor wrong).
  int64_t conservativeSameIteration = 0;
  /// `Failure` same-iteration records, likewise.
  int64_t undecidedSameIteration = 0;
};

/// Checks placed records against traces of their function. Every trace must
/// record the operations that the records name; the oracle keeps what it
/// learned from one trace to the next, so that a dependence real in any of
/// them counts.
class DependenceOracle {
public:
  /// Checks the lists `placed`, where `placed[i]` is the list of
  /// `memoryOps[i]` (see placeAllRecords).
  DependenceOracle(llvm::ArrayRef<mlir::Operation *> memoryOps,
                   std::vector<std::vector<PlacedRecord>> placed);
  ~DependenceOracle();

  /// Reads the real dependences off `trace` and reports, into the problems,
  /// every loop-carried record it shows wrong (each record at most once).
  /// The executions of each operation must come in the lexicographic order
  /// of their iterations, as the interpreter runs them (one iteration more
  /// than once only inside a loop that is not affine, such as `scf.for`, or
  /// in the payload of a linalg structured op); a
  /// trace that breaks this order, or lacks an operation, is reported and not
  /// read.
  void checkTrace(const ExecutionTrace &trace);

  /// Reports the same-iteration records that every trace showed wrong and
  /// returns the counts. Call once, after the last trace.
  OracleCounts finish();

  /// The problems found so far, one a line, naming operations by their
  /// position in `memoryOps`.
  llvm::ArrayRef<std::string> getProblems() const { return problems; }

  /// Per problem, the positions in `memoryOps` of the source and the
  /// destination of the record it speaks of, or -1 for a problem of the
  /// trace itself.
  llvm::ArrayRef<std::pair<int, int>> getProblemPairs() const {
    return problemPairs;
  }

  /// Returns whether the `index`-th record of the list of
  /// `memoryOps[destination]` has been found real so far: a dependence
  /// carried at its depth, or (same-iteration records) its source first in
  /// an iteration.
  bool isRecordReal(unsigned destination, unsigned index) const;

  /// Returns whether the traces checked so far show `memoryOps[source]`
  /// running before `memoryOps[destination]`, on any elements, within one
  /// iteration of the destination's `affine.for` loops. Known for the pairs
  /// of which the destination's list holds a same-iteration record; false
  /// for the others.
  bool ranFirstInIteration(unsigned source, unsigned destination) const;

  /// Returns whether the traces checked so far show a dependence of the
  /// ordering pair (isOrderingPair) of `memoryOps[source]` and
  /// `memoryOps[destination]`: the source touches an element before the
  /// destination in one iteration of every loop dimension around both
  /// (within one run when there is none). Describes the first such pair of
  /// executions found in `witness`, when given. False for a pair that is no
  /// ordering pair.
  bool hasOrderingDependence(unsigned source, unsigned destination,
                             std::string *witness = nullptr) const;

private:
  /// What the oracle learned about one record.
  struct Slot;
  /// How to read the executions of one pair of operations.
  struct PairPlan;
  /// The executions of one operation in one trace, element by element.
  struct ElementIndex;
  /// Reads one pair of operations off a trace.
  class PairChecker;

  /// The memory operations, numbered as in the problems.
  llvm::SmallVector<mlir::Operation *, 16> memoryOps;
  /// The records checked, one list per memory operation.
  std::vector<std::vector<PlacedRecord>> placed;
  /// The state of every record, in the order of `placed` flattened.
  std::vector<Slot> slots;
  /// The slots of the loop-carried records, one per source, destination and
  /// depth.
  std::vector<int> loopCarriedSlots;
  /// The pairs of distinct operations on one memref, by source then
  /// destination.
  std::vector<PairPlan> pairs;
  /// Per pair, whether a dependence within one iteration without a
  /// same-iteration record has been reported.
  std::vector<bool> missedSameIteration;
  /// Per pair, for an ordering pair, the first pair of executions found with
  /// the source first in one iteration of the loop dimensions around both;
  /// empty while none is.
  std::vector<std::string> orderingWitnesses;
  /// Per source and destination (`source * memoryOps.size() + destination`),
  /// the position of their pair in `pairs`, or -1.
  std::vector<int> pairOf;
  /// Per operation, the number of its memref group: operations whose
  /// memrefs may name one buffer share a group.
  llvm::SmallVector<unsigned, 16> memrefGroups;
  /// The number of memref groups.
  unsigned numMemrefGroups = 0;
  /// Per operation, whether its memref is an argument of the function (the
  /// buffer itself): messages name the buffer of the others.
  llvm::SmallVector<bool, 16> accessesArgument;
  /// Per list of `placed`, the position of its first slot.
  std::vector<unsigned> firstSlots;
  /// The trace being read, for messages.
  const ExecutionTrace *currentTrace = nullptr;
  /// The problems found so far.
  std::vector<std::string> problems;
  /// Per problem, the source and destination it speaks of.
  std::vector<std::pair<int, int>> problemPairs;
};

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_DEPENDENCEORACLE_H
