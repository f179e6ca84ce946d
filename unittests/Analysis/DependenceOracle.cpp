//===- DependenceOracle.cpp - Dependence tables against real runs ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The trace of one run can hold a million executions, and two operations on
// a scalar tens of millions of pairs of executions, so no pair is visited
// one by one. Per memref, the elements are numbered once, and per operation
// its executions are listed element by element, in the order of time; two
// operations then walk both lists element by element, and on one element
// read the dependences off groups of executions (see PairChecker), touching
// only flat arrays.
//
//===----------------------------------------------------------------------===//

#include "DependenceOracle.h"

#include "DescribeDependences.h"
#include "TestIR.h"
#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Async/IR/Async.h"
#include "mlir/Dialect/Linalg/IR/Linalg.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/Dialect/Vector/IR/VectorOps.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Interfaces/LoopLikeInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Interfaces/ViewLikeInterface.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;
using affine::DependenceResult;

namespace {

/// The number of leading elements that `lhs` and `rhs` have in common.
template <typename Range>
unsigned getCommonPrefixLength(const Range &lhs, const Range &rhs) {
  unsigned length = 0;
  while (length < lhs.size() && length < rhs.size() &&
         lhs[length] == rhs[length])
    ++length;
  return length;
}

} // namespace

SmallVector<Operation *, 16> ostrel::test::collectMemoryOps(Operation *root) {
  SmallVector<Operation *, 16> memoryOps;
  root->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface,
            vector::TransferReadOp, vector::TransferWriteOp>(op))
      memoryOps.push_back(op);
  });
  return memoryOps;
}

/// Returns `lhs - rhs`, or the 64-bit bound that it lies beyond: iterations
/// may lie further apart than `int64_t` counts.
static int64_t subtractSaturated(int64_t lhs, int64_t rhs) {
  int64_t result;
  if (llvm::SubOverflow(lhs, rhs, result))
    return rhs < 0 ? std::numeric_limits<int64_t>::max()
                   : std::numeric_limits<int64_t>::min();
  return result;
}

/// Returns whether the affine memory operation `op` touches several elements
/// of its memref at once: a vector of its scalar elements.
static bool touchesSeveralElements(Operation *op) {
  if (isa<VectorTransferOpInterface>(op))
    return true;
  auto read = dyn_cast<affine::AffineReadOpInterface>(op);
  auto write = dyn_cast<affine::AffineWriteOpInterface>(op);
  Type valueType =
      read ? read.getValue().getType() : write.getValueToStore().getType();
  MemRefType memrefType = read ? read.getMemRefType() : write.getMemRefType();
  return valueType != memrefType.getElementType();
}

/// Returns whether `op` starts an affine scope (a function, a `gpu.launch`).
static bool isAffineScope(Operation *op) {
  return op->hasTrait<OpTrait::AffineScope>();
}

SmallVector<Operation *, 6> ostrel::test::getEnclosingForOps(Operation *op) {
  SmallVector<Operation *, 6> loops;
  for (Operation *parent = op->getParentOp(); parent && !isAffineScope(parent);
       parent = parent->getParentOp())
    if (isa<affine::AffineForOp>(parent))
      loops.push_back(parent);
  std::reverse(loops.begin(), loops.end());
  return loops;
}

unsigned ostrel::test::getLoopNestDepth(Operation *root) {
  unsigned depth = 0;
  root->walk([&](affine::AffineForOp loop) {
    depth = std::max<unsigned>(depth, getEnclosingForOps(loop).size() + 1);
  });
  return depth;
}

bool ostrel::test::isSameIterationDue(Operation *source, Operation *destination,
                                      unsigned depth) {
  // The analysis tests pairs of vector transfers, equal or not.
  if (isa<VectorTransferOpInterface>(source) ||
      isa<VectorTransferOpInterface>(destination) ||
      !(affine::MemRefAccess(source) == affine::MemRefAccess(destination)))
    return false;
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  if (destLoops.size() != depth ||
      getCommonPrefixLength(getEnclosingForOps(source), destLoops) != depth)
    return false;
  Operation *common = nullptr;
  for (Operation *parent = source->getParentOp();
       parent && !common && !isAffineScope(parent);
       parent = parent->getParentOp())
    if (isa<affine::AffineForOp, affine::AffineIfOp, affine::AffineParallelOp>(
            parent) &&
        parent->isProperAncestor(destination))
      common = parent;
  if (!common)
    return false;
  for (Region &region : common->getRegions()) {
    if (!region.isAncestor(source->getParentRegion()) ||
        !region.isAncestor(destination->getParentRegion()))
      continue;
    Operation *sourceAncestor = region.front().findAncestorOpInBlock(*source);
    Operation *destAncestor =
        region.front().findAncestorOpInBlock(*destination);
    return sourceAncestor && destAncestor && sourceAncestor != destAncestor &&
           sourceAncestor->isBeforeInBlock(destAncestor);
  }
  return false;
}

bool ostrel::test::isOrderingPair(Operation *source, Operation *destination) {
  if (source == destination || (!ostrel::analysis::isWriteAccess(source) &&
                                !ostrel::analysis::isWriteAccess(destination)))
    return false;
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  return destLoops.empty() ||
         getCommonPrefixLength(getEnclosingForOps(source), destLoops) <
             destLoops.size();
}

/// Returns whether `op` may run the operations of its regions more than once
/// each time it runs, or in another order than their text.
static bool mayRepeatRegions(Operation *op) {
  if (isa<affine::AffineIfOp, affine::AffineParallelOp>(op))
    return false;
  if (isa<scf::ForallOp, scf::ParallelOp>(op))
    return true;
  auto branch = dyn_cast<RegionBranchOpInterface>(op);
  return !branch || branch.hasLoop();
}

/// The blocks that a path of one branch or more reaches from `block`.
static llvm::DenseSet<Block *> getReachableBlocks(Block *block) {
  llvm::DenseSet<Block *> reached;
  SmallVector<Block *, 8> worklist(block->getSuccessors());
  while (!worklist.empty()) {
    Block *next = worklist.pop_back_val();
    if (reached.insert(next).second)
      llvm::append_range(worklist, next->getSuccessors());
  }
  return reached;
}

/// Returns the operation whose one effect is to allocate the buffer that
/// `memref` names, itself or through views; null when there is none.
static Operation *getAllocatingOp(Value memref) {
  while (auto view = memref.getDefiningOp<ViewLikeOpInterface>())
    memref = view.getViewSource();
  Operation *def = memref.getDefiningOp();
  return def && hasSingleEffect<MemoryEffects::Allocate>(def, memref) ? def
                                                                      : nullptr;
}

/// Returns whether `source` and `destination` touch one buffer allocated
/// anew each time an operation around both, below the `affine.for` loops
/// around `destination`, runs its regions again (an `scf.for`): neither then
/// touches the buffer of another repetition, so that the orders that the
/// repetition shows within one iteration need not occur on one element.
static bool isFreshInEachRepetition(Operation *source, Operation *destination) {
  Operation *allocation =
      getAllocatingOp(ostrel::analysis::getAccessedMemRef(source));
  if (!allocation ||
      allocation !=
          getAllocatingOp(ostrel::analysis::getAccessedMemRef(destination)))
    return false;
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  Operation *innermostLoop = destLoops.empty() ? nullptr : destLoops.back();
  for (Operation *parent = allocation->getParentOp();
       parent && parent != innermostLoop && !isa<FunctionOpInterface>(parent);
       parent = parent->getParentOp())
    if (mayRepeatRegions(parent) && parent->isAncestor(source) &&
        parent->isAncestor(destination))
      return true;
  return false;
}

bool ostrel::test::placeRecords(ArrayRef<Operation *> memoryOps,
                                Operation *destination, unsigned loopNestDepth,
                                ArrayRef<MemoryDependence> records,
                                std::vector<PlacedRecord> &placed,
                                std::string &mismatch) {
  placed.clear();
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  size_t next = 0;
  for (unsigned depth = 1; depth <= loopNestDepth; ++depth) {
    for (auto [srcIndex, source] : llvm::enumerate(memoryOps)) {
      if (source == destination ||
          getCommonPrefixLength(getEnclosingForOps(source), destLoops) < depth)
        continue;
      if (next == records.size() || records[next].sourceOp != source) {
        mismatch = "record " + std::to_string(next) +
                   " is not the loop-carried record of #" +
                   std::to_string(srcIndex) + " at depth " +
                   std::to_string(depth);
        return false;
      }
      placed.push_back({records[next++], depth, false});
      if (depth == destLoops.size() && next < records.size() &&
          records[next].sourceOp == source)
        placed.push_back({records[next++], depth, true});
    }
  }
  if (next != records.size()) {
    mismatch = std::to_string(next) + " records expected";
    return false;
  }
  return true;
}

bool ostrel::test::matchesAnalysisPlacement(
    const MemoryDependenceAnalysis &analysis, Operation *destination,
    ArrayRef<PlacedRecord> placed, std::string &mismatch) {
  SmallVector<PlacedDependence, 8> own =
      analysis.getPlacedDependences(destination);
  if (own.size() != placed.size()) {
    mismatch = "the analysis places " + std::to_string(own.size()) +
               " records, not " + std::to_string(placed.size());
    return false;
  }
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  for (auto [index, ownSlot, slot] : llvm::enumerate(own, placed)) {
    Operation *loop = slot.sameIteration || slot.depth > destLoops.size()
                          ? nullptr
                          : destLoops[slot.depth - 1];
    if (ownSlot.depth == slot.depth &&
        ownSlot.sameIteration == slot.sameIteration && ownSlot.loop == loop)
      continue;
    mismatch = "the analysis places record " + std::to_string(index) +
               " at depth " + std::to_string(ownSlot.depth) +
               (ownSlot.sameIteration ? " (same-iteration)" : "") +
               (ownSlot.loop == loop ? "" : " on another loop") +
               ", its position at depth " + std::to_string(slot.depth) +
               (slot.sameIteration ? " (same-iteration)" : "");
    return false;
  }
  return true;
}

bool ostrel::test::placeAllRecords(
    MemoryDependenceAnalysis &analysis, ArrayRef<Operation *> memoryOps,
    unsigned loopNestDepth, std::vector<std::vector<PlacedRecord>> &placed,
    std::string &error) {
  placed.clear();
  for (auto [dstIndex, destination] : llvm::enumerate(memoryOps)) {
    ArrayRef<MemoryDependence> records = analysis.getDependences(destination);
    std::string mismatch;
    std::vector<PlacedRecord> &slots = placed.emplace_back();
    if (placeRecords(memoryOps, destination, loopNestDepth, records, slots,
                     mismatch) &&
        matchesAnalysisPlacement(analysis, destination, slots, mismatch))
      continue;
    error =
        "list of #" + std::to_string(dstIndex) + ": " + mismatch + "; it holds";
    for (const MemoryDependence &record : records)
      error += "\n    " + describeRecord(record, memoryOps);
    return false;
  }
  return true;
}

std::string ostrel::test::describeRecord(const MemoryDependence &record,
                                         ArrayRef<Operation *> memoryOps) {
  std::string result;
  llvm::raw_string_ostream os(result);
  os << "#" << llvm::find(memoryOps, record.sourceOp) - memoryOps.begin() << " "
     << getVerdictLetter(record.kind);
  for (const affine::DependenceComponent &component : record.components) {
    os << " ";
    printBounds(os, component);
  }
  return result;
}

bool ostrel::test::getMLIRAnswer(const PlacedRecord &placed,
                                 Operation *destination, unsigned maxDimensions,
                                 MemoryDependence &answer) {
  Operation *source = placed.record.sourceOp;
  // MLIR's test takes no vector transfer.
  if (isa<VectorTransferOpInterface>(source) ||
      isa<VectorTransferOpInterface>(destination))
    return false;
  SmallVector<Value, 6> sourceIVs, destIVs;
  affine::getAffineIVs(*source, sourceIVs);
  affine::getAffineIVs(*destination, destIVs);
  // Subscript operands that are no induction variables (results of
  // `affine.delinearize_index`, say) are variables of MLIR's problem too.
  unsigned numDimensions = sourceIVs.size() + destIVs.size();
  for (auto [op, ivs] : {std::make_pair(source, &sourceIVs),
                         std::make_pair(destination, &destIVs)}) {
    affine::MemRefAccess access(op);
    for (Value operand : access.indices)
      numDimensions += !llvm::is_contained(*ivs, operand) &&
                       !affine::isTopLevelValue(operand);
  }
  if (numDimensions > maxDimensions)
    return false;
  unsigned numCommon = getCommonPrefixLength(sourceIVs, destIVs);
  unsigned mlirDepth = numCommon + 1;
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  if (!placed.sameIteration) {
    if (placed.depth == 0 || placed.depth > destLoops.size())
      return false;
    Value iv = cast<affine::AffineForOp>(destLoops[placed.depth - 1])
                   .getInductionVar();
    unsigned position = llvm::find(destIVs, iv) - destIVs.begin();
    if (position >= numCommon)
      return false;
    mlirDepth = position + 1;
  }
  affine::FlatAffineValueConstraints constraints;
  SmallVector<affine::DependenceComponent, 2> components;
  DependenceResult result = affine::checkMemrefAccessDependence(
      affine::MemRefAccess(source), affine::MemRefAccess(destination),
      mlirDepth, &constraints, &components, /*allowRAR=*/true);
  answer.sourceOp = source;
  answer.kind = result.value;
  answer.components.clear();
  if (answer.kind != DependenceResult::HasDependence)
    return true;
  if (!placed.sameIteration) {
    answer.components.assign(components.begin(), components.end());
    return true;
  }
  for (Operation *loop : destLoops) {
    affine::DependenceComponent &component = answer.components.emplace_back();
    component.op = loop;
    component.lb = 0;
    component.ub = 0;
  }
  return true;
}

/// What the oracle learned about one record.
struct DependenceOracle::Slot {
  const PlacedRecord *placed;
  /// The bounds of the record's components, with the extreme values for
  /// open bounds.
  SmallVector<int64_t, 6> lowerBounds, upperBounds;
  /// Whether some component has a bound that some distance could violate.
  bool hasFiniteBound = false;
  /// Some pair of executions showed a dependence carried at the record's
  /// depth, or (same-iteration records) the source first in an iteration.
  bool real = false;
  /// A same-iteration record for which some pair showed the source only
  /// after the destination within an iteration.
  bool reversed = false;
  /// A loop-carried record already reported wrong.
  bool reported = false;
};

/// How to read the pairs of executions of one source and one destination on
/// the same memref.
struct DependenceOracle::PairPlan {
  unsigned sourceIndex;
  unsigned destIndex;
  /// The number of induction variables around both.
  unsigned numCommonIVs;
  /// Per common induction variable, the depth of its `affine.for` loop
  /// (counting `affine.for` loops only), or 0 for a parallel dimension.
  SmallVector<unsigned, 6> depthAt;
  /// Per depth, the slot of the loop-carried record, or -1.
  SmallVector<int, 7> slotAtDepth;
  /// The positions, among the common induction variables, of the
  /// destination's `affine.for` loops: one iteration of them is what a
  /// same-iteration record speaks of.
  SmallVector<unsigned, 6> destForPositions;
  /// Whether `destForPositions` are the first positions: then executions in
  /// the order of time are also in the order of those loops' iterations.
  bool destForPrefix = true;
  /// Whether the destination has `affine.for` loops and all of them surround
  /// the source: then a dependence within one iteration of the common loop
  /// dimensions needs a same-iteration record.
  bool coversDestLoops = false;
  /// The positions of all common induction variables.
  SmallVector<unsigned, 6> commonPositions;
  /// The slot of the same-iteration record, or -1.
  int sameIterationSlot = -1;
  /// Whether the pair is an ordering pair (isOrderingPair), whose
  /// dependences within one iteration the table leaves out.
  bool orderingPair = false;
  /// Whether both touch a buffer allocated anew in each repetition of an
  /// operation around both below the destination's loops
  /// (isFreshInEachRepetition): a same-iteration record that never sees the
  /// source first is then conservative, not wrong.
  bool freshInEachRepetition = false;
  /// Whether some trace ran the source before the destination, on any
  /// elements, within one iteration of the destination's `affine.for` loops
  /// (read for a pair with a same-iteration record only).
  bool sourceRanFirst = false;
  /// Whether some trace ran both within one iteration of those loops, and
  /// the source only after the destination there.
  bool sourceRanOnlyAfter = false;
  /// Whether the source or the destination lies in an `async.execute`: the
  /// runs show some of the orders that its concurrency allows, not all, so
  /// that a same-iteration record that never sees the source first is
  /// conservative, not wrong.
  bool inAsyncRegion = false;
};

/// The executions of one operation, element by element: those on element e
/// are `order[offsets[e]]` to `order[offsets[e + 1] - 1]`, in order of
/// execution.
struct DependenceOracle::ElementIndex {
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> order;
};

SmallVector<PossibleBuffer, 2> ostrel::test::getPossibleBuffers(Value memref) {
  SmallVector<PossibleBuffer, 2> buffers;
  SmallVector<Value, 4> worklist = {memref};
  DenseSet<Value> visited;
  while (!worklist.empty()) {
    Value value = worklist.pop_back_val();
    if (!visited.insert(value).second)
      continue;
    if (auto view = value.getDefiningOp<ViewLikeOpInterface>()) {
      worklist.push_back(view.getViewSource());
      continue;
    }
    // A view too, though not by the interface.
    if (auto transpose = value.getDefiningOp<memref::TransposeOp>()) {
      worklist.push_back(transpose.getIn());
      continue;
    }
    PossibleBuffer buffer;
    if (auto getGlobal = value.getDefiningOp<memref::GetGlobalOp>()) {
      buffer.global = getGlobal.getNameAttr().getAttr();
      if (!llvm::is_contained(buffers, buffer))
        buffers.push_back(buffer);
      continue;
    }
    // A loop's iteration argument or result: its operand and what the
    // loop yields. A result holds what its iteration argument was last
    // given, in order (`affine.for` does not tie them through the
    // interface).
    auto argument = dyn_cast<BlockArgument>(value);
    auto result = dyn_cast<OpResult>(value);
    auto loop = dyn_cast_or_null<LoopLikeOpInterface>(
        argument ? argument.getOwner()->getParentOp() : value.getDefiningOp());
    if (loop) {
      BlockArgument carried = argument;
      if (result && result.getResultNumber() < loop.getRegionIterArgs().size())
        carried = loop.getRegionIterArgs()[result.getResultNumber()];
      if (OpOperand *init = carried ? loop.getTiedLoopInit(carried) : nullptr) {
        worklist.push_back(init->get());
        if (OpOperand *yielded = loop.getTiedLoopYieldedValue(carried))
          worklist.push_back(yielded->get());
        continue;
      }
    }
    buffer.root = value;
    buffers.push_back(buffer);
  }
  return buffers;
}

DependenceOracle::DependenceOracle(ArrayRef<Operation *> memoryOpsIn,
                                   std::vector<std::vector<PlacedRecord>> in)
    : memoryOps(memoryOpsIn.begin(), memoryOpsIn.end()), placed(std::move(in)) {
  unsigned numOps = memoryOps.size();
  // Operations whose memrefs may name one buffer share a group: their
  // buffers, as far as the IR tells, overlap.
  SmallVector<SmallVector<PossibleBuffer, 2>, 16> buffersOf;
  for (Operation *op : memoryOps) {
    Value memref = ostrel::analysis::getAccessedMemRef(op);
    buffersOf.push_back(getPossibleBuffers(memref));
    accessesArgument.push_back(
        isa<BlockArgument>(memref) &&
        isa<FunctionOpInterface>(
            cast<BlockArgument>(memref).getOwner()->getParentOp()));
  }
  SmallVector<unsigned, 16> leaders(numOps);
  for (unsigned op = 0; op < numOps; ++op)
    leaders[op] = op;
  auto findLeader = [&](unsigned op) {
    while (leaders[op] != op)
      op = leaders[op] = leaders[leaders[op]];
    return op;
  };
  for (unsigned lhs = 0; lhs < numOps; ++lhs)
    for (unsigned rhs = lhs + 1; rhs < numOps; ++rhs)
      if (llvm::any_of(buffersOf[lhs], [&](const PossibleBuffer &buffer) {
            return llvm::is_contained(buffersOf[rhs], buffer);
          }))
        leaders[findLeader(rhs)] = findLeader(lhs);
  DenseMap<unsigned, unsigned> groupOfLeader;
  for (unsigned op = 0; op < numOps; ++op)
    memrefGroups.push_back(
        groupOfLeader.try_emplace(findLeader(op), groupOfLeader.size())
            .first->second);
  numMemrefGroups = groupOfLeader.size();

  SmallVector<SmallVector<Value, 6>, 16> ivs;
  // Per operation and induction variable, whether it is of an `affine.for`
  // within the operation's affine scope, which the table's depths count.
  SmallVector<SmallVector<bool, 6>, 16> countedLoops;
  for (Operation *op : memoryOps) {
    ivs.push_back(getEnclosingInductionVariables(op));
    SmallVector<Operation *, 6> forOps = getEnclosingForOps(op);
    SmallVector<bool, 6> &counted = countedLoops.emplace_back();
    for (Value iv : ivs.back())
      counted.push_back(
          affine::isAffineForInductionVar(iv) &&
          llvm::is_contained(
              forOps, affine::getForInductionVarOwner(iv).getOperation()));
  }
  pairOf.assign(numOps * numOps, -1);
  for (unsigned src = 0; src < numOps; ++src) {
    for (unsigned dst = 0; dst < numOps; ++dst) {
      if (src == dst || memrefGroups[src] != memrefGroups[dst])
        continue;
      PairPlan &pair = pairs.emplace_back();
      pairOf[src * numOps + dst] = pairs.size() - 1;
      pair.sourceIndex = src;
      pair.destIndex = dst;
      pair.numCommonIVs = getCommonPrefixLength(ivs[src], ivs[dst]);
      unsigned depth = 0;
      for (unsigned position = 0; position < pair.numCommonIVs; ++position) {
        bool isFor = affine::isAffineForInductionVar(ivs[src][position]);
        bool counted =
            countedLoops[src][position] && countedLoops[dst][position];
        depth += counted;
        pair.depthAt.push_back(counted ? depth : 0);
        if (isFor) {
          pair.destForPrefix &= position == pair.destForPositions.size();
          pair.destForPositions.push_back(position);
        }
      }
      pair.slotAtDepth.assign(depth + 1, -1);
      unsigned numDestLoops = llvm::count(countedLoops[dst], true);
      pair.coversDestLoops = numDestLoops != 0 && numDestLoops == depth;
      for (unsigned position = 0; position < pair.numCommonIVs; ++position)
        pair.commonPositions.push_back(position);
      pair.orderingPair = isOrderingPair(memoryOps[src], memoryOps[dst]);
      pair.freshInEachRepetition =
          isFreshInEachRepetition(memoryOps[src], memoryOps[dst]);
      pair.inAsyncRegion =
          memoryOps[src]->getParentOfType<async::ExecuteOp>() ||
          memoryOps[dst]->getParentOfType<async::ExecuteOp>();
    }
  }
  missedSameIteration.assign(pairs.size(), false);
  orderingWitnesses.assign(pairs.size(), std::string());

  // One loop-carried record per source, destination and depth; a later one
  // would replace an earlier one.
  std::map<std::tuple<unsigned, unsigned, unsigned>, int> loopCarried;
  for (auto [dst, records] : llvm::enumerate(placed)) {
    firstSlots.push_back(slots.size());
    for (const PlacedRecord &record : records) {
      int id = slots.size();
      Slot &slot = slots.emplace_back();
      slot.placed = &record;
      for (const affine::DependenceComponent &component :
           record.record.components) {
        slot.lowerBounds.push_back(
            component.lb.value_or(std::numeric_limits<int64_t>::min()));
        slot.upperBounds.push_back(
            component.ub.value_or(std::numeric_limits<int64_t>::max()));
        slot.hasFiniteBound |=
            slot.lowerBounds.back() != std::numeric_limits<int64_t>::min() ||
            slot.upperBounds.back() != std::numeric_limits<int64_t>::max();
      }
      unsigned src =
          llvm::find(memoryOps, record.record.sourceOp) - memoryOps.begin();
      int pairIndex = src < numOps ? pairOf[src * numOps + dst] : -1;
      if (record.sameIteration) {
        if (pairIndex >= 0)
          pairs[pairIndex].sameIterationSlot = id;
        continue;
      }
      loopCarried[{src, unsigned(dst), record.depth}] = id;
    }
  }
  for (auto [key, id] : loopCarried) {
    loopCarriedSlots.push_back(id);
    int pairIndex = std::get<0>(key) < numOps
                        ? pairOf[std::get<0>(key) * numOps + std::get<1>(key)]
                        : -1;
    if (pairIndex < 0)
      continue;
    PairPlan &pair = pairs[pairIndex];
    unsigned depth = std::get<2>(key);
    if (depth < pair.slotAtDepth.size())
      pair.slotAtDepth[depth] = id;
  }
}

DependenceOracle::~DependenceOracle() = default;

/// Reads the dependences of one pair of operations off their executions.
///
/// On one element, the executions of each operation come in the order of
/// time, which is the lexicographic order of their iterations. The pairs of
/// executions carried by the common loop at position c are those whose
/// iterations agree before c and where the destination's is larger at c:
/// within a group of executions that agree before c, the destinations of a
/// source execution form a suffix of the destination's group, which grows as
/// the source's iteration at c falls. So the distances' extremes come from
/// suffix minima and maxima, without visiting every pair of executions.
class DependenceOracle::PairChecker {
public:
  explicit PairChecker(DependenceOracle &oracle) : oracle(oracle) {}

  void check(size_t pairIndex, const AccessExecutions &source,
             const AccessExecutions &destination,
             const ElementIndex &sourceIndex, const ElementIndex &destIndex);

  /// Reads, over all executions of the pair whatever the elements, whether
  /// the source runs before the destination within one iteration of the
  /// destination's `affine.for` loops.
  void checkOrder(size_t pairIndex, const AccessExecutions &source,
                  const AccessExecutions &destination);

private:
  /// The iterations of the `k`-th source and destination execution of the
  /// current element.
  const int64_t *src(size_t k) const {
    return source->iterations.data() +
           size_t(sourceRun[k]) * source->numIterations;
  }
  const int64_t *dst(size_t k) const {
    return destination->iterations.data() +
           size_t(destRun[k]) * destination->numIterations;
  }
  /// Whether iterations `a` and `b` agree on the first `length` positions.
  static bool samePrefix(const int64_t *a, const int64_t *b, unsigned length) {
    return std::equal(a, a + length, b);
  }
  /// Compares iterations `a` and `b` on the first `length` positions.
  static int comparePrefix(const int64_t *a, const int64_t *b,
                           unsigned length) {
    for (unsigned position = 0; position < length; ++position)
      if (a[position] != b[position])
        return a[position] < b[position] ? -1 : 1;
    return 0;
  }

  /// Looks for a source execution that runs before a destination execution
  /// on the current element, with equal iterations at `positions` (sorted,
  /// when `isPrefix`, as the runs are): returns whether there is one, with
  /// them in `s` and `t`; sets `reversed` when some pair with equal
  /// iterations runs the other way round.
  bool findSameIteration(ArrayRef<unsigned> positions, bool isPrefix, size_t &s,
                         size_t &t, bool &reversed);
  void checkCarried(unsigned carrier, Slot &slot);
  void checkGroup(unsigned carrier, Slot &slot, size_t sourceBegin,
                  size_t sourceEnd, size_t destBegin, size_t destEnd);
  /// Describes the `s`-th source and `t`-th destination execution.
  std::string describeInstance(size_t s, size_t t) const;
  void report(Slot &slot, const Twine &message) {
    oracle.problems.push_back(message.str());
    oracle.problemPairs.push_back(
        {int(pair->sourceIndex), int(pair->destIndex)});
    slot.reported = true;
  }

  DependenceOracle &oracle;
  const PairPlan *pair = nullptr;
  const AccessExecutions *source = nullptr;
  const AccessExecutions *destination = nullptr;
  /// The executions of each operation on the current element.
  ArrayRef<uint32_t> sourceRun, destRun;
  /// Scratch space, kept from one group to the next.
  std::vector<int64_t> suffixMin, suffixMax;
  std::vector<uint32_t> suffixArgMin, suffixArgMax;
  std::vector<uint32_t> sourceOrder, destOrder;
  /// 0, 1, 2, ...: every execution of an operation, in the order of time.
  std::vector<uint32_t> allExecutions;
};

void DependenceOracle::PairChecker::checkOrder(size_t pairIndex,
                                               const AccessExecutions &sourceIn,
                                               const AccessExecutions &destIn) {
  PairPlan &plan = oracle.pairs[pairIndex];
  pair = &plan;
  source = &sourceIn;
  destination = &destIn;
  size_t size = std::max(sourceIn.size(), destIn.size());
  for (size_t k = allExecutions.size(); k < size; ++k)
    allExecutions.push_back(k);
  sourceRun = ArrayRef<uint32_t>(allExecutions).take_front(sourceIn.size());
  destRun = ArrayRef<uint32_t>(allExecutions).take_front(destIn.size());
  size_t s, t;
  bool reversed = false;
  if (findSameIteration(plan.destForPositions, plan.destForPrefix, s, t,
                        reversed))
    plan.sourceRanFirst = true;
  else if (reversed)
    plan.sourceRanOnlyAfter = true;
}

void DependenceOracle::PairChecker::check(size_t pairIndex,
                                          const AccessExecutions &sourceIn,
                                          const AccessExecutions &destIn,
                                          const ElementIndex &sourceIndex,
                                          const ElementIndex &destIndex) {
  pair = &oracle.pairs[pairIndex];
  source = &sourceIn;
  destination = &destIn;
  Slot *sameIteration = pair->sameIterationSlot < 0
                            ? nullptr
                            : &oracle.slots[pair->sameIterationSlot];
  size_t numElements = sourceIndex.offsets.size() - 1;
  for (size_t element = 0; element < numElements; ++element) {
    uint32_t sourceBegin = sourceIndex.offsets[element];
    uint32_t destBegin = destIndex.offsets[element];
    sourceRun =
        ArrayRef<uint32_t>(sourceIndex.order)
            .slice(sourceBegin, sourceIndex.offsets[element + 1] - sourceBegin);
    destRun = ArrayRef<uint32_t>(destIndex.order)
                  .slice(destBegin, destIndex.offsets[element + 1] - destBegin);
    if (sourceRun.empty() || destRun.empty())
      continue;
    size_t s, t;
    bool reversed = false;
    if (sameIteration && !sameIteration->real) {
      // Real when the source runs first in one iteration of the
      // destination's `affine.for` loops; wrong only when, in one iteration
      // of every loop dimension around both, it only ever runs after: two
      // iterations of an `affine.parallel` run in no order.
      bool unordered = false;
      if (findSameIteration(pair->destForPositions, pair->destForPrefix, s, t,
                            unordered))
        sameIteration->real = true;
      else if (!findSameIteration(pair->commonPositions, /*isPrefix=*/true, s,
                                  t, reversed) &&
               reversed)
        sameIteration->reversed = true;
    } else if (!sameIteration && pair->coversDestLoops &&
               !oracle.missedSameIteration[pairIndex] &&
               findSameIteration(pair->commonPositions, /*isPrefix=*/true, s, t,
                                 reversed)) {
      // One iteration of every loop dimension around both, parallel ones
      // included: a dependence between two iterations of an
      // `affine.parallel` is none of the table's.
      oracle.problems.push_back(
          "missed same-iteration dependence: " + describeInstance(s, t) +
          ", the list of #" + std::to_string(pair->destIndex) +
          " has no same-iteration record of #" +
          std::to_string(pair->sourceIndex));
      oracle.problemPairs.push_back(
          {int(pair->sourceIndex), int(pair->destIndex)});
      oracle.missedSameIteration[pairIndex] = true;
    }
    // The ordering records speak of one iteration of every loop dimension
    // around both, as the same-iteration records of the other pairs do.
    bool unordered = false;
    if (pair->orderingPair && oracle.orderingWitnesses[pairIndex].empty() &&
        findSameIteration(pair->commonPositions, /*isPrefix=*/true, s, t,
                          unordered))
      oracle.orderingWitnesses[pairIndex] = describeInstance(s, t);
    for (unsigned carrier = 0; carrier < pair->numCommonIVs; ++carrier) {
      unsigned depth = pair->depthAt[carrier];
      if (depth == 0 || pair->slotAtDepth[depth] < 0)
        continue;
      Slot &slot = oracle.slots[pair->slotAtDepth[depth]];
      // Once real, a record has nothing more to show unless distances can
      // still fall outside its bounds.
      if (slot.real &&
          (slot.reported ||
           slot.placed->record.kind != DependenceResult::HasDependence ||
           !slot.hasFiniteBound))
        continue;
      checkCarried(carrier, slot);
    }
  }
}

bool DependenceOracle::PairChecker::findSameIteration(
    ArrayRef<unsigned> positions, bool isPrefix, size_t &s, size_t &t,
    bool &reversed) {
  // Group both operations' executions by their iterations at `positions`;
  // within a group, the source runs first for some pair when its earliest
  // execution precedes the destination's latest.
  auto key = [&](const int64_t *iterations, unsigned position) {
    return iterations[positions[position]];
  };
  auto compareKeys = [&](const int64_t *a, const int64_t *b) {
    for (unsigned position = 0; position < positions.size(); ++position)
      if (key(a, position) != key(b, position))
        return key(a, position) < key(b, position) ? -1 : 1;
    return 0;
  };
  sourceOrder.resize(sourceRun.size());
  destOrder.resize(destRun.size());
  for (size_t k = 0; k < sourceRun.size(); ++k)
    sourceOrder[k] = k;
  for (size_t k = 0; k < destRun.size(); ++k)
    destOrder[k] = k;
  if (!isPrefix) {
    std::stable_sort(sourceOrder.begin(), sourceOrder.end(),
                     [&](uint32_t a, uint32_t b) {
                       return compareKeys(src(a), src(b)) < 0;
                     });
    std::stable_sort(destOrder.begin(), destOrder.end(),
                     [&](uint32_t a, uint32_t b) {
                       return compareKeys(dst(a), dst(b)) < 0;
                     });
  }
  const std::vector<int64_t> &sourceTimes = source->times;
  const std::vector<int64_t> &destTimes = destination->times;
  size_t i = 0, j = 0;
  while (i < sourceOrder.size() && j < destOrder.size()) {
    int order = compareKeys(src(sourceOrder[i]), dst(destOrder[j]));
    if (order < 0) {
      ++i;
      continue;
    }
    if (order > 0) {
      ++j;
      continue;
    }
    size_t firstSource = sourceOrder[i], lastSource = firstSource;
    size_t firstDest = destOrder[j], lastDest = firstDest;
    const int64_t *group = src(sourceOrder[i]);
    for (;
         i < sourceOrder.size() && compareKeys(src(sourceOrder[i]), group) == 0;
         ++i) {
      int64_t time = sourceTimes[sourceRun[sourceOrder[i]]];
      if (time < sourceTimes[sourceRun[firstSource]])
        firstSource = sourceOrder[i];
      if (time > sourceTimes[sourceRun[lastSource]])
        lastSource = sourceOrder[i];
    }
    for (; j < destOrder.size() && compareKeys(dst(destOrder[j]), group) == 0;
         ++j) {
      int64_t time = destTimes[destRun[destOrder[j]]];
      if (time < destTimes[destRun[firstDest]])
        firstDest = destOrder[j];
      if (time > destTimes[destRun[lastDest]])
        lastDest = destOrder[j];
    }
    if (sourceTimes[sourceRun[firstSource]] < destTimes[destRun[lastDest]]) {
      s = firstSource;
      t = lastDest;
      return true;
    }
    if (sourceTimes[sourceRun[lastSource]] > destTimes[destRun[firstDest]])
      reversed = true;
  }
  return false;
}

void DependenceOracle::PairChecker::checkCarried(unsigned carrier, Slot &slot) {
  // Walk the groups of executions that agree before `carrier`, in the
  // lexicographic order in which both runs list them.
  size_t i = 0, j = 0;
  while (i < sourceRun.size() && j < destRun.size()) {
    int order = comparePrefix(src(i), dst(j), carrier);
    if (order < 0) {
      ++i;
      continue;
    }
    if (order > 0) {
      ++j;
      continue;
    }
    size_t sourceEnd = i + 1, destEnd = j + 1;
    while (sourceEnd < sourceRun.size() &&
           samePrefix(src(sourceEnd), src(i), carrier))
      ++sourceEnd;
    while (destEnd < destRun.size() &&
           samePrefix(dst(destEnd), src(i), carrier))
      ++destEnd;
    checkGroup(carrier, slot, i, sourceEnd, j, destEnd);
    if (slot.reported)
      return;
    i = sourceEnd;
    j = destEnd;
  }
}

void DependenceOracle::PairChecker::checkGroup(unsigned carrier, Slot &slot,
                                               size_t sourceBegin,
                                               size_t sourceEnd,
                                               size_t destBegin,
                                               size_t destEnd) {
  // Within the group both runs rise at `carrier`: some pair is carried when
  // the destination's last iteration there exceeds the source's first.
  if (dst(destEnd - 1)[carrier] <= src(sourceBegin)[carrier])
    return;
  slot.real = true;
  if (slot.reported)
    return;
  const MemoryDependence &record = slot.placed->record;
  unsigned depth = slot.placed->depth;
  // The first destination execution carried after the source's first one.
  auto firstCarried = [&](size_t s) {
    size_t t = destBegin;
    while (dst(t)[carrier] <= src(s)[carrier])
      ++t;
    return t;
  };
  if (record.kind == DependenceResult::NoDependence) {
    report(slot, "missed dependence at depth " + Twine(depth) + ": " +
                     describeInstance(sourceBegin, firstCarried(sourceBegin)) +
                     ", the record says " +
                     describeRecord(record, oracle.memoryOps));
    return;
  }
  if (record.kind != DependenceResult::HasDependence)
    return;
  if (record.components.size() > pair->numCommonIVs) {
    report(slot, "record at depth " + Twine(depth) + " of #" +
                     Twine(pair->destIndex) +
                     " has more components than common loops: " +
                     describeRecord(record, oracle.memoryOps));
    return;
  }
  if (!slot.hasFiniteBound)
    return;

  // The extremes of the destination's iterations at each component from
  // `carrier` on, over every suffix of the group; below `carrier` every
  // distance is 0.
  unsigned numComponents = slot.lowerBounds.size();
  unsigned numSuffixed = numComponents > carrier ? numComponents - carrier : 0;
  size_t groupSize = destEnd - destBegin;
  suffixMin.resize(numSuffixed * groupSize);
  suffixMax.resize(numSuffixed * groupSize);
  suffixArgMin.resize(numSuffixed * groupSize);
  suffixArgMax.resize(numSuffixed * groupSize);
  for (unsigned c = 0; c < numSuffixed; ++c) {
    unsigned position = carrier + c;
    size_t base = c * groupSize;
    for (size_t k = groupSize; k-- > 0;) {
      int64_t value = dst(destBegin + k)[position];
      size_t at = base + k;
      if (k + 1 == groupSize || value <= suffixMin[at + 1]) {
        suffixMin[at] = value;
        suffixArgMin[at] = destBegin + k;
      } else {
        suffixMin[at] = suffixMin[at + 1];
        suffixArgMin[at] = suffixArgMin[at + 1];
      }
      if (k + 1 == groupSize || value >= suffixMax[at + 1]) {
        suffixMax[at] = value;
        suffixArgMax[at] = destBegin + k;
      } else {
        suffixMax[at] = suffixMax[at + 1];
        suffixArgMax[at] = suffixArgMax[at + 1];
      }
    }
  }

  size_t t = destBegin;
  for (size_t s = sourceBegin; s < sourceEnd; ++s) {
    const int64_t *from = src(s);
    while (t < destEnd && dst(t)[carrier] <= from[carrier])
      ++t;
    if (t == destEnd)
      return; // Later sources have no carried destination either.
    for (unsigned position = 0; position < numComponents; ++position) {
      int64_t lowest = 0, highest = 0;
      size_t lowestAt = t, highestAt = t;
      if (position >= carrier) {
        size_t at = (position - carrier) * groupSize + (t - destBegin);
        lowest = subtractSaturated(suffixMin[at], from[position]);
        highest = subtractSaturated(suffixMax[at], from[position]);
        lowestAt = suffixArgMin[at];
        highestAt = suffixArgMax[at];
      }
      int64_t distance;
      size_t witness;
      if (lowest < slot.lowerBounds[position]) {
        distance = lowest;
        witness = lowestAt;
      } else if (highest > slot.upperBounds[position]) {
        distance = highest;
        witness = highestAt;
      } else {
        continue;
      }
      report(slot, "distance " + Twine(distance) + " on common loop " +
                       Twine(position) + " outside its component at depth " +
                       Twine(depth) + ": " + describeInstance(s, witness) +
                       ", the record says " +
                       describeRecord(record, oracle.memoryOps));
      return;
    }
  }
}

std::string DependenceOracle::PairChecker::describeInstance(size_t s,
                                                            size_t t) const {
  std::string instance;
  llvm::raw_string_ostream os(instance);
  os << "#" << pair->sourceIndex << " at (";
  llvm::interleaveComma(source->getIterations(sourceRun[s]), os);
  os << ") and #" << pair->destIndex << " at (";
  llvm::interleaveComma(destination->getIterations(destRun[t]), os);
  os << ") touch (";
  llvm::interleaveComma(source->getElement(sourceRun[s]), os);
  os << ")";
  // Through a view, a global or an `iter_args`: say which buffer.
  if (!oracle.accessesArgument[pair->sourceIndex] ||
      !oracle.accessesArgument[pair->destIndex])
    os << " of "
       << oracle.currentTrace->bufferNames[source->getBuffer(sourceRun[s])];
  return instance;
}

void DependenceOracle::checkTrace(const ExecutionTrace &trace) {
  unsigned numOps = memoryOps.size();
  DenseMap<Operation *, unsigned> traceIndices;
  for (auto [index, op] : llvm::enumerate(trace.memoryOps))
    traceIndices[op] = index;
  SmallVector<const AccessExecutions *, 16> runs;
  for (auto [index, op] : llvm::enumerate(memoryOps)) {
    auto it = traceIndices.find(op);
    if (it == traceIndices.end()) {
      problems.push_back("#" + std::to_string(index) + " is not in the trace");
      problemPairs.push_back({-1, -1});
      return;
    }
    runs.push_back(&trace.accesses[it->second]);
  }
  // The pairs are read off in groups that rely on this order. Only an
  // operation inside a loop that is not affine (an `scf.for`), in the
  // payload of an operation that repeats it (a `linalg.generic`), or in a
  // block on a cycle of branches, or a vector access, with an execution per
  // element, runs more than once in one iteration.
  for (auto [index, executions] : llvm::enumerate(runs)) {
    Operation *op = memoryOps[index];
    bool mayRepeat = touchesSeveralElements(op);
    for (Operation *at = op; at && !mayRepeat; at = at->getParentOp()) {
      Operation *parent = at->getParentOp();
      mayRepeat =
          (parent && isa<LoopLikeOpInterface>(parent) &&
           !isa<affine::AffineForOp, affine::AffineParallelOp>(parent)) ||
          (parent && isa<linalg::LinalgOp>(parent)) ||
          (at->getBlock() &&
           getReachableBlocks(at->getBlock()).contains(at->getBlock()));
    }
    for (size_t i = 1; i < executions->size(); ++i) {
      ArrayRef<int64_t> previous = executions->getIterations(i - 1);
      ArrayRef<int64_t> current = executions->getIterations(i);
      bool inOrder =
          mayRepeat
              ? !std::lexicographical_compare(current.begin(), current.end(),
                                              previous.begin(), previous.end())
              : std::lexicographical_compare(previous.begin(), previous.end(),
                                             current.begin(), current.end());
      if (!inOrder) {
        problems.push_back("the executions of #" + std::to_string(index) +
                           " do not follow the order of their iterations");
        problemPairs.push_back({-1, -1});
        return;
      }
    }
  }
  currentTrace = &trace;

  // Operations are only paired within their memref groups: no buffer may be
  // touched from two groups.
  DenseMap<uint32_t, unsigned> firstToucher;
  for (auto [index, executions] : llvm::enumerate(runs)) {
    for (uint32_t buffer : executions->buffers) {
      auto [it, inserted] = firstToucher.try_emplace(buffer, index);
      if (memrefGroups[it->second] == memrefGroups[index])
        continue;
      problems.push_back("#" + std::to_string(index) + " touches " +
                         trace.bufferNames[buffer] + ", which #" +
                         std::to_string(it->second) +
                         ", not paired with it, touches too");
      problemPairs.push_back({-1, -1});
      return;
    }
  }

  // Number the elements of each memref in lexicographic order, then list
  // each operation's executions by element.
  std::vector<SmallVector<unsigned, 4>> groupOps(numMemrefGroups);
  for (unsigned op = 0; op < numOps; ++op)
    groupOps[memrefGroups[op]].push_back(op);
  std::vector<ElementIndex> indices(numOps);
  std::vector<std::vector<uint32_t>> elementIds(numOps);
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  for (ArrayRef<unsigned> ops : groupOps) {
    entries.clear();
    for (unsigned op : ops) {
      elementIds[op].resize(runs[op]->size());
      for (uint32_t execution = 0; execution < runs[op]->size(); ++execution)
        entries.emplace_back(op, execution);
    }
    // An element is its buffer and its subscripts there.
    auto elementOf = [&](const std::pair<uint32_t, uint32_t> &entry) {
      return runs[entry.first]->getElement(entry.second);
    };
    auto bufferOf = [&](const std::pair<uint32_t, uint32_t> &entry) {
      return runs[entry.first]->getBuffer(entry.second);
    };
    std::sort(entries.begin(), entries.end(),
              [&](const auto &lhs, const auto &rhs) {
                if (bufferOf(lhs) != bufferOf(rhs))
                  return bufferOf(lhs) < bufferOf(rhs);
                ArrayRef<int64_t> a = elementOf(lhs), b = elementOf(rhs);
                return std::lexicographical_compare(a.begin(), a.end(),
                                                    b.begin(), b.end());
              });
    uint32_t numElements = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i == 0 || bufferOf(entries[i]) != bufferOf(entries[i - 1]) ||
          elementOf(entries[i]) != elementOf(entries[i - 1]))
        ++numElements;
      elementIds[entries[i].first][entries[i].second] = numElements - 1;
    }
    for (unsigned op : ops) {
      ElementIndex &index = indices[op];
      index.offsets.assign(numElements + 1, 0);
      for (uint32_t id : elementIds[op])
        ++index.offsets[id + 1];
      for (uint32_t id = 0; id < numElements; ++id)
        index.offsets[id + 1] += index.offsets[id];
      std::vector<uint32_t> next(index.offsets.begin(),
                                 index.offsets.end() - 1);
      index.order.resize(elementIds[op].size());
      for (auto [execution, id] : llvm::enumerate(elementIds[op]))
        index.order[next[id]++] = execution;
    }
  }

  PairChecker checker(*this);
  for (auto [pairIndex, pair] : llvm::enumerate(pairs))
    checker.check(pairIndex, *runs[pair.sourceIndex], *runs[pair.destIndex],
                  indices[pair.sourceIndex], indices[pair.destIndex]);
  for (auto [pairIndex, pair] : llvm::enumerate(pairs))
    if (pair.sameIterationSlot >= 0 && !pair.sourceRanFirst)
      checker.checkOrder(pairIndex, *runs[pair.sourceIndex],
                         *runs[pair.destIndex]);
}

OracleCounts DependenceOracle::finish() {
  OracleCounts counts;
  for (int id : loopCarriedSlots) {
    const Slot &slot = slots[id];
    ++counts.loopCarried;
    DependenceResult::ResultEnum kind = slot.placed->record.kind;
    if (slot.real)
      ++counts.realDependences;
    else if (kind == DependenceResult::NoDependence)
      ++counts.exactNoDependence;
    else if (kind == DependenceResult::HasDependence)
      ++counts.conservativeHasDependence;
    else
      ++counts.undecided;
  }
  size_t id = 0;
  unsigned numOps = memoryOps.size();
  for (auto [dstIndex, records] : llvm::enumerate(placed)) {
    for (const PlacedRecord &record : records) {
      const Slot &slot = slots[id++];
      if (!record.sameIteration)
        continue;
      ++counts.sameIteration;
      unsigned srcIndex =
          llvm::find(memoryOps, record.record.sourceOp) - memoryOps.begin();
      int pairIndex =
          srcIndex < numOps ? pairOf[srcIndex * numOps + dstIndex] : -1;
      bool fresh = pairIndex >= 0 && (pairs[pairIndex].freshInEachRepetition ||
                                      pairs[pairIndex].inAsyncRegion);
      // Equal accesses have a same-iteration record whatever the order.
      bool neverFirst = pairIndex >= 0 && !pairs[pairIndex].sourceRanFirst &&
                        pairs[pairIndex].sourceRanOnlyAfter &&
                        !pairs[pairIndex].inAsyncRegion &&
                        !isSameIterationDue(record.record.sourceOp,
                                            memoryOps[dstIndex], record.depth);
      if (slot.real) {
        ++counts.realSameIteration;
      } else if (slot.reversed && !fresh) {
        problemPairs.push_back({int(srcIndex), int(dstIndex)});
        problems.push_back("same-iteration record " +
                           describeRecord(record.record, memoryOps) + " of #" +
                           std::to_string(dstIndex) +
                           ": within an iteration the source touches the "
                           "element only after the destination");
      } else if (neverFirst) {
        problemPairs.push_back({int(srcIndex), int(dstIndex)});
        problems.push_back("same-iteration record " +
                           describeRecord(record.record, memoryOps) + " of #" +
                           std::to_string(dstIndex) +
                           ": in no iteration of the runs does the source run "
                           "before the destination");
      } else if (record.record.kind == DependenceResult::Failure) {
        ++counts.undecidedSameIteration;
      } else {
        ++counts.conservativeSameIteration;
      }
    }
  }
  return counts;
}

bool DependenceOracle::isRecordReal(unsigned destination,
                                    unsigned index) const {
  return slots[firstSlots[destination] + index].real;
}

bool DependenceOracle::ranFirstInIteration(unsigned source,
                                           unsigned destination) const {
  unsigned numOps = memoryOps.size();
  if (source >= numOps || destination >= numOps)
    return false;
  int pairIndex = pairOf[source * numOps + destination];
  return pairIndex >= 0 && pairs[pairIndex].sourceRanFirst;
}

bool DependenceOracle::hasOrderingDependence(unsigned source,
                                             unsigned destination,
                                             std::string *witness) const {
  unsigned numOps = memoryOps.size();
  if (source >= numOps || destination >= numOps)
    return false;
  int pairIndex = pairOf[source * numOps + destination];
  if (pairIndex < 0 || orderingWitnesses[pairIndex].empty())
    return false;
  if (witness)
    *witness = orderingWitnesses[pairIndex];
  return true;
}

namespace {

/// One execution of a memory operation inside a loop, for
/// findCarriedConflict.
struct LoopExecution {
  /// The subscripts of the element, in its buffer.
  const int64_t *element;
  /// The iterations of the loops around the operation, outermost first.
  const int64_t *iterations;
  uint32_t buffer;
  unsigned rank;
  /// The position of the loop among `iterations`.
  unsigned position;
  bool isWrite;
  /// The operation's number.
  unsigned op;
};

} // namespace

bool ostrel::test::findCarriedConflict(ArrayRef<ExecutionTrace> traces,
                                       Value iv, std::string &witness) {
  for (const ExecutionTrace &trace : traces) {
    std::vector<LoopExecution> executions;
    auto collect = [&](ArrayRef<Operation *> ops,
                       ArrayRef<AccessExecutions> accesses, bool affine,
                       unsigned firstNumber) {
      for (auto [number, op] : llvm::enumerate(ops)) {
        SmallVector<Value, 6> ivs = getEnclosingInductionVariables(op);
        auto position = llvm::find(ivs, iv);
        if (position == ivs.end())
          continue;
        // Freeing a buffer ends it, as a write of every element would.
        bool isWrite = affine ? ostrel::analysis::isWriteAccess(op)
                              : trace.otherWrites[number];
        const AccessExecutions &runs = accesses[number];
        for (size_t index = 0; index < runs.size(); ++index)
          executions.push_back(
              {runs.elements.data() + index * runs.rank,
               runs.iterations.data() + index * runs.numIterations,
               runs.getBuffer(index), runs.rank,
               unsigned(position - ivs.begin()), isWrite,
               unsigned(firstNumber + number)});
      }
    };
    collect(trace.memoryOps, trace.accesses, true, 0);
    collect(trace.otherMemoryOps, trace.otherAccesses, false,
            trace.memoryOps.size());
    // One group per element and iteration of the loops around the loop.
    auto compare = [](const LoopExecution &lhs, const LoopExecution &rhs) {
      if (lhs.buffer != rhs.buffer)
        return lhs.buffer < rhs.buffer ? -1 : 1;
      for (unsigned i = 0; i < lhs.rank; ++i)
        if (lhs.element[i] != rhs.element[i])
          return lhs.element[i] < rhs.element[i] ? -1 : 1;
      for (unsigned i = 0; i < lhs.position; ++i)
        if (lhs.iterations[i] != rhs.iterations[i])
          return lhs.iterations[i] < rhs.iterations[i] ? -1 : 1;
      return 0;
    };
    std::sort(executions.begin(), executions.end(),
              [&](const LoopExecution &lhs, const LoopExecution &rhs) {
                int order = compare(lhs, rhs);
                if (order != 0)
                  return order < 0;
                return lhs.iterations[lhs.position] <
                       rhs.iterations[rhs.position];
              });
    for (size_t begin = 0, end; begin < executions.size(); begin = end) {
      const LoopExecution *write = nullptr;
      for (end = begin; end < executions.size() &&
                        compare(executions[begin], executions[end]) == 0;
           ++end)
        if (executions[end].isWrite && !write)
          write = &executions[end];
      // Sorted by the loop's iteration: two of them differ when the first
      // and last do.
      const LoopExecution &first = executions[begin];
      const LoopExecution &last = executions[end - 1];
      if (!write ||
          first.iterations[first.position] == last.iterations[last.position])
        continue;
      const LoopExecution &other =
          write->iterations[write->position] == first.iterations[first.position]
              ? last
              : first;
      llvm::raw_string_ostream os(witness);
      auto describe = [&](const LoopExecution &execution) {
        os << "#" << execution.op << " at (";
        llvm::interleaveComma(
            ArrayRef<int64_t>(execution.iterations, execution.position + 1),
            os);
        os << ")";
      };
      describe(*write);
      os << " writes and ";
      describe(other);
      os << " touches element (";
      llvm::interleaveComma(ArrayRef<int64_t>(first.element, first.rank), os);
      os << ") of " << trace.bufferNames[first.buffer];
      return true;
    }
  }
  return false;
}
