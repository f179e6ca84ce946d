//===- DependenceOracle.h - Dependence tables against real runs -*- C++ -*-===//
//
// Part of the OSTREL project.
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
//    destination within every iteration of the destination's `affine.for`
//    loops in which both touch it;
//  - a pair whose source touches an element before the destination in one
//    iteration of the loops around both, where the destination's
//    `affine.for` loops all surround the source, without a same-iteration
//    record: the analysis records every such pair that MLIR's test does not
//    rule out.
//
// A `HasDependence` record without a real dependence behind it is counted,
// not reported: MLIR's test may be conservative, and a run only sees one
// size. Memrefs are told apart by SSA value, which is right for distinct
// function arguments and distinct allocations.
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

/// Returns the `affine.for` operations around `op`, outermost first.
llvm::SmallVector<mlir::Operation *, 6> getEnclosingForOps(mlir::Operation *op);

/// Returns the deepest nesting of `affine.for` operations within `root`: the
/// deepest loop depth at which the analysis makes records.
unsigned getLoopNestDepth(mlir::Operation *root);

/// Returns whether equal accesses make a same-iteration record of `source`
/// due in the list of `destination` at `depth`: equal accesses, exactly
/// `depth` `affine.for` loops around the destination that all surround the
/// source, and the source first within the innermost affine operation around
/// both.
bool isSameIterationDue(mlir::Operation *source, mlir::Operation *destination,
                        unsigned depth);

/// Returns whether, within one iteration of the loops around both, `source`
/// may run before `destination`: it comes first in the innermost block that
/// holds both. (Functions made of affine operations only, where no operation
/// between the loops and the accesses repeats its regions.)
bool mayRunFirstInIteration(mlir::Operation *source,
                            mlir::Operation *destination);

/// A record of the table, with what its position says about it.
struct PlacedRecord {
  /// The record itself.
  analysis::MemoryDependence record;
  /// The loop depth at which it was made, from 1.
  unsigned depth;
  /// Whether it is the same-iteration record of its source and depth.
  bool sameIteration;
};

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
  /// of their iterations, as the interpreter runs them; a trace that breaks
  /// this order, or lacks an operation, is reported and not read.
  void checkTrace(const ExecutionTrace &trace);

  /// Reports the same-iteration records that every trace showed wrong and
  /// returns the counts. Call once, after the last trace.
  OracleCounts finish();

  /// The problems found so far, one a line, naming operations by their
  /// position in `memoryOps`.
  llvm::ArrayRef<std::string> getProblems() const { return problems; }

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
  /// Per operation, the number of the memref group it belongs to.
  llvm::SmallVector<unsigned, 16> memrefGroups;
  /// The number of distinct memrefs.
  unsigned numMemrefGroups = 0;
  /// The problems found so far.
  std::vector<std::string> problems;
};

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_DEPENDENCEORACLE_H
