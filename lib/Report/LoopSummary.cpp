//===- LoopSummary.cpp - What each loop carries ---------------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "LoopSummary.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Interfaces/ViewLikeInterface.h"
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

/// Returns the operation whose one effect is to allocate the buffer that
/// `memref` names, itself or through views; null when there is none (an
/// argument, a global, an `iter_args` value).
static Operation *getAllocatingOp(Value memref) {
  Operation *definingOp = memref.getDefiningOp();
  if (!definingOp)
    return nullptr;
  if (hasSingleEffect<MemoryEffects::Allocate>(definingOp, memref))
    return definingOp;
  auto view = dyn_cast<ViewLikeOpInterface>(definingOp);
  return view ? getAllocatingOp(view.getViewSource()) : nullptr;
}

/// Returns whether `memref` names a buffer allocated anew in each iteration
/// of `loopOp` (by an operation inside it), or a view of one: no iteration
/// reaches another's buffer, as MLIR's isLoopMemoryParallel takes it. A
/// buffer passed on to the next iteration reaches it through another value
/// (an `iter_args` argument), which this does not accept.
static bool isAllocatedInside(Value memref, Operation *loopOp) {
  Operation *allocatingOp = getAllocatingOp(memref);
  return allocatingOp && loopOp->isProperAncestor(allocatingOp);
}

/// Returns whether `loopOp` hands memrefs from one iteration to the next.
static bool passesMemRefs(Operation *loopOp) {
  return llvm::any_of(loopOp->getResultTypes(), llvm::IsaPred<BaseMemRefType>);
}

/// Returns whether every memory effect of the unanalysed operation `op`
/// falls on buffers allocated anew in each iteration of `loopOp`, which
/// hands no memref to its next iteration.
static bool touchesOnlyBuffersInside(Operation *op, Operation *loopOp) {
  auto effects = dyn_cast<MemoryEffectOpInterface>(op);
  if (!effects || passesMemRefs(loopOp))
    return false;
  SmallVector<MemoryEffects::EffectInstance, 4> instances;
  effects.getEffects(instances);
  return llvm::all_of(instances, [&](const MemoryEffects::EffectInstance &e) {
    return e.getValue() && isAllocatedInside(e.getValue(), loopOp);
  });
}

namespace {
/// Tells whether an access's buffer is allocated anew in each iteration of a
/// loop: pairs on such buffers carry nothing across its iterations, unless
/// the loop hands memrefs from one iteration to the next (through
/// `iter_args`), which may be such a buffer under another name.
class LocalBuffers {
public:
  explicit LocalBuffers(const FunctionReport &report) : report(report) {
    for (const MemoryAccess &access : report.accesses)
      allocatingOps.push_back(
          getAllocatingOp(analysis::getAccessedMemRef(access.op)));
  }

  /// Returns whether the buffer of access `access` is local to loop `loop`.
  bool isLocalTo(unsigned access, unsigned loop) const {
    Operation *loopOp = report.loops[loop].op;
    return allocatingOps[access] && !passesMemRefs(loopOp) &&
           loopOp->isProperAncestor(allocatingOps[access]);
  }

  /// Returns whether the summary of the loop that carries `record` counts
  /// it: a loop-carried record, not of two reads, not on buffers local to
  /// the loop.
  bool isCounted(const DependenceRecord &record) const {
    return !record.sameIteration && record.carrier &&
           record.type != DependenceType::RAR &&
           !(isLocalTo(record.source, *record.carrier) &&
             isLocalTo(record.destination, *record.carrier));
  }

private:
  const FunctionReport &report;
  SmallVector<Operation *, 8> allocatingOps;
};
} // namespace

SmallVector<const DependenceRecord *>
ostrel::report::getDecidingRecords(const FunctionReport &report,
                                   unsigned loop) {
  LocalBuffers buffers(report);
  SmallVector<const DependenceRecord *> records;
  for (const MemoryAccess &access : report.accesses)
    for (const DependenceRecord &record : access.dependences)
      if (record.carrier == loop && record.verdict != Verdict::NoDependence &&
          buffers.isCounted(record))
        records.push_back(&record);
  return records;
}

void ostrel::report::summarizeLoops(
    FunctionReport &report,
    const analysis::DependenceAnalysisOptions &options) {
  LocalBuffers buffers(report);
  auto isLocalTo = [&](unsigned access, unsigned loop) {
    return buffers.isLocalTo(access, loop);
  };

  // (source, destination, carrying loop) of every loop-carried record. A
  // loop that no record names (a dimension of an `affine.parallel`, a loop
  // around the affine scope of its accesses) has its pairs untested.
  llvm::DenseSet<std::tuple<unsigned, unsigned, unsigned>> tested;
  for (const MemoryAccess &access : report.accesses) {
    for (const DependenceRecord &record : access.dependences) {
      if (record.sameIteration || !record.carrier)
        continue;
      tested.insert({record.source, record.destination, *record.carrier});
      if (!buffers.isCounted(record))
        continue;
      LoopSummary &summary = report.loops[*record.carrier].summary;
      if (record.verdict == Verdict::Failure) {
        ++summary.numFailures;
        if (record.failure != DependenceRecord::noFailure)
          ++summary.failureReasons[static_cast<unsigned>(
              report.failures[record.failure].reason)];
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
    // Counts what MLIR's test says of the pair (source, destination) across
    // the iterations of `loop`, which no record of the table names: a write
    // paired with itself, or a pair across a dimension of an
    // `affine.parallel`.
    auto addCarried = [&](unsigned source, unsigned destination) {
      const MemoryAccess &srcAccess = report.accesses[source];
      const MemoryAccess &dstAccess = report.accesses[destination];
      SmallVector<affine::DependenceComponent, 2> components;
      analysis::FailureCause cause;
      Verdict verdict = analysis::checkLoopCarriedDependence(
          srcAccess.op, dstAccess.op, getInductionVar(loop), &components,
          options, &cause);
      bool isSelf = source == destination;
      if (verdict == Verdict::Failure) {
        ++summary.numFailures;
        ++summary.failureReasons[static_cast<unsigned>(cause.reason)];
        if (isSelf)
          summary.selfFailures.push_back({source, cause.reason});
        else
          summary.pairFailures.push_back({source, destination, cause.reason});
        return;
      }
      if (verdict != Verdict::HasDependence)
        return;
      ++summary.numDependences;
      if (isSelf)
        summary.selfDependences.push_back(source);
      else
        summary.pairDependences.push_back({source, destination});
      // Components follow the loop dimensions within the affine scope, which
      // the test found the loop among.
      SmallVector<Value, 4> scopeIVs;
      affine::getAffineIVs(*dstAccess.op, scopeIVs);
      ArrayRef<unsigned> scopeLoops =
          ArrayRef<unsigned>(dstAccess.loops).take_back(scopeIVs.size());
      unsigned index = llvm::find(scopeLoops, loop.number) - scopeLoops.begin();
      std::optional<int64_t> lb;
      if (index < components.size())
        lb = components[index].lb;
      if (lb && *lb != std::numeric_limits<int64_t>::min() &&
          (!summary.minDistance || *lb < *summary.minDistance)) {
        summary.minDistance = lb;
        summary.minDistanceDependence = {
            source, destination,
            getDependenceType(srcAccess.isWrite, dstAccess.isWrite)};
      }
    };
    // The table names every `affine.for` within the accesses' affine scope;
    // the pairs carried by a dimension of an `affine.parallel` are tested
    // here, those of a loop around the scope stay untested.
    bool isParallelDimension = isa<affine::AffineParallelOp>(loop.op);
    for (unsigned source : inside[loop.number]) {
      for (unsigned destination : inside[loop.number]) {
        if (source == destination || (!report.accesses[source].isWrite &&
                                      !report.accesses[destination].isWrite))
          continue;
        if (tested.contains({source, destination, loop.number}) ||
            (isLocalTo(source, loop.number) &&
             isLocalTo(destination, loop.number)))
          continue;
        if (isParallelDimension)
          addCarried(source, destination);
        else
          ++summary.numUntestedPairs;
      }
      // The table never pairs an operation with itself: a write may still
      // store to one element in two iterations of the loop, which MLIR's
      // test decides.
      if (report.accesses[source].isWrite && !isLocalTo(source, loop.number))
        addCarried(source, source);
    }
    bool mayWrite = llvm::any_of(inside[loop.number], [&](unsigned access) {
      return report.accesses[access].isWrite;
    });
    // Operations on buffers allocated in each iteration (a `memref.dealloc`
    // of one) conflict with no other iteration; they still write in it.
    SmallVector<const UnanalysedOperation *, 2> conflicting;
    for (const UnanalysedOperation *op : unanalysed[loop.number]) {
      mayWrite |= op->effect != MemoryEffect::Read;
      if (!touchesOnlyBuffersInside(op->op, loop.op))
        conflicting.push_back(op);
    }
    for (const UnanalysedOperation *op : conflicting)
      if (op->effect != MemoryEffect::Read || mayWrite)
        ++summary.numUnanalysed;
    // Each iteration needs the value that the previous one carries, unless
    // it is a reduction, whose iterations may combine in any order.
    auto nonReduction =
        llvm::find_if(loop.carriedValues, [](const CarriedValue &value) {
          return !value.reduction;
        });
    if (nonReduction != loop.carriedValues.end())
      summary.nonReduction = nonReduction - loop.carriedValues.begin();
    if (summary.numDependences > 0 || summary.nonReduction)
      summary.verdict = LoopVerdict::Sequential;
    else if (summary.numFailures > 0 || summary.numUntestedPairs > 0 ||
             summary.numUnanalysed > 0)
      summary.verdict = LoopVerdict::Unknown;
    else if (!loop.carriedValues.empty())
      summary.verdict = LoopVerdict::Reduction;
    else
      summary.verdict = LoopVerdict::Parallel;
  }
}
