//===- ReportPrinters.h - Text, JSON and DOT renderings ---------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This header declares the renderings of a FunctionReport: an aligned text
// listing, a JSON document (whose schema docs/report-json.md describes) and
// a Graphviz DOT graph. They only read the report.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_REPORT_REPORTPRINTERS_H
#define OSTREL_REPORT_REPORTPRINTERS_H

#include "ostrel/Report/DependenceReport.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/raw_ostream.h"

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

/// Formats a distance bound: the number, or `open` ("-inf" or "+inf") when
/// the bound is empty.
std::string formatBound(std::optional<int64_t> bound, llvm::StringRef open);

/// Returns the name of loop `loop` in every rendering, e.g. "L2".
std::string formatLoopName(unsigned loop);

/// Formats one component along a loop of `loops` (by number) as the text
/// listing shows it: "L2[1, 1199]", "L2[16, 16] (1 iteration)".
std::string formatComponent(const Component &component,
                            llvm::ArrayRef<Loop> loops);

/// Formats the components of `record`, whose loops are `loops` (by number),
/// as the text listing shows them, the outermost loop first: "L0[0, 0]
/// L2[1, 1199]"; empty without components. A component along a loop whose
/// step is not 1 also shows in iterations: "L2[16, 16] (1 iteration)",
/// "L2[16, +inf] ([1, +inf] iterations)".
std::string formatComponents(const DependenceRecord &record,
                             llvm::ArrayRef<Loop> loops);

/// Formats the distance range [lb, ub] along `loop` in iterations, as the
/// text shows it after the range in units of the induction variable: "1
/// iteration", "[1, 2] iterations"; empty for a loop of step 1, where the two
/// agree, and for a loop whose step is not positive.
std::string formatIterations(const Loop &loop, std::optional<int64_t> lb,
                             std::optional<int64_t> ub);

/// Formats the smallest distance `minDistance` along `loop`, a lower bound,
/// in iterations (rounded up): "1 iteration"; empty where formatIterations
/// is.
std::string formatMinIterations(const Loop &loop, int64_t minDistance);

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

/// Returns why no record speaks for the untested pairs of `loop`
/// (LoopSummary::numUntestedPairs): "affine.parallel dimension" (the table
/// pairs accesses across `affine.for` loops only) or "around an affine
/// scope" (MLIR counts the loops within the scope of the accesses).
llvm::StringRef getUntestedReason(const Loop &loop);

/// Formats the reasons of the failures that `summary` counts, most frequent
/// first, then in the order of FailureReason: "2 else-region, 1 may-alias".
std::string formatFailureReasons(const LoopSummary &summary);

/// The colours of the text listing: verdicts of records and of loops (a
/// dependence yellow, none green, undecided magenta) and dependence types as
/// in the DOT graph (RAW red, WAR blue, WAW green, RAR grey).
llvm::raw_ostream::Colors getTextColor(Verdict verdict);
llvm::raw_ostream::Colors getTextColor(LoopVerdict verdict);
llvm::raw_ostream::Colors getTextColor(DependenceType type);

/// Returns `text` between the ANSI escape sequences that switch to `color`
/// and back, as llvm::raw_ostream writes them to a terminal.
std::string colorize(llvm::StringRef text, llvm::raw_ostream::Colors color);

//===----------------------------------------------------------------------===//
// Summaries
//===----------------------------------------------------------------------===//

/// Returns, by loop number, the dependence whose distance lower bound along
/// the loop is its LoopSummary::minDistance
/// (LoopSummary::minDistanceDependence); empty for a loop without one.
llvm::SmallVector<std::optional<DistanceDependence>>
findMinDistanceDependences(const FunctionReport &report);

/// Returns, in increasing order, the numbers of the accesses that the
/// summary of `report` names: those of the dependences that set the loops'
/// smallest distances.
llvm::SmallVector<unsigned> getSummaryAccesses(const FunctionReport &report);

/// Formats the memref and subscripts of `access` as written: "%arg2[%arg5,
/// %arg7]".
std::string formatAccessText(const MemoryAccess &access);

/// Formats how `dependence` is shown: "#4 <- #5 RAW" (destination, source,
/// type), the type coloured when `color` is set.
std::string formatDistanceDependence(const DistanceDependence &dependence,
                                     bool color = false);

/// Formats the values that `loop` carries from one iteration to the next:
/// "carries %arg5" for the first that is no reduction, else each reduction
/// with its kind, "addf %arg5, maxnumf %arg6"; empty when it carries none.
std::string formatCarriedValues(const Loop &loop);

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

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

/// Prints the aligned listing of `report`: a header line, every memory
/// operation with its records, a line that tells what ordering records are
/// when some are shown, then the loops with their summaries.
void printTextReport(const FunctionReport &report, const PrintOptions &options,
                     llvm::raw_ostream &os);

/// Prints the summary of `report`: a header line, one line per loop (its
/// verdict and, for a sequential loop, the smallest distance it carries and
/// the dependence that sets it; for an unknown loop, what makes it unknown),
/// one line per access that those lines name (getSummaryAccesses: its
/// number, operation, read or write, memref and subscripts, location), then
/// the count line of the function.
void printTextSummary(const FunctionReport &report, const PrintOptions &options,
                      llvm::raw_ostream &os);

/// What --explain asks about: a loop ("L3") or a memory operation ("#5").
struct ExplainTarget {
  bool isLoop = false;
  unsigned number = 0;
};

/// Parses "L<n>" or "#<n>"; empty for anything else.
std::optional<ExplainTarget> parseExplainTarget(llvm::StringRef text);

/// Prints what decides the verdict of `target` in `report`: for a loop, its
/// summary line, the records that its summary counts (getDecidingRecords),
/// the writes paired with themselves across it, with their reasons, its
/// untested pairs and the operations not analysed in it; for a memory
/// operation, its line and its `HasDependence` and `Failure` records, as
/// destination and as source, with their reasons. A target that `report`
/// does not have prints a line that says so.
void printTextExplanation(const FunctionReport &report,
                          const ExplainTarget &target,
                          const PrintOptions &options, llvm::raw_ostream &os);

/// Prints the text entry of a function whose analysis did not complete.
void printTextFailure(llvm::StringRef name, llvm::StringRef location,
                      llvm::StringRef message, llvm::raw_ostream &os);

//===----------------------------------------------------------------------===//
// JSON
//===----------------------------------------------------------------------===//

/// The value of the "version" field of the JSON document; raised whenever a
/// field changes meaning or disappears.
constexpr int64_t jsonReportVersion = 3;

/// Writes the JSON object of one function to `json`.
void printJSONReport(const FunctionReport &report, const PrintOptions &options,
                     llvm::json::OStream &json);

/// Writes the JSON object of the summary of one function to `json`: its
/// name, location, the accesses that its loops name (getSummaryAccesses),
/// loops (each with its summary and the dependence that sets its smallest
/// distance) and a "summary" object with the function's counts.
void printJSONSummary(const FunctionReport &report, const PrintOptions &options,
                      llvm::json::OStream &json);

/// Writes the JSON object of a function whose analysis did not complete to
/// `json`: its name, location and an "error" field.
void printJSONFailure(llvm::StringRef name, llvm::StringRef location,
                      llvm::StringRef message, llvm::json::OStream &json);

/// Returns the text of the one JSON object that `print` writes (with
/// printJSONReport, printJSONSummary or printJSONFailure), indented as an
/// element of a "functions" array of the document, for JSONDocumentPrinter:
/// the document's own array, or with `perFile` the array of a file's entry.
/// Functions can be rendered on any thread.
std::string
renderJSONFunction(llvm::function_ref<void(llvm::json::OStream &)> print,
                   bool perFile = false);

/// Writes the JSON document, whose schema docs/report-json.md describes, from
/// rendered functions, in the order of the calls, then the "version" field.
/// The document holds a "functions" array; with `perFile`, a "files" array
/// instead, with one entry per input file, which holds the "functions" of
/// that file or an "error". The document is indented by two spaces and ends
/// with a newline.
class JSONDocumentPrinter {
public:
  /// Opens the document on `os`.
  explicit JSONDocumentPrinter(llvm::raw_ostream &os, bool perFile = false);

  /// With `perFile`, opens the entry of the file `name`; the functions
  /// printed until endFile are that file's.
  void beginFile(llvm::StringRef name);

  /// Closes the entry that beginFile opened.
  void endFile();

  /// With `perFile`, writes the entry of a file that could not be read or
  /// parsed.
  void printFileError(llvm::StringRef name, llvm::StringRef message);

  /// Appends one function that renderJSONFunction returned.
  void printFunction(llvm::StringRef rendered);
  /// Appends the one JSON object that `print` writes (with printJSONReport,
  /// printJSONSummary or printJSONFailure), straight to the document, as
  /// renderJSONFunction would have rendered it.
  void printFunction(llvm::function_ref<void(llvm::json::OStream &)> print);

  /// Closes the document; call it once, after the last function.
  void finish();

private:
  llvm::raw_ostream &os;
  llvm::json::OStream json;
  bool perFile;
};

//===----------------------------------------------------------------------===//
// DOT
//===----------------------------------------------------------------------===//

/// Prints one Graphviz digraph for `report`, laid out as the function's
/// text: one box per loop, framed in the colour of its verdict and labelled
/// with it, nested as the loops are, and in each loop body its memory
/// operations in one row, all in the order of the text (invisible edges
/// chain them; the dependence edges take no part in the layout). Each record
/// that `options` shows and that is not `NoDependence` is an edge from its
/// source to its destination, coloured by dependence type (RAW red, WAR
/// blue, WAW green, RAR grey), labelled with the type and the distance along
/// the loop that carries it ("RAW L2[1, 1199]"; "RAW L0 ? else-region" for a
/// `Failure`), with the whole record and the reason of a `Failure` in its
/// tooltip: solid for `HasDependence`, dashed for `Failure`, dotted within
/// one iteration, with a hollow arrowhead for an ordering record. A legend
/// node says so. A function of more operations than
/// PrintOptions::dotMaxAccesses has one node per loop body instead, and one
/// edge per two bodies, carrying loop and verdict, labelled with the loop,
/// the smallest distance and the number of records of each type (black when
/// it has several).
void printDOTReport(const FunctionReport &report, const PrintOptions &options,
                    llvm::raw_ostream &os);

/// Prints a DOT comment for a function whose analysis did not complete.
void printDOTFailure(llvm::StringRef name, llvm::StringRef location,
                     llvm::StringRef message, llvm::raw_ostream &os);

} // namespace report
} // namespace ostrel

#endif // OSTREL_REPORT_REPORTPRINTERS_H
