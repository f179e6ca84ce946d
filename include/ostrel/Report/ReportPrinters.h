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
// a Graphviz DOT graph. They only read the report, and choose the records
// that they show by the PrintOptions of ReportFormatting.h.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_REPORT_REPORTPRINTERS_H
#define OSTREL_REPORT_REPORTPRINTERS_H

#include "ostrel/Report/DependenceReport.h"
#include "ostrel/Report/ReportFormatting.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/raw_ostream.h"

namespace ostrel {
namespace report {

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
