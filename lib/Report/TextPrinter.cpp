//===- TextPrinter.cpp - Aligned text listing of a report -----------------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Prints a FunctionReport as a listing for people: one line per memory
// operation, one indented line per record below it, then one line per loop
// with its summary. Columns are aligned within a function.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/FormatVariadic.h"

using namespace ostrel::report;

namespace {

/// One table row: cells padded to their column's width, separated by two
/// spaces; the last cell is not padded.
using Row = llvm::SmallVector<std::string, 8>;

/// Returns the width of each column of `rows`: the size of its widest cell.
llvm::SmallVector<size_t, 8> getColumnWidths(llvm::ArrayRef<Row> rows) {
  llvm::SmallVector<size_t, 8> widths;
  for (const Row &row : rows) {
    if (widths.size() < row.size())
      widths.resize(row.size());
    for (auto [index, cell] : llvm::enumerate(row))
      widths[index] = std::max(widths[index], cell.size());
  }
  return widths;
}

/// Prints `row` after `indent`, padding each cell but the last to `widths`.
void printRow(const Row &row, llvm::ArrayRef<size_t> widths,
              llvm::StringRef indent, llvm::raw_ostream &os) {
  // Trailing empty cells do not pad the line.
  size_t numCells = row.size();
  while (numCells > 0 && row[numCells - 1].empty())
    --numCells;
  os << indent;
  for (size_t index = 0; index < numCells; ++index) {
    if (index + 1 == numCells)
      os << row[index];
    else
      os << llvm::left_justify(row[index], widths[index]) << "  ";
  }
  os << "\n";
}

std::string formatAccess(const MemoryAccess &access) {
  return access.memref + "[" + llvm::join(access.subscripts, ", ") + "]";
}

std::string formatLoopName(unsigned loop) { return "L" + std::to_string(loop); }

std::string formatLoops(llvm::ArrayRef<unsigned> loops) {
  if (loops.empty())
    return "no loops";
  std::string result = "in";
  for (unsigned loop : loops)
    result += " " + formatLoopName(loop);
  return result;
}

std::string formatComponents(const DependenceRecord &record) {
  std::string result;
  for (const Component &component : record.components) {
    if (!result.empty())
      result += " ";
    result += formatLoopName(component.loop) + "[" +
              formatBound(component.lb, "-inf") + ", " +
              formatBound(component.ub, "+inf") + "]";
  }
  return result;
}

std::string formatSummary(const LoopSummary &summary) {
  std::string result =
      llvm::formatv("{0} HasDependence, {1} Failure", summary.numDependences,
                    summary.numFailures)
          .str();
  if (summary.numUntestedPairs)
    result += llvm::formatv(", {0} untested", summary.numUntestedPairs).str();
  if (summary.numUnanalysed)
    result += llvm::formatv(", {0} unanalysed", summary.numUnanalysed).str();
  if (summary.minDistance)
    result += ", min distance " + std::to_string(*summary.minDistance);
  return result;
}

} // namespace

void ostrel::report::printTextReport(const FunctionReport &report,
                                     const PrintOptions &options,
                                     llvm::raw_ostream &os) {
  os << "func @" << report.name << "  " << report.location << "\n";
  if (report.accesses.empty())
    os << "  no affine memory operations\n";

  // Memory operations line up with each other, and so do all records.
  llvm::SmallVector<Row, 16> accessRows;
  llvm::SmallVector<Row, 32> recordRows;
  for (const MemoryAccess &access : report.accesses) {
    accessRows.push_back({"#" + std::to_string(access.number), access.opName,
                          access.isWrite ? "write" : "read",
                          formatAccess(access), formatLoops(access.loops),
                          access.location});
    for (const DependenceRecord &record : access.dependences) {
      if (!isPrinted(record, options))
        continue;
      recordRows.push_back(
          {"<- #" + std::to_string(record.source),
           getDependenceTypeName(record.type).str(),
           "depth " + std::to_string(record.depth),
           record.sameIteration ? "same-iteration" : "loop-carried",
           getVerdictName(record.verdict).str(), formatComponents(record)});
    }
  }
  llvm::SmallVector<size_t, 8> accessWidths = getColumnWidths(accessRows);
  llvm::SmallVector<size_t, 8> recordWidths = getColumnWidths(recordRows);
  const Row *recordRow = recordRows.begin();
  for (auto [access, row] : llvm::zip_equal(report.accesses, accessRows)) {
    printRow(row, accessWidths, "  ", os);
    for (const DependenceRecord &record : access.dependences)
      if (isPrinted(record, options))
        printRow(*recordRow++, recordWidths, "      ", os);
  }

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
    loopRows.push_back({formatLoopName(loop.number),
                        loop.opName + " " + loop.inductionVar,
                        "depth " + std::to_string(loop.depth),
                        getLoopVerdictName(loop.summary.verdict).str(),
                        formatSummary(loop.summary), loop.location});
  }
  llvm::SmallVector<size_t, 8> loopWidths = getColumnWidths(loopRows);
  for (const Row &row : loopRows)
    printRow(row, loopWidths, "    ", os);
}

void ostrel::report::printTextFailure(llvm::StringRef name,
                                      llvm::StringRef location,
                                      llvm::StringRef message,
                                      llvm::raw_ostream &os) {
  os << "func @" << name << "  " << location << "\n"
     << "  analysis failed: " << message << "\n";
}
