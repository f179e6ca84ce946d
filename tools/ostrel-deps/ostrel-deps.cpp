//===- ostrel-deps.cpp - Print the memory dependences of modules ----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Parses MLIR files, each in an MLIRContext of its own (InputFile.h),
// selects their `func.func`s with a body (FunctionSelection.h), analyses
// every function and renders its report as text, JSON or DOT in the same job
// (FunctionJobs.h, FunctionRendering.h), on one thread pool shared by all
// files or, with --isolate, in a child process per function, and writes the
// reports in input order as they are done (OrderedOutput.h). A crash in the
// analysis of one function ends only that analysis: the function is reported
// as an error and every other function is still printed.
//
// The command line makes a ToolConfig (ToolConfig.h); main runs the steps in
// order, and every step that fails says why with an llvm::Error
// (ToolMessages.h).
//
//===----------------------------------------------------------------------===//

#include "CrashRecovery.h"
#include "FunctionJobs.h"
#include "FunctionSelection.h"
#include "InputFile.h"
#include "OrderedOutput.h"
#include "ProgressIndicator.h"
#include "ToolConfig.h"
#include "ToolMessages.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/InitAllDialects.h"
#include "mlir/Support/FileUtilities.h"
#include "mlir/Support/Timing.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/ToolOutputFile.h"

#include <vector>

using namespace mlir;
using namespace ostrel;
using namespace ostrel::deps;

/// Loads every input of `config` into `files`, in order, and selects their
/// functions into `functions`. Returns false when an input fails and it is
/// the only one; sets `failed` when an input of several fails, whose entry
/// then says why.
static bool loadInputs(const ToolConfig &config,
                       llvm::ThreadPoolInterface *threadPool,
                       std::vector<InputFile> &files,
                       llvm::SmallVectorImpl<FunctionJob> &functions,
                       FunctionSelection &selection, bool &failed) {
  DialectRegistry registry;
  registerAllDialects(registry);
  files.reserve(config.inputs.size());
  for (const std::string &input : config.inputs) {
    InputFile &file = files.emplace_back();
    if (llvm::Error error =
            loadInputFile(input, registry, config.allowUnregisteredDialects,
                          threadPool, file)) {
      if (!config.render.perFile) {
        llvm::consumeError(std::move(error));
        return false;
      }
      file.error = llvm::toString(std::move(error));
      failed = true;
      continue;
    }
    selection.select(file, functions);
  }
  return true;
}

/// Returns what the output shows of each of `files`.
static llvm::SmallVector<OutputFile>
describeOutputFiles(llvm::ArrayRef<InputFile> files) {
  llvm::SmallVector<OutputFile> outputFiles;
  for (const InputFile &file : files) {
    OutputFile &entry = outputFiles.emplace_back();
    entry.name = file.name;
    entry.error = file.error;
    entry.numFunctions = file.numFunctions;
  }
  return outputFiles;
}

/// Reports, through the diagnostics of their files, the functions of
/// `functions` whose analysis did not complete, in input order. Returns
/// whether there are any.
static bool reportIncompleteFunctions(llvm::ArrayRef<FunctionJob> functions) {
  bool any = false;
  for (const FunctionJob &function : functions) {
    if (!function.failure)
      continue;
    emitError(function.func->getLoc())
        << "analysis of @" << function.name
        << " did not complete: " << *function.failure;
    any = true;
  }
  return any;
}

/// Flushes `outputFile` and keeps it; returns the error of writing it.
static llvm::Error closeOutput(llvm::ToolOutputFile &outputFile,
                               llvm::StringRef filename) {
  outputFile.os().flush();
  if (outputFile.os().has_error()) {
    llvm::Error error = createToolError("cannot write '" + filename + "': " +
                                        outputFile.os().error().message());
    outputFile.os().clear_error();
    return error;
  }
  outputFile.keep();
  return llvm::Error::success();
}

int main(int argc, char **argv) {
  llvm::InitLLVM initLLVM(argc, argv);
  registerMLIRContextCLOptions();
  registerDefaultTimingManagerCLOptions();
  registerToolCLOptions();
  llvm::cl::ParseCommandLineOptions(
      argc, argv,
      "ostrel memory dependence report\n\n"
      "Prints, for every func.func with a body, the memory dependences that "
      "ostrel's\nanalysis finds between its affine memory operations.\n");
  applyMessageCLOptions();

  DefaultTimingManager timingManager;
  applyDefaultTimingManagerCLOptions(timingManager);
  TimingScope timing = timingManager.getRootScope();

  llvm::Expected<ToolConfig> config = ToolConfig::createFromCLOptions();
  if (!config) {
    printErrors(config.takeError());
    return 1;
  }

  // One thread pool for all files. The contexts use it unless threading is
  // disabled (--mlir-disable-threading, which a context cannot override);
  // `driver` runs the functions' jobs on it. A crash in a task that the
  // analysis of one function runs on it ends only that analysis.
  RecoverableThreadPool threadPool;
  MLIRContext driver(MLIRContext::Threading::DISABLED);
  driver.setThreadPool(threadPool);
  // With isolation, as many children run at once as the thread pool has
  // threads, and the pool is never used (MLIR's verifier would start its
  // threads while parsing): the tool forks, which needs it to have no other
  // thread.
  unsigned jobs = 1;
  if (config->isolated && driver.isMultithreadingEnabled()) {
    jobs = threadPool.getMaxConcurrency();
    driver.disableMultithreading();
  }
  bool threaded = driver.isMultithreadingEnabled();

  // Parse each file in a context of its own, one after the other, on this
  // thread. Select the functions, in input order.
  TimingScope parseTiming = timing.nest("Parsing");
  std::vector<InputFile> files;
  llvm::SmallVector<FunctionJob, 8> functions;
  FunctionSelection selection(config->functionNames);
  bool failed = false;
  if (!loadInputs(*config, threaded ? &threadPool : nullptr, files, functions,
                  selection, failed))
    return 1;
  parseTiming.stop();
  if (llvm::Error error = selection.checkAllNamesFound()) {
    printErrors(std::move(error));
    return 1;
  }

  // The entries are written as the functions are done, in input order.
  std::string errorMessage;
  std::unique_ptr<llvm::ToolOutputFile> outputFile =
      openOutputFile(config->outputFilename, &errorMessage);
  if (!outputFile) {
    printErrors(createToolError(errorMessage));
    return 1;
  }
  llvm::SmallVector<OutputFile> outputFiles = describeOutputFiles(files);
  OrderedOutput output(outputFiles, config->render.format,
                       config->render.perFile, outputFile->os());

  // Analyse and render, one function per job, whichever its file. The
  // nested timers add up the time of every function, whichever thread it ran
  // on; child processes are timed as a whole.
  TimingScope functionsTiming = timing.nest("Functions");
  {
    ProgressIndicator progress(functions.size(),
                               llvm::sys::Process::StandardErrIsDisplayed(),
                               config->progressDelay,
                               /*tick=*/!config->isolated);
    if (config->isolated)
      analyseInChildProcesses(functions, jobs, config->budget, config->render,
                              output, progress);
    else
      analyseInProcess(driver, functions, config->render, output, progress,
                       functionsTiming);
  }
  functionsTiming.stop();
  failed |= reportIncompleteFunctions(functions);

  // Write what follows the last entry.
  TimingScope outputTiming = timing.nest("Output");
  output.finish();
  if (llvm::Error error = closeOutput(*outputFile, config->outputFilename)) {
    printErrors(std::move(error));
    return 1;
  }
  return failed ? 1 : 0;
}
