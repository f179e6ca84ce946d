//===- LoopSummary.cpp - What each loop carries ---------------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/LoopSummary.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "llvm/ADT/DenseSet.h"

#include <limits>
#include <tuple>

using namespace mlir;
using namespace ostrel;
using namespace ostrel::report;

/// Returns the induction variable of `loop`.
static Value getInductionVar(const Loop &loop) {
  if (auto forOp = dyn_cast<affine::AffineForOp>(loop.op))
    return forOp.getInductionVar();
  return cast<affine::AffineParallelOp>(loop.op)
      .getIVs()[loop.inductionVarIndex];
}

void ostrel::report::summarizeLoops(FunctionReport &report) {
  // (source, destination, carrying loop) of every loop-carried record. A
  // loop that no record names (a dimension of an `affine.parallel`, a loop
  // around the affine scope of its accesses) has its pairs untested.
  llvm::DenseSet<std::tuple<unsigned, unsigned, unsigned>> tested;
  for (const MemoryAccess &access : report.accesses) {
    for (const DependenceRecord &record : access.dependences) {
      if (record.sameIteration || !record.carrier)
        continue;
      tested.insert({record.source, record.destination, *record.carrier});
      if (record.type == DependenceType::RAR)
        continue;
      LoopSummary &summary = report.loops[*record.carrier].summary;
      if (record.verdict == Verdict::Failure) {
        ++summary.numFailures;
        continue;
      }
      if (record.verdict != Verdict::HasDependence)
        continue;
      ++summary.numDependences;
      for (const Component &component : record.components) {
        if (component.loop != *record.carrier || !component.lb)
          continue;
        if (!summary.minDistance || *component.lb < *summary.minDistance) {
          summary.minDistance = component.lb;
          summary.minDistanceDependence = {record.source, record.destination,
                                           record.type};
        }
      }
    }
  }

  // The accesses and unanalysed operations inside each loop.
  SmallVector<SmallVector<unsigned, 8>, 4> inside(report.loops.size());
  for (const MemoryAccess &access : report.accesses)
    for (unsigned loop : access.loops)
      inside[loop].push_back(access.number);
  SmallVector<SmallVector<const UnanalysedOperation *, 2>, 4> unanalysed(
      report.loops.size());
  for (const UnanalysedOperation &op : report.unanalysed)
    for (unsigned loop : op.loops)
      unanalysed[loop].push_back(&op);

  for (Loop &loop : report.loops) {
    LoopSummary &summary = loop.summary;
    for (unsigned source : inside[loop.number]) {
      for (unsigned destination : inside[loop.number]) {
        if (source == destination || (!report.accesses[source].isWrite &&
                                      !report.accesses[destination].isWrite))
          continue;
        if (!tested.contains({source, destination, loop.number}))
          ++summary.numUntestedPairs;
      }
      // The table never pairs an operation with itself: a write may still
      // store to one element in two iterations of the loop, which MLIR's
      // test decides.
      const MemoryAccess &write = report.accesses[source];
      if (!write.isWrite)
        continue;
      SmallVector<affine::DependenceComponent, 2> components;
      Verdict selfVerdict = analysis::checkSelfDependence(
          write.op, getInductionVar(loop), &components);
      if (selfVerdict == Verdict::Failure) {
        ++summary.numFailures;
      } else if (selfVerdict == Verdict::HasDependence) {
        ++summary.numDependences;
        // Components follow the loop dimensions within the write's affine
        // scope, which `checkSelfDependence` found the loop among.
        SmallVector<Value, 4> scopeIVs;
        affine::getAffineIVs(*write.op, scopeIVs);
        ArrayRef<unsigned> scopeLoops =
            ArrayRef<unsigned>(write.loops).take_back(scopeIVs.size());
        unsigned index =
            llvm::find(scopeLoops, loop.number) - scopeLoops.begin();
        std::optional<int64_t> lb;
        if (index < components.size())
          lb = components[index].lb;
        if (lb && *lb != std::numeric_limits<int64_t>::min() &&
            (!summary.minDistance || *lb < *summary.minDistance)) {
          summary.minDistance = lb;
          summary.minDistanceDependence = {write.number, write.number,
                                           DependenceType::WAW};
        }
      }
    }
    bool mayWrite = llvm::any_of(inside[loop.number], [&](unsigned access) {
      return report.accesses[access].isWrite;
    });
    for (const UnanalysedOperation *op : unanalysed[loop.number])
      mayWrite |= op->effect != MemoryEffect::Read;
    for (const UnanalysedOperation *op : unanalysed[loop.number])
      if (op->effect != MemoryEffect::Read || mayWrite)
        ++summary.numUnanalysed;
    if (summary.numDependences > 0)
      summary.verdict = LoopVerdict::Sequential;
    else if (summary.numFailures > 0 || summary.numUntestedPairs > 0 ||
             summary.numUnanalysed > 0)
      summary.verdict = LoopVerdict::Unknown;
    else
      summary.verdict = LoopVerdict::Parallel;
  }
}
