//===- JSONPrinter.cpp - JSON rendering of a report -----------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Streams a FunctionReport as JSON through llvm::json::OStream, following the
// schema of docs/report-json.md, without building a json::Value tree. The
// keys of every object are written in sorted order, as llvm::json prints an
// Object, so the output is stable and can be diffed.
//
// A function is rendered on its own, possibly on another thread, at the
// place it takes in the document (inside the "functions" array, of the
// document or of a file's entry), so that its text can be copied into the
// document as it is.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

#include "PrinterSupport.h"

using namespace ostrel::report;
using llvm::json::OStream;
using llvm::json::Value;

/// The indentation of the document, in spaces per level.
static constexpr unsigned jsonIndent = 2;

/// A distance bound: the number, or the string "-inf" / "+inf".
static Value boundToJSON(std::optional<int64_t> bound, llvm::StringRef open) {
  if (bound)
    return *bound;
  return open;
}

/// An optional number: the number or null.
static Value optionalToJSON(std::optional<unsigned> value) {
  if (value)
    return *value;
  return nullptr;
}

// The keys of each object below are written in sorted order.

/// Writes the "failure" object of `record`, or null for a record that is
/// not `Failure`.
static void printFailure(const FunctionReport &report,
                         const DependenceRecord &record, OStream &json) {
  const FailureExplanation *explanation = getFailureExplanation(report, record);
  json.attributeBegin("failure");
  if (!explanation) {
    json.value(nullptr);
  } else {
    json.object([&] {
      json.attribute("access", optionalToJSON(explanation->access));
      json.attribute("explanation", explainFailure(report, record));
      json.attribute("location",
                     explanation->value.empty()
                         ? llvm::StringRef(explanation->opLocation)
                         : llvm::StringRef(explanation->valueLocation));
      json.attribute("loop", optionalToJSON(explanation->loop));
      json.attribute("pass", llvm::StringRef(explanation->pass));
      json.attribute("reason", getFailureReasonName(explanation->reason));
      json.attribute("value", llvm::StringRef(explanation->value));
    });
  }
  json.attributeEnd();
}

static void printRecord(const FunctionReport &report,
                        const DependenceRecord &record, OStream &json) {
  llvm::ArrayRef<Loop> loops = report.loops;
  json.object([&] {
    json.attribute("carrier", optionalToJSON(record.carrier));
    json.attributeArray("components", [&] {
      for (const Component &component : record.components) {
        const Loop &loop = loops[component.loop];
        json.object([&] {
          json.attribute("lb", boundToJSON(component.lb, "-inf"));
          json.attribute("lbIterations",
                         boundToJSON(getIterationBound(loop, component.lb,
                                                       /*isLower=*/true),
                                     "-inf"));
          json.attribute("loop", component.loop);
          json.attribute("ub", boundToJSON(component.ub, "+inf"));
          json.attribute("ubIterations",
                         boundToJSON(getIterationBound(loop, component.ub,
                                                       /*isLower=*/false),
                                     "+inf"));
        });
      }
    });
    json.attribute("depth", record.depth);
    printFailure(report, record, json);
    json.attribute("inTable", record.inTable);
    json.attribute("sameIteration", record.sameIteration);
    json.attribute("source", record.source);
    json.attribute("type", getDependenceTypeName(record.type));
    json.attribute("verdict", getVerdictName(record.verdict));
  });
}

/// Writes the object of `access`; with `report`, its records (a full
/// report), without, only what tells the access apart (a summary).
static void printAccess(const MemoryAccess &access,
                        const FunctionReport *report,
                        const PrintOptions &options, OStream &json) {
  json.object([&] {
    json.attribute("access", access.isWrite ? "write" : "read");
    if (report) {
      json.attributeArray("dependences", [&] {
        for (const DependenceRecord &record : access.dependences)
          if (isPrinted(record, options))
            printRecord(*report, record, json);
      });
    }
    json.attribute("location", llvm::StringRef(access.location));
    json.attributeArray("loops", [&] {
      for (unsigned loop : access.loops)
        json.value(loop);
    });
    json.attribute("memref", llvm::StringRef(access.memref));
    json.attribute("number", access.number);
    json.attribute("op", llvm::StringRef(access.opName));
    json.attributeArray("subscripts", [&] {
      for (const std::string &subscript : access.subscripts)
        json.value(llvm::StringRef(subscript));
    });
  });
}

/// Writes the object of `loop`. In a summary (`setter` given), the loop's
/// summary also names the dependence that sets its smallest distance.
static void
printLoop(const Loop &loop, OStream &json,
          const std::optional<DistanceDependence> *setter = nullptr) {
  const LoopSummary &summary = loop.summary;
  json.object([&] {
    json.attributeArray("carriedValues", [&] {
      for (const CarriedValue &value : loop.carriedValues)
        json.object([&] {
          json.attribute("name", llvm::StringRef(value.name));
          json.attribute("reduction", value.reduction ? Value(*value.reduction)
                                                      : Value(nullptr));
        });
    });
    json.attribute("depth", loop.depth);
    json.attribute("inductionVar", llvm::StringRef(loop.inductionVar));
    json.attribute("inductionVarIndex", loop.inductionVarIndex);
    json.attribute("location", llvm::StringRef(loop.location));
    json.attribute("number", loop.number);
    json.attribute("op", llvm::StringRef(loop.opName));
    json.attribute("parent", optionalToJSON(loop.parent));
    json.attribute("step", loop.step);
    json.attributeObject("summary", [&] {
      json.attribute("dependences", summary.numDependences);
      json.attributeObject("failureReasons", [&] {
        // Sorted by name, as every object's keys.
        llvm::SmallVector<std::pair<llvm::StringRef, unsigned>> reasons;
        for (unsigned reason = 0; reason < numFailureReasons; ++reason)
          if (summary.failureReasons[reason])
            reasons.push_back({getFailureReasonName(FailureReason(reason)),
                               summary.failureReasons[reason]});
        llvm::sort(reasons);
        for (auto [name, count] : reasons)
          json.attribute(name, count);
      });
      json.attribute("failures", summary.numFailures);
      json.attribute("minDistance", summary.minDistance
                                        ? Value(*summary.minDistance)
                                        : Value(nullptr));
      if (setter) {
        json.attributeBegin("minDistanceDependence");
        if (*setter) {
          const DistanceDependence &dependence = **setter;
          json.object([&] {
            json.attribute("destination", dependence.destination);
            json.attribute("source", dependence.source);
            json.attribute("type", getDependenceTypeName(dependence.type));
          });
        } else {
          json.value(nullptr);
        }
        json.attributeEnd();
      }
      std::optional<int64_t> iterations =
          getIterationBound(loop, summary.minDistance, /*isLower=*/true);
      json.attribute("minDistanceIterations",
                     iterations ? Value(*iterations) : Value(nullptr));
      json.attribute("nonReduction", optionalToJSON(summary.nonReduction));
      json.attribute("unanalysed", summary.numUnanalysed);
      json.attribute("untestedPairs", summary.numUntestedPairs);
      json.attribute("untestedReason", summary.numUntestedPairs
                                           ? Value(getUntestedReason(loop))
                                           : Value(nullptr));
      json.attribute("verdict", getLoopVerdictName(summary.verdict));
    });
  });
}

// The skeleton of the document, which JSONDocumentPrinter writes and
// renderJSONFunction writes around one function, so that the function's
// text is indented as it is in the document.

/// Opens the document and its array of entries: "functions", or with
/// `perFile` "files".
static void beginDocument(OStream &json, bool perFile) {
  json.objectBegin();
  json.attributeBegin(perFile ? "files" : "functions");
  json.arrayBegin();
}

/// Opens the entry of the file `name` and its "functions" array.
static void beginFileEntry(OStream &json, llvm::StringRef name) {
  json.objectBegin();
  json.attribute("file", name);
  json.attributeBegin("functions");
  json.arrayBegin();
}

/// Closes the entry that beginFileEntry opened.
static void endFileEntry(OStream &json) {
  json.arrayEnd();
  json.attributeEnd();
  json.objectEnd();
}

/// Closes the array of entries, writes the version and closes the document.
static void endDocument(OStream &json) {
  json.arrayEnd();
  json.attributeEnd();
  json.attribute("version", jsonReportVersion);
  json.objectEnd();
}

void ostrel::report::printJSONReport(const FunctionReport &report,
                                     const PrintOptions &options,
                                     OStream &json) {
  json.object([&] {
    json.attributeArray("accesses", [&] {
      for (const MemoryAccess &access : report.accesses)
        printAccess(access, &report, options, json);
    });
    json.attribute("location", llvm::StringRef(report.location));
    json.attributeArray("loops", [&] {
      for (const Loop &loop : report.loops)
        printLoop(loop, json);
    });
    json.attribute("name", llvm::StringRef(report.name));
    json.attributeArray("unanalysed", [&] {
      for (const UnanalysedOperation &op : report.unanalysed) {
        json.object([&] {
          json.attribute("effect", getMemoryEffectName(op.effect));
          json.attribute("location", llvm::StringRef(op.location));
          json.attributeArray("loops", [&] {
            for (unsigned loop : op.loops)
              json.value(loop);
          });
          json.attribute("op", llvm::StringRef(op.opName));
        });
      }
    });
  });
}

void ostrel::report::printJSONSummary(const FunctionReport &report,
                                      const PrintOptions &options,
                                      OStream &json) {
  llvm::SmallVector<std::optional<DistanceDependence>> setters =
      findMinDistanceDependences(report);
  FunctionCounts counts = countFunction(report, options);
  json.object([&] {
    json.attributeArray("accesses", [&] {
      for (unsigned number : getSummaryAccesses(report))
        printAccess(report.accesses[number], nullptr, options, json);
    });
    json.attribute("location", llvm::StringRef(report.location));
    json.attributeArray("loops", [&] {
      for (const Loop &loop : report.loops)
        printLoop(loop, json, &setters[loop.number]);
    });
    json.attributeArray("hints", [&] {
      for (const PassHint &hint : findPassHints(report, options)) {
        json.object([&] {
          json.attribute("hint", formatPassHint(hint));
          json.attribute("pass", llvm::StringRef(hint.pass));
          json.attribute("records", hint.numRecords);
        });
      }
    });
    json.attribute("name", llvm::StringRef(report.name));
    json.attributeObject("summary", [&] {
      json.attribute("accesses", counts.accesses);
      json.attributeObject("loops", [&] {
        for (LoopVerdict verdict :
             {LoopVerdict::Parallel, LoopVerdict::Reduction,
              LoopVerdict::Sequential, LoopVerdict::Unknown})
          json.attribute(getLoopVerdictName(verdict),
                         counts.loops[static_cast<unsigned>(verdict)]);
      });
      json.attribute("orderingRecords", counts.orderingRecords);
      json.attributeObject("records", [&] {
        for (Verdict verdict :
             {Verdict::Failure, Verdict::HasDependence, Verdict::NoDependence})
          json.attribute(getVerdictName(verdict),
                         counts.records[static_cast<unsigned>(verdict)]);
      });
      json.attribute("unanalysed", counts.unanalysed);
    });
  });
}

void ostrel::report::printJSONFailure(llvm::StringRef name,
                                      llvm::StringRef location,
                                      llvm::StringRef message, OStream &json) {
  json.object([&] {
    json.attribute("error", message);
    json.attribute("location", location);
    json.attribute("name", name);
  });
}

std::string
ostrel::report::renderJSONFunction(llvm::function_ref<void(OStream &)> print,
                                   bool perFile) {
  // Write the function as the only element of an otherwise empty document
  // and keep only its text: the indentation of its lines is then the one it
  // has in the whole document.
  std::string text;
  llvm::raw_string_ostream os(text);
  // llvm::json writes a character at a time: buffer the writes.
  os.SetBuffered();
  OStream json(os, jsonIndent);
  beginDocument(json, perFile);
  if (perFile)
    beginFileEntry(json, "");
  size_t begin = os.tell();
  print(json);
  size_t end = os.tell();
  if (perFile)
    endFileEntry(json);
  endDocument(json);
  os.flush();
  // The array puts its first element on a new line, indented; the document
  // writes that separator itself.
  begin = text.find_first_not_of(" \n", begin);
  text.resize(end);
  text.erase(0, begin);
  return text;
}

JSONDocumentPrinter::JSONDocumentPrinter(llvm::raw_ostream &os, bool perFile)
    : os(os), json(os, jsonIndent), perFile(perFile) {
  beginDocument(json, perFile);
}

void JSONDocumentPrinter::beginFile(llvm::StringRef name) {
  assert(perFile && "a document without files");
  beginFileEntry(json, name);
}

void JSONDocumentPrinter::endFile() { endFileEntry(json); }

void JSONDocumentPrinter::printFileError(llvm::StringRef name,
                                         llvm::StringRef message) {
  assert(perFile && "a document without files");
  json.object([&] {
    json.attribute("error", message);
    json.attribute("file", name);
  });
}

void JSONDocumentPrinter::printFunction(llvm::StringRef rendered) {
  json.rawValue(rendered);
}

void JSONDocumentPrinter::printFunction(
    llvm::function_ref<void(OStream &)> print) {
  print(json);
}

void JSONDocumentPrinter::finish() {
  endDocument(json);
  os << "\n";
}
