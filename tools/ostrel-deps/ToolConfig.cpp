//===- ToolConfig.cpp - The configuration of a run of ostrel-deps ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ToolConfig.h"
#include "ToolMessages.h"

#include "ostrel/Report/ReportFormatting.h"
#include "ostrel/Report/ReportPrinters.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Config/llvm-config.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/raw_ostream.h"

using namespace ostrel;
using namespace ostrel::deps;

using report::DependenceType;
using report::RecordKind;
using report::Verdict;

// Declares the command line of the tool and turns the parsed values into a ToolConfig.
// registerToolCLOptions has to run before the command line is parsed, since the option objects
// register themselves when they are first built. applyMessageCLOptions and
// ToolConfig::createFromCLOptions read the same objects and so belong after parsing.
// createFromCLOptions rejects combinations that contradict each other, fills in what follows from
// other options, and leaves the filters and colours of the report to getPrintOptions.
static llvm::cl::OptionCategory toolCategory("ostrel-deps options");

namespace {

enum class ColorChoice { Auto, Always, Never };

/// The parser of an option with named values, whose error for an unknown
/// value names the valid ones (LLVM's says "Cannot find option named").
template <typename T> class NamedValueParser : public llvm::cl::parser<T> {
public:
  using llvm::cl::parser<T>::parser;

  /// Returns true on error, as llvm::cl::parser does.
  bool parse(llvm::cl::Option &option, llvm::StringRef argName,
             llvm::StringRef arg, T &value) {
    // An option without a name of its own has its values as flags, so the flag's name is then the
    // value to look up.
    llvm::StringRef name = option.hasArgStr() ? arg : argName;
    // Collects the names passed over, for the error. With --format=xml no entry matches, and the
    // message ends in "valid values: text, json, dot".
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

/// The options of ostrel-deps but --color.
struct ToolCLOptions {
  // May stay empty; createFromCLOptions then puts "-" in, for standard input.
  llvm::cl::list<std::string> inputFilenames{llvm::cl::Positional,
                                             llvm::cl::desc("<input file>..."),
                                             llvm::cl::cat(toolCategory)};

  // The default "-" is also what getPrintOptions compares with to tell whether the report goes to
  // standard output.
  llvm::cl::opt<std::string> outputFilename{
      "o", llvm::cl::desc("Output file (default: stdout)"),
      llvm::cl::value_desc("filename"), llvm::cl::init("-"),
      llvm::cl::cat(toolCategory)};

  llvm::cl::opt<OutputFormat, false, NamedValueParser<OutputFormat>>
      outputFormat{
          "format", llvm::cl::desc("Output format"),
          llvm::cl::values(
              clEnumValN(OutputFormat::Text, "text",
                         "aligned listing (default)"),
              clEnumValN(OutputFormat::JSON, "json", "one JSON document"),
              clEnumValN(OutputFormat::DOT, "dot",
                         "one Graphviz digraph per function")),
          llvm::cl::init(OutputFormat::Text), llvm::cl::cat(toolCategory)};

  // createFromCLOptions refuses this together with --format=dot.
  llvm::cl::opt<bool> summaryOnly{
      "summary",
      llvm::cl::desc("Print one line per loop, with the dependence that sets "
                     "its smallest distance, and the counts of each function "
                     "(text and JSON)"),
      llvm::cl::cat(toolCategory)};

  // Kept as text here; createFromCLOptions parses it, so that a malformed target gets the tool's
  // own error.
  llvm::cl::opt<std::string> explainTarget{
      "explain",
      llvm::cl::desc(
          "Print, for one loop (L3) or memory operation (#5) of each "
          "function, the records that decide its verdict and their "
          "reasons (text)"),
      llvm::cl::value_desc("L<n>|#<n>"), llvm::cl::cat(toolCategory)};

  // Not comma-separated, unlike --types: two functions take two --function options, and "a,b" is
  // one name.
  llvm::cl::list<std::string> functionNames{
      "function",
      llvm::cl::desc("Only report the functions with this symbol name, in "
                     "every file (repeatable)"),
      llvm::cl::value_desc("name"), llvm::cl::cat(toolCategory)};

  // Stored the other way round in the configuration, where orderingRecords is true unless this is
  // set.
  llvm::cl::opt<bool> tableOnly{
      "table-only",
      llvm::cl::desc("Show the analysis' table alone, without the ordering "
                     "records that the report adds for pairs beyond it"),
      llvm::cl::cat(toolCategory)};

  llvm::cl::opt<bool> assumeDistinctArguments{
      "assume-distinct-arguments",
      llvm::cl::desc("Take distinct memref arguments of a function for memory "
                     "that does not overlap (default: true); with =false, "
                     "arguments of one element type may alias"),
      llvm::cl::init(true), llvm::cl::cat(toolCategory)};

  llvm::cl::opt<bool> vectorTransfers{
      "vector-transfers",
      llvm::cl::desc("Analyse vector.transfer_read and vector.transfer_write "
                     "whose indices are affine in the loops, like affine "
                     "accesses (default: true); with =false, they are "
                     "unanalysed operations"),
      llvm::cl::init(true), llvm::cl::cat(toolCategory)};

  llvm::cl::opt<bool> hideIndependent{
      "hide-independent", llvm::cl::desc("Omit NoDependence records"),
      llvm::cl::cat(toolCategory)};

  // CommaSeparated splits the value before parsing: --types=RAW,WAW gives two elements, each
  // checked by NamedValueParser. An empty list means that the option was not given, and
  // getPrintOptions then picks the default for the format.
  llvm::cl::list<DependenceType, bool, NamedValueParser<DependenceType>>
      shownTypes{
          "types",
          llvm::cl::desc(
              "Only show records of these dependence types (default: "
              "all; in DOT, all but RAR)"),
          llvm::cl::CommaSeparated,
          llvm::cl::values(
              clEnumValN(DependenceType::RAW, "RAW", "read after write"),
              clEnumValN(DependenceType::WAR, "WAR", "write after read"),
              clEnumValN(DependenceType::WAW, "WAW", "write after write"),
              clEnumValN(DependenceType::RAR, "RAR", "read after read")),
          llvm::cl::cat(toolCategory)};

  // Unlike --types and --kinds, this has the same default in every format.
  llvm::cl::list<Verdict, bool, NamedValueParser<Verdict>> shownVerdicts{
      "verdicts",
      llvm::cl::desc("Only show records with these verdicts (default: all)"),
      llvm::cl::CommaSeparated,
      llvm::cl::values(
          clEnumValN(Verdict::HasDependence, "HasDependence", "a dependence"),
          clEnumValN(Verdict::NoDependence, "NoDependence", "no dependence"),
          clEnumValN(Verdict::Failure, "Failure", "undecided")),
      llvm::cl::cat(toolCategory)};

  llvm::cl::opt<bool> useMLIRDependenceTest{
      "mlir-dependence-test",
      llvm::cl::desc("Ask MLIR's own checkMemrefAccessDependence for every "
                     "pair instead of the analysis' engine: the same report, "
                     "slower (the reference for the engine's answers)"),
      llvm::cl::cat(toolCategory)};

  // An explicit list replaces the narrower DOT default, so --kinds=ordering with --format=dot
  // selects ordering records alone.
  llvm::cl::list<RecordKind, bool, NamedValueParser<RecordKind>> shownKinds{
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
      llvm::cl::cat(toolCategory)};

  llvm::cl::opt<unsigned> dotMaxAccesses{
      "dot-max-accesses",
      llvm::cl::desc("In DOT, draw a function of more memory operations than "
                     "this one node per loop body (default: 40)"),
      llvm::cl::value_desc("n"), llvm::cl::init(40),
      llvm::cl::cat(toolCategory)};

  llvm::cl::opt<bool> allowUnregisteredDialects{
      "allow-unregistered-dialect",
      llvm::cl::desc("Accept operations of unregistered dialects"),
      llvm::cl::cat(toolCategory)};

  // The value alone can't tell the default from an explicit --isolate=false; createFromCLOptions
  // counts occurrences for that.
  llvm::cl::opt<bool> isolate{
      "isolate",
      llvm::cl::desc("Analyse each function in a child process of its own, "
                     "within the budgets of --function-timeout and "
                     "--function-memory (default: false)"),
      llvm::cl::init(false), llvm::cl::cat(toolCategory)};

  // Being given at all turns isolation on, whatever the value: --function-timeout=0 still
  // isolates, without a time limit.
  llvm::cl::opt<unsigned> functionTimeout{
      "function-timeout",
      llvm::cl::desc("Seconds that one function may take, 0 for no limit "
                     "(default: 30); implies --isolate"),
      llvm::cl::value_desc("seconds"), llvm::cl::init(30),
      llvm::cl::cat(toolCategory)};

  // Follows the same rule as the timeout: its presence, not its value, asks for isolation.
  llvm::cl::opt<unsigned> functionMemory{
      "function-memory",
      llvm::cl::desc("MiB that the analysis of one function may allocate, 0 "
                     "for no limit (default: 4096); implies --isolate"),
      llvm::cl::value_desc("MiB"), llvm::cl::init(4096),
      llvm::cl::cat(toolCategory)};

  // ProgressIndicator raises a negative delay to 0.
  llvm::cl::opt<double> progressDelay{
      "progress-delay",
      llvm::cl::desc("Seconds after which the functions done show on standard "
                     "error, when it is a terminal (default: 1)"),
      llvm::cl::value_desc("seconds"), llvm::cl::init(1.0),
      llvm::cl::cat(toolCategory)};
};

/// --color, which takes the place of LLVM's own option of that name (a
/// hidden boolean that every LLVM tool has).
struct ColorCLOption {
  // Lives in a struct apart from ToolCLOptions so that it can be built later, once the name
  // "color" is free. LLVM ends the process when two options register under one name.
  llvm::cl::opt<ColorChoice, false, NamedValueParser<ColorChoice>> color{
      "color",
      llvm::cl::desc("Colour the verdicts and dependence types of the text "
                     "report"),
      llvm::cl::values(
          clEnumValN(ColorChoice::Auto, "auto",
                     "when standard output is a terminal (default)"),
          clEnumValN(ColorChoice::Always, "always", "always"),
          clEnumValN(ColorChoice::Never, "never", "never")),
      llvm::cl::init(ColorChoice::Auto), llvm::cl::cat(toolCategory)};
};

} // namespace

// A ManagedStatic builds its object at the first dereference, so registerToolCLOptions decides
// when, and in which order, the two sets of options register.
static llvm::ManagedStatic<ToolCLOptions> clOptions;
static llvm::ManagedStatic<ColorCLOption> colorOption;

/// Removes LLVM's --color, so that ColorCLOption can take its name.
static void removeLLVMColorOption() {
  // Looking the options up registers LLVM's common options, LLVM's --color
  // among them; once removed, it is not registered again.
  auto &options = llvm::cl::getRegisteredOptions();
  auto existing = options.find("color");
  if (existing != options.end())
    existing->second->removeArgument();
}

/// Lists only this tool's options and MLIR's threading and timing options in
/// --help. The other options linked into the process (LLVM's, MLIR's
/// printing flags) still parse but are not listed.
static void hideUnrelatedOptions() {
  for (auto &entry : llvm::cl::getRegisteredOptions()) {
    llvm::StringRef name = entry.first;
    // Must precede HideUnrelatedOptions, which hides what is not in the category. The prefix takes
    // in both mlir-timing and mlir-timing-display.
    if (name == "mlir-disable-threading" || name.starts_with("mlir-timing"))
      entry.second->addCategory(toolCategory);
  }
  llvm::cl::HideUnrelatedOptions(toolCategory);
}

/// Prints this tool's version and the LLVM it was built with, for --version.
static void printVersion(llvm::raw_ostream &os) {
  // The pieces are joined at compile time, so OSTREL_VERSION has to be a string literal.
  os << "ostrel-deps " OSTREL_VERSION " (MLIR and LLVM " LLVM_VERSION_STRING
        ")\n";
}

void ostrel::deps::registerToolCLOptions() {
  // Make sure that the options are registered.
  *clOptions;
  removeLLVMColorOption();
  *colorOption;
  // Comes after both sets are registered: the call only touches options that exist at that moment,
  // and one registered later would still be listed.
  hideUnrelatedOptions();
  llvm::cl::SetVersionPrinter(printVersion);
}

void ostrel::deps::applyMessageCLOptions() {
  // Auto and Always both pass true here. Whether standard output is a terminal matters only to the
  // report's colours, in getPrintOptions.
  setMessageColors(colorOption->color != ColorChoice::Never);
}

/// The print options that the command line asks for.
static report::PrintOptions getPrintOptions(const ToolCLOptions &cl,
                                            ColorChoice color) {
  report::PrintOptions options;
  options.hideIndependent = cl.hideIndependent;
  // A list from the command line replaces the default mask, the DOT exception included, so
  // --types=RAR with --format=dot does draw those edges.
  if (!cl.shownTypes.empty()) {
    // Cleared first, since the default mask would otherwise keep types that were not asked for.
    // --types=RAW,WAR leaves just those two bits.
    options.types = 0;
    for (DependenceType type : cl.shownTypes)
      options.types |= report::getTypeBit(type);
  } else if (cl.outputFormat == OutputFormat::DOT) {
    // Read-after-read edges crowd a graph: only drawn when asked for.
    options.types &= ~report::getTypeBit(DependenceType::RAR);
  }
  if (!cl.shownVerdicts.empty()) {
    // Starts from nothing, as for the types: the list states the whole selection and does not add
    // to the default.
    options.verdicts = 0;
    for (Verdict verdict : cl.shownVerdicts)
      options.verdicts |= report::getVerdictBit(verdict);
  }
  if (!cl.shownKinds.empty()) {
    options.kinds = 0;
    for (RecordKind kind : cl.shownKinds)
      options.kinds |= report::getKindBit(kind);
  } else if (cl.outputFormat == OutputFormat::DOT) {
    // The records that decide whether a loop may run in parallel; the others
    // are drawn when asked for.
    options.kinds = report::getKindBit(RecordKind::LoopCarried);
  }
  options.dotMaxAccesses = cl.dotMaxAccesses;
  if (cl.outputFormat == OutputFormat::Text) {
    // Always colours even a report written to a file. Auto needs both the default output and a
    // standard output with colours, so -o out.txt stays plain even when run from a terminal. The
    // other formats skip this block and keep the default of PrintOptions.
    options.color = color == ColorChoice::Always ||
                    (color == ColorChoice::Auto && cl.outputFilename == "-" &&
                     llvm::sys::Process::StandardOutHasColors());
  }
  return options;
}

llvm::Expected<ToolConfig> ToolConfig::createFromCLOptions() {
  const ToolCLOptions &cl = *clOptions;
  ToolConfig config;

  // The budgets need isolation; either of them asks for it.
  bool budgetGiven = cl.functionTimeout.getNumOccurrences() > 0 ||
                     cl.functionMemory.getNumOccurrences() > 0;
  // Only an explicit --isolate=false next to a budget is a contradiction. Left out, --isolate is
  // false as well, but the budget then turns isolation on.
  if (cl.isolate.getNumOccurrences() > 0 && !cl.isolate && budgetGiven)
    return createToolError("--function-timeout and --function-memory need "
                           "--isolate");
  // --function-timeout=10 alone gives isolation with 10 seconds and the default 4096 MiB;
  // --isolate alone gives 30 seconds and 4096 MiB.
  config.isolated = cl.isolate || budgetGiven;
  config.budget.seconds = cl.functionTimeout;
  config.budget.mebibytes = cl.functionMemory;

  RenderOptions &render = config.render;
  render.format = cl.outputFormat;
  render.summary = cl.summaryOnly;
  // From here on the checks read render.format and render.summary, which therefore have to be set
  // first.
  if (render.summary && render.format == OutputFormat::DOT)
    return createToolError("--summary needs --format=text or --format=json");
  // Tests for presence and not for content, so that whatever value was given goes through the
  // parser and can be refused.
  if (cl.explainTarget.getNumOccurrences()) {
    render.explain = report::parseExplainTarget(cl.explainTarget);
    if (!render.explain)
      return createToolError("--explain takes a loop (L3) or a memory "
                             "operation (#5), not '" +
                             cl.explainTarget + "'");
    // Reached only with a well-formed target: when both the target and the format are wrong, the
    // error is about the target.
    if (render.format != OutputFormat::Text || render.summary)
      return createToolError(
          "--explain needs --format=text, without --summary");
  }

  config.inputs.append(cl.inputFilenames.begin(), cl.inputFilenames.end());
  // Filled in before the count below, so a run without file names is a run over one input, with
  // perFile false.
  if (config.inputs.empty())
    config.inputs.push_back("-");
  // Only "-" is limited to one use, as standard input is consumed by reading it. A file named
  // twice is accepted and counts as two inputs.
  if (llvm::count(config.inputs, "-") > 1)
    return createToolError("standard input ('-') can be read only once");
  // Depends on the number of names, not on what they contain: two inputs are grouped by file even
  // if one has no functions or cannot be read.
  render.perFile = config.inputs.size() > 1;

  // The colour choice is passed separately because it is not part of ToolCLOptions.
  render.print = getPrintOptions(cl, colorOption->color);
  render.report.orderingRecords = !cl.tableOnly;
  render.analysis.assumeDistinctArguments = cl.assumeDistinctArguments;
  render.analysis.useMLIRDependenceTest = cl.useMLIRDependenceTest;
  render.analysis.analyseVectorTransfers = cl.vectorTransfers;

  config.outputFilename = cl.outputFilename;
  // Order and repeats are kept. FunctionSelection takes an empty list to mean every function with
  // a body.
  config.functionNames.assign(cl.functionNames.begin(), cl.functionNames.end());
  config.allowUnregisteredDialects = cl.allowUnregisteredDialects;
  config.progressDelay = cl.progressDelay;
  return config;
}
