//===- AffineInterpreter.cpp - Brute-force runs of affine functions -------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//

#include "AffineInterpreter.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/AffineExpr.h"
#include "mlir/IR/IntegerSet.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace ostrel::test;

SmallVector<Value, 6>
ostrel::test::getEnclosingInductionVariables(Operation *op) {
  SmallVector<Value, 6> ivs;
  for (Operation *parent = op->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (auto forOp = dyn_cast<affine::AffineForOp>(parent)) {
      ivs.push_back(forOp.getInductionVar());
    } else if (auto parallelOp = dyn_cast<affine::AffineParallelOp>(parent)) {
      for (BlockArgument iv : llvm::reverse(parallelOp.getIVs()))
        ivs.push_back(iv);
    }
  }
  std::reverse(ivs.begin(), ivs.end());
  return ivs;
}

namespace {

/// Evaluates `expr` with the dimension values `dims` and symbol values
/// `symbols`, with the rounding that the affine dialect defines.
int64_t evaluate(AffineExpr expr, ArrayRef<int64_t> dims,
                 ArrayRef<int64_t> symbols) {
  switch (expr.getKind()) {
  case AffineExprKind::Constant:
    return cast<AffineConstantExpr>(expr).getValue();
  case AffineExprKind::DimId:
    return dims[cast<AffineDimExpr>(expr).getPosition()];
  case AffineExprKind::SymbolId:
    return symbols[cast<AffineSymbolExpr>(expr).getPosition()];
  default:
    break;
  }
  auto binary = cast<AffineBinaryOpExpr>(expr);
  int64_t lhs = evaluate(binary.getLHS(), dims, symbols);
  int64_t rhs = evaluate(binary.getRHS(), dims, symbols);
  switch (expr.getKind()) {
  case AffineExprKind::Add:
    return lhs + rhs;
  case AffineExprKind::Mul:
    return lhs * rhs;
  case AffineExprKind::Mod:
    return llvm::mod(lhs, rhs);
  case AffineExprKind::FloorDiv:
    return llvm::divideFloorSigned(lhs, rhs);
  case AffineExprKind::CeilDiv:
    return llvm::divideCeilSigned(lhs, rhs);
  default:
    llvm_unreachable("not a binary affine expression");
  }
}

/// What the interpreter keeps about one memory operation.
struct AccessInfo {
  /// The operation's position in the trace.
  unsigned index;
  /// Its enclosing induction variables, outermost first.
  SmallVector<Value, 6> ivs;
};

class Interpreter {
public:
  Interpreter(size_t maxInstances, ExecutionTrace &trace, std::string &error)
      : maxInstances(maxInstances), trace(trace), error(error) {}

  bool run(func::FuncOp func, ArrayRef<int64_t> indexArguments);

private:
  bool runBlock(Block &block);
  bool runOp(Operation *op);
  bool runFor(affine::AffineForOp forOp);
  bool runParallel(affine::AffineParallelOp parallelOp, unsigned dim);
  bool runIf(affine::AffineIfOp ifOp);
  bool runAccess(Operation *op, AffineMap map, ValueRange operands);
  /// Computes the index results of `op`, which has no regions.
  bool runIndexOp(Operation *op);

  /// The value of the index `operand` of `user`.
  bool getValue(Operation *user, Value operand, int64_t &value);
  /// The values of `operands`, split into `numDims` dims and the symbols.
  bool bindOperands(Operation *user, unsigned numDims, ValueRange operands,
                    SmallVectorImpl<int64_t> &dims,
                    SmallVectorImpl<int64_t> &symbols);
  /// The results of `map` applied to `operands`.
  bool apply(Operation *user, AffineMap map, ValueRange operands,
             SmallVectorImpl<int64_t> &results);
  bool fail(Operation *op, const Twine &message);

  size_t maxInstances;
  ExecutionTrace &trace;
  std::string &error;
  DenseMap<Value, int64_t> values;
  DenseMap<Operation *, AccessInfo> accessInfos;
  int64_t time = 0;
};

} // namespace

bool Interpreter::fail(Operation *op, const Twine &message) {
  llvm::raw_string_ostream os(error);
  os << message;
  if (op)
    os << ": " << op->getName() << " at " << op->getLoc();
  return false;
}

bool Interpreter::run(func::FuncOp func, ArrayRef<int64_t> indexArguments) {
  trace.memoryOps.clear();
  trace.accesses.clear();
  func->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(
            op)) {
      AccessInfo &info = accessInfos[op];
      info.index = trace.memoryOps.size();
      info.ivs = getEnclosingInductionVariables(op);
      trace.memoryOps.push_back(op);
      AccessExecutions &executions = trace.accesses.emplace_back();
      executions.numIterations = info.ivs.size();
      executions.rank = affine::MemRefAccess(op).getRank();
    }
  });

  unsigned nextIndex = 0;
  for (BlockArgument argument : func.getArguments()) {
    if (!argument.getType().isIndex())
      continue;
    if (nextIndex == indexArguments.size())
      return fail(func, "too few index argument values");
    values[argument] = indexArguments[nextIndex++];
  }
  return runBlock(func.getBody().front());
}

bool Interpreter::runBlock(Block &block) {
  for (Operation &op : block)
    if (!runOp(&op))
      return false;
  return true;
}

bool Interpreter::runOp(Operation *op) {
  if (auto forOp = dyn_cast<affine::AffineForOp>(op))
    return runFor(forOp);
  if (auto parallelOp = dyn_cast<affine::AffineParallelOp>(op))
    return runParallel(parallelOp, 0);
  if (auto ifOp = dyn_cast<affine::AffineIfOp>(op))
    return runIf(ifOp);
  if (op->getNumRegions() != 0)
    return fail(op, "cannot interpret an operation with regions");
  if (auto load = dyn_cast<affine::AffineReadOpInterface>(op)) {
    if (llvm::any_of(op->getResultTypes(),
                     [](Type type) { return type.isIndex(); }))
      return fail(op, "cannot know an index loaded from memory");
    return runAccess(op, load.getAffineMap(), load.getMapOperands());
  }
  if (auto store = dyn_cast<affine::AffineWriteOpInterface>(op))
    return runAccess(op, store.getAffineMap(), store.getMapOperands());
  return runIndexOp(op);
}

bool Interpreter::runIndexOp(Operation *op) {
  bool definesMemRef = llvm::any_of(op->getResultTypes(), [](Type type) {
    return isa<BaseMemRefType>(type);
  });
  if (definesMemRef && !isa<memref::AllocOp, memref::AllocaOp>(op))
    return fail(op, "cannot tell the memref it makes from others");
  if (llvm::none_of(op->getResultTypes(),
                    [](Type type) { return type.isIndex(); }))
    return true; // A data value, or no value at all.

  SmallVector<int64_t, 4> results;
  if (auto constant = dyn_cast<arith::ConstantIndexOp>(op)) {
    values[constant.getResult()] = constant.value();
    return true;
  }
  if (isa<arith::AddIOp, arith::SubIOp, arith::MulIOp>(op)) {
    int64_t lhs = 0, rhs = 0;
    if (!getValue(op, op->getOperand(0), lhs) ||
        !getValue(op, op->getOperand(1), rhs))
      return false;
    int64_t result = isa<arith::AddIOp>(op)   ? lhs + rhs
                     : isa<arith::SubIOp>(op) ? lhs - rhs
                                              : lhs * rhs;
    values[op->getResult(0)] = result;
    return true;
  }
  if (auto applyOp = dyn_cast<affine::AffineApplyOp>(op)) {
    if (!apply(op, applyOp.getAffineMap(), applyOp.getMapOperands(), results))
      return false;
    values[applyOp.getResult()] = results.front();
    return true;
  }
  if (auto minOp = dyn_cast<affine::AffineMinOp>(op)) {
    if (!apply(op, minOp.getAffineMap(), minOp.getMapOperands(), results))
      return false;
    values[minOp.getResult()] = *llvm::min_element(results);
    return true;
  }
  if (auto maxOp = dyn_cast<affine::AffineMaxOp>(op)) {
    if (!apply(op, maxOp.getAffineMap(), maxOp.getMapOperands(), results))
      return false;
    values[maxOp.getResult()] = *llvm::max_element(results);
    return true;
  }
  return fail(op, "cannot compute the index result");
}

bool Interpreter::runFor(affine::AffineForOp forOp) {
  SmallVector<int64_t, 4> lowers, uppers;
  if (!apply(forOp, forOp.getLowerBoundMap(), forOp.getLowerBoundOperands(),
             lowers) ||
      !apply(forOp, forOp.getUpperBoundMap(), forOp.getUpperBoundOperands(),
             uppers))
    return false;
  int64_t lower = *llvm::max_element(lowers);
  int64_t upper = *llvm::min_element(uppers);
  int64_t step = forOp.getStepAsInt();
  for (int64_t iv = lower; iv < upper; iv += step) {
    values[forOp.getInductionVar()] = iv;
    if (!runBlock(*forOp.getBody()))
      return false;
  }
  return true;
}

bool Interpreter::runParallel(affine::AffineParallelOp parallelOp,
                              unsigned dim) {
  if (dim == parallelOp.getNumDims())
    return runBlock(*parallelOp.getBody());
  SmallVector<int64_t, 4> lowers, uppers;
  if (!apply(parallelOp, parallelOp.getLowerBoundMap(dim),
             parallelOp.getLowerBoundsOperands(), lowers) ||
      !apply(parallelOp, parallelOp.getUpperBoundMap(dim),
             parallelOp.getUpperBoundsOperands(), uppers))
    return false;
  int64_t lower = *llvm::max_element(lowers);
  int64_t upper = *llvm::min_element(uppers);
  int64_t step = parallelOp.getSteps()[dim];
  for (int64_t iv = lower; iv < upper; iv += step) {
    values[parallelOp.getIVs()[dim]] = iv;
    if (!runParallel(parallelOp, dim + 1))
      return false;
  }
  return true;
}

bool Interpreter::runIf(affine::AffineIfOp ifOp) {
  IntegerSet set = ifOp.getIntegerSet();
  SmallVector<int64_t, 4> dims, symbols;
  if (!bindOperands(ifOp, set.getNumDims(), ifOp.getOperands(), dims, symbols))
    return false;
  bool holds = true;
  for (unsigned i = 0, e = set.getNumConstraints(); i < e && holds; ++i) {
    int64_t value = evaluate(set.getConstraint(i), dims, symbols);
    holds = set.isEq(i) ? value == 0 : value >= 0;
  }
  if (holds)
    return runBlock(*ifOp.getThenBlock());
  if (ifOp.hasElse())
    return runBlock(*ifOp.getElseBlock());
  return true;
}

bool Interpreter::runAccess(Operation *op, AffineMap map, ValueRange operands) {
  if (static_cast<size_t>(time) == maxInstances)
    return fail(nullptr, "too many executions of memory operations");
  const AccessInfo &info = accessInfos.find(op)->second;
  AccessExecutions &executions = trace.accesses[info.index];
  SmallVector<int64_t, 4> element;
  if (!apply(op, map, operands, element))
    return false;
  executions.times.push_back(time++);
  for (Value iv : info.ivs)
    executions.iterations.push_back(values.lookup(iv));
  executions.elements.insert(executions.elements.end(), element.begin(),
                             element.end());
  return true;
}

bool Interpreter::getValue(Operation *user, Value operand, int64_t &value) {
  auto it = values.find(operand);
  if (it != values.end()) {
    value = it->second;
    return true;
  }
  if (auto constant = operand.getDefiningOp<arith::ConstantIndexOp>()) {
    value = constant.value();
    return true;
  }
  return fail(user, "an index operand has no value");
}

bool Interpreter::bindOperands(Operation *user, unsigned numDims,
                               ValueRange operands,
                               SmallVectorImpl<int64_t> &dims,
                               SmallVectorImpl<int64_t> &symbols) {
  for (auto [index, operand] : llvm::enumerate(operands)) {
    int64_t value = 0;
    if (!getValue(user, operand, value))
      return false;
    (index < numDims ? dims : symbols).push_back(value);
  }
  return true;
}

bool Interpreter::apply(Operation *user, AffineMap map, ValueRange operands,
                        SmallVectorImpl<int64_t> &results) {
  SmallVector<int64_t, 4> dims, symbols;
  if (!bindOperands(user, map.getNumDims(), operands, dims, symbols))
    return false;
  results.clear();
  for (AffineExpr result : map.getResults())
    results.push_back(evaluate(result, dims, symbols));
  return true;
}

bool ostrel::test::interpretAffineFunction(func::FuncOp func,
                                           ArrayRef<int64_t> indexArguments,
                                           size_t maxInstances,
                                           ExecutionTrace &trace,
                                           std::string &error) {
  return Interpreter(maxInstances, trace, error).run(func, indexArguments);
}
