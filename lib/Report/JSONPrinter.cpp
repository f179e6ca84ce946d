//===- JSONPrinter.cpp - JSON rendering of a report -----------------------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Turns a FunctionReport into llvm::json values, following the schema of
// docs/report-json.md. llvm::json prints object keys sorted, so the output is
// stable and can be diffed.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

using namespace ostrel::report;
using llvm::json::Array;
using llvm::json::Object;
using llvm::json::Value;

namespace {

/// A distance bound: the number, or the string "-inf" / "+inf".
Value boundToJSON(std::optional<int64_t> bound, llvm::StringRef open) {
  if (bound)
    return *bound;
  return open;
}

/// An optional number: the number or null.
Value optionalToJSON(std::optional<unsigned> value) {
  if (value)
    return *value;
  return nullptr;
}

Object recordToJSON(const DependenceRecord &record) {
  Array components;
  for (const Component &component : record.components)
    components.push_back(Object{{"loop", component.loop},
                                {"lb", boundToJSON(component.lb, "-inf")},
                                {"ub", boundToJSON(component.ub, "+inf")}});
  return Object{{"source", record.source},
                {"depth", record.depth},
                {"sameIteration", record.sameIteration},
                {"type", getDependenceTypeName(record.type)},
                {"verdict", getVerdictName(record.verdict)},
                {"carrier", optionalToJSON(record.carrier)},
                {"components", std::move(components)}};
}

Object accessToJSON(const MemoryAccess &access, const PrintOptions &options) {
  Array subscripts;
  for (const std::string &subscript : access.subscripts)
    subscripts.push_back(subscript);
  Array loops;
  for (unsigned loop : access.loops)
    loops.push_back(loop);
  Array dependences;
  for (const DependenceRecord &record : access.dependences)
    if (isPrinted(record, options))
      dependences.push_back(recordToJSON(record));
  return Object{{"number", access.number},
                {"op", access.opName},
                {"memref", access.memref},
                {"subscripts", std::move(subscripts)},
                {"access", access.isWrite ? "write" : "read"},
                {"location", access.location},
                {"loops", std::move(loops)},
                {"dependences", std::move(dependences)}};
}

Object loopToJSON(const Loop &loop) {
  const LoopSummary &summary = loop.summary;
  Value minDistance = nullptr;
  if (summary.minDistance)
    minDistance = *summary.minDistance;
  return Object{
      {"number", loop.number},
      {"op", loop.opName},
      {"inductionVar", loop.inductionVar},
      {"inductionVarIndex", loop.inductionVarIndex},
      {"depth", loop.depth},
      {"parent", optionalToJSON(loop.parent)},
      {"location", loop.location},
      {"summary", Object{{"verdict", getLoopVerdictName(summary.verdict)},
                         {"dependences", summary.numDependences},
                         {"failures", summary.numFailures},
                         {"untestedPairs", summary.numUntestedPairs},
                         {"minDistance", std::move(minDistance)}}}};
}

} // namespace

Object ostrel::report::toJSON(const FunctionReport &report,
                              const PrintOptions &options) {
  Array accesses;
  for (const MemoryAccess &access : report.accesses)
    accesses.push_back(accessToJSON(access, options));
  Array loops;
  for (const Loop &loop : report.loops)
    loops.push_back(loopToJSON(loop));
  return Object{{"name", report.name},
                {"location", report.location},
                {"accesses", std::move(accesses)},
                {"loops", std::move(loops)}};
}

Object ostrel::report::failureToJSON(llvm::StringRef name,
                                     llvm::StringRef location,
                                     llvm::StringRef message) {
  return Object{{"name", name}, {"location", location}, {"error", message}};
}

Value ostrel::report::makeJSONDocument(Array functions) {
  return Object{{"version", jsonReportVersion},
                {"functions", std::move(functions)}};
}
