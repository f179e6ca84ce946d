//===- DOTPrinter.cpp - Graphviz rendering of a report --------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Prints a FunctionReport as a Graphviz digraph. Memory operations are nodes,
// grouped in one cluster per loop (labelled with the loop's verdict); each
// shown `HasDependence` or `Failure` record is an edge from its source to its
// destination.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

#include "llvm/ADT/StringExtras.h"

using namespace ostrel::report;

namespace {

/// Returns `text` as the contents of a DOT string: quotes and backslashes
/// escaped, line breaks as "\n", other control characters as "\\xNN".
std::string escape(llvm::StringRef text) {
  std::string result;
  for (char c : text) {
    if (c == '"' || c == '\\')
      result += '\\';
    if (c == '\n') {
      result += "\\n";
      continue;
    }
    // Graphviz ends a string at a NUL byte and chokes on other control
    // characters (a symbol name may hold them): show their code instead.
    if (static_cast<unsigned char>(c) < 0x20) {
      result += "\\\\x";
      result += llvm::hexdigit(static_cast<unsigned char>(c) >> 4);
      result += llvm::hexdigit(c & 0xf);
      continue;
    }
    result += c;
  }
  return result;
}

llvm::StringRef getTypeColor(DependenceType type) {
  switch (type) {
  case DependenceType::RAW:
    return "red";
  case DependenceType::WAR:
    return "blue";
  case DependenceType::WAW:
    return "darkgreen";
  case DependenceType::RAR:
    return "gray60";
  }
  llvm_unreachable("unknown dependence type");
}

std::string getEdgeLabel(const DependenceRecord &record) {
  std::string label = getDependenceTypeName(record.type).str() + " d" +
                      std::to_string(record.depth);
  if (!record.inTable)
    return label + " ordering";
  if (record.sameIteration)
    return label + " same iteration";
  if (record.verdict == Verdict::Failure)
    return label + " ?";
  for (const Component &component : record.components)
    label += " [" + formatBound(component.lb, "-inf") + "," +
             formatBound(component.ub, "+inf") + "]";
  return label;
}

class DOTPrinter {
public:
  DOTPrinter(const FunctionReport &report, const PrintOptions &options,
             llvm::raw_ostream &os)
      : report(report), options(options), os(os),
        childLoops(report.loops.size()), loopAccesses(report.loops.size()),
        loopUnanalysed(report.loops.size()) {}

  void print();

private:
  void printNode(const MemoryAccess &access, llvm::StringRef indent);
  void printUnanalysedNode(unsigned index, llvm::StringRef indent);
  void printCluster(unsigned loop, unsigned indentLevel);

  const FunctionReport &report;
  const PrintOptions &options;
  llvm::raw_ostream &os;
  /// The loops directly inside each loop; the accesses whose innermost loop
  /// it is.
  llvm::SmallVector<llvm::SmallVector<unsigned, 4>, 4> childLoops;
  llvm::SmallVector<llvm::SmallVector<unsigned, 4>, 4> loopAccesses;
  /// The unanalysed operations whose innermost loop it is.
  llvm::SmallVector<llvm::SmallVector<unsigned, 2>, 4> loopUnanalysed;
};

} // namespace

void DOTPrinter::printNode(const MemoryAccess &access, llvm::StringRef indent) {
  std::string label = "#" + std::to_string(access.number) + " " +
                      access.opName + "\n" +
                      (access.isWrite ? "write " : "read ") + access.memref +
                      "[" + llvm::join(access.subscripts, ", ") + "]";
  os << indent << "a" << access.number << " [label=\"" << escape(label) << "\"";
  if (access.isWrite)
    os << ", style=bold";
  os << "];\n";
}

void DOTPrinter::printUnanalysedNode(unsigned index, llvm::StringRef indent) {
  const UnanalysedOperation &op = report.unanalysed[index];
  std::string label =
      op.opName + "\nnot analysed: " + getMemoryEffectName(op.effect).str();
  os << indent << "u" << index << " [label=\"" << escape(label)
     << "\", style=dashed];\n";
}

void DOTPrinter::printCluster(unsigned loop, unsigned indentLevel) {
  std::string indent(2 * indentLevel, ' ');
  const Loop &info = report.loops[loop];
  std::string label = "L" + std::to_string(loop) + " " + info.opName + " " +
                      info.inductionVar + ": " +
                      getLoopVerdictName(info.summary.verdict).str();
  std::string carried = formatCarriedValues(info);
  if (!carried.empty())
    label += " (" + carried + ")";
  os << indent << "subgraph cluster_L" << loop << " {\n"
     << indent << "  label=\"" << escape(label) << "\";\n";
  for (unsigned access : loopAccesses[loop])
    printNode(report.accesses[access], indent + "  ");
  for (unsigned op : loopUnanalysed[loop])
    printUnanalysedNode(op, indent + "  ");
  for (unsigned child : childLoops[loop])
    printCluster(child, indentLevel + 1);
  os << indent << "}\n";
}

void DOTPrinter::print() {
  for (const Loop &loop : report.loops)
    if (loop.parent)
      childLoops[*loop.parent].push_back(loop.number);
  for (const MemoryAccess &access : report.accesses)
    if (!access.loops.empty())
      loopAccesses[access.loops.back()].push_back(access.number);
  for (auto [index, op] : llvm::enumerate(report.unanalysed))
    if (!op.loops.empty())
      loopUnanalysed[op.loops.back()].push_back(index);

  std::string title = "@" + report.name + "  " + report.location;
  os << "digraph \"" << escape(report.name) << "\" {\n"
     << "  label=\"" << escape(title) << "\";\n"
     << "  labelloc=t;\n"
     << "  node [shape=box, fontname=\"monospace\"];\n"
     << "  edge [fontname=\"monospace\", fontsize=10];\n";
  for (const MemoryAccess &access : report.accesses)
    if (access.loops.empty())
      printNode(access, "  ");
  for (auto [index, op] : llvm::enumerate(report.unanalysed))
    if (op.loops.empty())
      printUnanalysedNode(index, "  ");
  for (const Loop &loop : report.loops)
    if (!loop.parent)
      printCluster(loop.number, 1);

  for (const MemoryAccess &access : report.accesses) {
    for (const DependenceRecord &record : access.dependences) {
      if (record.verdict == Verdict::NoDependence ||
          !isPrinted(record, options))
        continue;
      os << "  a" << record.source << " -> a" << record.destination
         << " [label=\"" << escape(getEdgeLabel(record))
         << "\", color=" << getTypeColor(record.type)
         << ", fontcolor=" << getTypeColor(record.type);
      if (record.verdict == Verdict::Failure)
        os << ", style=dashed";
      if (!record.inTable)
        os << ", arrowhead=empty";
      os << "];\n";
    }
  }
  os << "}\n";
}

void ostrel::report::printDOTReport(const FunctionReport &report,
                                    const PrintOptions &options,
                                    llvm::raw_ostream &os) {
  DOTPrinter(report, options, os).print();
}

void ostrel::report::printDOTFailure(llvm::StringRef name,
                                     llvm::StringRef location,
                                     llvm::StringRef message,
                                     llvm::raw_ostream &os) {
  // A comment keeps the output a valid DOT file.
  std::string text = ("@" + name + " " + location + ": " + message).str();
  // One comment line, without the control characters Graphviz rejects.
  for (char &c : text)
    if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  os << "// analysis failed: " << text << "\n";
}
