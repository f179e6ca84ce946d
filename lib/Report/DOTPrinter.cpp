//===- DOTPrinter.cpp - Graphviz rendering of a report --------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Prints a FunctionReport as a Graphviz digraph meant to be read: the
// function's text from top to bottom, one box per loop (labelled with its
// verdict, framed in its verdict's colour), and in each loop body the memory
// operations in one row, in the order of the text. Invisible edges chain the
// operations in that order, and the dependence edges do not take part in the
// layout, so that no edge reorders the program. Each shown record that is
// not `NoDependence` is an edge from its source to its destination, labelled
// with its type and the distance along the loop that carries it, with a
// tooltip that gives the whole record (and why a `Failure` is undecided). A
// legend tells the line styles apart.
//
// A function of more memory operations than PrintOptions::dotMaxAccesses is
// drawn one node per loop body instead: the operations of one body form one
// node, and the records between two bodies (or within one) carried by a loop
// are one edge per carrying loop, type and verdict, with their number.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

#include "PrinterSupport.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringExtras.h"

#include <map>
#include <tuple>

using namespace ostrel::report;

/// Returns `text` as the contents of a DOT string: quotes and backslashes
/// escaped, line breaks as "\n", other control characters as "\\xNN".
static std::string escape(llvm::StringRef text) {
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

static llvm::StringRef getTypeColor(DependenceType type) {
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

static llvm::StringRef getVerdictColor(LoopVerdict verdict) {
  switch (verdict) {
  case LoopVerdict::Parallel:
    return "darkgreen";
  case LoopVerdict::Reduction:
    return "cyan4";
  case LoopVerdict::Sequential:
    return "darkorange3";
  case LoopVerdict::Unknown:
    return "magenta3";
  }
  llvm_unreachable("unknown loop verdict");
}

/// Returns the distance of `record` along the loop that carries it, as the
/// text shows it ("L2[1, 1199]", with iterations along a loop whose step is
/// not 1), and its other components that are not [0, 0].
static std::string formatCarriedDistance(const DependenceRecord &record,
                                         llvm::ArrayRef<Loop> loops) {
  std::string result;
  for (const Component &component : record.components) {
    if (component.loop != record.carrier && component.lb == 0 &&
        component.ub == 0)
      continue;
    if (!result.empty())
      result += " ";
    result += formatComponent(component, loops);
  }
  return result;
}

/// The label of the edge of `record`: its type, then what it is about.
static std::string getEdgeLabel(const FunctionReport &report,
                                const DependenceRecord &record) {
  std::string label = getDependenceTypeName(record.type).str() + " ";
  std::string undecided;
  if (record.verdict == Verdict::Failure) {
    undecided = " ?";
    if (const FailureExplanation *explanation =
            getFailureExplanation(report, record))
      undecided += " " + getFailureReasonName(explanation->reason).str();
  }
  if (!record.inTable)
    return label + "ordering" + undecided;
  if (record.sameIteration)
    return label + "same iteration" + undecided;
  std::string carrier =
      record.carrier ? formatLoopName(*record.carrier) : std::string("?");
  if (record.verdict == Verdict::Failure)
    return label + carrier + undecided;
  std::string distance = formatCarriedDistance(record, report.loops);
  return label + (distance.empty() ? carrier : distance);
}

/// The tooltip of the edge of `record`: the record as the listing shows it,
/// and why a `Failure` is undecided.
static std::string getEdgeTooltip(const FunctionReport &report,
                                  const DependenceRecord &record) {
  std::string tooltip = "#" + std::to_string(record.destination) + " <- #" +
                        std::to_string(record.source) + " " +
                        getDependenceTypeName(record.type).str() + " depth " +
                        std::to_string(record.depth) + " " +
                        getRecordKindName(record).str() + " " +
                        getVerdictName(record.verdict).str();
  std::string components = formatComponents(record, report.loops);
  if (!components.empty())
    tooltip += " " + components;
  if (record.verdict == Verdict::Failure)
    tooltip += ": " + explainFailure(report, record);
  return tooltip;
}

/// The line style and arrowhead attributes of an edge: dashed for a
/// `Failure`, dotted within one iteration, a hollow head for an ordering
/// record.
static std::string getEdgeStyle(Verdict verdict, RecordKind kind) {
  std::string style;
  if (verdict == Verdict::Failure)
    style = ", style=dashed";
  else if (kind != RecordKind::LoopCarried)
    style = ", style=dotted";
  if (kind == RecordKind::Ordering)
    style += ", arrowhead=empty";
  return style;
}

namespace {

/// One node of the graph: a memory operation (`access`) or an operation the
/// analysis does not model (`unanalysed`), in the order of the text.
struct Item {
  std::optional<unsigned> access;
  std::optional<unsigned> unanalysed;
};

/// A run of items of one loop body with no loop between them, in text order:
/// a row of nodes, or one node in the drawing per loop body.
struct Group {
  /// The innermost loop around its items; empty outside every loop.
  std::optional<unsigned> loop;
  llvm::SmallVector<Item, 4> items;
};

} // namespace

/// The most nodes in one row of a loop body; a longer body wraps.
static constexpr size_t rowWidth = 4;

namespace {

class DOTPrinter {
public:
  DOTPrinter(const FunctionReport &report, const PrintOptions &options,
             llvm::raw_ostream &os)
      : report(report), options(options), os(os),
        childLoops(report.loops.size()), loopGroups(report.loops.size()) {}

  void print();

private:
  void collectGroups();
  std::string getNodeName(const Item &item) const;
  void printItem(const Item &item, llvm::StringRef indent);
  void printGroup(unsigned group, llvm::StringRef indent);
  void printCluster(unsigned loop, unsigned indentLevel);
  void printLegend();
  void printRecordEdges();
  void printLoopEdges();
  void printSelfEdges();

  const FunctionReport &report;
  const PrintOptions &options;
  llvm::raw_ostream &os;
  /// One node per loop body rather than one per operation.
  bool perLoop = false;
  llvm::SmallVector<Group, 8> groups;
  /// The group of each access, and its row: the group and the row in it.
  llvm::SmallVector<unsigned, 8> accessGroups;
  llvm::SmallVector<std::pair<size_t, size_t>, 8> accessRows;
  /// The loops directly inside each loop, and its groups.
  llvm::SmallVector<llvm::SmallVector<unsigned, 4>, 4> childLoops;
  llvm::SmallVector<llvm::SmallVector<unsigned, 2>, 4> loopGroups;
};

} // namespace

void DOTPrinter::collectGroups() {
  // The items in the order of the text: a walk of the function meets every
  // access and every unanalysed operation in that order.
  llvm::DenseMap<mlir::Operation *, Item> items;
  for (const MemoryAccess &access : report.accesses)
    items[access.op].access = access.number;
  for (auto [index, op] : llvm::enumerate(report.unanalysed))
    items[op.op].unanalysed = index;
  accessGroups.resize(report.accesses.size());
  accessRows.resize(report.accesses.size());
  report.op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    auto it = items.find(op);
    if (it == items.end())
      return;
    const Item &item = it->second;
    llvm::ArrayRef<unsigned> loops =
        item.access
            ? llvm::ArrayRef<unsigned>(report.accesses[*item.access].loops)
            : llvm::ArrayRef<unsigned>(
                  report.unanalysed[*item.unanalysed].loops);
    std::optional<unsigned> loop;
    if (!loops.empty())
      loop = loops.back();
    // A new row wherever the innermost loop changes.
    if (groups.empty() || groups.back().loop != loop) {
      groups.emplace_back().loop = loop;
      if (loop)
        loopGroups[*loop].push_back(groups.size() - 1);
    }
    groups.back().items.push_back(item);
    if (item.access) {
      accessGroups[*item.access] = groups.size() - 1;
      accessRows[*item.access] = {groups.size() - 1,
                                  (groups.back().items.size() - 1) / rowWidth};
    }
  });
}

std::string DOTPrinter::getNodeName(const Item &item) const {
  return item.access ? "a" + std::to_string(*item.access)
                     : "u" + std::to_string(*item.unanalysed);
}

void DOTPrinter::printItem(const Item &item, llvm::StringRef indent) {
  if (item.unanalysed) {
    const UnanalysedOperation &op = report.unanalysed[*item.unanalysed];
    std::string label =
        op.opName + "\nnot analysed: " + getMemoryEffectName(op.effect).str();
    os << indent << getNodeName(item) << " [label=\"" << escape(label)
       << "\", tooltip=\"" << escape(op.location) << "\", style=dashed];\n";
    return;
  }
  const MemoryAccess &access = report.accesses[*item.access];
  std::string label =
      "#" + std::to_string(access.number) + " " + access.opName + "\n" +
      (access.isWrite ? "write " : "read ") + formatAccessText(access);
  os << indent << getNodeName(item) << " [label=\"" << escape(label)
     << "\", tooltip=\"" << escape(access.location) << "\"";
  if (access.isWrite)
    os << ", style=bold";
  os << "];\n";
}

void DOTPrinter::printGroup(unsigned index, llvm::StringRef indent) {
  const Group &group = groups[index];
  if (!perLoop) {
    // Rows of at most rowWidth nodes, in the order of the text.
    for (size_t begin = 0; begin < group.items.size(); begin += rowWidth) {
      llvm::ArrayRef<Item> row =
          llvm::ArrayRef<Item>(group.items).slice(begin).take_front(rowWidth);
      if (row.size() > 1)
        os << indent << "{ rank=same;\n";
      std::string inner = row.size() > 1 ? indent.str() + "  " : indent.str();
      for (const Item &item : row)
        printItem(item, inner);
      if (row.size() > 1)
        os << indent << "}\n";
    }
    return;
  }
  // One node for the whole run.
  unsigned numAccesses = 0, numWrites = 0, numUnanalysed = 0;
  llvm::SmallVector<std::string, 4> memrefs;
  std::optional<unsigned> first, last;
  for (const Item &item : group.items) {
    if (item.unanalysed) {
      ++numUnanalysed;
      continue;
    }
    const MemoryAccess &access = report.accesses[*item.access];
    ++numAccesses;
    numWrites += access.isWrite;
    if (!first)
      first = access.number;
    last = access.number;
    if (!llvm::is_contained(memrefs, access.memref))
      memrefs.push_back(access.memref);
  }
  std::string label;
  if (first)
    label = "#" + std::to_string(*first) +
            (*last != *first ? " .. #" + std::to_string(*last) : "") + ": " +
            std::to_string(numAccesses) +
            (numAccesses == 1 ? " access" : " accesses") + ", " +
            std::to_string(numWrites) +
            (numWrites == 1 ? " write" : " writes") + "\n" +
            llvm::join(memrefs, " ");
  if (numUnanalysed)
    label += (label.empty() ? "" : "\n") + std::to_string(numUnanalysed) +
             " not analysed";
  os << indent << "g" << index << " [label=\"" << escape(label) << "\"";
  if (numWrites)
    os << ", style=bold";
  else if (!numAccesses)
    os << ", style=dashed";
  os << "];\n";
}

void DOTPrinter::printCluster(unsigned loop, unsigned indentLevel) {
  std::string indent(2 * indentLevel, ' ');
  const Loop &info = report.loops[loop];
  std::string label = formatLoopName(loop) + " " + info.opName + " " +
                      info.inductionVar + ": " +
                      getLoopVerdictName(info.summary.verdict).str();
  std::string detail =
      formatLoopDetail(info, info.summary.minDistanceDependence);
  if (!detail.empty())
    label += "\n" + detail;
  os << indent << "subgraph cluster_" << formatLoopName(loop) << " {\n"
     << indent << "  label=\"" << escape(label) << "\";\n"
     << indent << "  color=" << getVerdictColor(info.summary.verdict) << ";\n"
     << indent << "  tooltip=\"" << escape(info.location) << "\";\n";
  // The groups and the loops inside, in the order of the text (the chain
  // of invisible edges keeps that order anyway).
  for (unsigned group : loopGroups[loop])
    printGroup(group, indent + "  ");
  for (unsigned child : childLoops[loop])
    printCluster(child, indentLevel + 1);
  os << indent << "}\n";
}

void DOTPrinter::printLegend() {
  os << "  legend [shape=plaintext, fontsize=9, label=<<table border=\"1\" "
        "cellborder=\"0\" cellspacing=\"1\" color=\"gray60\">"
     << "<tr><td align=\"left\"><b>edges: source to destination</b></td></tr>"
     << "<tr><td align=\"left\">";
  // The types drawn.
  for (DependenceType type : {DependenceType::RAW, DependenceType::WAR,
                              DependenceType::WAW, DependenceType::RAR})
    if (options.types & getTypeBit(type))
      os << "<font color=\"" << getTypeColor(type) << "\">"
         << getDependenceTypeName(type) << "</font> ";
  os << "</td></tr>"
     << "<tr><td align=\"left\">solid: HasDependence carried by the loop "
        "named, L2[min, max] distance</td></tr>"
     << "<tr><td align=\"left\">dashed: Failure, undecided: why, in the "
        "tooltip</td></tr>";
  if (perLoop)
    os << "<tr><td align=\"left\">one node per loop body; an edge per "
          "carrying loop: its smallest distance, the records of each type "
          "(black: several types)</td></tr>";
  if (options.kinds & (getKindBit(RecordKind::SameIteration) |
                       getKindBit(RecordKind::Ordering)))
    os << "<tr><td align=\"left\">dotted: within one iteration; hollow "
          "head: ordering, beyond the table</td></tr>";
  os << "<tr><td align=\"left\">boxes: <font color=\"darkgreen\">parallel"
        "</font>, <font color=\"cyan4\">reduction</font>, <font "
        "color=\"darkorange3\">sequential</font>, <font "
        "color=\"magenta3\">unknown</font> loops; bold: writes</td></tr>"
     << "</table>>];\n";
}

void DOTPrinter::printRecordEdges() {
  for (const MemoryAccess &access : report.accesses) {
    for (const DependenceRecord &record : access.dependences) {
      if (record.verdict == Verdict::NoDependence ||
          !isPrinted(record, options))
        continue;
      // Graphviz 2.43 fails on some labelled edges within one rank: their
      // label is placed after the layout instead.
      bool flat = accessRows[record.source] == accessRows[record.destination];
      os << "  a" << record.source << " -> a" << record.destination << " ["
         << (flat ? "xlabel" : "label") << "=\""
         << escape(getEdgeLabel(report, record)) << "\", tooltip=\""
         << escape(getEdgeTooltip(report, record))
         << "\", color=" << getTypeColor(record.type)
         << ", fontcolor=" << getTypeColor(record.type)
         << getEdgeStyle(record.verdict, getRecordKind(record)) << "];\n";
    }
  }
}

void DOTPrinter::printSelfEdges() {
  // A write paired with itself across a loop: a loop on its node (on the
  // node of its loop body, once per loop and verdict, in the drawing per
  // loop body).
  DependenceRecord self;
  self.type = DependenceType::WAW;
  if (!isPrinted(self, options))
    return;
  for (const Loop &loop : report.loops) {
    auto printEdge = [&](unsigned write, unsigned count, Verdict verdict,
                         std::optional<FailureReason> reason) {
      self.verdict = verdict;
      if (!isPrinted(self, options))
        return;
      std::string label = "WAW " + formatLoopName(loop.number) + " itself";
      if (reason)
        label += " ? " + getFailureReasonName(*reason).str();
      if (count > 1)
        label += " x" + std::to_string(count);
      std::string tooltip = "#" + std::to_string(write) + " <- #" +
                            std::to_string(write) + " WAW itself across " +
                            formatLoopName(loop.number) + " " +
                            getVerdictName(verdict).str();
      if (reason)
        tooltip += ": " + getFailureReasonName(*reason).str();
      std::string node = perLoop ? "g" + std::to_string(accessGroups[write])
                                 : "a" + std::to_string(write);
      os << "  " << node << " -> " << node << " [label=\"" << escape(label)
         << "\", tooltip=\"" << escape(tooltip)
         << "\", color=" << getTypeColor(DependenceType::WAW)
         << ", fontcolor=" << getTypeColor(DependenceType::WAW)
         << getEdgeStyle(verdict, RecordKind::LoopCarried) << "];\n";
    };
    // Per node: the writes of one group count once in the drawing per loop
    // body.
    llvm::SmallVector<std::pair<unsigned, unsigned>, 4> printed;
    auto countOnce = [&](unsigned write) {
      if (!perLoop)
        return true;
      unsigned group = accessGroups[write];
      for (auto &[seen, count] : printed)
        if (seen == group) {
          ++count;
          return false;
        }
      printed.push_back({group, 1});
      return true;
    };
    for (unsigned write : loop.summary.selfDependences)
      if (countOnce(write))
        printEdge(write, 1, Verdict::HasDependence, std::nullopt);
    printed.clear();
    for (auto [write, reason] : loop.summary.selfFailures)
      if (countOnce(write))
        printEdge(write, 1, Verdict::Failure, reason);
  }
}

void DOTPrinter::printLoopEdges() {
  // One edge per pair of groups, carrying loop (none for records within one
  // iteration), verdict and kind, in the order of their first record, with
  // the number of records of each type.
  using Key = std::tuple<unsigned, unsigned, int, unsigned, unsigned>;
  struct Edge {
    unsigned counts[4] = {0, 0, 0, 0};
    unsigned total = 0;
    std::optional<int64_t> minDistance;
    std::string tooltip;
  };
  std::map<Key, Edge> edges;
  llvm::SmallVector<Key> order;
  for (const MemoryAccess &access : report.accesses) {
    for (const DependenceRecord &record : access.dependences) {
      if (record.verdict == Verdict::NoDependence ||
          !isPrinted(record, options))
        continue;
      Key key{accessGroups[record.source], accessGroups[record.destination],
              record.carrier ? int(*record.carrier) : -1,
              unsigned(record.verdict), unsigned(getRecordKind(record))};
      auto [it, inserted] = edges.try_emplace(key);
      if (inserted)
        order.push_back(key);
      Edge &edge = it->second;
      ++edge.counts[unsigned(record.type)];
      ++edge.total;
      for (const Component &component : record.components)
        if (component.loop == record.carrier && component.lb &&
            (!edge.minDistance || *component.lb < *edge.minDistance))
          edge.minDistance = component.lb;
      // The first records, in full.
      if (edge.total <= 3)
        edge.tooltip +=
            (edge.total > 1 ? "\n" : "") + getEdgeTooltip(report, record);
      else if (edge.total == 4)
        edge.tooltip += "\n...";
    }
  }
  for (const Key &key : order) {
    auto [source, destination, carrier, verdict, kind] = key;
    const Edge &edge = edges[key];
    auto recordKind = static_cast<RecordKind>(kind);
    std::string label = carrier >= 0 ? formatLoopName(carrier)
                                     : getRecordKindName(recordKind).str();
    if (Verdict(verdict) == Verdict::Failure)
      label += " ?";
    else if (edge.minDistance)
      label += " min " + std::to_string(*edge.minDistance);
    std::string types;
    llvm::StringRef color = "black";
    unsigned numTypes = 0;
    for (unsigned type = 0; type < 4; ++type) {
      if (!edge.counts[type])
        continue;
      types += (types.empty() ? ": " : ", ") +
               std::to_string(edge.counts[type]) + " " +
               getDependenceTypeName(DependenceType(type)).str();
      color = getTypeColor(DependenceType(type));
      ++numTypes;
    }
    // Several types: black.
    if (numTypes > 1)
      color = "black";
    os << "  g" << source << " -> g" << destination << " [label=\""
       << escape(label + types) << "\", tooltip=\"" << escape(edge.tooltip)
       << "\", color=" << color << ", fontcolor=" << color
       << getEdgeStyle(Verdict(verdict), recordKind) << "];\n";
  }
}

void DOTPrinter::print() {
  // Too many operations, or too many edges between them, to be read.
  unsigned numEdges = 0;
  for (const MemoryAccess &access : report.accesses)
    for (const DependenceRecord &record : access.dependences)
      numEdges +=
          record.verdict != Verdict::NoDependence && isPrinted(record, options);
  perLoop = report.accesses.size() > options.dotMaxAccesses ||
            numEdges > 2 * options.dotMaxAccesses;
  for (const Loop &loop : report.loops)
    if (loop.parent)
      childLoops[*loop.parent].push_back(loop.number);
  collectGroups();

  std::string title = "@" + report.name + "  " + report.location;
  if (perLoop)
    title += "\none node per loop body (" +
             std::to_string(report.accesses.size()) + " accesses)";
  os << "digraph \"" << escape(report.name) << "\" {\n"
     << "  label=\"" << escape(title) << "\";\n"
     << "  labelloc=t;\n"
     << "  newrank=true;\n"
     << "  nodesep=0.6;\n"
     << "  ranksep=0.35;\n"
     << "  fontname=\"monospace\";\n"
     << "  node [shape=box, fontname=\"monospace\", fontsize=10];\n"
     << "  edge [fontname=\"monospace\", fontsize=9];\n";
  for (auto [index, group] : llvm::enumerate(groups))
    if (!group.loop)
      printGroup(index, "  ");
  for (const Loop &loop : report.loops)
    if (!loop.parent)
      printCluster(loop.number, 1);
  printLegend();

  // The order of the text: rows top to bottom, each below the first node of
  // the row before (so that rows line up on the left), and within a row left
  // to right. Dependence edges take no part in the layout.
  std::string previousRow;
  auto chainRow = [&](const std::string &first) {
    if (!previousRow.empty())
      os << "  " << previousRow << " -> " << first
         << " [style=invis, weight=10];\n";
    previousRow = first;
  };
  for (auto [index, group] : llvm::enumerate(groups)) {
    if (perLoop) {
      chainRow("g" + std::to_string(index));
      continue;
    }
    for (auto [position, item] : llvm::enumerate(group.items)) {
      if (position % rowWidth == 0)
        chainRow(getNodeName(item));
      else
        os << "  " << getNodeName(group.items[position - 1]) << " -> "
           << getNodeName(item) << " [style=invis];\n";
    }
  }
  if (!previousRow.empty())
    os << "  " << previousRow << " -> legend [style=invis];\n";
  os << "  edge [constraint=false];\n";
  if (perLoop)
    printLoopEdges();
  else
    printRecordEdges();
  if (options.kinds & getKindBit(RecordKind::LoopCarried))
    printSelfEdges();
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
