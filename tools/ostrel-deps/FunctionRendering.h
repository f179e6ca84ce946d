//===- FunctionRendering.h - The entry of one function ----------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Renders the entry of one function in the output of ostrel-deps, in the
// format and with the printer that the command line chose: its report, or
// why its analysis did not complete.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_FUNCTIONRENDERING_H
#define OSTREL_TOOLS_OSTRELDEPS_FUNCTIONRENDERING_H

#include "FunctionJob.h"
#include "OrderedOutput.h"

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/DependenceReport.h"
#include "ostrel/Report/ReportPrinters.h"

#include <optional>
#include <string>

namespace ostrel {
namespace deps {

/// How the entries of the functions are rendered, and what the reports that
/// they show hold.
struct RenderOptions {
  OutputFormat format = OutputFormat::Text;
  /// A summary instead of the whole report (text and JSON).
  bool summary = false;
  /// What decides the verdict of this loop or access, instead of the whole
  /// report (text).
  std::optional<report::ExplainTarget> explain;
  /// JSON entries sit in the entry of their file.
  bool perFile = false;
  report::PrintOptions print;
  /// What the reports hold.
  report::ReportOptions report;
  /// What the analysis assumes and how it answers.
  analysis::DependenceAnalysisOptions analysis;
};

/// Returns the entry of `function`: `report`, or the failure of `function`
/// when `report` is null.
std::string renderFunctionEntry(const FunctionJob &function,
                                const report::FunctionReport *report,
                                const RenderOptions &options);

/// Writes the entry of `function`, function `index` of the run, to `output`:
/// `report`, or the failure of `function` when `report` is null.
void writeFunctionEntry(size_t index, const FunctionJob &function,
                        const report::FunctionReport *report,
                        const RenderOptions &options, OrderedOutput &output);

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_FUNCTIONRENDERING_H
