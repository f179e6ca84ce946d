//===- PrintMemoryDependences.cpp - Remarks for dependence records --------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// The pass `ostrel-print-memory-dependences`: obtains the function's
// MemoryDependenceAnalysis from the analysis manager, turns it into a report
// and emits one remark per record on the record's destination operation.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Transforms/Passes.h"

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/DependenceReport.h"
#include "ostrel/Report/ReportPrinters.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/raw_ostream.h"

namespace ostrel {
#define GEN_PASS_DEF_PRINTMEMORYDEPENDENCES
#include "ostrel/Transforms/Passes.h.inc"
} // namespace ostrel

using namespace mlir;
using namespace ostrel;

/// Writes the remark sentence of `record`, e.g. "dependence of #1
/// (affine.load) on #0 (affine.store) at depth 1: HasDependence, RAW,
/// loop-carried, components: loop #0 [1, 1]".
static void printRecord(llvm::raw_ostream &os,
                        const report::FunctionReport &report,
                        const report::DependenceRecord &record) {
  const report::MemoryAccess &destination = report.accesses[record.destination];
  const report::MemoryAccess &source = report.accesses[record.source];
  os << "dependence of #" << destination.number << " (" << destination.opName
     << ") on #" << source.number << " (" << source.opName << ") at depth "
     << record.depth << ": " << report::getVerdictName(record.verdict) << ", "
     << report::getDependenceTypeName(record.type) << ", "
     << (record.sameIteration ? "same-iteration" : "loop-carried")
     << ", components: ";
  if (record.components.empty()) {
    os << "none";
    return;
  }
  llvm::interleaveComma(
      record.components, os, [&](const report::Component &component) {
        os << "loop #" << component.loop << " ["
           << report::formatBound(component.lb, "-inf") << ", "
           << report::formatBound(component.ub, "+inf") << "]";
      });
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

    auto &dependences = getAnalysis<analysis::MemoryDependenceAnalysis>();
    report::FunctionReport report =
        report::buildFunctionReport(function, dependences);
    for (const report::MemoryAccess &access : report.accesses) {
      for (const report::DependenceRecord &record : access.dependences) {
        if (hideIndependent &&
            record.verdict == affine::DependenceResult::NoDependence)
          continue;
        std::string sentence;
        llvm::raw_string_ostream os(sentence);
        printRecord(os, report, record);
        access.op->emitRemark(sentence);
      }
    }
    for (const report::UnanalysedOperation &op : report.unanalysed)
      op.op->emitRemark("memory operation not analysed: ")
          << report::getMemoryEffectName(op.effect);
    // The pass only reads the IR.
    markAllAnalysesPreserved();
  }
};

} // namespace
