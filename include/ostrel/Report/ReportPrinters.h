//===- ReportPrinters.h - Text, JSON and DOT renderings ---------*- C++ -*-===//
//
// Part of the OSTREL project.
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

/// What the printers leave out.
struct PrintOptions {
  /// Omit `NoDependence` records.
  bool hideIndependent = false;
};

/// Returns true when `record` is printed under `options`.
bool isPrinted(const DependenceRecord &record, const PrintOptions &options);

/// Formats a distance bound: the number, or `open` ("-inf" or "+inf") when
/// the bound is empty.
std::string formatBound(std::optional<int64_t> bound, llvm::StringRef open);

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

/// Prints the aligned listing of `report`: a header line, every memory
/// operation with its records, then the loops with their summaries.
void printTextReport(const FunctionReport &report, const PrintOptions &options,
                     llvm::raw_ostream &os);

/// Prints the text entry of a function whose analysis did not complete.
void printTextFailure(llvm::StringRef name, llvm::StringRef location,
                      llvm::StringRef message, llvm::raw_ostream &os);

//===----------------------------------------------------------------------===//
// JSON
//===----------------------------------------------------------------------===//

/// The value of the "version" field of the JSON document; raised whenever a
/// field changes meaning or disappears.
constexpr int64_t jsonReportVersion = 1;

/// Writes the JSON object of one function to `json`.
void printJSONReport(const FunctionReport &report, const PrintOptions &options,
                     llvm::json::OStream &json);

/// Writes the JSON object of a function whose analysis did not complete to
/// `json`: its name, location and an "error" field.
void printJSONFailure(llvm::StringRef name, llvm::StringRef location,
                      llvm::StringRef message, llvm::json::OStream &json);

/// Returns the text of the one JSON object that `print` writes (with
/// printJSONReport or printJSONFailure), indented as an element of the
/// "functions" array of the document, for JSONDocumentPrinter. Functions can
/// be rendered on any thread.
std::string
renderJSONFunction(llvm::function_ref<void(llvm::json::OStream &)> print);

/// Writes the JSON document, whose schema docs/report-json.md describes, from
/// rendered functions: the "functions" array, in the order of the calls to
/// printFunction, then the "version" field. The document is indented by two
/// spaces and ends with a newline.
class JSONDocumentPrinter {
public:
  /// Opens the document on `os`.
  explicit JSONDocumentPrinter(llvm::raw_ostream &os);

  /// Appends one function that renderJSONFunction returned.
  void printFunction(llvm::StringRef rendered);

  /// Closes the document; call it once, after the last function.
  void finish();

private:
  llvm::raw_ostream &os;
  llvm::json::OStream json;
};

//===----------------------------------------------------------------------===//
// DOT
//===----------------------------------------------------------------------===//

/// Prints one Graphviz digraph for `report`: memory operations as nodes,
/// `HasDependence` records as solid edges and `Failure` records as dashed
/// ones, from source to destination, labelled with depth and distance and
/// coloured by dependence type (RAW red, WAR blue, WAW green, RAR grey).
void printDOTReport(const FunctionReport &report, const PrintOptions &options,
                    llvm::raw_ostream &os);

/// Prints a DOT comment for a function whose analysis did not complete.
void printDOTFailure(llvm::StringRef name, llvm::StringRef location,
                     llvm::StringRef message, llvm::raw_ostream &os);

} // namespace report
} // namespace ostrel

#endif // OSTREL_REPORT_REPORTPRINTERS_H
