//===- RandomProgramTest.cpp - Random programs against an oracle ----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Generates random functions from consecutive seeds (with every construct of
// RandomAffineProgram.h: views, globals, swapped memref `iter_args`,
// `gpu.launch`, `affine.delinearize_index` subscripts, `scf.if`, `scf.for`,
// memrefs of vectors, non-affine accesses), builds the dependence table of
// each, and checks it:
//
//  - its shape: for every destination, the sources and depths that the
//    construction rules predict, in their order; pairs with an operation in
//    an `affine.if` else region carry `Failure`; equal accesses whose source
//    comes first have a same-iteration record `HasDependence` with [0, 0] on
//    each loop of the destination, other same-iteration records have their
//    source able to run first within an iteration and are `HasDependence`
//    with [0, 0] or `Failure` (always so, and always present, when an
//    operation lies in an else region);
//  - its meaning, with the dependence oracle (DependenceOracle.h) on
//    brute-force runs of the program (symbolic programs run with several
//    values of %n, programs with `scf.if` with both values of %c), memory
//    told apart by buffer and element whatever views, globals or
//    `iter_args` name it: no real loop-carried dependence gets
//    `NoDependence`, every real distance lies in the range of its
//    component, every same-iteration record has its source run first in
//    some iteration, and a dependence within one iteration of the loops
//    around both, whose destination has that many `affine.for` loops, has
//    its same-iteration record. `HasDependence` records without a real
//    dependence behind them are counted, not failed: MLIR's test may be
//    conservative;
//  - that the oracle would catch MLIR's own answers where the table departs
//    from them: each `Failure` record of a construct where MLIR's test is
//    wrong is replaced by MLIR's answer in a copy of the table, which the
//    oracle checks against the same runs; what it finds is counted, not
//    failed;
//  - the loop verdicts of the report (report::buildFunctionReport): no loop
//    that it calls parallel carries a dependence in any run, that is, two
//    executions in different iterations of the loop, in one iteration of
//    the loops around it, touch one element and one of them writes (the same
//    operation twice, and `memref.load`, `memref.store` and
//    `memref.dealloc`, included); and it calls parallel every loop whose
//    memory operations all touch buffers allocated inside it (directly or
//    through views);
//  - the causes of the `Failure` records: every one, of the table and among
//    the ordering records, has one, and the pair really holds the construct
//    it names (the `affine.if` whose else region holds an access, the
//    vector access, the delinearized subscript, the `gpu.launch` in a loop,
//    the memref made inside the carrying loop, two memref values); the
//    report explains each;
//  - the report's ordering records, of the pairs whose dependences within
//    one iteration the table leaves out (the destination in no `affine.for`,
//    or in one that does not surround the source): each is a same-iteration
//    record of such a pair, not both reads, with no carrier, at the depth one
//    beyond the `affine.for` loops the two share, `Failure` without
//    components or `HasDependence` with [0, 0] on each loop dimension they
//    share; and every such pair whose source touches an element before the
//    destination in one iteration of the loop dimensions around both (in
//    one run, when there is none) in some run has one.
//
// A second instance adds buffers that the programs allocate themselves
// (RandomProgramOptions::localBuffers): in loop bodies, in `scf.for` bodies
// and outside loops, seen through views made inside and outside the loops,
// freed by `memref.dealloc` (a write of every element to the oracle), and
// handed to the next iteration in `iter_args`. A buffer allocated in each
// iteration of a loop carries nothing across it, which the report's verdicts
// rely on; one allocated outside, or passed on, carries what any other
// buffer does.
//
// A third instance adds linalg structured ops on views in loops (with
// affine accesses in `linalg.generic` payloads, which the interpreter runs
// point by point), nests whose iterations lie beyond or nearly `INT64_MAX`
// apart (on `%H : memref<?xf32>`; the records of such pairs are also given
// MLIR's own answer, to show where it wraps), and loops that carry values
// through `iter_args`, reductions or not. Its loop verdicts are checked
// against the values too: a loop that carries a value is never parallel, and
// a reduction only when each value has the shape of one (a single use by an
// associative, commutative `arith` operation whose other operand does not
// depend on it, yielded in its place).
//
// Another instance orders accesses by control flow beyond the text
// (RandomProgramOptions::controlFlow): function bodies of several blocks,
// `scf.execute_region` of several blocks in loops, cycles of blocks (whose
// counter may be a subscript's symbol), `scf.forall`, and `async.execute`,
// awaited or not; its programs run once with each `async.execute` where it
// stands and once as late as it may, the last started first.
//
// The summary counts, per construct, the programs that use it, and the
// records of the pairs that involve it, with the problems found; the
// ordering records and real dependences per shape of pair; and the loops on
// buffers allocated inside and outside them, with their verdicts.
//
// Environment variables widen the run for soak testing, in each instance:
//   OSTREL_RANDOM_PROGRAMS  number of programs (default 3000)
//   OSTREL_RANDOM_SEED      first seed (default 1, 1000001 for the
//                           instance with local buffers, 2000001 for the
//                           one with control flow)
//   OSTREL_RANDOM_ISOLATE   1: check each program in a child process (those
//                           of ostrel-deps --isolate), so that a crash or
//                           hang inside MLIR is reported with its seed and
//                           the run goes on
//   OSTREL_RANDOM_TIMEOUT   seconds per isolated program (default 60)
//   OSTREL_RANDOM_MEMORY    memory that an isolated program may allocate, in
//                           MiB (default 4096; ignored under
//                           AddressSanitizer), so that MLIR fails an
//                           allocation instead of filling the machine's
//                           memory
//   OSTREL_RANDOM_PRINT     1: print every program
//   OSTREL_RANDOM_SHOW_MLIR 1: print what the oracle finds in MLIR's own
//                           answers (not isolated runs only)
// Any failure prints the seed and the program.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Analysis/OrderingDependences.h"
#include "ostrel/Report/DependenceReport.h"

#include "AffineInterpreter.h"
#include "ChildProcesses.h"
#include "DependenceOracle.h"
#include "RandomAffineProgram.h"
#include "TestEnvironment.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Async/IR/Async.h"
#include "mlir/Dialect/ControlFlow/IR/ControlFlow.h"
#include "mlir/Dialect/GPU/IR/GPUDialect.h"
#include "mlir/Dialect/Linalg/IR/Linalg.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/Dialect/Vector/IR/VectorOps.h"
#include "mlir/Interfaces/ViewLikeInterface.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unistd.h>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;
using affine::DependenceResult;

namespace {

/// The constructs whose programs are counted.
enum Construct : unsigned {
  IndexOpsInLoops,
  IndexOpsOfSymbol,
  ViewsOutsideLoops,
  MemRefsInLoops,
  SameGlobal,
  OtherGlobal,
  SwappedIterArgs,
  LaunchesInLoops,
  LaunchesOutsideLoops,
  ForsInParallel,
  VectorAccesses,
  ScfIfs,
  ScfFors,
  NonAffineAccesses,
  AllocationsInLoops,
  AllocationsOutsideLoops,
  ViewsOfOuterAllocations,
  ViewsOfAllocations,
  DeallocationsInBody,
  DeallocationsOfOuter,
  PassedAllocations,
  ConstantGlobalReads,
  VectorLaneAccesses,
  StructuredOps,
  PayloadAccesses,
  HugeForSpans,
  NearlyHugeForSpans,
  HugeParallelSpans,
  NearlyHugeParallelSpans,
  ReductionCarryingLoops,
  NonReductionCarryingLoops,
  FunctionBranches,
  FunctionCycles,
  ExecuteRegions,
  RegionCycles,
  Foralls,
  AwaitedAsyncs,
  UnawaitedAsyncs,
  VectorTransferOps,
  NumConstructs
};

const char *const kConstructNames[NumConstructs] = {
    "delinearize/linearize in loops",
    "delinearize of %n",
    "views outside loops",
    "views or globals made in loops",
    "two get_global of one global",
    "get_global of another global",
    "swapped memref iter_args",
    "gpu.launch in a loop",
    "gpu.launch outside loops",
    "affine.for in affine.parallel",
    "memref of vectors",
    "scf.if",
    "scf.for",
    "memref.load/store",
    "alloc/alloca in a loop",
    "alloc/alloca outside loops",
    "view in a loop of a buffer allocated outside it",
    "view of a buffer where it is allocated",
    "dealloc in the allocating body",
    "dealloc in a loop of another iteration's or an outer buffer",
    "buffer allocated in an iteration passed to the next",
    "reads of a constant global",
    "vector loads and stores of several elements",
    "linalg op on views in a loop",
    "affine access in a linalg.generic payload",
    "affine.for nest of iterations beyond INT64_MAX apart",
    "affine.for nest of iterations nearly INT64_MAX apart",
    "affine.parallel of iterations beyond INT64_MAX apart",
    "affine.parallel of iterations nearly INT64_MAX apart",
    "loop carrying reductions",
    "loop carrying a value that is no reduction",
    "branches between blocks of the function body",
    "cycles of blocks in the function body",
    "scf.execute_region of several blocks",
    "cycles of blocks in scf.execute_region",
    "scf.forall",
    "async.execute awaited",
    "async.execute not awaited",
    "vector transfers"};

/// Returns, per construct, how often `constructs` uses it.
std::array<unsigned, NumConstructs>
getConstructCounts(const RandomProgramConstructs &constructs) {
  return {constructs.indexOpsInLoops,
          constructs.indexOpsOfSymbol,
          constructs.viewsOutsideLoops,
          constructs.memrefsInLoops,
          constructs.sameGlobal,
          constructs.otherGlobal,
          constructs.swappedIterArgs,
          constructs.launchesInLoops,
          constructs.launchesOutsideLoops,
          constructs.forsInParallel,
          constructs.vectorAccesses,
          constructs.scfIfs,
          constructs.scfFors,
          constructs.nonAffineAccesses,
          constructs.allocationsInLoops,
          constructs.allocationsOutsideLoops,
          constructs.viewsOfOuterAllocations,
          constructs.viewsOfAllocations,
          constructs.deallocationsInBody,
          constructs.deallocationsOfOuter,
          constructs.passedAllocations,
          constructs.constantGlobalReads,
          constructs.vectorLaneAccesses,
          constructs.structuredOps,
          constructs.payloadAccesses,
          constructs.hugeForSpans,
          constructs.nearlyHugeForSpans,
          constructs.hugeParallelSpans,
          constructs.nearlyHugeParallelSpans,
          constructs.reductionLoops,
          constructs.nonReductionLoops,
          constructs.functionBranches,
          constructs.functionCycles,
          constructs.executeRegions,
          constructs.regionCycles,
          constructs.foralls,
          constructs.awaitedAsyncs,
          constructs.unawaitedAsyncs,
          constructs.vectorTransfers};
}

/// The classes of pairs whose records are counted apart: those where MLIR's
/// own answer can be wrong (the first five), and the other constructs the
/// table has to get right.
enum PairClass : unsigned {
  /// A subscript uses a result of `affine.delinearize_index` or
  /// `affine.linearize_index`.
  OpaqueSubscripts,
  /// A memref is made, or carried, inside a loop around the access: a view
  /// of an induction variable, a memref `iter_args`, a global read there.
  VaryingMemRefs,
  /// Two different memref values that may name one buffer: views of one
  /// buffer, two `memref.get_global` of one global.
  AliasingMemRefs,
  /// Different globals, or a global and an argument.
  DistinctGlobals,
  /// An access in a `gpu.launch` inside a loop.
  ScopeInLoop,
  /// An access in a `gpu.launch` outside every loop.
  ScopeOutsideLoops,
  /// An access in an `affine.for` inside an `affine.parallel`.
  ForInParallel,
  /// An access of one element of a memref of vectors.
  VectorElements,
  /// An access inside an `scf.if`.
  InScfIf,
  /// An access inside an `scf.for`.
  InScfFor,
  /// An access of a buffer that the function allocates (`memref.alloc`,
  /// `memref.alloca`), directly, through a view or an `iter_args`.
  AllocatedBuffers,
  /// An access in the payload of a linalg structured op.
  InPayload,
  /// An access in a loop whose bounds or step hold constants of 2^60 or
  /// more: its iterations may lie further apart than int64_t counts.
  InHugeSpan,
  /// An access in a region of several blocks (a function body, an
  /// `scf.execute_region`).
  InSeveralBlocks,
  /// An access in a block on a cycle of branches.
  InBlockCycle,
  /// An access inside an `scf.forall`.
  InForall,
  /// An access inside an `async.execute`.
  InAsync,
  /// A `vector.transfer_read` or `vector.transfer_write`.
  VectorTransfers,
  NumPairClasses
};

const char *const kPairClassNames[NumPairClasses] = {
    "opaque subscripts (delinearize/linearize)",
    "memrefs varying per iteration (views in loops, iter_args)",
    "aliasing memref values (views of one buffer, one global twice)",
    "different globals, or a global and an argument",
    "gpu.launch in a loop",
    "gpu.launch outside loops",
    "affine.for in affine.parallel",
    "elements of memrefs of vectors",
    "in scf.if",
    "in scf.for",
    "buffers the function allocates",
    "in a linalg payload",
    "in a loop of huge bounds or steps",
    "in a region of several blocks",
    "in a cycle of blocks",
    "in scf.forall",
    "in async.execute",
    "vector transfers"};

/// The counters of one class of pairs.
enum PairCounter : unsigned {
  /// Records checked against the oracle.
  ClassRecords,
  /// Of them, those with a real dependence behind them.
  ClassReal,
  /// Problems the oracle found in them.
  ClassProblems,
  /// `Failure` records replaced by MLIR's own answer.
  ClassMLIRAnswers,
  /// Of those answers, the ones the oracle shows wrong.
  ClassMLIRWrong,
  NumPairCounters
};

/// The scalar counters.
enum Counter : unsigned {
  Programs,
  ProgramsWithElse,
  ProgramsRun,
  ProgramsTooLong,
  Records,
  LoopCarriedChecked,
  RealDependences,
  ExactNoDependence,
  SpuriousHasDependence,
  FailureVerdicts,
  SameIterationRecords,
  SpuriousSameIteration,
  LoopsChecked,
  ParallelLoops,
  SequentialLoops,
  UnknownLoops,
  ParallelViolations,
  SequentialCarrying,
  UnknownCarrying,
  LoopsNotChecked,
  /// Loops checked that are dimensions of an `affine.parallel`, and of them
  /// those the report calls parallel, sequential and unknown.
  ParallelDimensions,
  ParallelDimensionsParallel,
  ParallelDimensionsSequential,
  ParallelDimensionsUnknown,
  /// Loops checked with a memory operation (`memref.dealloc` included) on a
  /// buffer allocated inside them, directly or through a view.
  LoopsOnOwnBuffers,
  /// Of them, those the report calls parallel, sequential and unknown.
  OwnBufferParallel,
  OwnBufferSequential,
  OwnBufferUnknown,
  /// Of the parallel ones, those with a loop-carried record at the loop,
  /// not `NoDependence` and not of two reads, on buffers allocated inside
  /// it: parallel only because such buffers carry nothing.
  ParallelThroughOwnBuffers,
  /// Loops checked whose memory operations all touch buffers allocated
  /// inside them.
  LoopsOnlyOnOwnBuffers,
  /// Of them, those the report does not call parallel: problems.
  OnlyOwnBuffersNotParallel,
  /// Loops checked with a memory operation on a buffer allocated outside
  /// them, directly or through a view.
  LoopsOnOuterAllocations,
  /// Of them, those that carry a real dependence.
  OuterAllocationCarrying,
  /// Loops the report calls reductions, and of them those that carry a
  /// real dependence through memory: problems.
  ReductionLoops,
  ReductionViolations,
  /// Loops that carry values in `iter_args` (or combine them, as an
  /// `affine.parallel` with reductions does), of which reductions by their
  /// shape, and those the report calls parallel: problems.
  CarryingLoops,
  CarryingReductionShapes,
  CarryingParallel,
  /// Loops checked that hold a linalg structured op, of which those the
  /// report calls parallel and unknown, and those that carry a real
  /// dependence.
  StructuredOpLoops,
  StructuredOpParallel,
  StructuredOpUnknown,
  StructuredOpCarrying,
  /// Loops checked inside or around a loop of huge bounds or steps, likewise.
  HugeSpanLoops,
  HugeSpanParallel,
  HugeSpanUnknown,
  HugeSpanCarrying,
  /// The report's ordering records (DependenceRecord::inTable false).
  OrderingRecords,
  /// Of them, those with a real dependence behind them.
  OrderingRealRecords,
  /// Of them, the `Failure` ones.
  OrderingFailures,
  /// Ordering pairs with a real dependence within one iteration, each of
  /// which needs an ordering record.
  OrderingRealPairs,
  /// Problems found in the ordering records.
  OrderingProblems,
  NumCounters
};

/// The shapes of ordering pairs (isOrderingPair) whose records are counted
/// apart, to show that the programs reach each of them.
enum OrderingShape : unsigned {
  /// Both lie in loops, but share no loop dimension: separate nests.
  SeparateNests,
  /// The source lies outside every loop.
  SourceOutsideLoops,
  /// The destination lies outside every loop.
  DestinationOutsideLoops,
  /// The two share loop dimensions: the destination lies in an `affine.for`
  /// that does not surround the source, or in `affine.parallel` dimensions
  /// only.
  SharingLoops,
  /// One of the two lies in an `affine.if`.
  OrderingInAffineIf,
  /// One of the two lies in an `affine.parallel`.
  OrderingInParallel,
  /// One of the two lies in an `scf.if`.
  OrderingInScfIf,
  /// One of the two lies in an `scf.for`.
  OrderingInScfFor,
  /// One of the two lies in a `gpu.launch`.
  OrderingInLaunch,
  /// One of the two lies in a region of several blocks.
  OrderingInSeveralBlocks,
  /// One of the two lies in a block on a cycle of branches.
  OrderingInBlockCycle,
  /// One of the two lies in an `scf.forall`.
  OrderingInForall,
  /// One of the two lies in an `async.execute`.
  OrderingInAsync,
  NumOrderingShapes
};

const char *const kOrderingShapeNames[NumOrderingShapes] = {
    "in separate loop nests",
    "source outside every loop",
    "destination outside every loop",
    "sharing loop dimensions",
    "in affine.if",
    "in affine.parallel",
    "in scf.if",
    "in scf.for",
    "in gpu.launch",
    "in a region of several blocks",
    "in a cycle of blocks",
    "in scf.forall",
    "in async.execute"};

/// The counters of one shape of ordering pairs.
enum OrderingCounter : unsigned {
  /// Ordering records of such pairs.
  ShapeRecords,
  /// Real dependences within one iteration of such pairs.
  ShapeRealPairs,
  /// Problems found in such pairs.
  ShapeProblems,
  NumOrderingCounters
};

constexpr unsigned kNumValues = NumCounters + NumConstructs +
                                NumPairClasses * NumPairCounters +
                                NumOrderingShapes * NumOrderingCounters;

/// Whether to print what the oracle finds in MLIR's own answers.
bool showMLIRFindings = false;

/// What the checks found, summed over programs.
struct Findings {
  /// The counters, the programs using each construct, and the counters of
  /// each class of pairs, one after the other.
  std::array<int64_t, kNumValues> values = {};
  /// One line per problem found, each naming its seed.
  std::vector<std::string> problems;
  /// The seeds of the programs with problems.
  std::vector<uint64_t> failedSeeds;

  int64_t &operator[](Counter counter) { return values[counter]; }
  int64_t operator[](Counter counter) const { return values[counter]; }
  int64_t &programsUsing(unsigned construct) {
    return values[NumCounters + construct];
  }
  int64_t &of(unsigned pairClass, PairCounter counter) {
    return values[NumCounters + NumConstructs + pairClass * NumPairCounters +
                  counter];
  }
  int64_t &of(OrderingShape shape, OrderingCounter counter) {
    return values[NumCounters + NumConstructs +
                  NumPairClasses * NumPairCounters +
                  shape * NumOrderingCounters + counter];
  }

  void add(const Findings &other) {
    for (unsigned i = 0; i < kNumValues; ++i)
      values[i] += other.values[i];
    problems.insert(problems.end(), other.problems.begin(),
                    other.problems.end());
    failedSeeds.insert(failedSeeds.end(), other.failedSeeds.begin(),
                       other.failedSeeds.end());
  }

  /// Flattens the findings into lines for a pipe: counters first, then one
  /// problem per line.
  std::string serialize() const {
    std::string result;
    llvm::raw_string_ostream os(result);
    llvm::interleave(values, os, " ");
    os << "\n";
    for (const std::string &problem : problems) {
      std::string line = problem;
      std::replace(line.begin(), line.end(), '\n', ' ');
      os << line << "\n";
    }
    return result;
  }

  static Findings deserialize(StringRef text, uint64_t seed) {
    Findings findings;
    auto [counters, rest] = text.split('\n');
    SmallVector<StringRef, kNumValues> fields;
    counters.split(fields, ' ');
    if (fields.size() != kNumValues) {
      findings[Programs] = 1;
      findings.problems.push_back("seed " + std::to_string(seed) +
                                  ": the checking process sent no result");
      findings.failedSeeds.push_back(seed);
      return findings;
    }
    for (auto [field, value] : llvm::zip(fields, findings.values))
      field.getAsInteger(10, value);
    SmallVector<StringRef, 4> lines;
    rest.split(lines, '\n', -1, /*KeepEmpty=*/false);
    for (StringRef line : lines)
      findings.problems.push_back(line.str());
    if (!findings.problems.empty())
      findings.failedSeeds.push_back(seed);
    return findings;
  }

  void print(llvm::raw_ostream &os) {
    const Findings &self = *this;
    os << "random programs: " << self[Programs] << " generated ("
       << self[ProgramsWithElse] << " with else regions), " << self[ProgramsRun]
       << " run against the oracle, " << self[ProgramsTooLong]
       << " too long to run\n"
       << "records: " << self[Records] << ", loop-carried checked "
       << self[LoopCarriedChecked] << " (" << self[RealDependences]
       << " real dependences, " << self[ExactNoDependence]
       << " confirmed NoDependence, " << self[FailureVerdicts] << " Failure, "
       << self[SpuriousHasDependence]
       << " HasDependence without a real dependence in constant "
          "programs); same-iteration "
       << self[SameIterationRecords] << " (" << self[SpuriousSameIteration]
       << " whose source never runs in the destination's iteration)\n";
    os << "programs using each construct:";
    for (unsigned construct = 0; construct < NumConstructs; ++construct)
      os << (construct ? "," : "") << " " << kConstructNames[construct] << " "
         << programsUsing(construct);
    os << "\nrecords by pair class (checked, real, problems; Failure "
          "records given MLIR's own answer, of which the oracle shows "
          "wrong):\n";
    for (unsigned pairClass = 0; pairClass < NumPairClasses; ++pairClass)
      os << "  " << kPairClassNames[pairClass] << ": "
         << of(pairClass, ClassRecords) << ", " << of(pairClass, ClassReal)
         << ", " << of(pairClass, ClassProblems) << "; "
         << of(pairClass, ClassMLIRAnswers) << ", "
         << of(pairClass, ClassMLIRWrong) << "\n";
    os << "report loop verdicts: " << self[LoopsChecked] << " loops checked, "
       << self[ParallelLoops] << " parallel (" << self[ParallelViolations]
       << " carrying a real dependence), " << self[SequentialLoops]
       << " sequential (" << self[SequentialCarrying]
       << " carrying a real dependence), " << self[UnknownLoops] << " unknown ("
       << self[UnknownCarrying] << " carrying a real dependence), "
       << self[ReductionLoops] << " reduction (" << self[ReductionViolations]
       << " carrying a real dependence); " << self[LoopsNotChecked]
       << " loops not checked\n";
    os << "loops carrying values: " << self[CarryingLoops] << " ("
       << self[CarryingReductionShapes] << " of reductions only; "
       << self[CarryingParallel]
       << " parallel, or reductions of a value that is none)\n";
    os << "loops holding linalg ops: " << self[StructuredOpLoops] << " ("
       << self[StructuredOpParallel] << " parallel, "
       << self[StructuredOpUnknown] << " unknown; "
       << self[StructuredOpCarrying]
       << " carrying a real dependence); loops in or around loops of huge "
          "bounds or steps: "
       << self[HugeSpanLoops] << " (" << self[HugeSpanParallel] << " parallel, "
       << self[HugeSpanUnknown] << " unknown; " << self[HugeSpanCarrying]
       << " carrying a real dependence)\n";
    os << "affine.parallel dimensions checked: " << self[ParallelDimensions]
       << " (" << self[ParallelDimensionsParallel] << " parallel, "
       << self[ParallelDimensionsSequential] << " sequential, "
       << self[ParallelDimensionsUnknown] << " unknown)\n";
    os << "loops on buffers allocated inside them: " << self[LoopsOnOwnBuffers]
       << " (" << self[OwnBufferParallel] << " parallel, of which "
       << self[ParallelThroughOwnBuffers]
       << " with records carried on those buffers; "
       << self[OwnBufferSequential] << " sequential, " << self[OwnBufferUnknown]
       << " unknown); only on such buffers: " << self[LoopsOnlyOnOwnBuffers]
       << " (" << self[OnlyOwnBuffersNotParallel]
       << " not parallel); on buffers allocated outside them: "
       << self[LoopsOnOuterAllocations] << " (" << self[OuterAllocationCarrying]
       << " carrying a real dependence)\n";
    os << "report ordering records: " << self[OrderingRecords] << " checked ("
       << self[OrderingRealRecords] << " with a real dependence, "
       << self[OrderingFailures] << " Failure); " << self[OrderingRealPairs]
       << " real dependences within one iteration beyond the table; "
       << self[OrderingProblems] << " problems\n";
    os << "ordering pairs by shape (records, real dependences, problems):\n";
    for (unsigned shape = 0; shape < NumOrderingShapes; ++shape)
      os << "  " << kOrderingShapeNames[shape] << ": "
         << of(OrderingShape(shape), ShapeRecords) << ", "
         << of(OrderingShape(shape), ShapeRealPairs) << ", "
         << of(OrderingShape(shape), ShapeProblems) << "\n";
  }
};

/// Whether `op` lies, at any depth within its affine scope, in the else
/// region of an `affine.if`. (MLIR builds the iteration domain of an
/// operation from the affine operations within its scope: an `affine.if`
/// around a `gpu.launch` plays no part in it.)
bool isInElseRegion(Operation *op) {
  for (Operation *parent = op->getParentOp();
       parent && !parent->hasTrait<OpTrait::AffineScope>();
       op = parent, parent = parent->getParentOp())
    if (auto ifOp = dyn_cast<affine::AffineIfOp>(parent))
      if (op->getParentRegion() == &ifOp.getElseRegion())
        return true;
  return false;
}

/// Returns whether `loopOp` is an affine loop whose bounds or steps hold a
/// constant of magnitude 2^60 or more.
bool hasHugeBounds(Operation *loopOp) {
  constexpr int64_t kHuge = int64_t(1) << 60;
  auto isHuge = [&](int64_t value) {
    return value >= kHuge || value <= -kHuge;
  };
  auto hasHugeConstant = [&](AffineMap map) {
    bool found = false;
    for (AffineExpr result : map.getResults())
      result.walk([&](AffineExpr expr) {
        if (auto constant = dyn_cast<AffineConstantExpr>(expr))
          found |= isHuge(constant.getValue());
      });
    return found;
  };
  if (auto forOp = dyn_cast<affine::AffineForOp>(loopOp))
    return isHuge(forOp.getStepAsInt()) ||
           hasHugeConstant(forOp.getLowerBoundMap()) ||
           hasHugeConstant(forOp.getUpperBoundMap());
  if (auto parallelOp = dyn_cast<affine::AffineParallelOp>(loopOp))
    return llvm::any_of(parallelOp.getSteps(), isHuge) ||
           hasHugeConstant(parallelOp.getLowerBoundsMap()) ||
           hasHugeConstant(parallelOp.getUpperBoundsMap());
  return false;
}

/// Whether `op` lies inside an operation of type `OpTy`.
template <typename OpTy> bool isInside(Operation *op) {
  return op->getParentOfType<OpTy>() != nullptr;
}

/// Returns the classes of `op` by the control flow around it: in a region of
/// several blocks, in a block on a cycle of branches, in `scf.forall`, in
/// `async.execute`.
unsigned getControlFlowClasses(Operation *op) {
  unsigned classes = 0;
  for (Operation *at = op; at && at->getBlock(); at = at->getParentOp()) {
    Block *block = at->getBlock();
    if (!block->getParent()->hasOneBlock())
      classes |= 1u << InSeveralBlocks;
    SmallVector<Block *, 4> worklist(block->getSuccessors());
    DenseSet<Block *> reached;
    while (!worklist.empty()) {
      Block *next = worklist.pop_back_val();
      if (reached.insert(next).second)
        llvm::append_range(worklist, next->getSuccessors());
    }
    if (reached.contains(block))
      classes |= 1u << InBlockCycle;
  }
  if (isInside<scf::ForallOp>(op))
    classes |= 1u << InForall;
  if (isInside<async::ExecuteOp>(op))
    classes |= 1u << InAsync;
  return classes;
}

/// What the pair classes need to know of one memory operation.
struct AccessTraits {
  /// The pair classes of the operation alone, a bit per class.
  unsigned classes = 0;
  /// The memref.
  Value memref;
  /// The buffers it may name.
  SmallVector<PossibleBuffer, 2> buffers;
};

/// Returns the subscript operands of the memory operation `op`, with the
/// `affine.apply` operations that compute them composed in.
SmallVector<Value, 4> getComposedSubscriptOperands(Operation *op) {
  if (auto transfer = dyn_cast<VectorTransferOpInterface>(op)) {
    SmallVector<Value, 4> operands(transfer.getIndices());
    AffineMap map =
        AffineMap::getMultiDimIdentityMap(operands.size(), op->getContext());
    affine::fullyComposeAffineMapAndOperands(&map, &operands);
    return operands;
  }
  affine::AffineValueMap accessMap;
  affine::MemRefAccess(op).getAccessMap(&accessMap);
  return SmallVector<Value, 4>(accessMap.getOperands());
}

/// Returns the indices of the memory operation `op`, as written.
SmallVector<Value, 4> getIndices(Operation *op) {
  if (auto transfer = dyn_cast<VectorTransferOpInterface>(op))
    return SmallVector<Value, 4>(transfer.getIndices());
  affine::MemRefAccess access(op);
  return SmallVector<Value, 4>(access.indices);
}

/// Returns the traits of the memory operation `op`.
AccessTraits getAccessTraits(Operation *op) {
  AccessTraits traits;
  traits.memref = ostrel::analysis::getAccessedMemRef(op);
  if (isa<VectorTransferOpInterface>(op))
    traits.classes |= 1u << VectorTransfers;

  // Subscripts, through `affine.apply` chains.
  SmallVector<Value, 8> subscripts(getIndices(op));
  while (!subscripts.empty()) {
    Operation *def = subscripts.pop_back_val().getDefiningOp();
    if (isa_and_nonnull<affine::AffineDelinearizeIndexOp,
                        affine::AffineLinearizeIndexOp>(def))
      traits.classes |= 1u << OpaqueSubscripts;
    else if (auto apply = dyn_cast_or_null<affine::AffineApplyOp>(def))
      llvm::append_range(subscripts, apply.getMapOperands());
  }

  // The memref, through views and `iter_args`.
  SmallVector<Value, 4> memrefs = {traits.memref};
  DenseSet<Value> visited;
  while (!memrefs.empty()) {
    Value memref = memrefs.pop_back_val();
    if (!visited.insert(memref).second)
      continue;
    Operation *def = memref.getDefiningOp();
    if (def && def->getParentOfType<affine::AffineForOp>())
      traits.classes |= 1u << VaryingMemRefs;
    if (auto arg = dyn_cast<BlockArgument>(memref))
      if (isa<affine::AffineForOp>(arg.getOwner()->getParentOp()))
        traits.classes |= 1u << VaryingMemRefs;
    if (auto view = dyn_cast_or_null<ViewLikeOpInterface>(def))
      memrefs.push_back(view.getViewSource());
    else if (auto transpose = dyn_cast_or_null<memref::TransposeOp>(def))
      memrefs.push_back(transpose.getIn());
  }
  traits.buffers = getPossibleBuffers(traits.memref);
  if (llvm::any_of(traits.buffers, [](const PossibleBuffer &buffer) {
        return buffer.root &&
               isa_and_nonnull<memref::AllocOp, memref::AllocaOp>(
                   buffer.root.getDefiningOp());
      }))
    traits.classes |= 1u << AllocatedBuffers;

  if (auto launch = op->getParentOfType<gpu::LaunchOp>())
    traits.classes |=
        1u << (isInside<affine::AffineForOp>(launch) ? ScopeInLoop
                                                     : ScopeOutsideLoops);
  for (auto loop = op->getParentOfType<affine::AffineForOp>(); loop;
       loop = loop->getParentOfType<affine::AffineForOp>())
    if (isInside<affine::AffineParallelOp>(loop))
      traits.classes |= 1u << ForInParallel;
  if (isa<VectorType>(
          cast<MemRefType>(traits.memref.getType()).getElementType()))
    traits.classes |= 1u << VectorElements;
  if (isInside<scf::IfOp>(op))
    traits.classes |= 1u << InScfIf;
  if (isInside<scf::ForOp>(op))
    traits.classes |= 1u << InScfFor;
  if (isInside<linalg::LinalgOp>(op))
    traits.classes |= 1u << InPayload;
  for (Operation *parent = op->getParentOp(); parent;
       parent = parent->getParentOp())
    if (hasHugeBounds(parent))
      traits.classes |= 1u << InHugeSpan;
  traits.classes |= getControlFlowClasses(op);
  return traits;
}

/// Returns the pair classes of the pair of `source` and `destination`.
unsigned getPairClasses(const AccessTraits &source,
                        const AccessTraits &destination) {
  unsigned classes = source.classes | destination.classes;
  if (source.memref == destination.memref)
    return classes;
  bool shared = llvm::any_of(source.buffers, [&](const PossibleBuffer &buffer) {
    return llvm::is_contained(destination.buffers, buffer);
  });
  auto isGlobal = [](const PossibleBuffer &buffer) {
    return bool(buffer.global);
  };
  if (shared)
    classes |= 1u << AliasingMemRefs;
  else if (llvm::any_of(source.buffers, isGlobal) ||
           llvm::any_of(destination.buffers, isGlobal))
    classes |= 1u << DistinctGlobals;
  return classes;
}

/// The pair classes where MLIR's answer can be wrong, which the table mends.
constexpr unsigned kMendedClasses =
    1u << OpaqueSubscripts | 1u << VaryingMemRefs | 1u << AliasingMemRefs |
    1u << DistinctGlobals | 1u << ScopeInLoop | 1u << InHugeSpan;

/// MLIR's own answer is asked for pairs with at most this many loop
/// dimensions around the source and the destination together.
constexpr unsigned kMaxMLIRDimensions = 6;

/// Returns the induction variable of `loop`, a loop dimension of a report.
Value getInductionVar(const ostrel::report::Loop &loop) {
  if (auto forOp = dyn_cast<affine::AffineForOp>(loop.op))
    return forOp.getInductionVar();
  return cast<affine::AffineParallelOp>(loop.op)
      .getIVs()[loop.inductionVarIndex];
}

/// Returns the shapes of the ordering pair of `source` and `destination`, a
/// bit per shape.
unsigned getOrderingShapes(Operation *source, Operation *destination) {
  auto isOutsideLoops = [](Operation *op) {
    return getEnclosingInductionVariables(op).empty() &&
           !isInside<scf::ForOp>(op);
  };
  unsigned shapes = 0;
  if (isOutsideLoops(source))
    shapes |= 1u << SourceOutsideLoops;
  if (isOutsideLoops(destination))
    shapes |= 1u << DestinationOutsideLoops;
  SmallVector<Value, 6> sourceIVs = getEnclosingInductionVariables(source);
  SmallVector<Value, 6> destIVs = getEnclosingInductionVariables(destination);
  if (!sourceIVs.empty() && !destIVs.empty())
    shapes |= 1u << (sourceIVs[0] == destIVs[0] ? SharingLoops : SeparateNests);
  for (Operation *op : {source, destination}) {
    if (isInside<affine::AffineIfOp>(op))
      shapes |= 1u << OrderingInAffineIf;
    if (isInside<affine::AffineParallelOp>(op))
      shapes |= 1u << OrderingInParallel;
    if (isInside<scf::IfOp>(op))
      shapes |= 1u << OrderingInScfIf;
    if (isInside<scf::ForOp>(op))
      shapes |= 1u << OrderingInScfFor;
    if (isInside<gpu::LaunchOp>(op))
      shapes |= 1u << OrderingInLaunch;
    // The control-flow classes and shapes come in the same order.
    unsigned classes = getControlFlowClasses(op);
    for (unsigned offset = 0; offset < 4; ++offset)
      if (classes & (1u << (InSeveralBlocks + offset)))
        shapes |= 1u << (OrderingInSeveralBlocks + offset);
  }
  return shapes;
}

/// Returns the induction variables of the loop dimensions (`affine.for` and
/// `affine.parallel`) around `op` within its affine scope, outermost first and
/// those of one `affine.parallel` in order: the dimensions of MLIR's test.
SmallVector<Value, 6> getScopeIVs(Operation *op) {
  SmallVector<Value, 6> ivs;
  for (Operation *parent = op->getParentOp();
       parent && !parent->hasTrait<OpTrait::AffineScope>();
       parent = parent->getParentOp()) {
    if (auto forOp = dyn_cast<affine::AffineForOp>(parent))
      ivs.push_back(forOp.getInductionVar());
    else if (auto parallelOp = dyn_cast<affine::AffineParallelOp>(parent))
      ivs.append(parallelOp.getIVs().rbegin(), parallelOp.getIVs().rend());
  }
  std::reverse(ivs.begin(), ivs.end());
  return ivs;
}

/// Appends to `shared` the induction variables of the loop dimensions
/// around both `source` and `destination` within their affine scopes,
/// outermost first.
void getSharedScopeIVs(Operation *source, Operation *destination,
                       SmallVectorImpl<Value> &shared) {
  for (auto [sourceIV, destIV] :
       llvm::zip(getScopeIVs(source), getScopeIVs(destination))) {
    if (sourceIV != destIV)
      break;
    shared.push_back(sourceIV);
  }
}

/// Returns the number of `affine.for` loops around both `source` and
/// `destination` within their affine scopes.
unsigned getNumSharedForOps(Operation *source, Operation *destination) {
  SmallVector<Operation *, 6> sourceLoops = getEnclosingForOps(source);
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  unsigned length = 0;
  while (length < sourceLoops.size() && length < destLoops.size() &&
         sourceLoops[length] == destLoops[length])
    ++length;
  return length;
}

/// Returns the memref that `op` touches, when it is an affine access,
/// `memref.load`, `memref.store` or `memref.dealloc`; null otherwise.
Value getTouchedMemRef(Operation *op) {
  if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface,
          VectorTransferOpInterface>(op))
    return ostrel::analysis::getAccessedMemRef(op);
  if (auto load = dyn_cast<memref::LoadOp>(op))
    return load.getMemRef();
  if (auto store = dyn_cast<memref::StoreOp>(op))
    return store.getMemRef();
  if (auto dealloc = dyn_cast<memref::DeallocOp>(op))
    return dealloc.getMemref();
  return nullptr;
}

/// Returns the `memref.alloc` or `memref.alloca` whose buffer `memref` names,
/// itself or through views; null when it names another buffer, or when it
/// may name several (a memref `iter_args`).
Operation *getAllocation(Value memref) {
  while (auto view = memref.getDefiningOp<ViewLikeOpInterface>())
    memref = view.getViewSource();
  Operation *def = memref.getDefiningOp();
  return isa_and_nonnull<memref::AllocOp, memref::AllocaOp>(def) ? def
                                                                 : nullptr;
}

/// Returns whether `memref` names a buffer allocated inside `loopOp`, anew
/// in each of its iterations.
bool isAllocatedInside(Value memref, Operation *loopOp) {
  Operation *allocation = getAllocation(memref);
  return allocation && loopOp->isProperAncestor(allocation);
}

/// The checks of one program.
class ProgramChecker {
public:
  ProgramChecker(const RandomProgram &program, MLIRContext &context,
                 Findings &findings)
      : program(program), context(context), findings(findings) {}

  void check();

private:
  bool checkShape(func::FuncOp func);
  void checkMeaning(func::FuncOp func);
  /// Replaces, in a copy of the table, each `Failure` record of a pair
  /// class where MLIR's test can be wrong by MLIR's own answer; returns the
  /// copy, with the pairs (source, destination) whose records it replaced in
  /// `replacedPairs`.
  std::vector<std::vector<PlacedRecord>>
  withMLIRAnswers(std::set<std::pair<int, int>> &replacedPairs);
  /// Checks that every `Failure` record, of the table and among the ordering
  /// records, has a cause, whose construct the pair really holds, and that
  /// the report explains each of them.
  void checkFailureCauses(func::FuncOp func,
                          const ostrel::report::FunctionReport &report);
  /// Returns what is wrong with `cause`, the cause of a `Failure` record of
  /// the pair (`source`, `destination`), carried by `loop` (null for a
  /// record within one iteration); empty when its construct is present.
  std::string checkCause(const FailureCause &cause, Operation *source,
                         Operation *destination, Operation *loop);
  /// Checks the report's loop verdicts against `traces`.
  void checkLoopVerdicts(const ostrel::report::FunctionReport &report,
                         ArrayRef<ExecutionTrace> traces);
  /// Checks the verdict of `loop` against the values it carries: never
  /// parallel when it carries one, a reduction only when each has the shape
  /// of one.
  void checkCarriedValues(const ostrel::report::Loop &loop);
  /// Checks what the ordering records of `report` say of themselves, and
  /// notes which pairs they cover.
  void checkOrderingRecords(const ostrel::report::FunctionReport &report);
  /// Checks that every dependence within one iteration of an ordering pair
  /// that `oracle` found has its ordering record.
  void checkOrderingCompleteness(const DependenceOracle &oracle);
  /// Reports a problem of the ordering pair (`source`, `destination`).
  void orderingProblem(unsigned source, unsigned destination,
                       const Twine &message);
  /// Adds the oracle's problems from the `from`-th on to the findings.
  void addOracleProblems(const DependenceOracle &oracle, size_t &from);
  void problem(const Twine &message) {
    findings.problems.push_back("seed " + std::to_string(program.seed) + ": " +
                                message.str());
  }

  const RandomProgram &program;
  MLIRContext &context;
  Findings &findings;

  std::unique_ptr<MemoryDependenceAnalysis> analysis;
  SmallVector<Operation *, 16> memoryOps;
  SmallVector<AccessTraits, 16> traits;
  /// Per destination, its records as placed.
  std::vector<std::vector<PlacedRecord>> placed;
  /// The pairs (source, destination) of the report's ordering records, one
  /// entry per record.
  std::vector<std::pair<unsigned, unsigned>> orderingRecordPairs;
  /// The pairs with an ordering record `HasDependence` or `Failure`.
  std::set<std::pair<unsigned, unsigned>> orderedPairs;
};

} // namespace

void ProgramChecker::check() {
  ++findings[Programs];
  std::string diagnostics;
  OwningOpRef<ModuleOp> module =
      tryParseModule(context, program.text, diagnostics);
  if (!module) {
    problem("the generated program does not parse: " + diagnostics);
    return;
  }
  std::array<unsigned, NumConstructs> constructs =
      getConstructCounts(program.constructs);
  for (unsigned construct = 0; construct < NumConstructs; ++construct)
    findings.programsUsing(construct) += constructs[construct] != 0;
  func::FuncOp func = getFirstFunction(*module);
  memoryOps = collectMemoryOps(func);
  for (Operation *op : memoryOps)
    traits.push_back(getAccessTraits(op));
  if (llvm::any_of(memoryOps, isInElseRegion))
    ++findings[ProgramsWithElse];
  if (checkShape(func))
    checkMeaning(func);
}

bool ProgramChecker::checkShape(func::FuncOp func) {
  unsigned numLoopLevels = getLoopNestDepth(func);
  DependenceAnalysisOptions analysisOptions;
  analysisOptions.analyseVectorTransfers = true;
  analysis = std::make_unique<MemoryDependenceAnalysis>(func, analysisOptions);
  placed.resize(memoryOps.size());
  bool ok = true;
  for (auto [dstIndex, destination] : llvm::enumerate(memoryOps)) {
    ArrayRef<MemoryDependence> records = analysis->getDependences(destination);
    findings[Records] += records.size();
    SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);

    auto mismatch = [&](const Twine &what) {
      std::string listed;
      for (const MemoryDependence &record : records)
        listed += "\n    " + describeRecord(record, memoryOps);
      problem("list of #" + Twine(dstIndex) + ": " + what + "; it holds" +
              listed);
      ok = false;
    };
    // The depth and kind of each record, from its position.
    std::vector<PlacedRecord> &slots = placed[dstIndex];
    std::string what;
    if (!placeRecords(memoryOps, destination, numLoopLevels, records, slots,
                      what) ||
        !matchesAnalysisPlacement(*analysis, destination, slots, what)) {
      mismatch(what);
      continue;
    }
    for (auto [index, slot] : llvm::enumerate(slots)) {
      const MemoryDependence &record = slot.record;
      Operation *source = record.sourceOp;
      bool equalAccesses = isSameIterationDue(source, destination, slot.depth);
      if (!slot.sameIteration) {
        // Equal accesses always have a same-iteration record (whether any
        // other pair needs one, the oracle tells).
        bool followed =
            index + 1 < slots.size() && slots[index + 1].sameIteration;
        if (!followed && slot.depth == destLoops.size() && equalAccesses) {
          mismatch("a same-iteration record of #" +
                   Twine(llvm::find(memoryOps, source) - memoryOps.begin()) +
                   " is missing");
          break;
        }
        continue;
      }
      // Whether its source runs first in an iteration, the oracle reads off
      // the runs.
      bool zeroOnDestLoops = record.components.size() == destLoops.size();
      for (auto [component, loop] : llvm::zip(record.components, destLoops))
        zeroOnDestLoops &=
            component.op == loop && component.lb == 0 && component.ub == 0;
      bool hasZeros =
          record.kind == DependenceResult::HasDependence && zeroOnDestLoops;
      bool undecided =
          record.kind == DependenceResult::Failure && record.components.empty();
      if (equalAccesses ? !hasZeros : !hasZeros && !undecided) {
        mismatch("a same-iteration record is not HasDependence with [0, 0] "
                 "on each loop of the destination (for equal accesses "
                 "always), or Failure without components");
        break;
      }
    }
  }
  if (!ok)
    return false;

  for (const std::vector<PlacedRecord> &records : placed) {
    for (const PlacedRecord &slot : records) {
      if (slot.sameIteration)
        ++findings[SameIterationRecords];
      else
        findings[FailureVerdicts] +=
            slot.record.kind == DependenceResult::Failure;
    }
  }
  return true;
}

void ProgramChecker::addOracleProblems(const DependenceOracle &oracle,
                                       size_t &from) {
  ArrayRef<std::string> problems = oracle.getProblems();
  ArrayRef<std::pair<int, int>> pairs = oracle.getProblemPairs();
  for (; from < problems.size(); ++from) {
    problem(problems[from]);
    auto [source, destination] = pairs[from];
    if (source < 0 || destination < 0)
      continue;
    unsigned classes = getPairClasses(traits[source], traits[destination]);
    for (unsigned pairClass = 0; pairClass < NumPairClasses; ++pairClass)
      if (classes & (1u << pairClass))
        ++findings.of(pairClass, ClassProblems);
  }
}

std::vector<std::vector<PlacedRecord>>
ProgramChecker::withMLIRAnswers(std::set<std::pair<int, int>> &replacedPairs) {
  std::vector<std::vector<PlacedRecord>> copy;
  for (auto [dstIndex, records] : llvm::enumerate(placed)) {
    std::vector<PlacedRecord> &list = copy.emplace_back();
    for (const PlacedRecord &record : records) {
      unsigned srcIndex =
          llvm::find(memoryOps, record.record.sourceOp) - memoryOps.begin();
      unsigned classes =
          getPairClasses(traits[srcIndex], traits[dstIndex]) & kMendedClasses;
      MemoryDependence answer;
      if (record.record.kind != DependenceResult::Failure || !classes ||
          isInElseRegion(record.record.sourceOp) ||
          isInElseRegion(memoryOps[dstIndex]) ||
          !getMLIRAnswer(record, memoryOps[dstIndex], kMaxMLIRDimensions,
                         answer)) {
        list.push_back(record);
        continue;
      }
      for (unsigned pairClass = 0; pairClass < NumPairClasses; ++pairClass)
        if (classes & (1u << pairClass))
          ++findings.of(pairClass, ClassMLIRAnswers);
      replacedPairs.insert({int(srcIndex), int(dstIndex)});
      // Where MLIR rules out a dependence within one iteration, the table
      // would hold no same-iteration record.
      if (record.sameIteration && answer.kind == DependenceResult::NoDependence)
        continue;
      list.push_back(record);
      list.back().record = answer;
    }
  }
  return copy;
}

void ProgramChecker::checkMeaning(func::FuncOp func) {
  // Symbolic programs run with several sizes, programs with a condition
  // with both of its values; a dependence real for one of them must be in
  // the table.
  SmallVector<int64_t, 3> sizes = {3};
  if (program.features.symbolic)
    sizes = {1, 2, 4};
  SmallVector<bool, 2> conditions = {false};
  if (program.hasCondition)
    conditions = {false, true};
  // An `async.execute` region runs where it stands in one run, and as late
  // as it may in another.
  bool hasAsync =
      program.constructs.awaitedAsyncs + program.constructs.unawaitedAsyncs;
  SmallVector<std::pair<bool, bool>, 4> runs;
  for (bool condition : conditions)
    for (bool deferAsync : {false, true})
      if (!deferAsync || hasAsync)
        runs.push_back({condition, deferAsync});
  ostrel::report::FunctionReport report =
      ostrel::report::buildFunctionReport(func, *analysis);
  checkOrderingRecords(report);
  checkFailureCauses(func, report);

  DependenceOracle oracle(memoryOps, placed);
  std::set<std::pair<int, int>> replacedPairs;
  DependenceOracle mlirOracle(memoryOps, withMLIRAnswers(replacedPairs));
  size_t reportedProblems = 0;
  std::vector<ExecutionTrace> traces;
  for (int64_t size : sizes) {
    for (auto [condition, deferAsync] : runs) {
      ExecutionTrace &trace = traces.emplace_back();
      std::string error;
      InterpreterOptions options;
      options.deferAsync = deferAsync;
      options.indexArguments = {size};
      if (program.hasCondition)
        options.conditionArguments = {condition};
      options.maxInstances = 20000;
      options.followViews = true;
      if (!interpretAffineFunction(func, options, trace, error)) {
        addOracleProblems(oracle, reportedProblems);
        if (StringRef(error).starts_with("too many")) {
          ++findings[ProgramsTooLong];
        } else {
          problem("the program cannot be run: " + error);
        }
        return;
      }
      oracle.checkTrace(trace);
      if (!replacedPairs.empty())
        mlirOracle.checkTrace(trace);
    }
  }
  ++findings[ProgramsRun];

  OracleCounts counts = oracle.finish();
  addOracleProblems(oracle, reportedProblems);
  findings[LoopCarriedChecked] += counts.loopCarried;
  findings[RealDependences] += counts.realDependences;
  findings[ExactNoDependence] += counts.exactNoDependence;
  // A symbolic program runs with a few sizes only: a dependence that none
  // of them shows may still be real.
  if (!program.features.symbolic) {
    findings[SpuriousHasDependence] += counts.conservativeHasDependence;
    findings[SpuriousSameIteration] +=
        counts.conservativeSameIteration + counts.undecidedSameIteration;
  }

  // The records of each class, and which of them are real.
  for (auto [dstIndex, records] : llvm::enumerate(placed)) {
    for (auto [index, record] : llvm::enumerate(records)) {
      unsigned srcIndex =
          llvm::find(memoryOps, record.record.sourceOp) - memoryOps.begin();
      unsigned classes = getPairClasses(traits[srcIndex], traits[dstIndex]);
      bool real = oracle.isRecordReal(dstIndex, index);
      for (unsigned pairClass = 0; pairClass < NumPairClasses; ++pairClass) {
        if (!(classes & (1u << pairClass)))
          continue;
        ++findings.of(pairClass, ClassRecords);
        findings.of(pairClass, ClassReal) += real;
      }
    }
  }

  // What the oracle finds in MLIR's own answers: a problem of a pair whose
  // record was replaced counts for the pair's classes. (The table's own
  // problems, in the records left alone, show up in the copy too.)
  if (!replacedPairs.empty()) {
    mlirOracle.finish();
    for (auto [index, pair] : llvm::enumerate(mlirOracle.getProblemPairs())) {
      if (!replacedPairs.count(pair))
        continue;
      auto [source, destination] = pair;
      if (showMLIRFindings)
        llvm::outs() << "seed " << program.seed << ", MLIR's own answer: "
                     << mlirOracle.getProblems()[index] << "\n";
      unsigned classes =
          getPairClasses(traits[source], traits[destination]) & kMendedClasses;
      for (unsigned pairClass = 0; pairClass < NumPairClasses; ++pairClass)
        if (classes & (1u << pairClass))
          ++findings.of(pairClass, ClassMLIRWrong);
    }
  }

  checkOrderingCompleteness(oracle);
  checkLoopVerdicts(report, traces);
}

void ProgramChecker::orderingProblem(unsigned source, unsigned destination,
                                     const Twine &message) {
  ++findings[OrderingProblems];
  unsigned shapes =
      getOrderingShapes(memoryOps[source], memoryOps[destination]);
  for (unsigned shape = 0; shape < NumOrderingShapes; ++shape)
    if (shapes & (1u << shape))
      ++findings.of(OrderingShape(shape), ShapeProblems);
  problem(message);
}

std::string ProgramChecker::checkCause(const FailureCause &cause,
                                       Operation *source,
                                       Operation *destination,
                                       Operation *loop) {
  auto isAccess = [&](Operation *op) {
    return op == source || op == destination;
  };
  auto accessIndex = [&](Operation *op) {
    return llvm::find(memoryOps, op) - memoryOps.begin();
  };
  switch (cause.reason) {
  case FailureReason::ElseRegion: {
    auto ifOp = dyn_cast_or_null<affine::AffineIfOp>(cause.op);
    if (!ifOp ||
        !llvm::any_of(std::initializer_list<Operation *>{source, destination},
                      [&](Operation *op) {
                        return ifOp.getElseRegion().isAncestor(
                            op->getParentRegion());
                      }))
      return "else-region names no affine.if whose else region holds one of "
             "the two";
    return "";
  }
  case FailureReason::VectorAccess:
    if (!isAccess(cause.op) ||
        !isa<affine::AffineVectorLoadOp, affine::AffineVectorStoreOp,
             VectorTransferOpInterface>(cause.op))
      return "vector-access names no vector access of the pair";
    return "";
  case FailureReason::OpaqueSubscript:
    if (!isAccess(cause.op) || !cause.value ||
        !(traits[accessIndex(cause.op)].classes & (1u << OpaqueSubscripts)) ||
        !isa_and_nonnull<affine::AffineDelinearizeIndexOp,
                         affine::AffineLinearizeIndexOp>(
            cause.value.getDefiningOp()))
      return "opaque-subscript names no delinearized or linearized "
             "subscript of the pair";
    return "";
  case FailureReason::NestedAffineScope: {
    // An affine scope inside an affine loop (`affine.for` or
    // `affine.parallel`) holds one of the two.
    bool inScope = llvm::any_of(
        std::initializer_list<Operation *>{source, destination},
        [&](Operation *op) {
          Operation *launch = op->getParentOfType<gpu::LaunchOp>();
          return launch &&
                 (launch->getParentOfType<affine::AffineForOp>() ||
                  launch->getParentOfType<affine::AffineParallelOp>());
        });
    if (!inScope || (cause.op && !isa<gpu::LaunchOp>(cause.op)))
      return "nested-affine-scope without an affine scope in a loop";
    return "";
  }
  case FailureReason::UnrepresentableSpan:
    if (!isa_and_nonnull<affine::AffineForOp, affine::AffineParallelOp>(
            cause.op) ||
        !llvm::any_of(
            std::initializer_list<Operation *>{source, destination},
            [&](Operation *op) { return cause.op->isProperAncestor(op); }))
      return "unrepresentable-span names no loop around the pair";
    return "";
  case FailureReason::VaryingMemRef: {
    if (!isAccess(cause.op) ||
        cause.value != ostrel::analysis::getAccessedMemRef(cause.op))
      return "varying-memref names no memref of the pair";
    // Across a loop: computed or carried inside it. Within one iteration:
    // computed inside some operation below the function.
    Region *region = Value(cause.value).getParentRegion();
    bool varies =
        loop ? loop->getRegion(0).isAncestor(region)
             : region->getParentOp() != source->getParentOfType<func::FuncOp>();
    if (!varies)
      return "varying-memref names a memref made outside the loop";
    return "";
  }
  case FailureReason::MayAlias:
    if (ostrel::analysis::getAccessedMemRef(source) ==
        ostrel::analysis::getAccessedMemRef(destination))
      return "may-alias for one memref";
    return "";
  case FailureReason::VaryingSymbol: {
    if (!isAccess(cause.op) || !cause.value)
      return "varying-symbol names no access of the pair";
    if (!llvm::is_contained(getComposedSubscriptOperands(cause.op),
                            cause.value))
      return "varying-symbol names no subscript operand of the access";
    return "";
  }
  case FailureReason::ConcurrentRegion:
    if (!isa_and_nonnull<async::ExecuteOp>(cause.op) ||
        !llvm::any_of(
            std::initializer_list<Operation *>{source, destination},
            [&](Operation *op) { return cause.op->isProperAncestor(op); }))
      return "concurrent-region names no async.execute around the pair";
    return "";
  case FailureReason::WrappedDistance:
  case FailureReason::MLIRUndecided:
    return "";
  }
  return "an unknown reason";
}

void ProgramChecker::checkFailureCauses(
    func::FuncOp func, const ostrel::report::FunctionReport &report) {
  for (Operation *destination : memoryOps) {
    for (const PlacedDependence &placed :
         analysis->getPlacedDependences(destination)) {
      bool isFailure = placed.record->kind == DependenceResult::Failure;
      if (isFailure != placed.failureCause.has_value()) {
        problem("a record of #" +
                Twine(llvm::find(memoryOps, destination) - memoryOps.begin()) +
                (isFailure ? " is Failure without a cause"
                           : " has a cause but is not Failure"));
        continue;
      }
      if (!isFailure)
        continue;
      std::string wrong =
          checkCause(*placed.failureCause, placed.record->sourceOp, destination,
                     placed.loop);
      if (!wrong.empty())
        problem("a Failure record of #" +
                Twine(llvm::find(memoryOps, destination) - memoryOps.begin()) +
                " on #" +
                Twine(llvm::find(memoryOps, placed.record->sourceOp) -
                      memoryOps.begin()) +
                ": " + wrong);
    }
  }
  if (report.hasOrderingRecords) {
    for (const OrderingDependence &dependence : findOrderingDependences(func)) {
      if (dependence.verdict != DependenceResult::Failure)
        continue;
      std::string wrong =
          dependence.failureCause
              ? checkCause(*dependence.failureCause, dependence.sourceOp,
                           dependence.destinationOp, nullptr)
              : std::string("no cause");
      if (!wrong.empty())
        problem("a Failure ordering record: " + wrong);
    }
  }
  for (const ostrel::report::MemoryAccess &access : report.accesses)
    for (const ostrel::report::DependenceRecord &record : access.dependences)
      if (record.verdict == DependenceResult::Failure &&
          record.failure == ostrel::report::DependenceRecord::noFailure)
        problem("the report has a Failure record of #" + Twine(access.number) +
                " without its explanation");
}

void ProgramChecker::checkOrderingRecords(
    const ostrel::report::FunctionReport &report) {
  using namespace ostrel::report;
  bool sameNumbers = report.accesses.size() == memoryOps.size();
  for (auto [access, op] : llvm::zip(report.accesses, memoryOps))
    sameNumbers &= access.op == op;
  if (!sameNumbers) {
    ++findings[OrderingProblems];
    problem("the report does not number the memory operations in text order");
    return;
  }
  for (const MemoryAccess &access : report.accesses) {
    unsigned dstIndex = access.number;
    Operation *destination = memoryOps[dstIndex];
    std::optional<unsigned> previousSource;
    for (const DependenceRecord &record : access.dependences) {
      if (record.inTable) {
        if (previousSource)
          orderingProblem(record.source, dstIndex,
                          "the list of #" + Twine(dstIndex) +
                              " has a record of the table after its "
                              "ordering records");
        continue;
      }
      ++findings[OrderingRecords];
      findings[OrderingFailures] += record.verdict == Verdict::Failure;
      unsigned srcIndex = record.source;
      if (srcIndex >= memoryOps.size() || record.destination != dstIndex) {
        ++findings[OrderingProblems];
        problem("an ordering record of the list of #" + Twine(dstIndex) +
                " names #" + Twine(srcIndex) + " -> #" +
                Twine(record.destination));
        continue;
      }
      Operation *source = memoryOps[srcIndex];
      orderingRecordPairs.push_back({srcIndex, dstIndex});
      unsigned shapes = getOrderingShapes(source, destination);
      for (unsigned shape = 0; shape < NumOrderingShapes; ++shape)
        if (shapes & (1u << shape))
          ++findings.of(OrderingShape(shape), ShapeRecords);
      if (record.verdict != Verdict::NoDependence)
        orderedPairs.insert({srcIndex, dstIndex});

      // MLIR's components within one iteration: [0, 0] on each loop
      // dimension the two share, outermost first.
      SmallVector<Value, 6> sharedIVs;
      getSharedScopeIVs(source, destination, sharedIVs);
      bool zeroOnSharedLoops = record.components.size() == sharedIVs.size();
      for (auto [component, iv] : llvm::zip(record.components, sharedIVs))
        zeroOnSharedLoops &=
            component.loop < report.loops.size() &&
            getInductionVar(report.loops[component.loop]) == iv &&
            component.lb == 0 && component.ub == 0;
      const char *wrong = nullptr;
      if (!isOrderingPair(source, destination))
        wrong = "the table covers its pair, or both read";
      else if (previousSource && *previousSource >= srcIndex)
        wrong = "its source does not follow the previous ordering record's "
                "in text order";
      else if (!record.sameIteration || record.carrier)
        wrong = "it is no same-iteration record, or has a carrier";
      else if (record.verdict == Verdict::NoDependence)
        wrong = "it is NoDependence";
      else if (record.type !=
               getDependenceType(report.accesses[srcIndex].isWrite,
                                 access.isWrite))
        wrong = "its type does not match its operations";
      else if (record.depth != getNumSharedForOps(source, destination) + 1)
        wrong = "its depth is not one beyond the affine.for loops the two "
                "share";
      else if (record.verdict == Verdict::HasDependence && !zeroOnSharedLoops)
        wrong = "it is HasDependence without [0, 0] on each loop dimension "
                "the two share";
      else if (record.verdict == Verdict::Failure && !record.components.empty())
        wrong = "it is Failure with components";
      previousSource = srcIndex;
      if (!wrong)
        continue;
      std::string components = record.components.empty() ? " none" : "";
      for (const Component &component : record.components)
        components +=
            " loop #" + std::to_string(component.loop) + " [" +
            (component.lb ? std::to_string(*component.lb) : "-inf") + ", " +
            (component.ub ? std::to_string(*component.ub) : "+inf") + "]";
      orderingProblem(srcIndex, dstIndex,
                      "ordering record of #" + Twine(srcIndex) +
                          " in the list of #" + Twine(dstIndex) + " (" +
                          getVerdictName(record.verdict) + ", depth " +
                          Twine(record.depth) + ", components:" + components +
                          "): " + wrong);
    }
  }
}

void ProgramChecker::checkOrderingCompleteness(const DependenceOracle &oracle) {
  for (auto [srcIndex, dstIndex] : orderingRecordPairs)
    findings[OrderingRealRecords] +=
        oracle.hasOrderingDependence(srcIndex, dstIndex);
  for (unsigned dstIndex = 0; dstIndex < memoryOps.size(); ++dstIndex) {
    for (unsigned srcIndex = 0; srcIndex < memoryOps.size(); ++srcIndex) {
      std::string witness;
      if (!oracle.hasOrderingDependence(srcIndex, dstIndex, &witness))
        continue;
      ++findings[OrderingRealPairs];
      unsigned shapes =
          getOrderingShapes(memoryOps[srcIndex], memoryOps[dstIndex]);
      for (unsigned shape = 0; shape < NumOrderingShapes; ++shape)
        if (shapes & (1u << shape))
          ++findings.of(OrderingShape(shape), ShapeRealPairs);
      if (!orderedPairs.count({srcIndex, dstIndex}))
        orderingProblem(srcIndex, dstIndex,
                        "missed ordering dependence within one iteration of "
                        "the loops around both: " +
                            witness + "; the report's list of #" +
                            Twine(dstIndex) + " has no ordering record of #" +
                            Twine(srcIndex) +
                            " that is HasDependence or Failure");
    }
  }
}

void ProgramChecker::checkLoopVerdicts(
    const ostrel::report::FunctionReport &report,
    ArrayRef<ExecutionTrace> traces) {
  using ostrel::report::LoopVerdict;
  using ostrel::report::Verdict;
  for (const ostrel::report::Loop &loop : report.loops) {
    // One iteration of the loops around it must tell one run of the loop:
    // no `scf.for` may stand around it.
    if (isInside<scf::ForOp>(loop.op)) {
      ++findings[LoopsNotChecked];
      continue;
    }
    ++findings[LoopsChecked];
    std::string witness;
    bool carries = findCarriedConflict(traces, getInductionVar(loop), witness);

    // Where the loop's memory operations find their buffers.
    bool onOwn = false, onlyOwn = true, onOuter = false;
    loop.op->walk([&](Operation *op) {
      Value memref = getTouchedMemRef(op);
      if (!memref)
        return;
      bool own = isAllocatedInside(memref, loop.op);
      onOwn |= own;
      onlyOwn &= own;
      onOuter |= !own && getAllocation(memref);
    });
    if (onOwn) {
      ++findings[LoopsOnOwnBuffers];
      findings[loop.summary.verdict == LoopVerdict::Parallel ? OwnBufferParallel
               : loop.summary.verdict == LoopVerdict::Sequential
                   ? OwnBufferSequential
                   : OwnBufferUnknown] += 1;
      auto isOwn = [&](unsigned access) {
        return isAllocatedInside(getTouchedMemRef(report.accesses[access].op),
                                 loop.op);
      };
      bool carriedOnOwn = false;
      for (const ostrel::report::MemoryAccess &access : report.accesses)
        for (const ostrel::report::DependenceRecord &record :
             access.dependences)
          carriedOnOwn |= !record.sameIteration &&
                          record.carrier == loop.number &&
                          record.type != ostrel::report::DependenceType::RAR &&
                          record.verdict != Verdict::NoDependence &&
                          isOwn(record.source) && isOwn(record.destination);
      findings[ParallelThroughOwnBuffers] +=
          carriedOnOwn && loop.summary.verdict == LoopVerdict::Parallel;
      // Its iterations share no memory at all, unless the loop hands a
      // buffer to its next iteration (then none is its own).
      bool passesMemRefs = llvm::any_of(loop.op->getResultTypes(),
                                        llvm::IsaPred<BaseMemRefType>);
      if (onlyOwn && !passesMemRefs && loop.carriedValues.empty()) {
        ++findings[LoopsOnlyOnOwnBuffers];
        if (loop.summary.verdict != LoopVerdict::Parallel) {
          ++findings[OnlyOwnBuffersNotParallel];
          problem("loop #" + Twine(loop.number) + " (" + loop.opName + " " +
                  loop.inductionVar +
                  ") touches only buffers allocated in each of its "
                  "iterations, but is not parallel in the report");
        }
      }
    }
    if (onOuter) {
      ++findings[LoopsOnOuterAllocations];
      findings[OuterAllocationCarrying] += carries;
    }

    if (isa<affine::AffineParallelOp>(loop.op)) {
      ++findings[ParallelDimensions];
      findings[loop.summary.verdict == LoopVerdict::Parallel
                   ? ParallelDimensionsParallel
               : loop.summary.verdict == LoopVerdict::Sequential
                   ? ParallelDimensionsSequential
                   : ParallelDimensionsUnknown] += 1;
    }
    switch (loop.summary.verdict) {
    case LoopVerdict::Parallel:
      ++findings[ParallelLoops];
      if (carries) {
        ++findings[ParallelViolations];
        problem("loop #" + Twine(loop.number) + " (" + loop.opName + " " +
                loop.inductionVar + ") is parallel in the report, but " +
                witness);
      }
      break;
    case LoopVerdict::Sequential:
      ++findings[SequentialLoops];
      findings[SequentialCarrying] += carries;
      break;
    case LoopVerdict::Unknown:
      ++findings[UnknownLoops];
      findings[UnknownCarrying] += carries;
      break;
    case LoopVerdict::Reduction:
      ++findings[ReductionLoops];
      if (carries) {
        ++findings[ReductionViolations];
        problem("loop #" + Twine(loop.number) + " (" + loop.opName + " " +
                loop.inductionVar + ") is a reduction in the report, but " +
                witness);
      }
      break;
    }
    checkCarriedValues(loop);

    bool holdsStructuredOp = false, huge = false;
    loop.op->walk([&](Operation *op) {
      holdsStructuredOp |= isa<linalg::LinalgOp>(op);
      huge |= hasHugeBounds(op);
    });
    for (Operation *parent = loop.op; parent; parent = parent->getParentOp())
      huge |= hasHugeBounds(parent);
    auto countVerdict = [&](Counter loops, Counter parallel, Counter unknown,
                            Counter carrying) {
      ++findings[loops];
      findings[parallel] += loop.summary.verdict == LoopVerdict::Parallel;
      findings[unknown] += loop.summary.verdict == LoopVerdict::Unknown;
      findings[carrying] += carries;
    };
    if (holdsStructuredOp)
      countVerdict(StructuredOpLoops, StructuredOpParallel, StructuredOpUnknown,
                   StructuredOpCarrying);
    if (huge)
      countVerdict(HugeSpanLoops, HugeSpanParallel, HugeSpanUnknown,
                   HugeSpanCarrying);
  }
}

/// Returns whether the `position`-th `iter_args` value of `forOp` has the
/// shape of a reduction: used once, by an associative and commutative
/// operation (`arith.addf`, `mulf`, `maxnumf`, `minnumf`, `addi`, `muli`,
/// `andi`, `ori`, `xori`) whose other operand does not depend on it, and
/// whose result is what the body yields in its place.
static bool hasReductionShape(affine::AffineForOp forOp, unsigned position) {
  BlockArgument carried = forOp.getRegionIterArgs()[position];
  Value yielded = forOp.getBody()->getTerminator()->getOperand(position);
  Operation *combiner = yielded.getDefiningOp();
  if (!carried.hasOneUse() || !combiner ||
      !isa<arith::AddFOp, arith::MulFOp, arith::MaximumFOp, arith::MinimumFOp,
           arith::MaxNumFOp, arith::MinNumFOp, arith::AddIOp, arith::MulIOp,
           arith::AndIOp, arith::OrIOp, arith::XOrIOp>(combiner) ||
      combiner->getNumOperands() != 2)
    return false;
  Value lhs = combiner->getOperand(0), rhs = combiner->getOperand(1);
  if (lhs != carried && rhs != carried)
    return false;
  Value other = lhs == carried ? rhs : lhs;
  // The other operand must not be computed from the carried value.
  SmallVector<Value, 8> work = {other};
  DenseSet<Value> seen;
  while (!work.empty()) {
    Value value = work.pop_back_val();
    if (value == carried)
      return false;
    if (!seen.insert(value).second)
      continue;
    if (Operation *def = value.getDefiningOp())
      llvm::append_range(work, def->getOperands());
  }
  return true;
}

void ProgramChecker::checkCarriedValues(const ostrel::report::Loop &loop) {
  using ostrel::report::LoopVerdict;
  bool allReductions = true;
  unsigned numCarried = 0;
  if (auto forOp = dyn_cast<affine::AffineForOp>(loop.op)) {
    numCarried = forOp.getNumRegionIterArgs();
    for (unsigned position = 0; position < numCarried; ++position)
      allReductions &= hasReductionShape(forOp, position);
  } else {
    // An `affine.parallel` combines its results as it declares.
    numCarried = loop.op->getNumResults();
  }
  if (numCarried == 0)
    return;
  ++findings[CarryingLoops];
  findings[CarryingReductionShapes] += allReductions;
  if (loop.summary.verdict == LoopVerdict::Parallel) {
    ++findings[CarryingParallel];
    problem("loop #" + Twine(loop.number) + " (" + loop.opName + " " +
            loop.inductionVar + ") carries " + Twine(numCarried) +
            " values from one iteration to the next, but is parallel in the "
            "report");
  }
  if (loop.summary.verdict == LoopVerdict::Reduction && !allReductions) {
    ++findings[CarryingParallel];
    problem("loop #" + Twine(loop.number) + " (" + loop.opName + " " +
            loop.inductionVar +
            ") is a reduction in the report, but carries a value that is "
            "none");
  }
}

namespace {

/// Checks the program of `seed` in this process.
Findings checkSeed(uint64_t seed, const RandomProgramOptions &options,
                   MLIRContext &context, bool print) {
  RandomProgram program = generateRandomAffineProgram(seed, options);
  if (print) {
    llvm::outs() << "// seed " << seed << "\n" << program.text;
    llvm::outs().flush();
  }
  Findings findings;
  ProgramChecker(program, context, findings).check();
  if (!findings.problems.empty())
    findings.failedSeeds.push_back(seed);
  return findings;
}

/// Checks the program of `seed` in a child process of its own, as
/// `ostrel-deps --isolate` runs its work, with `timeout` seconds and
/// `memoryLimit` MiB; a crash or a timeout is a problem of its own.
Findings checkSeedIsolated(uint64_t seed, const RandomProgramOptions &options,
                           MLIRContext &context, int64_t timeout,
                           int64_t memoryLimit) {
  using ostrel::deps::ChildOutcome;
  llvm::outs().flush();
  ostrel::deps::ChildBudget budget;
  budget.seconds = timeout;
  budget.mebibytes = memoryLimit;
  Findings findings;
  auto work = [&](size_t, int resultFD) {
    std::string result = checkSeed(seed, options, context, false).serialize();
    for (size_t written = 0; written < result.size();) {
      ssize_t n =
          ::write(resultFD, result.data() + written, result.size() - written);
      if (n <= 0)
        return 1;
      written += n;
    }
    return 0;
  };
  auto done = [&](size_t, ChildOutcome outcome) {
    if (outcome.kind == ChildOutcome::Kind::Exited && outcome.status == 0) {
      findings = Findings::deserialize(outcome.result, seed);
      return;
    }
    std::string what;
    switch (outcome.kind) {
    case ChildOutcome::Kind::TimedOut:
      what = "no answer within " + std::to_string(timeout) + " s";
      break;
    case ChildOutcome::Kind::Signaled:
      what = "the check died of signal " + std::to_string(outcome.status);
      break;
    case ChildOutcome::Kind::Exited:
      what = "the check exited with status " + std::to_string(outcome.status);
      break;
    case ChildOutcome::Kind::SystemError:
      what = "the check could not run";
      break;
    }
    if (!outcome.diagnostics.empty())
      what += ":\n" + outcome.diagnostics;
    findings[Programs] = 1;
    findings.failedSeeds.push_back(seed);
    findings.problems.push_back("seed " + std::to_string(seed) + ": " + what);
  };
  ostrel::deps::runInChildProcesses(1, 1, budget, work, done);
  return findings;
}

/// Checks the programs of `options` from consecutive seeds, from
/// `defaultFirstSeed` unless the environment says otherwise, and fails the
/// current test on any problem.
void checkRandomPrograms(const RandomProgramOptions &options,
                         int64_t defaultFirstSeed) {
  int64_t numPrograms = getEnvInteger("OSTREL_RANDOM_PROGRAMS", 3000);
  int64_t firstSeed = getEnvInteger("OSTREL_RANDOM_SEED", defaultFirstSeed);
  bool isolate = getEnvInteger("OSTREL_RANDOM_ISOLATE", 0) != 0;
  int64_t timeout = getEnvInteger("OSTREL_RANDOM_TIMEOUT", 60);
  int64_t memoryLimit = getEnvInteger("OSTREL_RANDOM_MEMORY", 4096);
#if defined(__SANITIZE_ADDRESS__)
  memoryLimit = 0; // The sanitizer reserves terabytes of address space.
#endif
  bool print = getEnvInteger("OSTREL_RANDOM_PRINT", 0) != 0;
  showMLIRFindings = getEnvInteger("OSTREL_RANDOM_SHOW_MLIR", 0) != 0;

  auto context = makeContext();
  context->loadDialect<gpu::GPUDialect, linalg::LinalgDialect,
                       cf::ControlFlowDialect, async::AsyncDialect,
                       vector::VectorDialect>();
  context->disableMultithreading();
  Findings total;
  for (int64_t i = 0; i < numPrograms; ++i) {
    uint64_t seed = firstSeed + i;
    total.add(isolate ? checkSeedIsolated(seed, options, *context, timeout,
                                          memoryLimit)
                      : checkSeed(seed, options, *context, print));
  }

  total.print(llvm::outs());
  llvm::outs().flush();

  constexpr size_t kMaxReported = 10;
  for (size_t i = 0; i < total.problems.size() && i < kMaxReported; ++i)
    ADD_FAILURE() << total.problems[i];
  llvm::SmallVector<uint64_t> seeds(total.failedSeeds.begin(),
                                    total.failedSeeds.end());
  llvm::sort(seeds);
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
  for (size_t i = 0; i < seeds.size() && i < 3; ++i)
    ADD_FAILURE() << "program of seed " << seeds[i]
                  << " (replay with OSTREL_RANDOM_SEED=" << seeds[i]
                  << " OSTREL_RANDOM_PROGRAMS=1 OSTREL_RANDOM_PRINT=1):\n"
                  << generateRandomAffineProgram(seeds[i], options).text;
  EXPECT_TRUE(total.problems.empty())
      << total.problems.size() << " problems in " << seeds.size()
      << " programs";
}

TEST(RandomProgramTest, TableMatchesShapeAndBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/1);
}

// Buffers allocated in loops, which carry nothing across them, next to
// buffers allocated outside, which do; from seeds of their own.
TEST(RandomProgramTest, LocalBuffersMatchBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  options.localBuffers = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/1000001);
}

// Conditions as tiling with separated partial tiles writes them, with
// several constraints and equalities, and their else regions; from seeds of
// their own.
TEST(RandomProgramTest, SeparatedTilesMatchBruteForceOracle) {
  RandomProgramOptions options;
  options.separatedTiles = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/4000001);
}

// Vector loads and stores of several elements of memrefs of scalars, which
// touch a box of elements each; from seeds of their own.
TEST(RandomProgramTest, VectorLanesMatchBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  options.vectorLanes = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/3000001);
}

// Memrefs that cannot name the same memory whatever the accesses are: fresh
// buffers beside globals and arguments, a constant global that only the
// loads read, and writes everywhere else; from seeds of their own.
// Vector transfers of several shapes, permutation maps, broadcasts and
// masks, with indices computed by `affine.apply`; from seeds of their own.
TEST(RandomProgramTest, VectorTransfersMatchBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  options.vectorTransfers = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/6000001);
}

TEST(RandomProgramTest, SeparateMemRefsMatchBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  options.localBuffers = true;
  options.constantGlobals = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/5000001);
}

// Linalg structured ops on views in loops (with affine accesses in their
// payloads), loops whose iterations lie beyond or nearly INT64_MAX apart, and
// loops that carry values, reductions or not; from seeds of their own.
TEST(RandomProgramTest, PayloadsSpansAndCarriedValuesMatchBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  options.structuredOps = true;
  options.hugeSpans = true;
  options.carriedValues = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/2000001);
}

// Views of static layouts of one buffer (subviews, expansions, collapses,
// casts, transposes, reinterpretations, views of views) beside the buffer
// itself, and index operations of constant bases, which the table answers
// exactly, beside a dynamic offset and a basis of %n, which it leaves
// undecided; from seeds of their own.
TEST(RandomProgramTest, StaticViewsAndIndexOpsMatchBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  options.staticViews = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/6000001);
}

// Accesses ordered by control flow beyond the text: blocks of a function
// body and of `scf.execute_region`, cycles of blocks, `scf.forall` and
// `async.execute`; from seeds of their own.
TEST(RandomProgramTest, ControlFlowMatchesBruteForceOracle) {
  RandomProgramOptions options;
  options.allConstructs = true;
  options.controlFlow = true;
  checkRandomPrograms(options, /*defaultFirstSeed=*/2000001);
}

// What the local-buffer programs take for the truth, on loops whose answers
// are known by hand: a buffer allocated in each iteration carries nothing
// across the loop; one allocated outside it, seen through a view made in
// each iteration, handed on in `iter_args` or freed in each iteration,
// does.
TEST(RandomProgramTest, BruteForceTellsLocalBuffersApart) {
  auto context = makeContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<8xf32>) {
      %cf = arith.constant 1.5 : f32
      %outer = memref.alloc() : memref<8xf32>
      affine.for %i = 0 to 3 {
        %t = memref.alloc() : memref<f32>
        affine.store %cf, %t[] : memref<f32>
        %v = affine.load %t[] : memref<f32>
        memref.dealloc %t : memref<f32>
      }
      affine.for %j = 0 to 3 {
        affine.store %cf, %outer[0] : memref<8xf32>
      }
      affine.for %k = 0 to 2 {
        %u = memref.alloca() : memref<8xf32>
        affine.for %l = 0 to 3 {
          affine.store %cf, %u[%k] : memref<8xf32>
        }
      }
      affine.for %m = 0 to 3 {
        %w = memref.cast %outer : memref<8xf32> to memref<?xf32>
        %x = affine.load %w[%m + 1] : memref<?xf32>
        affine.store %cf, %outer[%m] : memref<8xf32>
      }
      %r = affine.for %n = 0 to 3 iter_args(%b = %outer) -> (memref<8xf32>) {
        %next = memref.alloc() : memref<8xf32>
        %y = affine.load %b[0] : memref<8xf32>
        affine.store %cf, %next[0] : memref<8xf32>
        affine.yield %next : memref<8xf32>
      }
      %z = affine.load %r[0] : memref<8xf32>
      affine.for %o = 0 to 2 {
        memref.dealloc %outer : memref<8xf32>
      }
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  func::FuncOp func = getFirstFunction(*module);
  InterpreterOptions options;
  options.followViews = true;
  std::vector<ExecutionTrace> traces(1);
  std::string error;
  ASSERT_TRUE(interpretAffineFunction(func, options, traces[0], error))
      << error;
  SmallVector<Value, 8> ivs;
  func->walk<WalkOrder::PreOrder>([&](affine::AffineForOp forOp) {
    ivs.push_back(forOp.getInductionVar());
  });
  ASSERT_EQ(ivs.size(), 7u);
  // The affine accesses are #0 to #8, the two `memref.dealloc` #9 and #10.
  const char *const expected[] = {
      // %i: each iteration stores to, loads from and frees its own buffer.
      "",
      // %j: the buffer allocated before the loop.
      "#2 at (0) writes and #2 at (2) touches element (0) of alloc0",
      // %k allocates a buffer that each iteration of %l stores to.
      "",
      "#3 at (0, 0) writes and #3 at (0, 2) touches element (0) of alloc4",
      // %m: a view, made in each iteration, of the buffer made before.
      "#5 at (1) writes and #4 at (0) touches element (1) of alloc0",
      // %n: each iteration reads the buffer that the previous one stored to.
      "#7 at (0) writes and #6 at (1) touches element (0) of alloc6",
      // %o frees the buffer in each iteration.
      "#10 at (0) writes and #10 at (1) touches element (0) of alloc0",
  };
  for (auto [iv, witness] : llvm::zip(ivs, expected)) {
    std::string found;
    EXPECT_EQ(findCarriedConflict(traces, iv, found), *witness != 0);
    EXPECT_EQ(found, witness);
  }

  // The loop's result is one of the buffers it is given.
  SmallVector<Operation *, 16> memoryOps = collectMemoryOps(func);
  ASSERT_EQ(memoryOps.size(), 9u);
  Value result = affine::MemRefAccess(memoryOps[8]).memref;
  SmallVector<Value, 2> roots;
  for (const PossibleBuffer &buffer : getPossibleBuffers(result))
    roots.push_back(buffer.root);
  Operation *loop = result.getDefiningOp();
  Value next = cast<affine::AffineForOp>(loop).getBody()->front().getResult(0);
  EXPECT_EQ(roots.size(), 2u);
  EXPECT_TRUE(llvm::is_contained(roots, loop->getOperand(0)));
  EXPECT_TRUE(llvm::is_contained(roots, next));
}

} // namespace
