//===- ReportFormatting.h - Filters and names of the renderings -*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// What every rendering of a FunctionReport shares, the printers of
// ReportPrinters.h and the remarks of the ostrel-print-memory-dependences
// pass alike: the filters that choose the records shown, the names of loops,
// components and failures, and the summaries of a function.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_REPORT_REPORTFORMATTING_H
#define OSTREL_REPORT_REPORTFORMATTING_H

#include "ostrel/Report/DependenceReport.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {
namespace report {

/// Returns the bit of `type` in PrintOptions::types.
constexpr unsigned getTypeBit(DependenceType type) {
  return 1u << static_cast<unsigned>(type);
}

/// Returns the bit of `verdict` in PrintOptions::verdicts.
constexpr unsigned getVerdictBit(Verdict verdict) {
  return 1u << static_cast<unsigned>(verdict);
}

/// The kinds of records, as the listings name them (getRecordKindName).
enum class RecordKind : uint8_t {
  LoopCarried,   ///< A loop-carried record of the table.
  SameIteration, ///< A same-iteration record of the table.
  Ordering,      ///< An ordering record, which the report adds.
};

/// Returns the kind of `record`.
RecordKind getRecordKind(const DependenceRecord &record);

/// Returns the bit of `kind` in PrintOptions::kinds.
constexpr unsigned getKindBit(RecordKind kind) {
  return 1u << static_cast<unsigned>(kind);
}

/// What the printers leave out, and how the text listing looks.
struct PrintOptions {
  /// Omit `NoDependence` records.
  bool hideIndependent = false;
  /// The dependence types of the records shown, a set of getTypeBit bits:
  /// every type by default.
  unsigned types = ~0u;
  /// The verdicts of the records shown, a set of getVerdictBit bits: every
  /// verdict by default.
  unsigned verdicts = ~0u;
  /// The kinds of the records shown, a set of getKindBit bits: every kind by
  /// default (`getKindBit(RecordKind::LoopCarried)` alone shows what the
  /// loops carry).
  unsigned kinds = ~0u;
  /// Colour the verdicts and the dependence types of the text listing with
  /// ANSI escape sequences (the JSON and DOT printers ignore it).
  bool color = false;
  /// The DOT graph of a function of more memory operations than this draws
  /// one node per loop body instead of one per operation.
  unsigned dotMaxAccesses = 40;
};

/// Returns true when `record` is printed under `options`. The filters choose
/// the records shown, never what the loop summaries count.
bool isPrinted(const DependenceRecord &record, const PrintOptions &options);

/// Returns how the listings name the kind of `record`: "loop-carried",
/// "same-iteration", or "ordering" for a record that is not in the table.
llvm::StringRef getRecordKindName(const DependenceRecord &record);

/// Returns "loop-carried", "same-iteration" or "ordering".
llvm::StringRef getRecordKindName(RecordKind kind);

/// Returns the name of loop `loop` in every rendering, e.g. "L2".
std::string formatLoopName(unsigned loop);

/// Formats the components of `record`, whose loops are `loops` (by number),
/// as the text listing shows them, the outermost loop first: "L0[0, 0]
/// L2[1, 1199]"; empty without components. A component along a loop whose
/// step is not 1 also shows in iterations: "L2[16, 16] (1 iteration)",
/// "L2[16, +inf] ([1, +inf] iterations)".
std::string formatComponents(const DependenceRecord &record,
                             llvm::ArrayRef<Loop> loops);

/// Returns the explanation of `record`, a `Failure` record of `report`;
/// null for a record of another verdict.
const FailureExplanation *getFailureExplanation(const FunctionReport &report,
                                                const DependenceRecord &record);

/// Explains in one sentence why `record`, a `Failure` record of `report`, is
/// undecided, naming what its reason is about: "%1 (the memref of #4) and
/// %2 (of #3) may name the same memory: views of %arg0". Empty for a record
/// of another verdict.
std::string explainFailure(const FunctionReport &report,
                           const DependenceRecord &record);

/// One standard pass that removes the cause of some `Failure` records of a
/// function (FailureExplanation::pass).
struct PassHint {
  /// The pass, as its option: "--affine-fold-memref-alias-ops".
  std::string pass;
  /// The records whose cause it removes, and their reasons, a set of bits
  /// (1 << FailureReason).
  unsigned numRecords = 0;
  unsigned reasons = 0;
};

/// Returns the passes that remove the causes of the `Failure` records of
/// `report` that `options` shows, in the order of their first record.
llvm::SmallVector<PassHint, 2> findPassHints(const FunctionReport &report,
                                             const PrintOptions &options);

/// Formats `hint` as the summary shows it: "--affine-fold-memref-alias-ops
/// folds memref.subview into the affine accesses: it removes the cause of 3
/// Failure records (may-alias)".
std::string formatPassHint(const PassHint &hint);

//===----------------------------------------------------------------------===//
// Summaries
//===----------------------------------------------------------------------===//

/// Returns, by loop number, the dependence whose distance lower bound along
/// the loop is its LoopSummary::minDistance
/// (LoopSummary::minDistanceDependence); empty for a loop without one.
llvm::SmallVector<std::optional<DistanceDependence>>
findMinDistanceDependences(const FunctionReport &report);

/// Formats what the summary of `loop` says after its verdict: for a
/// sequential loop, the smallest distance it carries and `setter`, the
/// dependence that sets it ("min distance 1 (#4 <- #5 RAW)"; along a loop of
/// step 16, "min distance 16 (1 iteration, #4 <- #5 RAW)"); for an unknown
/// loop, what leaves it undecided ("2 Failure, 1 untested, 1 unanalysed");
/// for a loop sequential through a value it carries, that value ("carries
/// %arg5"); for a reduction loop, each value with its kind ("addf %arg5");
/// nothing for a parallel loop. The types and verdicts are coloured when
/// `color` is set.
std::string formatLoopDetail(const Loop &loop,
                             const std::optional<DistanceDependence> &setter,
                             bool color = false);

/// What the count line of a function's summary says.
struct FunctionCounts {
  /// The affine memory operations, and the memory operations not analysed.
  unsigned accesses = 0;
  unsigned unanalysed = 0;
  /// The records shown under the print options, by verdict (indexed by
  /// Verdict).
  unsigned records[3] = {0, 0, 0};
  /// How many of them are ordering records, not in the table.
  unsigned orderingRecords = 0;
  /// Whether ordering records may be among them: the report holds them and
  /// the print options show them.
  bool countsOrdering = false;
  /// The loops, by verdict (indexed by LoopVerdict).
  unsigned loops[4] = {0, 0, 0, 0};
};

/// Counts what the summary of `report` lists; records by `options`.
FunctionCounts countFunction(const FunctionReport &report,
                             const PrintOptions &options);

/// Formats the count line of a function's summary, e.g. "6 accesses, 60
/// records (6 HasDependence, 54 NoDependence, 0 Failure; 2 ordering), 4
/// loops (3 parallel, 1 sequential, 0 unknown)", with "N not analysed" after
/// the accesses when there are such operations, the number of ordering
/// records, 0 included, whenever they are counted (FunctionCounts::
/// countsOrdering), and "N reduction" after the loop verdicts when some loops
/// are reductions; the verdicts coloured when `color` is set.
std::string formatFunctionCounts(const FunctionCounts &counts,
                                 bool color = false);

} // namespace report
} // namespace ostrel

#endif // OSTREL_REPORT_REPORTFORMATTING_H
