//===- FunctionAnalysis.cpp - The analysis of one function ----------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "CrashRecovery.h"
#include "FunctionJobs.h"
#include "ToolMessages.h"

#include <optional>

using namespace mlir;
using namespace ostrel;
using namespace ostrel::deps;

llvm::Expected<report::FunctionReport> ostrel::deps::analyseFunction(
    func::FuncOp func,
    const analysis::DependenceAnalysisOptions &analysisOptions,
    const report::ReportOptions &reportOptions) {
  // Large functions are analysed partly on other threads of the pool, whose
  // crashes the tasks record here.
  TaskCrashes taskCrashes;
  std::optional<report::FunctionReport> report;
  std::string message;
  bool completed = runRecoverably(
      [&] {
        const analysis::MemoryDependenceAnalysis analysis(func,
                                                          analysisOptions);
        report = report::buildFunctionReport(func, analysis, reportOptions);
      },
      message);
  if (!completed || taskCrashes.crashed(message))
    return createToolError(message);
  return std::move(*report);
}
