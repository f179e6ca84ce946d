//===- AffineInterpreter.cpp - Brute-force runs of affine functions -------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//

#include "AffineInterpreter.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/IR/AffineExpr.h"
#include "mlir/IR/IntegerSet.h"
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
  bool runAccess(Operation *op, AffineMap map, ValueRange operands);

  /// The values of `operands`, split into `map`'s dims and symbols.
  void bindOperands(unsigned numDims, ValueRange operands,
                    SmallVectorImpl<int64_t> &dims,
                    SmallVectorImpl<int64_t> &symbols);
  /// The results of `map` applied to `operands`.
  SmallVector<int64_t, 4> apply(AffineMap map, ValueRange operands);
  bool fail(Operation *op, const Twine &message);

  size_t maxInstances;
  ExecutionTrace &trace;
  std::string &error;
  DenseMap<Value, int64_t> values;
  DenseMap<Operation *, unsigned> opIndices;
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
  trace.instances.clear();
  func->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(
            op)) {
      opIndices[op] = trace.memoryOps.size();
      trace.memoryOps.push_back(op);
    }
  });
  trace.instances.resize(trace.memoryOps.size());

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
  if (auto ifOp = dyn_cast<affine::AffineIfOp>(op)) {
    IntegerSet set = ifOp.getIntegerSet();
    SmallVector<int64_t, 4> dims, symbols;
    bindOperands(set.getNumDims(), ifOp.getOperands(), dims, symbols);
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
  if (auto load = dyn_cast<affine::AffineReadOpInterface>(op))
    return runAccess(op, load.getAffineMap(), load.getMapOperands());
  if (auto store = dyn_cast<affine::AffineWriteOpInterface>(op))
    return runAccess(op, store.getAffineMap(), store.getMapOperands());
  if (isa<affine::AffineYieldOp, arith::ConstantOp, func::ReturnOp>(op))
    return true;
  return fail(op, "cannot interpret");
}

bool Interpreter::runFor(affine::AffineForOp forOp) {
  SmallVector<int64_t, 4> lowers =
      apply(forOp.getLowerBoundMap(), forOp.getLowerBoundOperands());
  SmallVector<int64_t, 4> uppers =
      apply(forOp.getUpperBoundMap(), forOp.getUpperBoundOperands());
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
  SmallVector<int64_t, 4> lowers = apply(parallelOp.getLowerBoundMap(dim),
                                         parallelOp.getLowerBoundsOperands());
  SmallVector<int64_t, 4> uppers = apply(parallelOp.getUpperBoundMap(dim),
                                         parallelOp.getUpperBoundsOperands());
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

bool Interpreter::runAccess(Operation *op, AffineMap map, ValueRange operands) {
  if (static_cast<size_t>(time) == maxInstances)
    return fail(nullptr, "too many executions of memory operations");
  AccessInstance instance;
  instance.time = time++;
  for (Value iv : getEnclosingInductionVariables(op))
    instance.iterations.push_back(values.lookup(iv));
  instance.element.assign(apply(map, operands));
  trace.instances[opIndices.lookup(op)].push_back(std::move(instance));
  return true;
}

void Interpreter::bindOperands(unsigned numDims, ValueRange operands,
                               SmallVectorImpl<int64_t> &dims,
                               SmallVectorImpl<int64_t> &symbols) {
  for (auto [index, operand] : llvm::enumerate(operands)) {
    int64_t value = values.lookup(operand);
    if (auto constant = operand.getDefiningOp<arith::ConstantIndexOp>())
      value = constant.value();
    (index < numDims ? dims : symbols).push_back(value);
  }
}

SmallVector<int64_t, 4> Interpreter::apply(AffineMap map, ValueRange operands) {
  SmallVector<int64_t, 4> dims, symbols, results;
  bindOperands(map.getNumDims(), operands, dims, symbols);
  for (AffineExpr result : map.getResults())
    results.push_back(evaluate(result, dims, symbols));
  return results;
}

bool ostrel::test::interpretAffineFunction(func::FuncOp func,
                                           ArrayRef<int64_t> indexArguments,
                                           size_t maxInstances,
                                           ExecutionTrace &trace,
                                           std::string &error) {
  return Interpreter(maxInstances, trace, error).run(func, indexArguments);
}
