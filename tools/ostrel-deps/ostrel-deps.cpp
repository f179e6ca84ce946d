//===- ostrel-deps.cpp - Print the memory dependences of a module ---------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Parses an MLIR file, builds the memory dependence analysis of every
// `func.func` with a body (nested modules included) on MLIR's thread pool,
// renders the report of each as text, JSON or DOT in the same task, and
// writes the rendered reports in input order.
//
// Each function's analysis runs inside an llvm::CrashRecoveryContext: when
// MLIR's dependence test aborts on one function (it can run out of memory in
// the Presburger library), that function is reported as an error and every
// other function is still printed.
//
// With --isolate, each function is analysed and rendered in a child process
// of its own, forked after parsing, with a time budget and a memory budget
// (ChildProcesses.h): MLIR's test can also run for minutes or grow to
// gigabytes on a small function without failing, and only a process can be
// stopped from outside. The parent merges the children's entries in input
// order.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/CrashRecovery.h"
#include "ostrel/Report/DependenceReport.h"
#include "ostrel/Report/ReportPrinters.h"

#include "ChildProcesses.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Threading.h"
#include "mlir/InitAllDialects.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Support/FileUtilities.h"
#include "mlir/Support/Timing.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Config/llvm-config.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Support/raw_ostream.h"

#include <csignal>
#include <cstring>

using namespace mlir;
using namespace ostrel;

namespace {

enum class OutputFormat { Text, JSON, DOT };

llvm::cl::OptionCategory toolCategory("ostrel-deps options");

llvm::cl::opt<std::string> inputFilename(llvm::cl::Positional,
                                         llvm::cl::desc("<input file>"),
                                         llvm::cl::init("-"),
                                         llvm::cl::cat(toolCategory));

llvm::cl::opt<std::string>
    outputFilename("o", llvm::cl::desc("Output file (default: stdout)"),
                   llvm::cl::value_desc("filename"), llvm::cl::init("-"),
                   llvm::cl::cat(toolCategory));

llvm::cl::opt<OutputFormat> outputFormat(
    "format", llvm::cl::desc("Output format"),
    llvm::cl::values(
        clEnumValN(OutputFormat::Text, "text", "aligned listing (default)"),
        clEnumValN(OutputFormat::JSON, "json", "one JSON document"),
        clEnumValN(OutputFormat::DOT, "dot",
                   "one Graphviz digraph per function")),
    llvm::cl::init(OutputFormat::Text), llvm::cl::cat(toolCategory));

llvm::cl::list<std::string> functionNames(
    "function",
    llvm::cl::desc("Only report the function with this symbol name "
                   "(repeatable)"),
    llvm::cl::value_desc("name"), llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> hideIndependent("hide-independent",
                                    llvm::cl::desc("Omit NoDependence records"),
                                    llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> allowUnregisteredDialects(
    "allow-unregistered-dialect",
    llvm::cl::desc("Accept operations of unregistered dialects"),
    llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> isolate(
    "isolate",
    llvm::cl::desc("Analyse each function in a child process of its own, "
                   "within the two budgets below (default: false)"),
    llvm::cl::init(false), llvm::cl::cat(toolCategory));

llvm::cl::opt<unsigned> functionTimeout(
    "function-timeout",
    llvm::cl::desc("Seconds that one function may take, 0 for no limit "
                   "(default: 30); implies --isolate"),
    llvm::cl::value_desc("seconds"), llvm::cl::init(30),
    llvm::cl::cat(toolCategory));

llvm::cl::opt<unsigned> functionMemory(
    "function-memory",
    llvm::cl::desc("MiB that the analysis of one function may allocate, 0 "
                   "for no limit (default: 4096); implies --isolate"),
    llvm::cl::value_desc("MiB"), llvm::cl::init(4096),
    llvm::cl::cat(toolCategory));

/// What happened to one function.
struct FunctionResult {
  func::FuncOp func;
  std::string name;
  std::string location;
  /// Whether the analysis completed.
  bool completed = false;
  /// Why the analysis did not complete, otherwise.
  std::string error;
  /// The function's entry in the output, in the chosen format.
  std::string output;
};

/// Renders the entry of one function in `format`: its report, or its
/// failure when `report` is null.
std::string renderFunction(const FunctionResult &result,
                           const report::FunctionReport *report,
                           OutputFormat format,
                           const report::PrintOptions &options) {
  if (format == OutputFormat::JSON) {
    return report::renderJSONFunction([&](llvm::json::OStream &json) {
      if (report)
        report::printJSONReport(*report, options, json);
      else
        report::printJSONFailure(result.name, result.location, result.error,
                                 json);
    });
  }
  std::string text;
  llvm::raw_string_ostream os(text);
  os.SetBuffered();
  if (format == OutputFormat::Text) {
    if (report)
      report::printTextReport(*report, options, os);
    else
      report::printTextFailure(result.name, result.location, result.error, os);
  } else {
    if (report)
      report::printDOTReport(*report, options, os);
    else
      report::printDOTFailure(result.name, result.location, result.error, os);
  }
  os.flush();
  return text;
}

/// Makes the crash recovery handlers of SIGSEGV and SIGBUS run on the
/// alternate signal stack that LLVM's own handlers set up, so that a stack
/// overflow (MLIR's parser recurses once per nested region) is recovered
/// like any other crash instead of killing the process on the spot.
void runCrashHandlersOnAlternateStack() {
  for (int signal : {SIGSEGV, SIGBUS}) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0) {
      action.sa_flags |= SA_ONSTACK;
      sigaction(signal, &action, nullptr);
    }
  }
}

/// Analyses one function, so that an abort inside ends only this analysis,
/// then renders its entry, so that rendering runs in parallel too. Runs on
/// any thread of the pool; `timing` is the scope of all functions.
void processFunction(FunctionResult &result, OutputFormat format,
                     const report::PrintOptions &options, TimingScope &timing) {
  std::optional<report::FunctionReport> report;
  {
    TimingScope analysisTiming = timing.nest("Analysis");
    result.completed = report::runRecoverably(
        [&] {
          analysis::MemoryDependenceAnalysis analysis(result.func);
          report = report::buildFunctionReport(result.func, analysis);
        },
        result.error);
  }
  TimingScope renderTiming = timing.nest("Rendering");
  result.output = renderFunction(result, result.completed ? &*report : nullptr,
                                 format, options);
  report.reset();
}

//===----------------------------------------------------------------------===//
// Child processes (--isolate)
//===----------------------------------------------------------------------===//

/// The exit status of a child whose analysis did not complete; its result
/// file holds why.
constexpr int childAnalysisFailed = 3;

/// The exit status of a child that could not write its result.
constexpr int childCannotWrite = 4;

/// In the child process of `result`: analyses and renders the function as
/// processFunction does, then writes its entry to `resultFD` and returns 0,
/// or writes why the analysis did not complete and returns
/// childAnalysisFailed.
int analyseInChild(FunctionResult &result, OutputFormat format,
                   const report::PrintOptions &options, int resultFD) {
  report::CrashRecoveryScope recovery;
  runCrashHandlersOnAlternateStack();
  std::optional<report::FunctionReport> report;
  result.completed = report::runRecoverably(
      [&] {
        analysis::MemoryDependenceAnalysis analysis(result.func);
        report = report::buildFunctionReport(result.func, analysis);
      },
      result.error);
  llvm::raw_fd_ostream os(resultFD, /*shouldClose=*/false);
  if (result.completed)
    os << renderFunction(result, &*report, format, options);
  else
    os << result.error;
  os.flush();
  if (os.has_error()) {
    os.clear_error();
    return childCannotWrite;
  }
  return result.completed ? 0 : childAnalysisFailed;
}

/// Returns the last line of `text` that starts with "LLVM ERROR: ", without
/// its line break, or an empty string.
llvm::StringRef findLLVMError(llvm::StringRef text) {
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
bool ranOutOfMemory(llvm::StringRef message, llvm::StringRef diagnostics) {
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
std::string describeChildFailure(const deps::ChildOutcome &outcome,
                                 const deps::ChildBudget &budget) {
  using Kind = deps::ChildOutcome::Kind;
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

/// Fills `result` from how its child ended: the child's entry, or the
/// rendered failure.
void collectChild(FunctionResult &result, deps::ChildOutcome outcome,
                  const deps::ChildBudget &budget, OutputFormat format,
                  const report::PrintOptions &options) {
  if (outcome.kind == deps::ChildOutcome::Kind::Exited && outcome.status == 0) {
    result.completed = true;
    result.output = std::move(outcome.result);
    return;
  }
  result.completed = false;
  result.error = describeChildFailure(outcome, budget);
  result.output = renderFunction(result, nullptr, format, options);
}

/// Analyses every function of `results` in a child process of its own, at
/// most `jobs` at a time. Call it with no other thread running.
void processInChildren(llvm::MutableArrayRef<FunctionResult> results,
                       unsigned jobs, const deps::ChildBudget &budget,
                       OutputFormat format,
                       const report::PrintOptions &options) {
  deps::runInChildProcesses(
      results.size(), jobs, budget,
      [&](size_t index, int resultFD) {
        return analyseInChild(results[index], format, options, resultFD);
      },
      [&](size_t index, deps::ChildOutcome outcome) {
        collectChild(results[index], std::move(outcome), budget, format,
                     options);
      });
}

//===----------------------------------------------------------------------===//
// Output
//===----------------------------------------------------------------------===//

/// Writes the rendered functions in input order.
void writeResults(llvm::ArrayRef<FunctionResult> results, OutputFormat format,
                  llvm::raw_ostream &os) {
  switch (format) {
  case OutputFormat::Text:
    for (auto [index, result] : llvm::enumerate(results)) {
      if (index > 0)
        os << "\n";
      os << result.output;
    }
    return;
  case OutputFormat::JSON: {
    report::JSONDocumentPrinter document(os);
    for (const FunctionResult &result : results)
      document.printFunction(result.output);
    document.finish();
    return;
  }
  case OutputFormat::DOT:
    for (const FunctionResult &result : results)
      os << result.output;
    return;
  }
}

/// Lists only this tool's options and MLIR's threading and timing options in
/// --help. The other options linked into the process (LLVM's, MLIR's
/// printing flags) still parse but are not listed.
void hideUnrelatedOptions() {
  for (auto &entry : llvm::cl::getRegisteredOptions()) {
    llvm::StringRef name = entry.first;
    if (name == "mlir-disable-threading" || name.starts_with("mlir-timing"))
      entry.second->addCategory(toolCategory);
  }
  llvm::cl::HideUnrelatedOptions(toolCategory);
}

/// Prints this tool's version and the LLVM it was built with, for --version.
void printVersion(llvm::raw_ostream &os) {
  os << "ostrel-deps " OSTREL_VERSION " (MLIR and LLVM " LLVM_VERSION_STRING
        ")\n";
}

} // namespace

int main(int argc, char **argv) {
  llvm::InitLLVM initLLVM(argc, argv);
  registerMLIRContextCLOptions();
  registerDefaultTimingManagerCLOptions();
  hideUnrelatedOptions();
  llvm::cl::SetVersionPrinter(printVersion);
  llvm::cl::ParseCommandLineOptions(
      argc, argv,
      "ostrel memory dependence report\n\n"
      "Prints, for every func.func with a body, the memory dependences that "
      "ostrel's\nanalysis finds between its affine memory operations.\n");

  DefaultTimingManager timingManager;
  applyDefaultTimingManagerCLOptions(timingManager);
  TimingScope timing = timingManager.getRootScope();

  // The budgets need isolation; either of them asks for it.
  bool budgetGiven = functionTimeout.getNumOccurrences() > 0 ||
                     functionMemory.getNumOccurrences() > 0;
  if (isolate.getNumOccurrences() > 0 && !isolate && budgetGiven) {
    llvm::errs() << "ostrel-deps: error: --function-timeout and "
                    "--function-memory need --isolate\n";
    return 1;
  }
  bool isolated = isolate || budgetGiven;

  DialectRegistry registry;
  registerAllDialects(registry);
  MLIRContext context(registry);
  context.allowUnregisteredDialects(allowUnregisteredDialects);
  // With isolation, as many children run at once as the thread pool has
  // threads, and the pool is shut down before parsing (MLIR's verifier would
  // start its threads): the tool forks, which needs it to have no other
  // thread.
  unsigned jobs = 1;
  if (isolated && context.isMultithreadingEnabled()) {
    jobs = context.getThreadPool().getMaxConcurrency();
    context.disableMultithreading();
  }

  // Parse.
  TimingScope parseTiming = timing.nest("Parsing");
  std::string errorMessage;
  std::unique_ptr<llvm::MemoryBuffer> file =
      openInputFile(inputFilename, &errorMessage);
  if (!file) {
    llvm::errs() << "ostrel-deps: error: " << errorMessage << "\n";
    return 1;
  }
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(std::move(file), llvm::SMLoc());
  SourceMgrDiagnosticHandler diagHandler(sourceMgr, &context);
  OwningOpRef<ModuleOp> module;
  {
    // MLIR's bytecode reader can crash on a corrupt file (a double free, in
    // MLIR 22). The heap may be damaged then: say so and leave at once,
    // without running destructors.
    report::CrashRecoveryScope recovery;
    runCrashHandlersOnAlternateStack();
    std::string crash;
    if (!report::runRecoverably(
            [&] {
              module =
                  parseSourceFile<ModuleOp>(sourceMgr, ParserConfig(&context));
            },
            crash)) {
      llvm::errs() << "ostrel-deps: error: MLIR's parser failed on '"
                   << inputFilename << "': " << crash << "\n";
      llvm::errs().flush();
      llvm::sys::Process::Exit(1, /*NoCleanup=*/true);
    }
  }
  if (!module)
    return 1;
  parseTiming.stop();

  // Select the functions, in input order.
  llvm::StringSet<> wanted(llvm::from_range, functionNames);
  llvm::StringSet<> found;
  SmallVector<FunctionResult, 8> results;
  module->walk<WalkOrder::PreOrder>([&](func::FuncOp func) {
    if (func.isExternal())
      return;
    if (!wanted.empty() && !wanted.contains(func.getSymName()))
      return;
    found.insert(func.getSymName());
    FunctionResult &result = results.emplace_back();
    result.func = func;
    result.name = func.getSymName().str();
    result.location = report::formatLocation(func.getLoc());
  });
  bool failed = false;
  for (const std::string &name : functionNames) {
    if (!found.contains(name)) {
      llvm::errs() << "ostrel-deps: error: no function with a body named '"
                   << name << "'\n";
      failed = true;
    }
  }
  if (failed)
    return 1;

  // Analyse and render, one function per task. The nested timers add up
  // the time of every function, whichever thread it ran on; child processes
  // are timed as a whole.
  report::PrintOptions options;
  options.hideIndependent = hideIndependent;
  TimingScope functionsTiming = timing.nest("Functions");
  if (isolated) {
    deps::ChildBudget budget;
    budget.seconds = functionTimeout;
    budget.mebibytes = functionMemory;
    processInChildren(results, jobs, budget, outputFormat, options);
  } else {
    report::CrashRecoveryScope recovery;
    parallelForEach(&context, results, [&](FunctionResult &result) {
      processFunction(result, outputFormat, options, functionsTiming);
    });
  }
  functionsTiming.stop();

  // Report the functions that failed, in input order.
  for (FunctionResult &result : results) {
    if (result.completed)
      continue;
    emitError(result.func.getLoc()) << "analysis of @" << result.name
                                    << " did not complete: " << result.error;
    failed = true;
  }

  // Write the rendered functions.
  TimingScope outputTiming = timing.nest("Output");
  std::unique_ptr<llvm::ToolOutputFile> outputFile =
      openOutputFile(outputFilename, &errorMessage);
  if (!outputFile) {
    llvm::errs() << "ostrel-deps: error: " << errorMessage << "\n";
    return 1;
  }
  writeResults(results, outputFormat, outputFile->os());
  outputFile->os().flush();
  if (outputFile->os().has_error()) {
    llvm::errs() << "ostrel-deps: error: cannot write '" << outputFilename
                 << "': " << outputFile->os().error().message() << "\n";
    outputFile->os().clear_error();
    return 1;
  }
  outputFile->keep();
  return failed ? 1 : 0;
}
