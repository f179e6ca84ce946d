//===- FunctionJobs.h - Analyse and render every function -------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The jobs of ostrel-deps: each analyses one function and renders its entry,
// either in this process on MLIR's thread pool, where a crash ends only the
// analysis of its function (CrashRecovery.h), or, with --isolate, in a child
// process of its own within a time and a memory budget (ChildProcesses.h).
// Both run the same analyseFunction.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_FUNCTIONJOBS_H
#define OSTREL_TOOLS_OSTRELDEPS_FUNCTIONJOBS_H

#include "ChildProcesses.h"
#include "FunctionJob.h"
#include "FunctionRendering.h"
#include "OrderedOutput.h"
#include "ProgressIndicator.h"

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/DependenceReport.h"

#include "mlir/IR/MLIRContext.h"
#include "mlir/Support/Timing.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/Support/Error.h"

namespace ostrel {
namespace deps {

/// Analyses `func` and builds its report, so that an abort or a crash inside
/// (on this thread, or in a task that the analysis queues on a
/// RecoverableThreadPool) ends only this analysis: then returns what
/// happened. Needs a CrashRecoveryScope; any thread.
llvm::Expected<report::FunctionReport>
analyseFunction(mlir::func::FuncOp func,
                const analysis::DependenceAnalysisOptions &analysisOptions,
                const report::ReportOptions &reportOptions);

/// Analyses every function of `functions` in this process, one task per
/// function on the thread pool of `driver`, renders its entry to `output` in
/// the same task, and counts it in `progress`. Records in each function why
/// its analysis did not complete, if it did not. `timing` adds up the time
/// of the analyses and of the renderings.
void analyseInProcess(mlir::MLIRContext &driver,
                      llvm::MutableArrayRef<FunctionJob> functions,
                      const RenderOptions &options, OrderedOutput &output,
                      ProgressIndicator &progress, mlir::TimingScope &timing);

/// Analyses and renders every function of `functions` in a child process of
/// its own, at most `jobs` at a time, each within `budget`; writes the
/// entries to `output` and counts each function in `progress` as its child
/// ends. Records in each function why its analysis did not complete, if it
/// did not. Call it with no other thread running.
void analyseInChildProcesses(llvm::MutableArrayRef<FunctionJob> functions,
                             unsigned jobs, const ChildBudget &budget,
                             const RenderOptions &options,
                             OrderedOutput &output,
                             ProgressIndicator &progress);

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_FUNCTIONJOBS_H
