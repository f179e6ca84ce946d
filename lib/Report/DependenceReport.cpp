//===- DependenceReport.cpp - Structured report of one function -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Builds a FunctionReport from a function and its MemoryDependenceAnalysis:
// numbers the loops and the analysis' memory operations, copies every record
// with its placement (depth, carrying loop), adds the ordering records beyond
// the table, lists the operations the analysis does not model, and
// summarises what each loop carries.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/DependenceReport.h"

#include "LoopSummary.h"
#include "SubscriptPrinter.h"

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Analysis/OrderingDependences.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/AffineExprVisitor.h"
#include "mlir/IR/AsmState.h"
#include "mlir/IR/IntegerSet.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Interfaces/VectorInterfaces.h"
#include "mlir/Interfaces/ViewLikeInterface.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/raw_ostream.h"

#include <limits>

using namespace mlir;
using namespace ostrel;
using namespace ostrel::report;

StringRef report::getVerdictName(Verdict verdict) {
  switch (verdict) {
  case Verdict::HasDependence:
    return "HasDependence";
  case Verdict::NoDependence:
    return "NoDependence";
  case Verdict::Failure:
    return "Failure";
  }
  llvm_unreachable("unknown dependence verdict");
}

StringRef report::getDependenceTypeName(DependenceType type) {
  switch (type) {
  case DependenceType::RAW:
    return "RAW";
  case DependenceType::WAR:
    return "WAR";
  case DependenceType::WAW:
    return "WAW";
  case DependenceType::RAR:
    return "RAR";
  }
  llvm_unreachable("unknown dependence type");
}

StringRef report::getLoopVerdictName(LoopVerdict verdict) {
  switch (verdict) {
  case LoopVerdict::Parallel:
    return "parallel";
  case LoopVerdict::Sequential:
    return "sequential";
  case LoopVerdict::Unknown:
    return "unknown";
  case LoopVerdict::Reduction:
    return "reduction";
  }
  llvm_unreachable("unknown loop verdict");
}

DependenceType report::getDependenceType(bool sourceWrites,
                                         bool destinationWrites) {
  if (sourceWrites)
    return destinationWrites ? DependenceType::WAW : DependenceType::RAW;
  return destinationWrites ? DependenceType::WAR : DependenceType::RAR;
}

StringRef report::getFailureReasonName(FailureReason reason) {
  switch (reason) {
  case FailureReason::ElseRegion:
    return "else-region";
  case FailureReason::VectorAccess:
    return "vector-access";
  case FailureReason::OpaqueSubscript:
    return "opaque-subscript";
  case FailureReason::NestedAffineScope:
    return "nested-affine-scope";
  case FailureReason::UnrepresentableSpan:
    return "unrepresentable-span";
  case FailureReason::VaryingMemRef:
    return "varying-memref";
  case FailureReason::MayAlias:
    return "may-alias";
  case FailureReason::VaryingSymbol:
    return "varying-symbol";
  case FailureReason::ConcurrentRegion:
    return "concurrent-region";
  case FailureReason::WrappedDistance:
    return "wrapped-distance";
  case FailureReason::MLIRUndecided:
    return "mlir-undecided";
  }
  llvm_unreachable("unknown failure reason");
}

StringRef report::getMemoryEffectName(MemoryEffect effect) {
  switch (effect) {
  case MemoryEffect::Read:
    return "read";
  case MemoryEffect::Write:
    return "write";
  case MemoryEffect::Unknown:
    return "unknown";
  }
  llvm_unreachable("unknown memory effect");
}

std::string report::formatLocation(Location loc) {
  std::string result;
  llvm::raw_string_ostream os(result);
  if (auto fileLoc = loc->findInstanceOf<FileLineColLoc>())
    os << fileLoc.getFilename().getValue() << ":" << fileLoc.getLine() << ":"
       << fileLoc.getColumn();
  else
    loc.print(os);
  return result;
}

std::optional<int64_t>
report::getIterationBound(const Loop &loop, std::optional<int64_t> distance,
                          bool isLower) {
  if (!distance || loop.step <= 0)
    return std::nullopt;
  int64_t quotient = *distance / loop.step;
  int64_t remainder = *distance % loop.step;
  // Division truncates towards zero: round a lower bound up, an upper bound
  // down.
  if (remainder != 0 && isLower && *distance > 0)
    ++quotient;
  if (remainder != 0 && !isLower && *distance < 0)
    --quotient;
  return quotient;
}

/// Returns the step of dimension `index` of the loop operation `op`.
static int64_t getStep(Operation *op, unsigned index) {
  if (auto forOp = dyn_cast<affine::AffineForOp>(op))
    return forOp.getStepAsInt();
  return cast<affine::AffineParallelOp>(op).getSteps()[index];
}

namespace {

/// Builds one FunctionReport.
class ReportBuilder {
public:
  ReportBuilder(Operation *function,
                const analysis::MemoryDependenceAnalysis &deps)
      : function(function), analysis(deps), asmState(function) {}

  FunctionReport build(const ReportOptions &options);

private:
  void collectLoops();
  void collectAccesses();
  void collectRecords(MemoryAccess &access, unsigned numOrdering);
  void addOrderingRecords(ArrayRef<analysis::OrderingDependence> dependences);
  /// The values that `loopOp`, an `affine.for` or `affine.parallel`, hands
  /// from one iteration to the next.
  SmallVector<CarriedValue, 0> collectCarriedValues(Operation *loopOp);
  void collectUnanalysed();

  std::string printValue(Value value);
  /// Returns the position in FunctionReport::failures of the explanation of
  /// `cause`, made on first use.
  unsigned getFailureIndex(const analysis::FailureCause &cause);
  /// Returns the loop numbers of the loop dimensions around `op`, outermost
  /// first.
  SmallVector<unsigned, 4> getEnclosingLoops(Operation *op);
  /// Returns the numbers of the loop dimensions around `access` within its
  /// affine scope (those MLIR counts), outermost first.
  ArrayRef<unsigned> getScopeLoops(const MemoryAccess &access);
  /// Copies `components`, MLIR's for a record of a destination whose loop
  /// dimensions within its affine scope are `scopeLoops`, into `record`.
  void setComponents(DependenceRecord &record,
                     ArrayRef<affine::DependenceComponent> components,
                     ArrayRef<unsigned> scopeLoops);
  /// Returns the number of the loop that component `index` of a record of
  /// `destination` names, given the loop numbers of the destination's loop
  /// dimensions within its affine scope (those MLIR counts).
  unsigned getComponentLoop(ArrayRef<unsigned> scopeLoops, unsigned index,
                            Operation *loopOp);

  Operation *function;
  const analysis::MemoryDependenceAnalysis &analysis;
  AsmState asmState;
  FunctionReport report;
  /// The number of the first loop dimension of each loop operation.
  llvm::DenseMap<Operation *, unsigned> loopNumbers;
  /// The number of each memory operation.
  llvm::DenseMap<Operation *, unsigned> accessNumbers;
  /// The explanation of each cause, by reason, operation and value.
  llvm::DenseMap<std::tuple<unsigned, Operation *, void *>, unsigned>
      failureIndices;
};

} // namespace

std::string ReportBuilder::printValue(Value value) {
  std::string result;
  llvm::raw_string_ostream os(result);
  value.printAsOperand(os, asmState);
  return result;
}

/// Returns the option of the standard pass that removes `cause`, or an empty
/// string (see FailureExplanation::pass).
static StringRef getRemovingPass(const analysis::FailureCause &cause) {
  auto isSubview = [](Value value) {
    return value && value.getDefiningOp<memref::SubViewOp>();
  };
  switch (cause.reason) {
  case FailureReason::MayAlias:
    if (isSubview(cause.value) ||
        isSubview(analysis::getAccessedMemRef(cause.op)))
      return "--affine-fold-memref-alias-ops";
    return "";
  case FailureReason::VaryingMemRef:
    return isSubview(cause.value) ? "--affine-fold-memref-alias-ops" : "";
  // The index operations left opaque have bases that are no constants, or
  // operands that are not affine: expanded, they are no affine subscripts
  // either.
  case FailureReason::OpaqueSubscript:
    return "";
  case FailureReason::ElseRegion: {
    IntegerSet set = cast<affine::AffineIfOp>(cause.op).getIntegerSet();
    if (set.isEmptyIntegerSet() || set.getNumConstraints() == 0)
      return "--canonicalize";
    return "";
  }
  default:
    return "";
  }
}

unsigned ReportBuilder::getFailureIndex(const analysis::FailureCause &cause) {
  auto [it, inserted] =
      failureIndices.try_emplace({static_cast<unsigned>(cause.reason), cause.op,
                                  cause.value.getAsOpaquePointer()},
                                 report.failures.size());
  if (!inserted)
    return it->second;
  FailureExplanation &explanation = report.failures.emplace_back();
  explanation.reason = cause.reason;
  if (Operation *op = cause.op) {
    explanation.opName = op->getName().getStringRef().str();
    explanation.opLocation = formatLocation(op->getLoc());
    if (auto access = accessNumbers.find(op); access != accessNumbers.end())
      explanation.access = access->second;
    if (auto loop = loopNumbers.find(op); loop != loopNumbers.end())
      explanation.loop = loop->second;
  }
  if (Value value = cause.value) {
    explanation.value = printValue(value);
    Operation *definition = value.getDefiningOp();
    if (!definition)
      definition = cast<BlockArgument>(value).getOwner()->getParentOp();
    explanation.valueDefinition = definition->getName().getStringRef().str();
    explanation.valueLocation = formatLocation(definition->getLoc());
  }
  explanation.pass = getRemovingPass(cause).str();
  return it->second;
}

SmallVector<unsigned, 4> ReportBuilder::getEnclosingLoops(Operation *op) {
  SmallVector<unsigned, 4> loops;
  for (Operation *parent = op->getParentOp(); parent && parent != function;
       parent = parent->getParentOp()) {
    auto it = loopNumbers.find(parent);
    if (it == loopNumbers.end())
      continue;
    unsigned numDims = 1;
    if (auto parallel = dyn_cast<affine::AffineParallelOp>(parent))
      numDims = parallel.getNumDims();
    for (unsigned dim = numDims; dim > 0; --dim)
      loops.push_back(it->second + dim - 1);
  }
  std::reverse(loops.begin(), loops.end());
  return loops;
}

SmallVector<CarriedValue, 0>
ReportBuilder::collectCarriedValues(Operation *loopOp) {
  SmallVector<CarriedValue, 0> carried;
  if (auto parallel = dyn_cast<affine::AffineParallelOp>(loopOp)) {
    for (auto [result, kind] :
         llvm::zip_equal(parallel.getResults(), parallel.getReductions()))
      carried.push_back({printValue(result),
                         arith::stringifyAtomicRMWKind(
                             cast<arith::AtomicRMWKindAttr>(kind).getValue())
                             .str()});
    return carried;
  }
  auto forOp = cast<affine::AffineForOp>(loopOp);
  SmallVector<affine::LoopReduction, 2> reductions;
  affine::getSupportedReductions(forOp, reductions);
  for (BlockArgument argument : forOp.getRegionIterArgs())
    carried.push_back({printValue(argument), std::nullopt});
  for (const affine::LoopReduction &reduction : reductions)
    carried[reduction.iterArgPosition].reduction =
        arith::stringifyAtomicRMWKind(reduction.kind).str();
  return carried;
}

void ReportBuilder::collectLoops() {
  function->walk<WalkOrder::PreOrder>([&](Operation *op) {
    SmallVector<Value, 4> inductionVars;
    if (auto loop = dyn_cast<affine::AffineForOp>(op))
      inductionVars.push_back(loop.getInductionVar());
    else if (auto parallel = dyn_cast<affine::AffineParallelOp>(op))
      llvm::append_range(inductionVars, parallel.getIVs());
    else
      return;
    if (inductionVars.empty())
      return;

    SmallVector<CarriedValue, 0> carried = collectCarriedValues(op);
    SmallVector<unsigned, 4> enclosing = getEnclosingLoops(op);
    loopNumbers[op] = report.loops.size();
    for (auto [index, inductionVar] : llvm::enumerate(inductionVars)) {
      Loop &loop = report.loops.emplace_back();
      loop.number = report.loops.size() - 1;
      loop.op = op;
      loop.opName = op->getName().getStringRef().str();
      loop.inductionVarIndex = index;
      loop.inductionVar = printValue(inductionVar);
      loop.depth = enclosing.size() + index + 1;
      if (index > 0)
        loop.parent = loop.number - 1;
      else if (!enclosing.empty())
        loop.parent = enclosing.back();
      loop.step = getStep(op, index);
      loop.location = formatLocation(op->getLoc());
      loop.carriedValues = carried;
    }
  });
}

void ReportBuilder::collectAccesses() {
  // The analysis' memory operations, in its order.
  for (Operation *op : analysis.getMemoryOps()) {
    Value memref = analysis::getAccessedMemRef(op);
    AffineMap map;
    SmallVector<Value, 4> mapOperands;
    if (auto read = dyn_cast<affine::AffineReadOpInterface>(op)) {
      map = read.getAffineMap();
      llvm::append_range(mapOperands, read.getMapOperands());
    } else if (auto write = dyn_cast<affine::AffineWriteOpInterface>(op)) {
      map = write.getAffineMap();
      llvm::append_range(mapOperands, write.getMapOperands());
    } else {
      // A vector transfer: its indices are those of its first lane.
      auto transfer = cast<VectorTransferOpInterface>(op);
      llvm::append_range(mapOperands, transfer.getIndices());
      map = AffineMap::getMultiDimIdentityMap(mapOperands.size(),
                                              op->getContext());
    }

    accessNumbers[op] = report.accesses.size();
    MemoryAccess &access = report.accesses.emplace_back();
    access.number = report.accesses.size() - 1;
    access.op = op;
    access.opName = op->getName().getStringRef().str();
    access.memref = printValue(memref);
    access.baseMemref = printValue(analysis::getBaseMemRef(memref));
    access.isWrite = analysis::isWriteAccess(op);
    access.location = formatLocation(op->getLoc());
    access.loops = getEnclosingLoops(op);

    SmallVector<std::string, 4> names;
    for (Value operand : mapOperands)
      names.push_back(printValue(operand));
    ArrayRef<std::string> allNames(names);
    unsigned numDims = std::min<unsigned>(map.getNumDims(), names.size());
    for (AffineExpr result : map.getResults()) {
      std::string subscript;
      llvm::raw_string_ostream os(subscript);
      printSubscript(result, allNames.take_front(numDims),
                     allNames.drop_front(numDims), os);
      access.subscripts.push_back(std::move(subscript));
    }
  }
}

unsigned ReportBuilder::getComponentLoop(ArrayRef<unsigned> scopeLoops,
                                         unsigned index, Operation *loopOp) {
  // Loop-carried components follow the destination's loop dimensions one by
  // one (MLIR leaves `op` null for an `affine.parallel` dimension);
  // same-iteration components name only the `affine.for` loops.
  if (index < scopeLoops.size() &&
      (!loopOp || report.loops[scopeLoops[index]].op == loopOp))
    return scopeLoops[index];
  return loopNumbers.lookup(loopOp);
}

ArrayRef<unsigned> ReportBuilder::getScopeLoops(const MemoryAccess &access) {
  SmallVector<Value, 4> scopeIVs;
  affine::getAffineIVs(*access.op, scopeIVs);
  return ArrayRef<unsigned>(access.loops).take_back(scopeIVs.size());
}

void ReportBuilder::setComponents(
    DependenceRecord &record, ArrayRef<affine::DependenceComponent> components,
    ArrayRef<unsigned> scopeLoops) {
  for (auto [index, component] : llvm::enumerate(components)) {
    Component &entry = record.components.emplace_back();
    entry.loop = getComponentLoop(scopeLoops, index, component.op);
    // MLIR marks an unbounded side with the extreme values of int64_t.
    if (component.lb != std::numeric_limits<int64_t>::min())
      entry.lb = component.lb;
    if (component.ub != std::numeric_limits<int64_t>::max())
      entry.ub = component.ub;
  }
}

void ReportBuilder::collectRecords(MemoryAccess &access, unsigned numOrdering) {
  SmallVector<analysis::PlacedDependence, 8> placedRecords =
      analysis.getPlacedDependences(access.op);
  // Exactly the room needed: a function can hold millions of records.
  access.dependences.reserve(placedRecords.size() + numOrdering);
  // MLIR counts loops within the affine scope of an operation: components
  // follow the loop dimensions there.
  ArrayRef<unsigned> scopeLoops = getScopeLoops(access);
  for (const analysis::PlacedDependence &placed : placedRecords) {
    const analysis::MemoryDependence &dep = *placed.record;
    auto source = accessNumbers.find(dep.sourceOp);
    assert(source != accessNumbers.end() &&
           "a record names a memory operation of another function");
    const MemoryAccess &sourceAccess = report.accesses[source->second];
    DependenceRecord &record = access.dependences.emplace_back();
    record.source = source->second;
    record.destination = access.number;
    record.verdict = dep.kind;
    record.depth = placed.depth;
    record.sameIteration = placed.sameIteration;
    record.type = getDependenceType(sourceAccess.isWrite, access.isWrite);
    if (placed.loop)
      record.carrier = loopNumbers.lookup(placed.loop);
    if (placed.failureCause)
      record.failure = getFailureIndex(*placed.failureCause);
    setComponents(record, dep.components, scopeLoops);
  }
}

void ReportBuilder::addOrderingRecords(
    ArrayRef<analysis::OrderingDependence> dependences) {
  for (const analysis::OrderingDependence &dependence : dependences) {
    const MemoryAccess &source =
        report.accesses[accessNumbers.lookup(dependence.sourceOp)];
    MemoryAccess &destination =
        report.accesses[accessNumbers.lookup(dependence.destinationOp)];
    DependenceRecord &record = destination.dependences.emplace_back();
    record.source = source.number;
    record.destination = destination.number;
    record.verdict = dependence.verdict;
    record.depth = dependence.numCommonLoops + 1;
    record.sameIteration = true;
    record.inTable = false;
    record.type = getDependenceType(source.isWrite, destination.isWrite);
    if (dependence.failureCause)
      record.failure = getFailureIndex(*dependence.failureCause);
    setComponents(record, dependence.components, getScopeLoops(destination));
  }
}

/// Returns what `op`, which is no affine load or store, may do to memory
/// itself, besides what the operations in its regions do; empty when it does
/// nothing to memory but allocate. An operation whose effects are those of
/// its regions (`HasRecursiveMemoryEffects`) has none of its own unless it
/// declares them too, as structured ops (`linalg.generic`, `linalg.fill`,
/// ...) do for their memref operands and `omp.atomic.update` for its
/// address.
static std::optional<MemoryEffect> getUnanalysedEffect(Operation *op) {
  auto effects = dyn_cast<MemoryEffectOpInterface>(op);
  if (!effects)
    return op->hasTrait<OpTrait::HasRecursiveMemoryEffects>()
               ? std::nullopt
               : std::optional(MemoryEffect::Unknown);
  SmallVector<MemoryEffects::EffectInstance, 4> instances;
  effects.getEffects(instances);
  std::optional<MemoryEffect> result;
  for (const MemoryEffects::EffectInstance &instance : instances) {
    if (isa<MemoryEffects::Write, MemoryEffects::Free>(instance.getEffect()))
      return MemoryEffect::Write;
    if (isa<MemoryEffects::Read>(instance.getEffect()))
      result = MemoryEffect::Read;
  }
  return result;
}

void ReportBuilder::collectUnanalysed() {
  function->walk<WalkOrder::PreOrder>([&](Operation *op) {
    // The walk goes on into the regions of every operation, whatever its
    // own effects.
    if (op == function)
      return;
    // A memory operation that the table does not know (one inserted without
    // the analysis being told) has no records, which must not read as
    // independence.
    if (accessNumbers.count(op)) {
      if (analysis.isAnalysed(op))
        return;
      UnanalysedOperation &entry = report.unanalysed.emplace_back();
      entry.op = op;
      entry.opName = op->getName().getStringRef().str();
      entry.effect = analysis::isWriteAccess(op) ? MemoryEffect::Write
                                                 : MemoryEffect::Read;
      entry.location = formatLocation(op->getLoc());
      entry.loops = getEnclosingLoops(op);
      return;
    }
    // The terminators of the regions the analysis walks.
    if (op->hasTrait<OpTrait::IsTerminator>() &&
        isa<MemoryEffectOpInterface>(op) && isMemoryEffectFree(op))
      return;
    std::optional<MemoryEffect> effect = getUnanalysedEffect(op);
    if (!effect)
      return;
    UnanalysedOperation &entry = report.unanalysed.emplace_back();
    entry.op = op;
    entry.opName = op->getName().getStringRef().str();
    entry.effect = *effect;
    entry.location = formatLocation(op->getLoc());
    entry.loops = getEnclosingLoops(op);
  });
}

FunctionReport ReportBuilder::build(const ReportOptions &options) {
  if (auto name =
          function->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName()))
    report.name = name.getValue().str();
  report.op = function;
  report.location = formatLocation(function->getLoc());
  collectLoops();
  collectAccesses();
  SmallVector<analysis::OrderingDependence, 0> ordering;
  report.hasOrderingRecords = options.orderingRecords;
  if (options.orderingRecords)
    ordering =
        analysis::findOrderingDependences(function, analysis.getOptions());
  SmallVector<unsigned, 8> numOrdering(report.accesses.size());
  for (const analysis::OrderingDependence &dependence : ordering)
    ++numOrdering[accessNumbers.lookup(dependence.destinationOp)];
  for (MemoryAccess &access : report.accesses)
    collectRecords(access, numOrdering[access.number]);
  addOrderingRecords(ordering);
  collectUnanalysed();
  summarizeLoops(report, analysis.getOptions());
  return std::move(report);
}

FunctionReport
report::buildFunctionReport(Operation *function,
                            const analysis::MemoryDependenceAnalysis &analysis,
                            const ReportOptions &options) {
  return ReportBuilder(function, analysis).build(options);
}
