//===- DependenceReport.cpp - Structured report of one function -----------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Builds a FunctionReport from a function and its MemoryDependenceAnalysis:
// numbers the loops and memory operations, recovers the depth of every record
// from its position, and summarises what each loop carries.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/DependenceReport.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/AffineExprVisitor.h"
#include "mlir/IR/AsmState.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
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
  }
  llvm_unreachable("unknown loop verdict");
}

DependenceType report::getDependenceType(bool sourceWrites,
                                         bool destinationWrites) {
  if (sourceWrites)
    return destinationWrites ? DependenceType::WAW : DependenceType::RAW;
  return destinationWrites ? DependenceType::WAR : DependenceType::RAR;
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

namespace {

/// Prints affine expressions with the names of their operands in place of
/// d0, s0, ..., in the syntax of MLIR's affine maps.
class SubscriptPrinter {
public:
  SubscriptPrinter(ArrayRef<std::string> dimNames,
                   ArrayRef<std::string> symbolNames, llvm::raw_ostream &os)
      : dimNames(dimNames), symbolNames(symbolNames), os(os) {}

  /// Prints `expr`, in parentheses when `strong` (it is the operand of a
  /// multiplicative operator) and `expr` is a sum.
  void print(AffineExpr expr, bool strong = false) {
    switch (expr.getKind()) {
    case AffineExprKind::Constant:
      os << cast<AffineConstantExpr>(expr).getValue();
      return;
    case AffineExprKind::DimId:
      os << getName(dimNames, cast<AffineDimExpr>(expr).getPosition(), "d");
      return;
    case AffineExprKind::SymbolId:
      os << getName(symbolNames, cast<AffineSymbolExpr>(expr).getPosition(),
                    "s");
      return;
    case AffineExprKind::Add:
      printSum(cast<AffineBinaryOpExpr>(expr), strong);
      return;
    case AffineExprKind::Mul: {
      auto mul = cast<AffineBinaryOpExpr>(expr);
      auto factor = dyn_cast<AffineConstantExpr>(mul.getRHS());
      if (factor && factor.getValue() == -1) {
        os << "-";
        print(mul.getLHS(), /*strong=*/true);
        return;
      }
      printBinary(mul, " * ");
      return;
    }
    case AffineExprKind::FloorDiv:
      printBinary(cast<AffineBinaryOpExpr>(expr), " floordiv ");
      return;
    case AffineExprKind::CeilDiv:
      printBinary(cast<AffineBinaryOpExpr>(expr), " ceildiv ");
      return;
    case AffineExprKind::Mod:
      printBinary(cast<AffineBinaryOpExpr>(expr), " mod ");
      return;
    }
  }

private:
  static std::string getName(ArrayRef<std::string> names, unsigned position,
                             StringRef fallbackPrefix) {
    if (position < names.size())
      return names[position];
    return (fallbackPrefix + Twine(position)).str();
  }

  void printBinary(AffineBinaryOpExpr expr, StringRef op) {
    print(expr.getLHS(), /*strong=*/true);
    os << op;
    print(expr.getRHS(), /*strong=*/true);
  }

  /// The absolute value of `value`, INT64_MIN included.
  static uint64_t getMagnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value)
                     : static_cast<uint64_t>(value);
  }

  /// Prints `lhs + rhs`, as `lhs - x` when rhs is `x * -c` or `-c`.
  void printSum(AffineBinaryOpExpr sum, bool strong) {
    if (strong)
      os << "(";
    print(sum.getLHS());
    AffineExpr rhs = sum.getRHS();
    if (auto constant = dyn_cast<AffineConstantExpr>(rhs);
        constant && constant.getValue() < 0) {
      os << " - " << getMagnitude(constant.getValue());
    } else if (auto mul = dyn_cast<AffineBinaryOpExpr>(rhs);
               mul && mul.getKind() == AffineExprKind::Mul &&
               isa<AffineConstantExpr>(mul.getRHS()) &&
               cast<AffineConstantExpr>(mul.getRHS()).getValue() < 0) {
      uint64_t factor =
          getMagnitude(cast<AffineConstantExpr>(mul.getRHS()).getValue());
      os << " - ";
      print(mul.getLHS(), /*strong=*/true);
      if (factor != 1)
        os << " * " << factor;
    } else {
      os << " + ";
      print(rhs);
    }
    if (strong)
      os << ")";
  }

  ArrayRef<std::string> dimNames;
  ArrayRef<std::string> symbolNames;
  llvm::raw_ostream &os;
};

/// Builds one FunctionReport.
class ReportBuilder {
public:
  ReportBuilder(Operation *function, analysis::MemoryDependenceAnalysis &deps)
      : function(function), analysis(deps), asmState(function) {}

  FunctionReport build();

private:
  void collectLoops();
  void collectAccesses();
  void collectRecords(MemoryAccess &access);
  void collectUnanalysed();
  void summarizeLoops();

  std::string printValue(Value value);
  /// Returns the loop numbers of the loop dimensions around `op`, outermost
  /// first.
  SmallVector<unsigned, 4> getEnclosingLoops(Operation *op);
  /// Returns the number of the loop that component `index` of a record of
  /// `destination` names, given the loop numbers of the destination's loop
  /// dimensions within its affine scope (those MLIR counts).
  unsigned getComponentLoop(ArrayRef<unsigned> scopeLoops, unsigned index,
                            Operation *loopOp);

  Operation *function;
  analysis::MemoryDependenceAnalysis &analysis;
  AsmState asmState;
  FunctionReport report;
  /// The number of the first loop dimension of each loop operation.
  llvm::DenseMap<Operation *, unsigned> loopNumbers;
  /// The number of each memory operation.
  llvm::DenseMap<Operation *, unsigned> accessNumbers;
};

} // namespace

std::string ReportBuilder::printValue(Value value) {
  std::string result;
  llvm::raw_string_ostream os(result);
  value.printAsOperand(os, asmState);
  return result;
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
      loop.location = formatLocation(op->getLoc());
    }
  });
}

void ReportBuilder::collectAccesses() {
  // The same walk and the same interface tests as the analysis, so that the
  // numbers follow the analysis' order.
  function->walk<WalkOrder::PostOrder>([&](Operation *op) {
    Value memref;
    AffineMap map;
    SmallVector<Value, 4> mapOperands;
    bool isWrite = false;
    if (auto read = dyn_cast<affine::AffineReadOpInterface>(op)) {
      memref = read.getMemRef();
      map = read.getAffineMap();
      llvm::append_range(mapOperands, read.getMapOperands());
    } else if (auto write = dyn_cast<affine::AffineWriteOpInterface>(op)) {
      memref = write.getMemRef();
      map = write.getAffineMap();
      llvm::append_range(mapOperands, write.getMapOperands());
      isWrite = true;
    } else {
      return;
    }

    accessNumbers[op] = report.accesses.size();
    MemoryAccess &access = report.accesses.emplace_back();
    access.number = report.accesses.size() - 1;
    access.op = op;
    access.opName = op->getName().getStringRef().str();
    access.memref = printValue(memref);
    access.isWrite = isWrite;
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
      SubscriptPrinter(allNames.take_front(numDims),
                       allNames.drop_front(numDims), os)
          .print(result);
      access.subscripts.push_back(std::move(subscript));
    }
  });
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

void ReportBuilder::collectRecords(MemoryAccess &access) {
  // MLIR counts loops within the affine scope of an operation: components
  // follow the loop dimensions there (the innermost of those around the
  // operation).
  SmallVector<Value, 4> scopeIVs;
  affine::getAffineIVs(*access.op, scopeIVs);
  ArrayRef<unsigned> scopeLoops =
      ArrayRef<unsigned>(access.loops).take_back(scopeIVs.size());

  for (const analysis::PlacedDependence &placed :
       analysis.getPlacedDependences(access.op)) {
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

    for (auto [index, component] : llvm::enumerate(dep.components)) {
      Component &entry = record.components.emplace_back();
      entry.loop = getComponentLoop(scopeLoops, index, component.op);
      // MLIR marks an unbounded side with the extreme values of int64_t.
      if (component.lb != std::numeric_limits<int64_t>::min())
        entry.lb = component.lb;
      if (component.ub != std::numeric_limits<int64_t>::max())
        entry.ub = component.ub;
    }
  }
}

/// Returns the induction variable of `loop`.
static Value getInductionVar(const Loop &loop) {
  if (auto forOp = dyn_cast<affine::AffineForOp>(loop.op))
    return forOp.getInductionVar();
  return cast<affine::AffineParallelOp>(loop.op)
      .getIVs()[loop.inductionVarIndex];
}

/// Returns what `op`, which is no affine load or store and does not hold
/// operations whose effects are its own, may do to memory; empty when it
/// does nothing to memory but allocate.
static std::optional<MemoryEffect> getUnanalysedEffect(Operation *op) {
  auto effects = dyn_cast<MemoryEffectOpInterface>(op);
  if (!effects)
    return MemoryEffect::Unknown;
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
    if (op == function ||
        isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(
            op) ||
        op->hasTrait<OpTrait::HasRecursiveMemoryEffects>())
      return;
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

void ReportBuilder::summarizeLoops() {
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
        if (!summary.minDistance || *component.lb < *summary.minDistance)
          summary.minDistance = component.lb;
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
            (!summary.minDistance || *lb < *summary.minDistance))
          summary.minDistance = lb;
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

FunctionReport ReportBuilder::build() {
  if (auto name =
          function->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName()))
    report.name = name.getValue().str();
  report.op = function;
  report.location = formatLocation(function->getLoc());
  collectLoops();
  collectAccesses();
  for (MemoryAccess &access : report.accesses)
    collectRecords(access);
  collectUnanalysed();
  summarizeLoops();
  return std::move(report);
}

FunctionReport
report::buildFunctionReport(Operation *function,
                            analysis::MemoryDependenceAnalysis &analysis) {
  return ReportBuilder(function, analysis).build();
}
