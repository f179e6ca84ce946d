//===- PrintMemoryDependences.cpp - Remarks for dependence records --------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The pass `ostrel-print-memory-dependences`: obtains the function's
// MemoryDependenceAnalysis from the analysis manager, turns it into a report
// and emits one remark per record on the record's destination operation; or,
// with `per-loop`, one remark per loop with its summary on the loop
// operation and the function's counts on the function.
//
// Each remark costs a constant amount of work besides its text (and what the
// diagnostic handler does with it), so that a function of many records stays
// cheap: the report is built once and every lookup is by number.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Transforms/Passes.h"

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/DependenceReport.h"
#include "ostrel/Report/ReportFormatting.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>

namespace ostrel {
#define GEN_PASS_DEF_PRINTMEMORYDEPENDENCES
#include "ostrel/Transforms/Passes.h.inc"
} // namespace ostrel

using namespace mlir;
using namespace ostrel;

/// Writes the remark sentence of `record`, e.g. "dependence of #1
/// (affine.load) on #0 (affine.store) at depth 1: HasDependence, RAW,
/// loop-carried, components: L0[1, 1]"; a `Failure` record ends with its
/// reason and explanation: ", reason: else-region (in the else region of the
/// affine.if at f.mlir:3:5)".
static void printRecord(llvm::raw_ostream &os,
                        const report::FunctionReport &report,
                        const report::DependenceRecord &record) {
  const report::MemoryAccess &destination = report.accesses[record.destination];
  const report::MemoryAccess &source = report.accesses[record.source];
  os << "dependence of #" << destination.number << " (" << destination.opName
     << ") on #" << source.number << " (" << source.opName << ") at depth "
     << record.depth << ": " << report::getVerdictName(record.verdict) << ", "
     << report::getDependenceTypeName(record.type) << ", "
     << report::getRecordKindName(record);
  if (!record.inTable)
    os << " (not in the table)";
  os << ", components: ";
  if (record.components.empty())
    os << "none";
  else
    os << report::formatComponents(record, report.loops);
  if (const report::FailureExplanation *explanation =
          report::getFailureExplanation(report, record))
    os << ", reason: " << report::getFailureReasonName(explanation->reason)
       << " (" << report::explainFailure(report, record) << ")";
}

/// Writes the remark sentence of `loop`, e.g. "summary of L2 (affine.for
/// %arg6, depth 2): sequential, min distance 1 (#4 <- #5 RAW)".
static void printLoop(llvm::raw_ostream &os, const report::Loop &loop,
                      const std::optional<report::DistanceDependence> &setter) {
  os << "summary of " << report::formatLoopName(loop.number) << " ("
     << loop.opName << " " << loop.inductionVar << ", depth " << loop.depth
     << "): " << report::getLoopVerdictName(loop.summary.verdict);
  std::string detail = report::formatLoopDetail(loop, setter);
  if (!detail.empty())
    os << ", " << detail;
}

namespace {

struct PrintMemoryDependencesPass
    : public ostrel::impl::PrintMemoryDependencesBase<
          PrintMemoryDependencesPass> {
  using Base::Base;

  void runOnOperation() override {
    func::FuncOp function = getOperation();
    if (function.isDeclaration())
      return markAllAnalysesPreserved();

    // The analysis manager builds the analysis with the default options
    // only.
    std::optional<analysis::MemoryDependenceAnalysis> ownAnalysis;
    analysis::MemoryDependenceAnalysis *dependences = nullptr;
    if (assumeDistinctArguments && !mlirDependenceTest && !vectorTransfers) {
      dependences = &getAnalysis<analysis::MemoryDependenceAnalysis>();
    } else {
      analysis::DependenceAnalysisOptions analysisOptions;
      analysisOptions.assumeDistinctArguments = assumeDistinctArguments;
      analysisOptions.useMLIRDependenceTest = mlirDependenceTest;
      analysisOptions.analyseVectorTransfers = vectorTransfers;
      dependences = &ownAnalysis.emplace(function, analysisOptions);
    }
    report::ReportOptions reportOptions;
    reportOptions.orderingRecords = !tableOnly;
    report::FunctionReport report =
        report::buildFunctionReport(function, *dependences, reportOptions);
    report::PrintOptions options;
    options.hideIndependent = hideIndependent;
    if (perLoop)
      emitLoopRemarks(report, options);
    else
      emitRecordRemarks(report, options);
    // The pass only reads the IR.
    markAllAnalysesPreserved();
  }

  void emitRecordRemarks(const report::FunctionReport &report,
                         const report::PrintOptions &options) {
    std::string sentence;
    for (const report::MemoryAccess &access : report.accesses) {
      for (const report::DependenceRecord &record : access.dependences) {
        if (!report::isPrinted(record, options))
          continue;
        sentence.clear();
        llvm::raw_string_ostream os(sentence);
        printRecord(os, report, record);
        access.op->emitRemark(sentence);
      }
    }
    for (const report::UnanalysedOperation &op : report.unanalysed)
      op.op->emitRemark("memory operation not analysed: ")
          << report::getMemoryEffectName(op.effect);
  }

  void emitLoopRemarks(const report::FunctionReport &report,
                       const report::PrintOptions &options) {
    llvm::SmallVector<std::optional<report::DistanceDependence>> setters =
        report::findMinDistanceDependences(report);
    std::string sentence;
    for (const report::Loop &loop : report.loops) {
      sentence.clear();
      llvm::raw_string_ostream os(sentence);
      printLoop(os, loop, setters[loop.number]);
      loop.op->emitRemark(sentence);
    }
    report.op->emitRemark("summary of @")
        << report.name << ": "
        << report::formatFunctionCounts(report::countFunction(report, options));
    for (const report::PassHint &hint : report::findPassHints(report, options))
      report.op->emitRemark("hint for @")
          << report.name << ": " << report::formatPassHint(hint);
  }
};

} // namespace
