//===- ostrel-deps.cpp - Print the memory dependences of modules ----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Parses MLIR files, each in an MLIRContext of its own, builds the memory
// dependence analysis of every `func.func` with a body (nested modules
// included) on one thread pool shared by all files, renders the report of
// each as text, JSON or DOT in the same task, and writes the reports in input
// order as they are done (OrderedOutput.h).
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
#include "ostrel/Report/DependenceReport.h"
#include "ostrel/Report/ReportPrinters.h"

#include "ChildProcesses.h"
#include "CrashRecovery.h"
#include "OrderedOutput.h"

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
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Config/llvm-config.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ConvertUTF.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/ThreadPool.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Support/WithColor.h"
#include "llvm/Support/raw_ostream.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

using namespace mlir;
using namespace ostrel;

namespace {

using deps::OutputFormat;

enum class ColorChoice { Auto, Always, Never };

using report::DependenceType;
using report::RecordKind;
using report::Verdict;

llvm::cl::OptionCategory toolCategory("ostrel-deps options");

/// The parser of an option with named values, whose error for an unknown
/// value names the valid ones (LLVM's says "Cannot find option named").
template <typename T> class NamedValueParser : public llvm::cl::parser<T> {
public:
  using llvm::cl::parser<T>::parser;

  /// Returns true on error, as llvm::cl::parser does.
  bool parse(llvm::cl::Option &option, llvm::StringRef argName,
             llvm::StringRef arg, T &value) {
    llvm::StringRef name = option.hasArgStr() ? arg : argName;
    std::string valid;
    for (const auto &entry : this->Values) {
      if (entry.Name == name) {
        value = entry.V.getValue();
        return false;
      }
      valid += (valid.empty() ? "" : ", ") + entry.Name.str();
    }
    return option.error("unknown value '" + name + "'; valid values: " + valid);
  }
};

llvm::cl::list<std::string> inputFilenames(llvm::cl::Positional,
                                           llvm::cl::desc("<input file>..."),
                                           llvm::cl::cat(toolCategory));

llvm::cl::opt<std::string>
    outputFilename("o", llvm::cl::desc("Output file (default: stdout)"),
                   llvm::cl::value_desc("filename"), llvm::cl::init("-"),
                   llvm::cl::cat(toolCategory));

llvm::cl::opt<OutputFormat, false, NamedValueParser<OutputFormat>> outputFormat(
    "format", llvm::cl::desc("Output format"),
    llvm::cl::values(
        clEnumValN(OutputFormat::Text, "text", "aligned listing (default)"),
        clEnumValN(OutputFormat::JSON, "json", "one JSON document"),
        clEnumValN(OutputFormat::DOT, "dot",
                   "one Graphviz digraph per function")),
    llvm::cl::init(OutputFormat::Text), llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> summaryOnly(
    "summary",
    llvm::cl::desc("Print one line per loop, with the dependence that sets "
                   "its smallest distance, and the counts of each function "
                   "(text and JSON)"),
    llvm::cl::cat(toolCategory));

llvm::cl::opt<std::string> explainTarget(
    "explain",
    llvm::cl::desc("Print, for one loop (L3) or memory operation (#5) of each "
                   "function, the records that decide its verdict and their "
                   "reasons (text)"),
    llvm::cl::value_desc("L<n>|#<n>"), llvm::cl::cat(toolCategory));

llvm::cl::list<std::string> functionNames(
    "function",
    llvm::cl::desc("Only report the functions with this symbol name, in "
                   "every file (repeatable)"),
    llvm::cl::value_desc("name"), llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> tableOnly(
    "table-only",
    llvm::cl::desc("Show the analysis' table alone, without the ordering "
                   "records that the report adds for pairs beyond it"),
    llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> assumeDistinctArguments(
    "assume-distinct-arguments",
    llvm::cl::desc("Take distinct memref arguments of a function for memory "
                   "that does not overlap (default: true); with =false, "
                   "arguments of one element type may alias"),
    llvm::cl::init(true), llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> vectorTransfers(
    "vector-transfers",
    llvm::cl::desc("Analyse vector.transfer_read and vector.transfer_write "
                   "whose indices are affine in the loops, like affine "
                   "accesses (default: true); with =false, they are "
                   "unanalysed operations"),
    llvm::cl::init(true), llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> hideIndependent("hide-independent",
                                    llvm::cl::desc("Omit NoDependence records"),
                                    llvm::cl::cat(toolCategory));

llvm::cl::list<DependenceType, bool, NamedValueParser<DependenceType>>
    shownTypes(
        "types",
        llvm::cl::desc("Only show records of these dependence types (default: "
                       "all; in DOT, all but RAR)"),
        llvm::cl::CommaSeparated,
        llvm::cl::values(
            clEnumValN(DependenceType::RAW, "RAW", "read after write"),
            clEnumValN(DependenceType::WAR, "WAR", "write after read"),
            clEnumValN(DependenceType::WAW, "WAW", "write after write"),
            clEnumValN(DependenceType::RAR, "RAR", "read after read")),
        llvm::cl::cat(toolCategory));

llvm::cl::list<Verdict, bool, NamedValueParser<Verdict>> shownVerdicts(
    "verdicts",
    llvm::cl::desc("Only show records with these verdicts (default: all)"),
    llvm::cl::CommaSeparated,
    llvm::cl::values(
        clEnumValN(Verdict::HasDependence, "HasDependence", "a dependence"),
        clEnumValN(Verdict::NoDependence, "NoDependence", "no dependence"),
        clEnumValN(Verdict::Failure, "Failure", "undecided")),
    llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> useMLIRDependenceTest(
    "mlir-dependence-test",
    llvm::cl::desc("Ask MLIR's own checkMemrefAccessDependence for every "
                   "pair instead of the analysis' engine: the same report, "
                   "slower (the reference for the engine's answers)"),
    llvm::cl::cat(toolCategory));

llvm::cl::list<RecordKind, bool, NamedValueParser<RecordKind>> shownKinds(
    "kinds",
    llvm::cl::desc("Only show records of these kinds (default: all; in DOT, "
                   "loop-carried)"),
    llvm::cl::CommaSeparated,
    llvm::cl::values(
        clEnumValN(RecordKind::LoopCarried, "loop-carried",
                   "carried from one iteration of a loop to a later one"),
        clEnumValN(RecordKind::SameIteration, "same-iteration",
                   "within one iteration of the destination's loops"),
        clEnumValN(RecordKind::Ordering, "ordering",
                   "within one iteration of the loops the two share, beyond "
                   "the table")),
    llvm::cl::cat(toolCategory));

llvm::cl::opt<unsigned> dotMaxAccesses(
    "dot-max-accesses",
    llvm::cl::desc("In DOT, draw a function of more memory operations than "
                   "this one node per loop body (default: 40)"),
    llvm::cl::value_desc("n"), llvm::cl::init(40), llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> allowUnregisteredDialects(
    "allow-unregistered-dialect",
    llvm::cl::desc("Accept operations of unregistered dialects"),
    llvm::cl::cat(toolCategory));

llvm::cl::opt<bool> isolate(
    "isolate",
    llvm::cl::desc("Analyse each function in a child process of its own, "
                   "within the budgets of --function-timeout and "
                   "--function-memory (default: false)"),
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

llvm::cl::opt<double> progressDelay(
    "progress-delay",
    llvm::cl::desc("Seconds after which the functions done show on standard "
                   "error, when it is a terminal (default: 1)"),
    llvm::cl::value_desc("seconds"), llvm::cl::init(1.0),
    llvm::cl::cat(toolCategory));

/// Registers --color in place of LLVM's own option of that name (a hidden
/// boolean that every LLVM tool has), and returns it. Call it once, before
/// the command line is parsed.
llvm::cl::opt<ColorChoice, false, NamedValueParser<ColorChoice>> &
registerColorOption() {
  // Looking the options up registers LLVM's common options, LLVM's --color
  // among them; once removed, it is not registered again.
  auto &options = llvm::cl::getRegisteredOptions();
  auto existing = options.find("color");
  if (existing != options.end())
    existing->second->removeArgument();
  static llvm::cl::opt<ColorChoice, false, NamedValueParser<ColorChoice>> color(
      "color",
      llvm::cl::desc("Colour the verdicts and dependence types of the text "
                     "report"),
      llvm::cl::values(
          clEnumValN(ColorChoice::Auto, "auto",
                     "when standard output is a terminal (default)"),
          clEnumValN(ColorChoice::Always, "always", "always"),
          clEnumValN(ColorChoice::Never, "never", "never")),
      llvm::cl::init(ColorChoice::Auto), llvm::cl::cat(toolCategory));
  return color;
}

//===----------------------------------------------------------------------===//
// Messages
//===----------------------------------------------------------------------===//

/// Whether the tool's messages on standard error may be coloured (when it is
/// a terminal).
bool colorMessages = true;

/// Starts an error message of the tool: "ostrel-deps: error: ".
llvm::raw_ostream &printError() {
  return llvm::WithColor::error(llvm::errs(), "ostrel-deps", !colorMessages);
}

/// Starts a note of the tool: "ostrel-deps: note: ".
llvm::raw_ostream &printNote() {
  return llvm::WithColor::note(llvm::errs(), "ostrel-deps", !colorMessages);
}

//===----------------------------------------------------------------------===//
// Progress
//===----------------------------------------------------------------------===//

/// Shows on standard error how many functions are done, and since when, on
/// one line that it rewrites and erases at the end; only when standard error
/// is a terminal and the run takes longer than a delay.
class Progress {
public:
  /// Counts `total` functions. Shows nothing unless `enabled`; with `tick`, a
  /// thread of its own refreshes the time between two functions done (not
  /// with child processes, which need the process to have one thread).
  Progress(size_t total, bool enabled, double delay, bool tick)
      : total(total), enabled(enabled && total > 0),
        delay(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::max(delay, 0.0)))),
        start(Clock::now()) {
    if (this->enabled && tick)
      ticker = std::thread([this] { runTicker(); });
  }
  ~Progress() { finish(); }

  /// Counts one more function done; any thread.
  void advance() {
    std::lock_guard<std::mutex> lock(mutex);
    ++done;
    show(/*force=*/done == total);
  }

  /// Erases the line; shows nothing after.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (finished)
        return;
      finished = true;
    }
    wake.notify_all();
    if (ticker.joinable())
      ticker.join();
    if (shown)
      llvm::errs() << "\r\x1b[K";
  }

private:
  using Clock = std::chrono::steady_clock;

  /// Rewrites the line, at most ten times a second unless `force`. Call it
  /// with `mutex` held.
  void show(bool force) {
    if (!enabled || finished)
      return;
    Clock::time_point now = Clock::now();
    if (now - start < delay ||
        (!force && shown && now - lastShown < std::chrono::milliseconds(100)))
      return;
    double seconds = std::chrono::duration<double>(now - start).count();
    llvm::errs() << llvm::formatv("\rostrel-deps: {0}/{1} functions, {2:f1} s"
                                  "\x1b[K",
                                  done, total, seconds)
                        .str();
    shown = true;
    lastShown = now;
  }

  void runTicker() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished) {
      wake.wait_for(lock, std::chrono::milliseconds(250));
      show(/*force=*/false);
    }
  }

  const size_t total;
  const bool enabled;
  const Clock::duration delay;
  const Clock::time_point start;
  std::mutex mutex;
  std::condition_variable wake;
  size_t done = 0;
  bool shown = false;
  bool finished = false;
  Clock::time_point lastShown;
  std::thread ticker;
};

//===----------------------------------------------------------------------===//
// Inputs and functions
//===----------------------------------------------------------------------===//

/// One input file: its context, its module, or why it has none.
struct FileResult {
  /// The name as given, "<stdin>" for "-".
  std::string name;
  std::unique_ptr<MLIRContext> context;
  std::unique_ptr<llvm::SourceMgr> sourceMgr;
  std::unique_ptr<SourceMgrDiagnosticHandler> diagHandler;
  /// Prints the diagnostics at lines that are not text (handleBinaryLines).
  std::unique_ptr<ScopedDiagnosticHandler> binaryLineHandler;
  OwningOpRef<ModuleOp> module;
  /// Why the file could not be read or parsed; empty when it was.
  std::string error;
  bool failed = false;
  /// The range of its functions in the list of all functions.
  size_t firstFunction = 0;
  size_t numFunctions = 0;
};

/// Returns whether `line` shows on a terminal as it is: valid UTF-8 without
/// control characters other than tabs.
bool isPrintableText(llvm::StringRef line) {
  if (llvm::any_of(line, [](char c) {
        unsigned char byte = c;
        return (byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7f;
      }))
    return false;
  const auto *begin = reinterpret_cast<const llvm::UTF8 *>(line.begin());
  return llvm::isLegalUTF8String(
      &begin, reinterpret_cast<const llvm::UTF8 *>(line.end()));
}

/// Returns `text`, with its bytes escaped (\\xNN) unless it is printable.
std::string makePrintable(std::string text) {
  if (isPrintableText(text))
    return text;
  std::string escaped;
  llvm::raw_string_ostream os(escaped);
  llvm::printEscapedString(text, os);
  return escaped;
}

/// Returns the text of line `line` (from 1) of the main buffer of
/// `sourceMgr`, without its line break; empty when there is no such line.
llvm::StringRef getSourceLine(llvm::SourceMgr &sourceMgr, unsigned line) {
  llvm::SMLoc start = sourceMgr.FindLocForLineAndColumn(
      sourceMgr.getMainFileID(), line, /*ColNo=*/1);
  if (!start.isValid())
    return {};
  llvm::StringRef buffer =
      sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())->getBuffer();
  llvm::StringRef rest = buffer.drop_front(start.getPointer() - buffer.data());
  return rest.take_until([](char c) { return c == '\n'; });
}

/// Registers on `context`, above the handler that shows the source line of
/// each diagnostic, a handler for the diagnostics at a line of `sourceMgr`'s
/// file that is not text (a binary file given by mistake): it prints their
/// location, severity and message without the line, whose raw bytes would
/// reach the terminal.
std::unique_ptr<ScopedDiagnosticHandler>
handleBinaryLines(llvm::SourceMgr &sourceMgr, MLIRContext *context) {
  return std::make_unique<ScopedDiagnosticHandler>(
      context, [&sourceMgr](Diagnostic &diag) -> LogicalResult {
        auto fileLoc = dyn_cast<FileLineColLoc>(diag.getLocation());
        if (!fileLoc ||
            isPrintableText(getSourceLine(sourceMgr, fileLoc.getLine())))
          return failure();
        // The message may quote the bytes too (an operation's name).
        auto print = [](Diagnostic &diag, llvm::StringRef kind) {
          llvm::errs() << report::formatLocation(diag.getLocation()) << ": "
                       << kind << ": ";
          llvm::errs() << makePrintable(diag.str()) << "\n";
        };
        llvm::StringRef kind = "error";
        if (diag.getSeverity() == DiagnosticSeverity::Warning)
          kind = "warning";
        else if (diag.getSeverity() == DiagnosticSeverity::Remark)
          kind = "remark";
        else if (diag.getSeverity() == DiagnosticSeverity::Note)
          kind = "note";
        print(diag, kind);
        for (Diagnostic &note : diag.getNotes())
          print(note, "note");
        return success();
      });
}

/// What happened to one function.
struct FunctionResult {
  func::FuncOp func;
  std::string name;
  std::string location;
  /// Whether the analysis completed.
  bool completed = false;
  /// Why the analysis did not complete, otherwise.
  std::string error;
};

/// How the entries of the functions are rendered.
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

/// Prints the JSON entry of one function: its report, or its failure when
/// `report` is null.
void printFunctionJSON(const FunctionResult &result,
                       const report::FunctionReport *report,
                       const RenderOptions &options,
                       llvm::json::OStream &json) {
  if (!report)
    report::printJSONFailure(result.name, result.location, result.error, json);
  else if (options.summary)
    report::printJSONSummary(*report, options.print, json);
  else
    report::printJSONReport(*report, options.print, json);
}

/// Prints the text or DOT entry of one function: its report, or its failure
/// when `report` is null.
void printFunctionText(const FunctionResult &result,
                       const report::FunctionReport *report,
                       const RenderOptions &options, llvm::raw_ostream &os) {
  if (options.format == OutputFormat::Text) {
    if (!report)
      report::printTextFailure(result.name, result.location, result.error, os);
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
      report::printDOTFailure(result.name, result.location, result.error, os);
  }
}

/// Renders the entry of one function: its report, or its failure when
/// `report` is null.
std::string renderFunction(const FunctionResult &result,
                           const report::FunctionReport *report,
                           const RenderOptions &options) {
  if (options.format == OutputFormat::JSON) {
    return report::renderJSONFunction(
        [&](llvm::json::OStream &json) {
          printFunctionJSON(result, report, options, json);
        },
        options.perFile);
  }
  std::string text;
  llvm::raw_string_ostream os(text);
  os.SetBuffered();
  printFunctionText(result, report, options, os);
  os.flush();
  return text;
}

/// Writes the entry of function `index`, `result`, to `output`: its report,
/// or its failure when `report` is null.
void writeFunction(size_t index, const FunctionResult &result,
                   const report::FunctionReport *report,
                   const RenderOptions &options, deps::OrderedOutput &output) {
  output.write(
      index,
      [&](llvm::raw_ostream &os) {
        printFunctionText(result, report, options, os);
      },
      [&](llvm::json::OStream &json) {
        printFunctionJSON(result, report, options, json);
      });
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

/// Analyses function `index`, `result`, so that an abort inside ends only
/// this analysis, then renders its entry to `output`, so that rendering runs
/// in parallel too. Runs on any thread of the pool; `timing` is the scope of
/// all functions.
void processFunction(size_t index, FunctionResult &result,
                     const RenderOptions &options, deps::OrderedOutput &output,
                     TimingScope &timing) {
  std::optional<report::FunctionReport> report;
  {
    TimingScope analysisTiming = timing.nest("Analysis");
    // Large functions are analysed partly on other threads of the pool,
    // whose crashes the tasks record here.
    deps::TaskCrashes taskCrashes;
    result.completed = deps::runRecoverably(
        [&] {
          analysis::MemoryDependenceAnalysis analysis(result.func,
                                                      options.analysis);
          report = report::buildFunctionReport(result.func, analysis,
                                               options.report);
        },
        result.error);
    if (result.completed && taskCrashes.crashed(result.error)) {
      result.completed = false;
      report.reset();
    }
  }
  TimingScope renderTiming = timing.nest("Rendering");
  writeFunction(index, result, result.completed ? &*report : nullptr, options,
                output);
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
int analyseInChild(FunctionResult &result, const RenderOptions &options,
                   int resultFD) {
  deps::CrashRecoveryScope recovery;
  runCrashHandlersOnAlternateStack();
  std::optional<report::FunctionReport> report;
  result.completed = deps::runRecoverably(
      [&] {
        analysis::MemoryDependenceAnalysis analysis(result.func,
                                                    options.analysis);
        report =
            report::buildFunctionReport(result.func, analysis, options.report);
      },
      result.error);
  llvm::raw_fd_ostream os(resultFD, /*shouldClose=*/false);
  if (result.completed)
    os << renderFunction(result, &*report, options);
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

/// Fills `result`, function `index`, from how its child ended, and writes
/// its entry to `output`: the child's entry, or the rendered failure.
void collectChild(size_t index, FunctionResult &result,
                  deps::ChildOutcome outcome, const deps::ChildBudget &budget,
                  const RenderOptions &options, deps::OrderedOutput &output) {
  if (outcome.kind == deps::ChildOutcome::Kind::Exited && outcome.status == 0) {
    result.completed = true;
    output.writeRendered(index, std::move(outcome.result));
    return;
  }
  result.completed = false;
  result.error = describeChildFailure(outcome, budget);
  writeFunction(index, result, nullptr, options, output);
}

/// Analyses every function of `results` in a child process of its own, at
/// most `jobs` at a time, and counts each in `progress` as it ends. Call it
/// with no other thread running.
void processInChildren(llvm::MutableArrayRef<FunctionResult> results,
                       unsigned jobs, const deps::ChildBudget &budget,
                       const RenderOptions &options,
                       deps::OrderedOutput &output, Progress &progress) {
  deps::runInChildProcesses(
      results.size(), jobs, budget,
      [&](size_t index, int resultFD) {
        return analyseInChild(results[index], options, resultFD);
      },
      [&](size_t index, deps::ChildOutcome outcome) {
        collectChild(index, results[index], std::move(outcome), budget, options,
                     output);
        progress.advance();
      });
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

/// The print options from the command line.
report::PrintOptions getPrintOptions(ColorChoice color) {
  report::PrintOptions options;
  options.hideIndependent = hideIndependent;
  if (!shownTypes.empty()) {
    options.types = 0;
    for (DependenceType type : shownTypes)
      options.types |= report::getTypeBit(type);
  } else if (outputFormat == OutputFormat::DOT) {
    // Read-after-read edges crowd a graph: only drawn when asked for.
    options.types &= ~report::getTypeBit(DependenceType::RAR);
  }
  if (!shownVerdicts.empty()) {
    options.verdicts = 0;
    for (Verdict verdict : shownVerdicts)
      options.verdicts |= report::getVerdictBit(verdict);
  }
  if (!shownKinds.empty()) {
    options.kinds = 0;
    for (RecordKind kind : shownKinds)
      options.kinds |= report::getKindBit(kind);
  } else if (outputFormat == OutputFormat::DOT) {
    // The records that decide whether a loop may run in parallel; the others
    // are drawn when asked for.
    options.kinds = report::getKindBit(RecordKind::LoopCarried);
  }
  options.dotMaxAccesses = dotMaxAccesses;
  if (outputFormat == OutputFormat::Text) {
    options.color = color == ColorChoice::Always ||
                    (color == ColorChoice::Auto && outputFilename == "-" &&
                     llvm::sys::Process::StandardOutHasColors());
  }
  return options;
}

} // namespace

int main(int argc, char **argv) {
  llvm::InitLLVM initLLVM(argc, argv);
  registerMLIRContextCLOptions();
  registerDefaultTimingManagerCLOptions();
  auto &color = registerColorOption();
  hideUnrelatedOptions();
  llvm::cl::SetVersionPrinter(printVersion);
  llvm::cl::ParseCommandLineOptions(
      argc, argv,
      "ostrel memory dependence report\n\n"
      "Prints, for every func.func with a body, the memory dependences that "
      "ostrel's\nanalysis finds between its affine memory operations.\n");
  colorMessages = color != ColorChoice::Never;

  DefaultTimingManager timingManager;
  applyDefaultTimingManagerCLOptions(timingManager);
  TimingScope timing = timingManager.getRootScope();

  // The budgets need isolation; either of them asks for it.
  bool budgetGiven = functionTimeout.getNumOccurrences() > 0 ||
                     functionMemory.getNumOccurrences() > 0;
  if (isolate.getNumOccurrences() > 0 && !isolate && budgetGiven) {
    printError() << "--function-timeout and --function-memory need "
                    "--isolate\n";
    return 1;
  }
  bool isolated = isolate || budgetGiven;
  if (summaryOnly && outputFormat == OutputFormat::DOT) {
    printError() << "--summary needs --format=text or --format=json\n";
    return 1;
  }
  std::optional<report::ExplainTarget> explain;
  if (explainTarget.getNumOccurrences()) {
    explain = report::parseExplainTarget(explainTarget);
    if (!explain) {
      printError() << "--explain takes a loop (L3) or a memory operation "
                      "(#5), not '"
                   << explainTarget << "'\n";
      return 1;
    }
    if (outputFormat != OutputFormat::Text || summaryOnly) {
      printError() << "--explain needs --format=text, without --summary\n";
      return 1;
    }
  }

  SmallVector<std::string, 4> inputs(inputFilenames.begin(),
                                     inputFilenames.end());
  if (inputs.empty())
    inputs.push_back("-");
  if (llvm::count(inputs, "-") > 1) {
    printError() << "standard input ('-') can be read only once\n";
    return 1;
  }
  bool perFile = inputs.size() > 1;

  // One thread pool for all files. The contexts use it unless threading is
  // disabled (--mlir-disable-threading, which a context cannot override);
  // `driver` runs the functions' tasks on it. A crash in a task that the
  // analysis of one function runs on it ends only that analysis.
  deps::RecoverableThreadPool threadPool;
  MLIRContext driver(MLIRContext::Threading::DISABLED);
  driver.setThreadPool(threadPool);
  // With isolation, as many children run at once as the thread pool has
  // threads, and the pool is never used (MLIR's verifier would start its
  // threads while parsing): the tool forks, which needs it to have no other
  // thread.
  unsigned jobs = 1;
  if (isolated && driver.isMultithreadingEnabled()) {
    jobs = threadPool.getMaxConcurrency();
    driver.disableMultithreading();
  }
  bool threaded = driver.isMultithreadingEnabled();

  DialectRegistry registry;
  registerAllDialects(registry);

  // Parse each file in a context of its own, one after the other, on this
  // thread. Select the functions, in input order.
  TimingScope parseTiming = timing.nest("Parsing");
  llvm::StringSet<> wanted(llvm::from_range, functionNames);
  llvm::StringSet<> found;
  std::vector<FileResult> files;
  files.reserve(inputs.size());
  SmallVector<FunctionResult, 8> results;
  bool failed = false;
  for (const std::string &input : inputs) {
    FileResult &file = files.emplace_back();
    file.name = input == "-" ? "<stdin>" : input;
    file.firstFunction = results.size();
    std::string errorMessage;
    std::unique_ptr<llvm::MemoryBuffer> buffer =
        openInputFile(input, &errorMessage);
    if (!buffer) {
      printError() << errorMessage << "\n";
      if (!perFile)
        return 1;
      file.failed = failed = true;
      file.error = errorMessage;
      continue;
    }
    file.context = std::make_unique<MLIRContext>(
        registry, MLIRContext::Threading::DISABLED);
    file.context->allowUnregisteredDialects(allowUnregisteredDialects);
    file.sourceMgr = std::make_unique<llvm::SourceMgr>();
    file.sourceMgr->AddNewSourceBuffer(std::move(buffer), llvm::SMLoc());
    file.diagHandler = std::make_unique<SourceMgrDiagnosticHandler>(
        *file.sourceMgr, file.context.get());
    file.binaryLineHandler =
        handleBinaryLines(*file.sourceMgr, file.context.get());
    {
      // The first error says why the file has no report (with several
      // files); every diagnostic still reaches the handler above.
      ScopedDiagnosticHandler firstError(
          file.context.get(), [&](Diagnostic &diag) {
            if (diag.getSeverity() == DiagnosticSeverity::Error &&
                file.error.empty())
              file.error = report::formatLocation(diag.getLocation()) + ": " +
                           makePrintable(diag.str());
            return failure();
          });
      // MLIR's bytecode reader can crash on a corrupt file (a double free, in
      // MLIR 22). The heap may be damaged then: say so and leave at once,
      // without running destructors.
      deps::CrashRecoveryScope recovery;
      runCrashHandlersOnAlternateStack();
      std::string crash;
      if (!deps::runRecoverably(
              [&] {
                file.module = parseSourceFile<ModuleOp>(
                    *file.sourceMgr, ParserConfig(file.context.get()));
              },
              crash)) {
        printError() << "MLIR's parser failed on '" << input << "': " << crash
                     << "\n";
        llvm::errs().flush();
        llvm::sys::Process::Exit(1, /*NoCleanup=*/true);
      }
    }
    // MLIR's verifier, which runs within the parser, must not go onto other
    // threads, where a crash (it can overflow the stack on a value that uses
    // itself) would escape the recovery above: the pool joins afterwards.
    if (threaded)
      file.context->setThreadPool(threadPool);
    if (!file.module) {
      if (!perFile)
        return 1;
      file.failed = failed = true;
      if (file.error.empty())
        file.error = "cannot parse the file";
      continue;
    }

    unsigned numBodies = 0;
    file.module->walk<WalkOrder::PreOrder>([&](func::FuncOp func) {
      if (func.isExternal())
        return;
      ++numBodies;
      if (!wanted.empty() && !wanted.contains(func.getSymName()))
        return;
      found.insert(func.getSymName());
      FunctionResult &result = results.emplace_back();
      result.func = func;
      result.name = func.getSymName().str();
      result.location = report::formatLocation(func.getLoc());
    });
    file.numFunctions = results.size() - file.firstFunction;
    if (numBodies == 0)
      printNote() << "'" << file.name << "' has no function with a body\n";
  }
  parseTiming.stop();

  bool unknownName = false;
  for (const std::string &name : functionNames) {
    if (!found.contains(name)) {
      printError() << "no function with a body named '" << name << "'\n";
      unknownName = true;
    }
  }
  if (unknownName)
    return 1;

  // The entries are written as the functions are done, in input order.
  std::string errorMessage;
  std::unique_ptr<llvm::ToolOutputFile> outputFile =
      openOutputFile(outputFilename, &errorMessage);
  if (!outputFile) {
    printError() << errorMessage << "\n";
    return 1;
  }
  SmallVector<deps::OutputFile> outputFiles;
  for (const FileResult &file : files) {
    deps::OutputFile &entry = outputFiles.emplace_back();
    entry.name = file.name;
    if (file.failed)
      entry.error = file.error;
    entry.numFunctions = file.numFunctions;
  }
  deps::OrderedOutput output(outputFiles, outputFormat, perFile,
                             outputFile->os());

  // Analyse and render, one function per task, whichever its file. The
  // nested timers add up the time of every function, whichever thread it ran
  // on; child processes are timed as a whole.
  RenderOptions options;
  options.format = outputFormat;
  options.summary = summaryOnly;
  options.explain = explain;
  options.perFile = perFile;
  options.print = getPrintOptions(color);
  options.report.orderingRecords = !tableOnly;
  options.analysis.assumeDistinctArguments = assumeDistinctArguments;
  options.analysis.useMLIRDependenceTest = useMLIRDependenceTest;
  options.analysis.analyseVectorTransfers = vectorTransfers;
  TimingScope functionsTiming = timing.nest("Functions");
  {
    Progress progress(results.size(),
                      llvm::sys::Process::StandardErrIsDisplayed(),
                      progressDelay, /*tick=*/!isolated);
    if (isolated) {
      deps::ChildBudget budget;
      budget.seconds = functionTimeout;
      budget.mebibytes = functionMemory;
      processInChildren(results, jobs, budget, options, output, progress);
    } else {
      deps::CrashRecoveryScope recovery;
      parallelForEach(&driver, results, [&](FunctionResult &result) {
        processFunction(&result - results.begin(), result, options, output,
                        functionsTiming);
        progress.advance();
      });
    }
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

  // Write what follows the last entry.
  TimingScope outputTiming = timing.nest("Output");
  output.finish();
  outputFile->os().flush();
  if (outputFile->os().has_error()) {
    printError() << "cannot write '" << outputFilename
                 << "': " << outputFile->os().error().message() << "\n";
    outputFile->os().clear_error();
    return 1;
  }
  outputFile->keep();
  return failed ? 1 : 0;
}
