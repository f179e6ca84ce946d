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

/// Returns the JSON object of one function.
llvm::json::Object toJSON(const FunctionReport &report,
                          const PrintOptions &options);

/// Returns the JSON object of a function whose analysis did not complete:
/// its name, location and an "error" field.
llvm::json::Object failureToJSON(llvm::StringRef name, llvm::StringRef location,
                                 llvm::StringRef message);

/// Returns the whole document: the version and the function objects.
llvm::json::Value makeJSONDocument(llvm::json::Array functions);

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
