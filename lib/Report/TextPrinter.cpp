//===- TextPrinter.cpp - Aligned text listing of a report -----------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Prints a FunctionReport as a listing for people: one line per memory
// operation, one indented line per record below it (a `Failure` with its
// reason), then one line per loop with its summary; or, for a summary, one
// line per loop, the accesses those lines name, a count line and the hints of
// the passes that remove causes of `Failure`; or, for --explain, what decides
// the verdict of one loop or access.
// Columns are aligned within a function, on the text as it shows: colours
// take no column.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

#include "LoopSummary.h"
#include "PrinterSupport.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/FormatVariadic.h"

using namespace ostrel::report;

namespace {

/// One cell of a table: its text, possibly with colour escape sequences, and
/// the number of columns it takes.
struct Cell {
  std::string text;
  size_t width = 0;

  Cell() = default;
  Cell(std::string plain) : text(std::move(plain)), width(text.size()) {}
  Cell(const char *plain) : Cell(std::string(plain)) {}

  bool empty() const { return width == 0; }
};

} // namespace

/// Returns a cell that shows `text` in `color` when `enabled`, measured by
/// its text alone.
static Cell paintCell(llvm::StringRef text, llvm::raw_ostream::Colors color,
                      bool enabled) {
  Cell cell(text.str());
  if (enabled)
    cell.text = colorize(text, color);
  return cell;
}

/// One table row: cells padded to their column's width, separated by two
/// spaces; the last cell is not padded.
using Row = llvm::SmallVector<Cell, 8>;

/// Widens `widths`, the width of each column, to the cells of `row`.
static void widenColumns(llvm::SmallVectorImpl<size_t> &widths,
                         const Row &row) {
  if (widths.size() < row.size())
    widths.resize(row.size());
  for (auto [index, cell] : llvm::enumerate(row))
    widths[index] = std::max(widths[index], cell.width);
}

/// Returns the width of each column of `rows`: the width of its widest cell.
static llvm::SmallVector<size_t, 8> getColumnWidths(llvm::ArrayRef<Row> rows) {
  llvm::SmallVector<size_t, 8> widths;
  for (const Row &row : rows)
    widenColumns(widths, row);
  return widths;
}

/// Prints `row` after `indent`, padding each cell but the last to `widths`.
static void printRow(const Row &row, llvm::ArrayRef<size_t> widths,
                     llvm::StringRef indent, llvm::raw_ostream &os) {
  // Trailing empty cells do not pad the line.
  size_t numCells = row.size();
  while (numCells > 0 && row[numCells - 1].empty())
    --numCells;
  os << indent;
  for (size_t index = 0; index < numCells; ++index) {
    os << row[index].text;
    if (index + 1 < numCells)
      os.indent(widths[index] - row[index].width + 2);
  }
  os << "\n";
}

static std::string formatLoops(llvm::ArrayRef<unsigned> loops) {
  if (loops.empty())
    return "no loops";
  std::string result = "in";
  for (unsigned loop : loops)
    result += " " + formatLoopName(loop);
  return result;
}

static std::string formatSummary(const Loop &loop) {
  const LoopSummary &summary = loop.summary;
  std::string result =
      llvm::formatv("{0} HasDependence, {1} Failure", summary.numDependences,
                    summary.numFailures)
          .str();
  std::string reasons = formatFailureReasons(summary);
  if (!reasons.empty())
    result += " (" + reasons + ")";
  if (summary.numUntestedPairs)
    result += llvm::formatv(", {0} untested", summary.numUntestedPairs).str();
  if (summary.numUnanalysed)
    result += llvm::formatv(", {0} unanalysed", summary.numUnanalysed).str();
  if (summary.minDistance) {
    result += ", min distance " + std::to_string(*summary.minDistance);
    std::string iterations = formatMinIterations(loop, *summary.minDistance);
    if (!iterations.empty())
      result += " (" + iterations + ")";
  }
  std::string carried = formatCarriedValues(loop);
  if (!carried.empty())
    result += ", " + carried;
  return result;
}

/// The columns of `access`: number, operation, read or write, memref and
/// subscripts, its loops when `withLoops`, location.
static Row getAccessCells(const MemoryAccess &access, bool withLoops = false) {
  Row row = {"#" + std::to_string(access.number), access.opName,
             access.isWrite ? "write" : "read", formatAccessText(access)};
  if (withLoops)
    row.push_back(formatLoops(access.loops));
  row.push_back(access.location);
  return row;
}

/// Fills `row` with the columns of `record` in the listing.
static void getRecordCells(const DependenceRecord &record,
                           const FunctionReport &report,
                           const PrintOptions &options, Row &row) {
  row.clear();
  row.push_back("<- #" + std::to_string(record.source));
  row.push_back(paintCell(getDependenceTypeName(record.type),
                          getTextColor(record.type), options.color));
  row.push_back("depth " + std::to_string(record.depth));
  row.push_back(getRecordKindName(record).str());
  row.push_back(paintCell(getVerdictName(record.verdict),
                          getTextColor(record.verdict), options.color));
  if (const FailureExplanation *explanation =
          getFailureExplanation(report, record))
    row.push_back(getFailureReasonName(explanation->reason).str() + ": " +
                  explainFailure(report, record));
  else
    row.push_back(formatComponents(record, report.loops));
}

/// The loop's columns that the listing and the summary share: name,
/// operation and induction variable, depth, verdict.
static Row getLoopCells(const Loop &loop, const PrintOptions &options) {
  return {formatLoopName(loop.number), loop.opName + " " + loop.inductionVar,
          "depth " + std::to_string(loop.depth),
          paintCell(getLoopVerdictName(loop.summary.verdict),
                    getTextColor(loop.summary.verdict), options.color)};
}

/// The cell of what the summary line of `loop` says after its verdict.
static Cell getLoopDetail(const Loop &loop,
                          const std::optional<DistanceDependence> &setter,
                          const PrintOptions &options) {
  Cell detail(formatLoopDetail(loop, setter));
  if (options.color)
    detail.text = formatLoopDetail(loop, setter, /*color=*/true);
  return detail;
}

void ostrel::report::printTextReport(const FunctionReport &report,
                                     const PrintOptions &options,
                                     llvm::raw_ostream &os) {
  os << "func @" << report.name << "  " << report.location << "\n";
  if (report.accesses.empty())
    os << "  no affine memory operations\n";

  // Memory operations line up with each other, and so do all records. A
  // function may hold millions of records: their rows are made twice, once
  // for the widths and once to print, rather than kept.
  llvm::SmallVector<Row, 16> accessRows;
  llvm::SmallVector<size_t, 8> recordWidths;
  Row recordRow;
  for (const MemoryAccess &access : report.accesses) {
    accessRows.push_back(getAccessCells(access, /*withLoops=*/true));
    for (const DependenceRecord &record : access.dependences) {
      if (!isPrinted(record, options))
        continue;
      getRecordCells(record, report, options, recordRow);
      widenColumns(recordWidths, recordRow);
    }
  }
  llvm::SmallVector<size_t, 8> accessWidths = getColumnWidths(accessRows);
  bool printedOrdering = false;
  for (auto [access, row] : llvm::zip_equal(report.accesses, accessRows)) {
    printRow(row, accessWidths, "  ", os);
    for (const DependenceRecord &record : access.dependences) {
      if (!isPrinted(record, options))
        continue;
      getRecordCells(record, report, options, recordRow);
      printRow(recordRow, recordWidths, "      ", os);
      printedOrdering |= !record.inTable;
    }
  }
  if (printedOrdering)
    os << "  ordering: not in the analysis' table; the report's test within "
          "one iteration of the loops the two share\n";

  if (!report.unanalysed.empty()) {
    os << "  not analysed:\n";
    llvm::SmallVector<Row, 4> rows;
    for (const UnanalysedOperation &op : report.unanalysed)
      rows.push_back({op.opName, getMemoryEffectName(op.effect).str(),
                      formatLoops(op.loops), op.location});
    llvm::SmallVector<size_t, 8> widths = getColumnWidths(rows);
    for (const Row &row : rows)
      printRow(row, widths, "    ", os);
  }

  if (report.loops.empty())
    return;
  os << "  loops:\n";
  llvm::SmallVector<Row, 8> loopRows;
  for (const Loop &loop : report.loops) {
    Row &row = loopRows.emplace_back(getLoopCells(loop, options));
    row.push_back(formatSummary(loop));
    row.push_back(loop.location);
  }
  llvm::SmallVector<size_t, 8> loopWidths = getColumnWidths(loopRows);
  for (const Row &row : loopRows)
    printRow(row, loopWidths, "    ", os);
}

void ostrel::report::printTextSummary(const FunctionReport &report,
                                      const PrintOptions &options,
                                      llvm::raw_ostream &os) {
  os << "func @" << report.name << "  " << report.location << "\n";
  llvm::SmallVector<std::optional<DistanceDependence>> setters =
      findMinDistanceDependences(report);
  llvm::SmallVector<Row, 8> loopRows;
  for (const Loop &loop : report.loops) {
    Row &row = loopRows.emplace_back(getLoopCells(loop, options));
    row.push_back(getLoopDetail(loop, setters[loop.number], options));
    row.push_back(loop.location);
  }
  llvm::SmallVector<size_t, 8> loopWidths = getColumnWidths(loopRows);
  for (const Row &row : loopRows)
    printRow(row, loopWidths, "  ", os);
  // The accesses that the loop lines name, so that the summary reads alone.
  llvm::SmallVector<Row, 4> accessRows;
  for (unsigned number : getSummaryAccesses(report))
    accessRows.push_back(getAccessCells(report.accesses[number]));
  llvm::SmallVector<size_t, 8> accessWidths = getColumnWidths(accessRows);
  for (const Row &row : accessRows)
    printRow(row, accessWidths, "  ", os);
  os << "  "
     << formatFunctionCounts(countFunction(report, options), options.color)
     << "\n";
  for (const PassHint &hint : findPassHints(report, options))
    os << "  hint: " << formatPassHint(hint) << "\n";
}

std::optional<ExplainTarget>
ostrel::report::parseExplainTarget(llvm::StringRef text) {
  ExplainTarget target;
  if (text.consume_front("L") || text.consume_front("l"))
    target.isLoop = true;
  else if (!text.consume_front("#"))
    return std::nullopt;
  if (text.empty() || text.getAsInteger(10, target.number))
    return std::nullopt;
  return target;
}

/// The columns of a record in an explanation: destination and source, then
/// as in the listing.
static Row getExplainedRecordCells(const DependenceRecord &record,
                                   const FunctionReport &report,
                                   const PrintOptions &options) {
  Row cells;
  getRecordCells(record, report, options, cells);
  cells.front() =
      "#" + std::to_string(record.destination) + " " + cells.front().text;
  return cells;
}

void ostrel::report::printTextExplanation(const FunctionReport &report,
                                          const ExplainTarget &target,
                                          const PrintOptions &options,
                                          llvm::raw_ostream &os) {
  os << "func @" << report.name << "  " << report.location << "\n";
  llvm::SmallVector<Row, 8> rows;
  if (target.isLoop) {
    if (target.number >= report.loops.size()) {
      os << "  no loop " << formatLoopName(target.number) << "\n";
      return;
    }
    const Loop &loop = report.loops[target.number];
    Row header = getLoopCells(loop, options);
    header.push_back(
        getLoopDetail(loop, loop.summary.minDistanceDependence, options));
    header.push_back(loop.location);
    printRow(header, getColumnWidths(header), "  ", os);
    for (const DependenceRecord *record :
         getDecidingRecords(report, loop.number))
      rows.push_back(getExplainedRecordCells(*record, report, options));
    for (unsigned write : loop.summary.selfDependences)
      rows.push_back(
          {"#" + std::to_string(write) + " <- #" + std::to_string(write),
           paint("WAW", getTextColor(DependenceType::WAW), options.color),
           "itself", "across " + formatLoopName(loop.number),
           paint(getVerdictName(Verdict::HasDependence),
                 getTextColor(Verdict::HasDependence), options.color)});
    for (auto [write, reason] : loop.summary.selfFailures)
      rows.push_back(
          {"#" + std::to_string(write) + " <- #" + std::to_string(write),
           paint("WAW", getTextColor(DependenceType::WAW), options.color),
           "itself", "across " + formatLoopName(loop.number),
           paint(getVerdictName(Verdict::Failure),
                 getTextColor(Verdict::Failure), options.color),
           getFailureReasonName(reason).str()});
    // The pairs across a dimension of an affine.parallel, which no record
    // names.
    auto getPairCells = [&](unsigned source, unsigned destination,
                            Verdict verdict) {
      DependenceType type =
          getDependenceType(report.accesses[source].isWrite,
                            report.accesses[destination].isWrite);
      return Row{
          "#" + std::to_string(destination) + " <- #" + std::to_string(source),
          paint(getDependenceTypeName(type).str(), getTextColor(type),
                options.color),
          "pair", "across " + formatLoopName(loop.number),
          paint(getVerdictName(verdict), getTextColor(verdict), options.color)};
    };
    for (auto [source, destination] : loop.summary.pairDependences)
      rows.push_back(getPairCells(source, destination, Verdict::HasDependence));
    for (auto [source, destination, reason] : loop.summary.pairFailures) {
      rows.push_back(getPairCells(source, destination, Verdict::Failure));
      rows.back().push_back(getFailureReasonName(reason).str());
    }
    if (rows.empty() && !loop.summary.numUntestedPairs &&
        !loop.summary.numUnanalysed)
      os << "  no record carried by " << formatLoopName(loop.number)
         << " is HasDependence or Failure\n";
    llvm::SmallVector<size_t, 8> widths = getColumnWidths(rows);
    for (const Row &row : rows)
      printRow(row, widths, "    ", os);
    if (loop.summary.numUntestedPairs)
      os << "  " << loop.summary.numUntestedPairs
         << " pairs untested: " << getUntestedReason(loop) << "\n";
    for (const UnanalysedOperation &op : report.unanalysed)
      if (llvm::is_contained(op.loops, loop.number))
        os << "  not analysed: " << op.opName << "  "
           << getMemoryEffectName(op.effect) << "  " << op.location << "\n";
    return;
  }

  if (target.number >= report.accesses.size()) {
    os << "  no memory operation #" << target.number << "\n";
    return;
  }
  const MemoryAccess &access = report.accesses[target.number];
  Row header = getAccessCells(access, /*withLoops=*/true);
  printRow(header, getColumnWidths(header), "  ", os);
  for (const MemoryAccess &other : report.accesses)
    for (const DependenceRecord &record : other.dependences)
      if ((record.destination == access.number ||
           record.source == access.number) &&
          record.verdict != Verdict::NoDependence && isPrinted(record, options))
        rows.push_back(getExplainedRecordCells(record, report, options));
  if (rows.empty())
    os << "  no record of #" << access.number
       << " is HasDependence or Failure\n";
  llvm::SmallVector<size_t, 8> widths = getColumnWidths(rows);
  for (const Row &row : rows)
    printRow(row, widths, "    ", os);
}

void ostrel::report::printTextFailure(llvm::StringRef name,
                                      llvm::StringRef location,
                                      llvm::StringRef message,
                                      llvm::raw_ostream &os) {
  os << "func @" << name << "  " << location << "\n"
     << "  analysis failed: " << message << "\n";
}
