//===- InProcessJobs.cpp - Functions analysed on the thread pool ----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "CrashRecovery.h"
#include "FunctionJobs.h"

#include "mlir/IR/Threading.h"

#include <optional>

using namespace mlir;
using namespace ostrel;
using namespace ostrel::deps;

/// Analyses `function`, function `index` of the run, then renders its entry
/// to `output`, so that rendering runs in parallel too. Runs on any thread of
/// the pool; `timing` is the scope of all functions.
static void processFunction(size_t index, FunctionJob &function,
                            const RenderOptions &options, OrderedOutput &output,
                            TimingScope &timing) {
  std::optional<report::FunctionReport> report;
  {
    TimingScope analysisTiming = timing.nest("Analysis");
    llvm::Expected<report::FunctionReport> analysed =
        analyseFunction(function.func, options.analysis, options.report);
    if (analysed)
      report = std::move(*analysed);
    else
      function.failure = llvm::toString(analysed.takeError());
  }
  TimingScope renderTiming = timing.nest("Rendering");
  writeFunctionEntry(index, function, report ? &*report : nullptr, options,
                     output);
  report.reset();
}

void ostrel::deps::analyseInProcess(
    MLIRContext &driver, llvm::MutableArrayRef<FunctionJob> functions,
    const RenderOptions &options, OrderedOutput &output,
    ProgressIndicator &progress, TimingScope &timing) {
  CrashRecoveryScope recovery;
  parallelForEach(&driver, functions, [&](FunctionJob &function) {
    processFunction(&function - functions.begin(), function, options, output,
                    timing);
    progress.advance();
  });
}
