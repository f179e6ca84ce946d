//===- FunctionRendering.cpp - The entry of one function ------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "FunctionRendering.h"

using namespace ostrel;
using namespace ostrel::deps;

/// Prints the JSON entry of `function`: `report`, or its failure when
/// `report` is null.
static void printFunctionJSON(const FunctionJob &function,
                              const report::FunctionReport *report,
                              const RenderOptions &options,
                              llvm::json::OStream &json) {
  if (!report)
    report::printJSONFailure(function.name, function.location,
                             *function.failure, json);
  else if (options.summary)
    report::printJSONSummary(*report, options.print, json);
  else
    report::printJSONReport(*report, options.print, json);
}

/// Prints the text or DOT entry of `function`: `report`, or its failure when
/// `report` is null.
static void printFunctionText(const FunctionJob &function,
                              const report::FunctionReport *report,
                              const RenderOptions &options,
                              llvm::raw_ostream &os) {
  if (options.format == OutputFormat::Text) {
    if (!report)
      report::printTextFailure(function.name, function.location,
                               *function.failure, os);
    else if (options.explain)
      report::printTextExplanation(*report, *options.explain, options.print,
                                   os);
    else if (options.summary)
      report::printTextSummary(*report, options.print, os);
    else
      report::printTextReport(*report, options.print, os);
  } else {
    if (report)
      report::printDOTReport(*report, options.print, os);
    else
      report::printDOTFailure(function.name, function.location,
                              *function.failure, os);
  }
}

std::string
ostrel::deps::renderFunctionEntry(const FunctionJob &function,
                                  const report::FunctionReport *report,
                                  const RenderOptions &options) {
  if (options.format == OutputFormat::JSON) {
    return report::renderJSONFunction(
        [&](llvm::json::OStream &json) {
          printFunctionJSON(function, report, options, json);
        },
        options.perFile);
  }
  std::string text;
  llvm::raw_string_ostream os(text);
  os.SetBuffered();
  printFunctionText(function, report, options, os);
  os.flush();
  return text;
}

void ostrel::deps::writeFunctionEntry(size_t index, const FunctionJob &function,
                                      const report::FunctionReport *report,
                                      const RenderOptions &options,
                                      OrderedOutput &output) {
  output.write(
      index,
      [&](llvm::raw_ostream &os) {
        printFunctionText(function, report, options, os);
      },
      [&](llvm::json::OStream &json) {
        printFunctionJSON(function, report, options, json);
      });
}
