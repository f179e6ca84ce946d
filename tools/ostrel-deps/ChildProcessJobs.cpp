//===- ChildProcessJobs.cpp - Functions analysed in child processes -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// With --isolate, each function is analysed and rendered in a child process
// of its own, forked after parsing (ChildProcesses.h): MLIR's dependence test
// can run for minutes or grow to gigabytes on a small function without
// failing, and only a process can be stopped from outside. The parent
// merges the children's entries in input order, and describes how each
// child that did not complete its function ended.
//
//===----------------------------------------------------------------------===//

#include "CrashRecovery.h"
#include "FunctionJobs.h"

#include "llvm/Support/raw_ostream.h"

#include <cstring>

using namespace mlir;
using namespace ostrel;
using namespace ostrel::deps;

/// The exit status of a child whose analysis did not complete; its result
/// file holds why.
static constexpr int childAnalysisFailed = 3;

/// The exit status of a child that could not write its result.
static constexpr int childCannotWrite = 4;

/// In the child process of `function`: analyses and renders the function,
/// then writes its entry to `resultFD` and returns 0, or writes why the
/// analysis did not complete and returns childAnalysisFailed.
static int analyseInChild(FunctionJob &function, const RenderOptions &options,
                          int resultFD) {
  CrashRecoveryScope recovery;
  runCrashHandlersOnAlternateStack();
  llvm::Expected<report::FunctionReport> report =
      analyseFunction(function.func, options.analysis, options.report);
  bool completed = static_cast<bool>(report);
  llvm::raw_fd_ostream os(resultFD, /*shouldClose=*/false);
  if (completed)
    os << renderFunctionEntry(function, &*report, options);
  else
    os << llvm::toString(report.takeError());
  os.flush();
  if (os.has_error()) {
    os.clear_error();
    return childCannotWrite;
  }
  return completed ? 0 : childAnalysisFailed;
}

/// Returns the last line of `text` that starts with "LLVM ERROR: ", without
/// its line break, or an empty string.
static llvm::StringRef findLLVMError(llvm::StringRef text) {
  llvm::StringRef found;
  while (!text.empty()) {
    auto [line, rest] = text.split('\n');
    if (line.starts_with("LLVM ERROR: "))
      found = line.rtrim();
    text = rest;
  }
  return found;
}

/// Returns true when `message` or `diagnostics`, what a child said about
/// its end, tell of an allocation that failed: LLVM's out-of-memory error,
/// or the summary of a report of AddressSanitizer's allocator.
static bool ranOutOfMemory(llvm::StringRef message,
                           llvm::StringRef diagnostics) {
  if (message.starts_with("LLVM ERROR: out of memory") ||
      diagnostics.contains("LLVM ERROR: out of memory"))
    return true;
  for (llvm::StringRef kind :
       {"out-of-memory", "allocation-size-too-big", "rss-limit-exceeded"})
    if (diagnostics.contains(("SUMMARY: AddressSanitizer: " + kind).str()))
      return true;
  return false;
}

/// Describes why the child of a function did not complete it. An allocation
/// that failed in a child with a memory budget is reported as the budget
/// exceeded, however the allocator said so.
static std::string describeChildFailure(const ChildOutcome &outcome,
                                        const ChildBudget &budget) {
  using Kind = ChildOutcome::Kind;
  if (outcome.kind == Kind::TimedOut)
    return "exceeded " + std::to_string(budget.seconds) + " s";
  if (outcome.kind == Kind::SystemError)
    return outcome.diagnostics;
  // What the child said: why its analysis did not complete, or, when it
  // died without saying (an allocation that failed after the analysis, or in
  // AddressSanitizer's allocator), its last LLVM error.
  std::string message;
  if (outcome.kind == Kind::Exited && outcome.status == childAnalysisFailed)
    message = outcome.result;
  if (message.empty())
    message = findLLVMError(outcome.diagnostics).str();
  if (budget.mebibytes && ranOutOfMemory(message, outcome.diagnostics))
    return "exceeded " + std::to_string(budget.mebibytes) + " MiB";
  if (!message.empty())
    return message;
  if (outcome.kind == Kind::Signaled) {
    message = "crashed with signal " + std::to_string(outcome.status);
    if (const char *name = ::strsignal(outcome.status))
      message += std::string(" (") + name + ")";
    return message;
  }
  if (outcome.status == childCannotWrite)
    return "cannot write its report to a temporary file";
  return "its process exited with status " + std::to_string(outcome.status);
}

/// Records in `function`, function `index` of the run, how its child ended,
/// and writes its entry to `output`: the child's entry, or the rendered
/// failure.
static void collectChild(size_t index, FunctionJob &function,
                         ChildOutcome outcome, const ChildBudget &budget,
                         const RenderOptions &options, OrderedOutput &output) {
  if (outcome.kind == ChildOutcome::Kind::Exited && outcome.status == 0) {
    output.writeRendered(index, std::move(outcome.result));
    return;
  }
  function.failure = describeChildFailure(outcome, budget);
  writeFunctionEntry(index, function, nullptr, options, output);
}

void ostrel::deps::analyseInChildProcesses(
    llvm::MutableArrayRef<FunctionJob> functions, unsigned jobs,
    const ChildBudget &budget, const RenderOptions &options,
    OrderedOutput &output, ProgressIndicator &progress) {
  runInChildProcesses(
      functions.size(), jobs, budget,
      [&](size_t index, int resultFD) {
        return analyseInChild(functions[index], options, resultFD);
      },
      [&](size_t index, ChildOutcome outcome) {
        collectChild(index, functions[index], std::move(outcome), budget,
                     options, output);
        progress.advance();
      });
}
