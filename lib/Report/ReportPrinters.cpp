//===- ReportPrinters.cpp - Helpers shared by the report printers ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// What the text, JSON and DOT printers and the remark pass share: the record
// filters, the names of loops and distances, and the summaries of a function
// (the dependence that sets each loop's smallest distance, the counts).
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

using namespace mlir;
using namespace ostrel;
using namespace ostrel::report;

// Prepares the wording, colours and totals for a function's dependence report. Distances have
// optional bounds; formatIterations restates them as iterations when the loop's step is above 1,
// and formatComponents joins both forms for the loops of a record. getTextColor picks a colour and
// paint applies it, or leaves the text plain when colour is off. Loop summaries are read as
// already stored in the report, while countFunction gathers filtered totals that
// formatFunctionCounts turns into one line. Nothing is kept between calls.
bool ostrel::report::isPrinted(const DependenceRecord &record,
                               const PrintOptions &options) {
  if (options.hideIndependent && record.verdict == Verdict::NoDependence)
    return false;
  // The masks are combined with AND, so clearing the bit of a kind hides its records whatever
  // their type and verdict.
  return (options.types & getTypeBit(record.type)) &&
         (options.verdicts & getVerdictBit(record.verdict)) &&
         (options.kinds & getKindBit(getRecordKind(record)));
}

RecordKind ostrel::report::getRecordKind(const DependenceRecord &record) {
  // sameIteration is looked at just for records in the table; the others are classed before it is
  // read.
  if (!record.inTable)
    return RecordKind::Ordering;
  return record.sameIteration ? RecordKind::SameIteration
                              : RecordKind::LoopCarried;
}

StringRef ostrel::report::getRecordKindName(RecordKind kind) {
  switch (kind) {
  case RecordKind::LoopCarried:
    return "loop-carried";
  case RecordKind::SameIteration:
    return "same-iteration";
  case RecordKind::Ordering:
    return "ordering";
  }
  llvm_unreachable("unknown record kind");
}

StringRef ostrel::report::getRecordKindName(const DependenceRecord &record) {
  return getRecordKindName(getRecordKind(record));
}

// The caller supplies the text for a missing bound because its sign depends on the side: "-inf"
// for a lower bound, "+inf" for an upper one.
std::string ostrel::report::formatBound(std::optional<int64_t> bound,
                                        llvm::StringRef open) {
  if (!bound)
    return open.str();
  return std::to_string(*bound);
}

std::string ostrel::report::formatLoopName(unsigned loop) {
  return "L" + std::to_string(loop);
}

/// Returns "1 iteration" or "N iterations".
static std::string formatIterationCount(int64_t count) {
  // A distance can be negative, so -1 takes the singular too: "-1 iteration", but "0 iterations"
  // and "-2 iterations".
  return std::to_string(count) +
         (count == 1 || count == -1 ? " iteration" : " iterations");
}

std::string ostrel::report::formatIterations(const Loop &loop,
                                             std::optional<int64_t> lb,
                                             std::optional<int64_t> ub) {
  // With step 1 the distance already equals the number of iterations, so repeating it would add
  // nothing. Steps of zero or less are turned away before any conversion by the step.
  if (loop.step == 1 || loop.step <= 0)
    return "";
  std::optional<int64_t> first = getIterationBound(loop, lb, /*isLower=*/true);
  std::optional<int64_t> last = getIterationBound(loop, ub, /*isLower=*/false);
  // Equal bounds shrink to one number: 2 and 2 give "2 iterations", while 1 with no upper bound
  // gives "[1, +inf] iterations". Both must be present, so two open ends do not count as equal.
  if (first && last && *first == *last)
    return formatIterationCount(*first);
  return "[" + formatBound(first, "-inf") + ", " + formatBound(last, "+inf") +
         "] iterations";
}

std::string ostrel::report::formatMinIterations(const Loop &loop,
                                                int64_t minDistance) {
  if (loop.step == 1 || loop.step <= 0)
    return "";
  // The result is dereferenced untested, which relies on getIterationBound returning a value when
  // it is given a bound, as here.
  return formatIterationCount(
      *getIterationBound(loop, minDistance, /*isLower=*/true));
}

std::string ostrel::report::formatComponents(const DependenceRecord &record,
                                             llvm::ArrayRef<Loop> loops) {
  std::string result;
  for (const Component &component : record.components) {
    if (!result.empty())
      result += " ";
    // component.loop is both the printed number and the index into loops, so the caller must pass
    // the full list that the numbers refer to. Loop 0 of step 1 with bounds 1 and 1 prints "L0[1,
    // 1]".
    result += formatLoopName(component.loop) + "[" +
              formatBound(component.lb, "-inf") + ", " +
              formatBound(component.ub, "+inf") + "]";
    std::string iterations =
        formatIterations(loops[component.loop], component.lb, component.ub);
    if (!iterations.empty())
      result += " (" + iterations + ")";
  }
  return result;
}

llvm::raw_ostream::Colors ostrel::report::getTextColor(Verdict verdict) {
  switch (verdict) {
  case Verdict::HasDependence:
    return llvm::raw_ostream::YELLOW;
  case Verdict::NoDependence:
    return llvm::raw_ostream::GREEN;
  case Verdict::Failure:
    return llvm::raw_ostream::MAGENTA;
  }
  llvm_unreachable("unknown dependence verdict");
}

// The colours pair with those of the record verdicts: Sequential with HasDependence, Parallel with
// NoDependence, Unknown with Failure.
llvm::raw_ostream::Colors ostrel::report::getTextColor(LoopVerdict verdict) {
  switch (verdict) {
  case LoopVerdict::Sequential:
    return llvm::raw_ostream::YELLOW;
  case LoopVerdict::Parallel:
    return llvm::raw_ostream::GREEN;
  case LoopVerdict::Unknown:
    return llvm::raw_ostream::MAGENTA;
  }
  llvm_unreachable("unknown loop verdict");
}

// Green and the other colours here stand for a type, not a verdict: a WAW name has the same green
// as NoDependence.
llvm::raw_ostream::Colors ostrel::report::getTextColor(DependenceType type) {
  switch (type) {
  case DependenceType::RAW:
    return llvm::raw_ostream::RED;
  case DependenceType::WAR:
    return llvm::raw_ostream::BLUE;
  case DependenceType::WAW:
    return llvm::raw_ostream::GREEN;
  case DependenceType::RAR:
    return llvm::raw_ostream::BRIGHT_BLACK;
  }
  llvm_unreachable("unknown dependence type");
}

std::string ostrel::report::colorize(StringRef text,
                                     llvm::raw_ostream::Colors color) {
  std::string result;
  llvm::raw_string_ostream os(result);
  // A string stream is no terminal, so colours must be switched on by hand; otherwise changeColor
  // and resetColor would write nothing.
  os.enable_colors(true);
  os.changeColor(color);
  os << text;
  // Ends the colour inside the returned string, so text appended after it keeps the default
  // colour.
  os.resetColor();
  return result;
}

/// Returns `text`, coloured `color` when `enabled`.
static std::string paint(StringRef text, llvm::raw_ostream::Colors color,
                         bool enabled) {
  return enabled ? colorize(text, color) : text.str();
}

//===----------------------------------------------------------------------===//
// Summaries
//===----------------------------------------------------------------------===//

SmallVector<std::optional<DistanceDependence>>
ostrel::report::findMinDistanceDependences(const FunctionReport &report) {
  // Keeps one entry for each loop, empty ones included, so an index into report.loops also fits
  // the result.
  SmallVector<std::optional<DistanceDependence>> result;
  for (const Loop &loop : report.loops)
    result.push_back(loop.summary.minDistanceDependence);
  return result;
}

// Collects the numbers of the accesses at either end of a loop's minimum-distance dependence, in
// ascending order and without duplicates.
SmallVector<unsigned>
ostrel::report::getSummaryAccesses(const FunctionReport &report) {
  SmallVector<unsigned> numbers;
  for (const Loop &loop : report.loops) {
    if (const std::optional<DistanceDependence> &setter =
            loop.summary.minDistanceDependence) {
      numbers.push_back(setter->source);
      numbers.push_back(setter->destination);
    }
  }
  // unique drops just adjacent repeats, so the sort must come first. Pairs 4 to 2 and 2 to 2
  // collect 4, 2, 2, 2, which sorts to 2, 2, 2, 4 and ends as 2, 4.
  llvm::sort(numbers);
  numbers.erase(llvm::unique(numbers), numbers.end());
  return numbers;
}

std::string ostrel::report::formatAccessText(const MemoryAccess &access) {
  // An access without subscripts still gets its brackets, as in "%m[]"; two subscripts give
  // "%m[%i, %j]".
  return access.memref + "[" + llvm::join(access.subscripts, ", ") + "]";
}

std::string
ostrel::report::formatDistanceDependence(const DistanceDependence &dependence,
                                         bool color) {
  // The destination is written first and the arrow points at it, so source 1 and destination 4
  // start as "#4 <- #1".
  return "#" + std::to_string(dependence.destination) + " <- #" +
         std::to_string(dependence.source) + " " +
         paint(getDependenceTypeName(dependence.type),
               getTextColor(dependence.type), color);
}

std::string ostrel::report::formatLoopDetail(
    const Loop &loop, const std::optional<DistanceDependence> &setter,
    bool color) {
  const LoopSummary &summary = loop.summary;
  std::string detail;
  // Puts the comma before a part when detail already has text, so the cases below can skip parts
  // without leaving stray separators.
  auto append = [&](const std::string &part) {
    if (!detail.empty())
      detail += ", ";
    detail += part;
  };
  switch (summary.verdict) {
  case LoopVerdict::Parallel:
    break;
  case LoopVerdict::Sequential:
    if (summary.minDistance) {
      append("min distance " + std::to_string(*summary.minDistance));
      std::string within = formatMinIterations(loop, *summary.minDistance);
      if (setter)
        within += (within.empty() ? "" : ", ") +
                  formatDistanceDependence(*setter, color);
      // Brackets appear when there is an iteration count, a setter or both; with neither, the
      // minimum distance stands alone.
      if (!within.empty())
        detail += " (" + within + ")";
    }
    break;
  case LoopVerdict::Unknown:
    if (summary.numFailures)
      append(std::to_string(summary.numFailures) + " " +
             paint(getVerdictName(Verdict::Failure),
                   getTextColor(Verdict::Failure), color));
    if (summary.numUntestedPairs)
      append(std::to_string(summary.numUntestedPairs) + " untested");
    if (summary.numUnanalysed)
      append(std::to_string(summary.numUnanalysed) + " unanalysed");
    break;
  }
  return detail;
}

FunctionCounts ostrel::report::countFunction(const FunctionReport &report,
                                             const PrintOptions &options) {
  FunctionCounts counts;
  counts.accesses = report.accesses.size();
  counts.unanalysed = report.unanalysed.size();
  // Needs both the report to have ordering records and the options to show them;
  // formatFunctionCounts leaves out the ordering count when this is false.
  counts.countsOrdering = report.hasOrderingRecords &&
                          (options.kinds & getKindBit(RecordKind::Ordering));
  for (const MemoryAccess &access : report.accesses)
    for (const DependenceRecord &record : access.dependences)
      if (isPrinted(record, options)) {
        // Counts by the verdict's numeric value, so the enumerators must stay within the array. An
        // ordering record is counted here and again in orderingRecords.
        ++counts.records[static_cast<unsigned>(record.verdict)];
        counts.orderingRecords += !record.inTable;
      }
  for (const Loop &loop : report.loops)
    ++counts.loops[static_cast<unsigned>(loop.summary.verdict)];
  return counts;
}

/// Returns "1 loop" or "N loops".
static std::string formatCount(unsigned count, StringRef singular,
                               StringRef plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural).str();
}

std::string ostrel::report::formatFunctionCounts(const FunctionCounts &counts,
                                                 bool color) {
  std::string result = formatCount(counts.accesses, "access", "accesses");
  if (counts.unanalysed)
    result += ", " + std::to_string(counts.unanalysed) + " not analysed";

  // The total is taken from the filtered counts, so it can be lower than the number of records in
  // the report.
  unsigned numRecords =
      counts.records[0] + counts.records[1] + counts.records[2];
  result += ", " + formatCount(numRecords, "record", "records") + " (";
  for (Verdict verdict :
       {Verdict::HasDependence, Verdict::NoDependence, Verdict::Failure}) {
    // The comma test names the first verdict of the list above, so the two must change together.
    if (verdict != Verdict::HasDependence)
      result += ", ";
    result += std::to_string(counts.records[static_cast<unsigned>(verdict)]) +
              " " +
              paint(getVerdictName(verdict), getTextColor(verdict), color);
  }
  if (counts.countsOrdering)
    result += "; " + std::to_string(counts.orderingRecords) + " ordering";

  unsigned numLoops = counts.loops[0] + counts.loops[1] + counts.loops[2];
  result += "), " + formatCount(numLoops, "loop", "loops") + " (";
  for (LoopVerdict verdict :
       {LoopVerdict::Parallel, LoopVerdict::Sequential, LoopVerdict::Unknown}) {
    if (verdict != LoopVerdict::Parallel)
      result += ", ";
    result += std::to_string(counts.loops[static_cast<unsigned>(verdict)]) +
              " " +
              paint(getLoopVerdictName(verdict), getTextColor(verdict), color);
  }
  return result + ")";
}
