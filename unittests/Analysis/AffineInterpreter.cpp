//===- AffineInterpreter.cpp - Brute-force runs of affine functions -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// A memref value is bound, while the function runs, to a chain of mappings
// that ends in a buffer: a view maps its subscripts to those of the memref
// it was made from (a subview by offsets and strides, dropping unit
// dimensions; a collapse by delinearizing over the collapsed sizes; a cast
// by the identity), down to the buffer. Every run of a view-making operation
// adds one link, so that a view made from an induction variable maps to
// other memory in each iteration.
//
// A `memref.dealloc` ends its buffer: it is recorded as a write of every
// element of the buffer, so that an access of another iteration, or a
// second `memref.dealloc`, conflicts with it as with a store.
//
// A linalg structured op on memrefs runs its iteration space point by point,
// in lexicographic order: at each point it reads the element of each input
// that its indexing map names, runs its payload (whose affine accesses are
// recorded like any other) and writes the element of each output. Each
// memref operand is an operation of its own in the trace.
//
//===----------------------------------------------------------------------===//

#include "AffineInterpreter.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Async/IR/Async.h"
#include "mlir/Dialect/ControlFlow/IR/ControlFlowOps.h"
#include "mlir/Dialect/GPU/IR/GPUDialect.h"
#include "mlir/Dialect/Linalg/IR/Linalg.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/Dialect/Vector/IR/VectorOps.h"
#include "mlir/IR/AffineExpr.h"
#include "mlir/IR/IntegerSet.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallBitVector.h"
#include "llvm/ADT/StringMap.h"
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
  /// The operation's executions.
  AccessExecutions *executions;
  /// Its enclosing induction variables, outermost first.
  SmallVector<Value, 6> ivs;
};

/// One link of the chain that maps the subscripts of a memref value to an
/// element of its buffer.
struct MemRefLink {
  enum class Kind {
    /// A buffer: the subscripts are the element's.
    Buffer,
    /// A subview: source subscript `d` is `offsets[d]`, plus `strides[v]`
    /// times subscript `v` of the view for the view dimension `v` kept as
    /// `sourceDims[v]`.
    Strided,
    /// A collapse: view subscript `v` delinearized over the sizes of the
    /// source dimensions of `groups[v]`.
    Collapse,
    /// An expansion: source subscript `d` linearizes the view subscripts of
    /// `groups[d]` over the view's sizes `sourceShape` (the view's, here);
    /// subscripts beyond their sizes touch elements of their own.
    Expand,
    /// A transpose: source subscript `sourceDims[v]` is view subscript `v`.
    Permute,
    /// A reinterpretation, whose target is a buffer: the element at
    /// `offsets[0]` plus `strides[v]` times view subscript `v` in the
    /// buffer's row-major order, of shape `sourceShape`.
    Linear,
  };
  Kind kind = Kind::Buffer;
  /// For a buffer, its number; otherwise the link of the source memref.
  unsigned target = 0;
  unsigned sourceRank = 0;
  SmallVector<int64_t, 4> offsets;
  SmallVector<int64_t, 4> strides;
  SmallVector<unsigned, 4> sourceDims;
  SmallVector<SmallVector<int64_t, 2>, 2> groups;
  SmallVector<int64_t, 4> sourceShape;
};

class Interpreter {
public:
  Interpreter(const InterpreterOptions &options, ExecutionTrace &trace,
              std::string &error)
      : options(options), trace(trace), error(error) {}

  bool run(func::FuncOp func);

private:
  bool runBlock(Block &block);
  /// Runs `region` from its entry block along the branches of its
  /// terminators (`cf.br`, `cf.cond_br`), then binds `results` to what the
  /// terminator that leaves it yields.
  bool runRegion(Region &region, ValueRange results);
  /// Runs the deferred `async.execute` operations of `block` (see runBlock),
  /// the last started first: all of them, or only the one whose token
  /// `awaited` is.
  bool runDeferred(Block &block, Value awaited);
  bool runForall(scf::ForallOp forallOp, unsigned dim);
  /// Computes the `i1` result of `cmpi`, whose operands are `index` values.
  bool runCompare(arith::CmpIOp cmpi);
  bool runOp(Operation *op);
  bool runFor(affine::AffineForOp forOp);
  /// Runs the iterations of `loop` from `lower` while below `upper` by
  /// `step`, binding `inductionVar`; `inits` start its iteration arguments.
  bool runLoop(Operation *loop, Value inductionVar, int64_t lower,
               int64_t upper, int64_t step, ValueRange inits, Block &body);
  bool runParallel(affine::AffineParallelOp parallelOp, unsigned dim);
  bool runIf(affine::AffineIfOp ifOp);
  bool runScfIf(scf::IfOp ifOp);
  bool runScfFor(scf::ForOp forOp);
  bool runLaunch(gpu::LaunchOp launchOp);
  /// Runs a linalg structured op on memrefs, point by point.
  bool runStructured(linalg::LinalgOp linalgOp);
  /// Records an execution of `op` (of its operand `operandNumber`, for a
  /// structured op) on the element of `memref` at `subscripts`.
  bool runAccess(Operation *op, Value memref, ArrayRef<int64_t> subscripts,
                 unsigned operandNumber = 0);
  bool runAffineAccess(Operation *op, Value memref, AffineMap map,
                       ValueRange operands);
  bool runNonAffineAccess(Operation *op, Value memref, ValueRange indices);
  /// Runs a `vector.transfer_read` or `vector.transfer_write` on a memref
  /// of static shape, one execution per lane that touches an element: lanes
  /// that its mask (a `vector.constant_mask`) leaves out, and those outside
  /// the memref (left out by the out-of-bounds rule, or undefined), touch
  /// none.
  bool runTransfer(VectorTransferOpInterface transfer);
  /// Records a write of every element of the buffer that `dealloc` frees.
  bool runDealloc(memref::DeallocOp dealloc);
  /// Records an execution of `op` (of its operand `operandNumber`, for a
  /// structured op) on `element` of the buffer `buffer`.
  bool recordExecution(Operation *op, ArrayRef<int64_t> element,
                       unsigned buffer, unsigned operandNumber = 0);
  /// Binds the memref results of `op`, which has no regions.
  bool runMemRefOp(Operation *op);
  /// Computes the index results of `op`, which has no regions.
  bool runIndexOp(Operation *op);

  /// Binds `to` to what `from` holds: its index value, or its memref. Data
  /// values are not bound.
  bool forward(Operation *user, Value from, Value to);
  /// Runs `block` with its leading arguments bound to `arguments` (their
  /// values forwarded), then binds `results` to what its terminator yields.
  bool runIteration(Block &block, ValueRange arguments, ValueRange results);

  /// The value of the index (or `i1`) `operand` of `user`.
  bool getValue(Operation *user, Value operand, int64_t &value);
  /// The value of `size`, a constant or an index operand of `user`.
  bool getValue(Operation *user, OpFoldResult size, int64_t &value);
  /// The values of `operands`, split into `numDims` dims and the symbols.
  bool bindOperands(Operation *user, unsigned numDims, ValueRange operands,
                    SmallVectorImpl<int64_t> &dims,
                    SmallVectorImpl<int64_t> &symbols);
  /// The results of `map` applied to `operands`.
  bool apply(Operation *user, AffineMap map, ValueRange operands,
             SmallVectorImpl<int64_t> &results);
  /// Returns the link of a new buffer named `name`, of type `type`.
  unsigned addBuffer(const Twine &name, Type type);
  bool fail(Operation *op, const Twine &message);

  const InterpreterOptions &options;
  ExecutionTrace &trace;
  std::string &error;
  DenseMap<Value, int64_t> values;
  /// The link that each memref value is bound to.
  DenseMap<Value, unsigned> memrefs;
  std::vector<MemRefLink> links;
  /// Per buffer, by number, its type.
  std::vector<Type> bufferTypes;
  llvm::StringMap<unsigned> globalBuffers;
  /// The buffers of globals marked `constant`, which nothing may write.
  llvm::DenseSet<unsigned> constantBuffers;
  /// Keyed by operation and, for a structured op, memref operand.
  DenseMap<std::pair<Operation *, unsigned>, AccessInfo> accessInfos;
  /// The point of the innermost structured op being run, for `linalg.index`.
  SmallVector<int64_t, 4> structuredPoint;
  unsigned numAllocations = 0;
  int64_t time = 0;
  /// Per block being run, the `async.execute` operations started in it and
  /// not run yet.
  DenseMap<Block *, SmallVector<async::ExecuteOp, 1>> deferred;
  /// Branches taken so far, against programs that never stop.
  int64_t branches = 0;
};

} // namespace

bool Interpreter::fail(Operation *op, const Twine &message) {
  llvm::raw_string_ostream os(error);
  os << message;
  if (op)
    os << ": " << op->getName() << " at " << op->getLoc();
  return false;
}

unsigned Interpreter::addBuffer(const Twine &name, Type type) {
  trace.bufferNames.push_back(name.str());
  bufferTypes.push_back(type);
  MemRefLink &link = links.emplace_back();
  link.kind = MemRefLink::Kind::Buffer;
  link.target = trace.bufferNames.size() - 1;
  return links.size() - 1;
}

bool Interpreter::run(func::FuncOp func) {
  trace = ExecutionTrace();
  // The operations that touch memory, each with the memref operand it
  // touches: one entry per memref operand of a structured op.
  struct TracedOp {
    Operation *op;
    unsigned operandNumber;
    Value memref;
    bool isAffine;
    bool isWrite;
  };
  SmallVector<TracedOp, 16> traced;
  func->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface,
            vector::TransferReadOp, vector::TransferWriteOp>(op))
      traced.push_back({op, 0, ostrel::analysis::getAccessedMemRef(op), true,
                        ostrel::analysis::isWriteAccess(op)});
    else if (auto load = dyn_cast<memref::LoadOp>(op))
      traced.push_back({op, 0, load.getMemRef(), false, false});
    else if (auto store = dyn_cast<memref::StoreOp>(op))
      traced.push_back({op, 0, store.getMemRef(), false, true});
    else if (auto dealloc = dyn_cast<memref::DeallocOp>(op))
      traced.push_back({op, 0, dealloc.getMemref(), false, true});
    else if (auto linalgOp = dyn_cast<linalg::LinalgOp>(op))
      for (OpOperand &operand : op->getOpOperands())
        if (isa<MemRefType>(operand.get().getType()))
          traced.push_back({op, operand.getOperandNumber(), operand.get(),
                            false, linalgOp.isDpsInit(&operand)});
  });
  // Reserve first, so that the pointers into both lists stay valid.
  unsigned numAffine = llvm::count_if(
      traced, [](const TracedOp &entry) { return entry.isAffine; });
  trace.accesses.reserve(numAffine);
  trace.otherAccesses.reserve(traced.size() - numAffine);
  for (const TracedOp &entry : traced) {
    AccessInfo &info = accessInfos[{entry.op, entry.operandNumber}];
    info.ivs = getEnclosingInductionVariables(entry.op);
    if (entry.isAffine) {
      trace.memoryOps.push_back(entry.op);
    } else {
      trace.otherMemoryOps.push_back(entry.op);
      trace.otherWrites.push_back(entry.isWrite);
    }
    AccessExecutions &executions =
        (entry.isAffine ? trace.accesses : trace.otherAccesses).emplace_back();
    info.executions = &executions;
    executions.numIterations = info.ivs.size();
    executions.rank = cast<MemRefType>(entry.memref.getType()).getRank();
  }

  unsigned nextIndex = 0, nextCondition = 0;
  for (BlockArgument argument : func.getArguments()) {
    Type type = argument.getType();
    if (type.isIndex()) {
      if (nextIndex == options.indexArguments.size())
        return fail(func, "too few index argument values");
      values[argument] = options.indexArguments[nextIndex++];
    } else if (type.isInteger(1)) {
      if (nextCondition == options.conditionArguments.size())
        return fail(func, "too few i1 argument values");
      values[argument] = options.conditionArguments[nextCondition++];
    } else if (isa<BaseMemRefType>(type)) {
      memrefs[argument] =
          addBuffer("%arg" + Twine(argument.getArgNumber()), type);
    }
  }
  return runRegion(func.getBody(), {});
}

bool Interpreter::runBlock(Block &block) {
  // An `async.execute` runs when its token is awaited in its block, or at
  // the end of the block: after the operations that follow it, as one of the
  // orders that concurrency allows.
  for (Operation &op : block) {
    if (auto executeOp = dyn_cast<async::ExecuteOp>(&op)) {
      if (!executeOp.getDependencies().empty() ||
          !executeOp.getBodyResults().empty())
        return fail(&op, "runs an async.execute without dependencies or "
                         "results only");
      if (options.deferAsync)
        deferred[&block].push_back(executeOp);
      else if (!runBlock(executeOp.getBodyRegion().front()))
        return false;
      continue;
    }
    if (auto await = dyn_cast<async::AwaitOp>(&op)) {
      if (!runDeferred(block, await.getOperand()))
        return false;
      continue;
    }
    if (op.hasTrait<OpTrait::IsTerminator>() && !runDeferred(block, nullptr))
      return false;
    if (!runOp(&op))
      return false;
  }
  return true;
}

bool Interpreter::runDeferred(Block &block, Value awaited) {
  auto it = deferred.find(&block);
  if (it == deferred.end())
    return true;
  SmallVector<async::ExecuteOp, 1> pending = std::move(it->second);
  deferred.erase(it);
  SmallVector<async::ExecuteOp, 1> kept;
  // The last started first: the regions run in the other order than their
  // text, which concurrency allows too.
  for (async::ExecuteOp executeOp : llvm::reverse(pending)) {
    if (awaited && executeOp.getToken() != awaited) {
      kept.push_back(executeOp);
      continue;
    }
    if (!runBlock(executeOp.getBodyRegion().front()))
      return false;
  }
  if (!kept.empty())
    deferred[&block].assign(kept.rbegin(), kept.rend());
  return true;
}

bool Interpreter::runRegion(Region &region, ValueRange results) {
  Block *block = &region.front();
  while (true) {
    if (!runBlock(*block))
      return false;
    Operation *terminator = block->getTerminator();
    Block *next = nullptr;
    OperandRange operands = terminator->getOperands();
    if (auto br = dyn_cast<cf::BranchOp>(terminator)) {
      next = br.getDest();
    } else if (auto condBr = dyn_cast<cf::CondBranchOp>(terminator)) {
      int64_t condition = 0;
      if (!getValue(condBr, condBr.getCondition(), condition))
        return false;
      next = condition ? condBr.getTrueDest() : condBr.getFalseDest();
      operands = condition ? condBr.getTrueDestOperands()
                           : condBr.getFalseDestOperands();
    } else if (terminator->getNumSuccessors() != 0) {
      return fail(terminator, "cannot interpret this branch");
    }
    if (!next) {
      for (auto [yielded, result] : llvm::zip(operands, results))
        if (!forward(terminator, yielded, result))
          return false;
      return true;
    }
    if (++branches > static_cast<int64_t>(options.maxInstances))
      return fail(terminator, "too many branches");
    // Read every operand before binding any argument: a branch may pass
    // the arguments of its target to it in another order.
    SmallVector<int64_t, 2> passed;
    for (auto [operand, argument] : llvm::zip(operands, next->getArguments())) {
      int64_t value = 0;
      if (!argument.getType().isIndex())
        return fail(terminator, "passes a block argument that is no index");
      if (!getValue(terminator, operand, value))
        return false;
      passed.push_back(value);
    }
    for (auto [argument, value] : llvm::zip(next->getArguments(), passed))
      values[argument] = value;
    block = next;
  }
}

bool Interpreter::runForall(scf::ForallOp forallOp, unsigned dim) {
  if (dim == forallOp.getRank())
    return runBlock(*forallOp.getBody());
  int64_t lower = 0, upper = 0, step = 0;
  if (!getValue(forallOp, forallOp.getMixedLowerBound()[dim], lower) ||
      !getValue(forallOp, forallOp.getMixedUpperBound()[dim], upper) ||
      !getValue(forallOp, forallOp.getMixedStep()[dim], step))
    return false;
  if (step <= 0)
    return fail(forallOp, "a step that is not positive");
  for (int64_t iv = lower; iv < upper; iv += step) {
    values[forallOp.getInductionVars()[dim]] = iv;
    if (!runForall(forallOp, dim + 1))
      return false;
  }
  return true;
}

bool Interpreter::runCompare(arith::CmpIOp cmpi) {
  int64_t lhs = 0, rhs = 0;
  if (!getValue(cmpi, cmpi.getLhs(), lhs) ||
      !getValue(cmpi, cmpi.getRhs(), rhs))
    return false;
  bool result;
  switch (cmpi.getPredicate()) {
  case arith::CmpIPredicate::eq:
    result = lhs == rhs;
    break;
  case arith::CmpIPredicate::ne:
    result = lhs != rhs;
    break;
  case arith::CmpIPredicate::slt:
    result = lhs < rhs;
    break;
  case arith::CmpIPredicate::sle:
    result = lhs <= rhs;
    break;
  case arith::CmpIPredicate::sgt:
    result = lhs > rhs;
    break;
  case arith::CmpIPredicate::sge:
    result = lhs >= rhs;
    break;
  default:
    return fail(cmpi, "cannot compare without sign");
  }
  values[cmpi.getResult()] = result;
  return true;
}

bool Interpreter::runOp(Operation *op) {
  if (auto forOp = dyn_cast<affine::AffineForOp>(op))
    return runFor(forOp);
  if (auto parallelOp = dyn_cast<affine::AffineParallelOp>(op))
    return runParallel(parallelOp, 0);
  if (auto ifOp = dyn_cast<affine::AffineIfOp>(op))
    return runIf(ifOp);
  if (auto ifOp = dyn_cast<scf::IfOp>(op))
    return runScfIf(ifOp);
  if (auto forOp = dyn_cast<scf::ForOp>(op))
    return runScfFor(forOp);
  if (auto launchOp = dyn_cast<gpu::LaunchOp>(op))
    return runLaunch(launchOp);
  if (auto linalgOp = dyn_cast<linalg::LinalgOp>(op))
    return runStructured(linalgOp);
  if (auto executeOp = dyn_cast<scf::ExecuteRegionOp>(op))
    return runRegion(executeOp.getRegion(), executeOp.getResults());
  if (auto forallOp = dyn_cast<scf::ForallOp>(op))
    return runForall(forallOp, 0);
  // The terminator of an `scf.forall` body without results.
  if (auto inParallel = dyn_cast<scf::InParallelOp>(op))
    return inParallel.getBody()->empty() ||
           fail(op, "cannot interpret parallel insertions");
  // A comparison of data values is data too.
  auto cmpi = dyn_cast<arith::CmpIOp>(op);
  if (cmpi && cmpi.getLhs().getType().isIndex())
    return runCompare(cmpi);
  if (op->getNumRegions() != 0)
    return fail(op, "cannot interpret an operation with regions");
  if (auto transfer = dyn_cast<VectorTransferOpInterface>(op))
    return runTransfer(transfer);
  if (auto load = dyn_cast<affine::AffineReadOpInterface>(op)) {
    if (llvm::any_of(op->getResultTypes(),
                     [](Type type) { return type.isIndex(); }))
      return fail(op, "cannot know an index loaded from memory");
    return runAffineAccess(op, load.getMemRef(), load.getAffineMap(),
                           load.getMapOperands());
  }
  if (auto store = dyn_cast<affine::AffineWriteOpInterface>(op))
    return runAffineAccess(op, store.getMemRef(), store.getAffineMap(),
                           store.getMapOperands());
  if (auto load = dyn_cast<memref::LoadOp>(op)) {
    if (load.getType().isIndex())
      return fail(op, "cannot know an index loaded from memory");
    return runNonAffineAccess(op, load.getMemRef(), load.getIndices());
  }
  if (auto store = dyn_cast<memref::StoreOp>(op))
    return runNonAffineAccess(op, store.getMemRef(), store.getIndices());
  if (auto dealloc = dyn_cast<memref::DeallocOp>(op))
    return runDealloc(dealloc);
  if (llvm::any_of(op->getResultTypes(),
                   [](Type type) { return isa<BaseMemRefType>(type); }))
    return runMemRefOp(op);
  return runIndexOp(op);
}

bool Interpreter::runMemRefOp(Operation *op) {
  if (isa<memref::AllocOp, memref::AllocaOp>(op)) {
    memrefs[op->getResult(0)] = addBuffer("alloc" + Twine(numAllocations++),
                                          op->getResult(0).getType());
    return true;
  }
  if (!options.followViews ||
      !isa<memref::SubViewOp, memref::CastOp, memref::CollapseShapeOp,
           memref::ExpandShapeOp, memref::TransposeOp,
           memref::ReinterpretCastOp, memref::GetGlobalOp>(op))
    return fail(op, "cannot tell the memref it makes from others");

  if (auto getGlobal = dyn_cast<memref::GetGlobalOp>(op)) {
    auto [it, inserted] = globalBuffers.try_emplace(getGlobal.getName(), 0);
    if (inserted) {
      it->second = addBuffer("@" + getGlobal.getName(), getGlobal.getType());
      auto global = SymbolTable::lookupNearestSymbolFrom<memref::GlobalOp>(
          getGlobal, getGlobal.getNameAttr());
      if (global && global.getConstant())
        constantBuffers.insert(links[it->second].target);
    }
    memrefs[getGlobal.getResult()] = it->second;
    return true;
  }
  Value source = op->getOperand(0);
  auto sourceLink = memrefs.find(source);
  if (sourceLink == memrefs.end())
    return fail(op, "a memref operand has no buffer");
  unsigned target = sourceLink->second;
  if (auto cast = dyn_cast<memref::CastOp>(op)) {
    memrefs[cast.getResult()] = target;
    return true;
  }
  MemRefLink link;
  link.target = target;
  auto sourceType = cast<MemRefType>(source.getType());
  link.sourceRank = sourceType.getRank();
  if (auto subview = dyn_cast<memref::SubViewOp>(op)) {
    link.kind = MemRefLink::Kind::Strided;
    llvm::SmallBitVector dropped = subview.getDroppedDims();
    SmallVector<OpFoldResult> offsets = subview.getMixedOffsets();
    SmallVector<OpFoldResult> strides = subview.getMixedStrides();
    for (unsigned dim = 0; dim < link.sourceRank; ++dim) {
      int64_t offset = 0, stride = 0;
      if (!getValue(op, offsets[dim], offset) ||
          !getValue(op, strides[dim], stride))
        return false;
      link.offsets.push_back(offset);
      if (dropped.test(dim))
        continue;
      link.sourceDims.push_back(dim);
      link.strides.push_back(stride);
    }
  } else if (auto expand = dyn_cast<memref::ExpandShapeOp>(op)) {
    link.kind = MemRefLink::Kind::Expand;
    if (!expand.getResultType().hasStaticShape())
      return fail(op, "cannot expand into dimensions of unknown size");
    llvm::append_range(link.sourceShape, expand.getResultType().getShape());
    for (const ReassociationIndices &group : expand.getReassociationIndices())
      link.groups.emplace_back(group.begin(), group.end());
  } else if (auto transpose = dyn_cast<memref::TransposeOp>(op)) {
    link.kind = MemRefLink::Kind::Permute;
    AffineMap permutation = transpose.getPermutation();
    for (unsigned dim = 0; dim < permutation.getNumResults(); ++dim)
      link.sourceDims.push_back(permutation.getDimPosition(dim));
  } else if (auto reinterpret = dyn_cast<memref::ReinterpretCastOp>(op)) {
    // Relative to the buffer's first element, whatever the source's offset.
    link.kind = MemRefLink::Kind::Linear;
    while (links[link.target].kind != MemRefLink::Kind::Buffer)
      link.target = links[link.target].target;
    auto bufferType =
        dyn_cast<MemRefType>(bufferTypes[links[link.target].target]);
    if (!bufferType || !bufferType.hasStaticShape() ||
        !bufferType.getLayout().isIdentity())
      return fail(op, "cannot reinterpret a buffer of unknown layout");
    llvm::append_range(link.sourceShape, bufferType.getShape());
    link.sourceRank = bufferType.getRank();
    int64_t offset = 0;
    if (!getValue(op, reinterpret.getMixedOffsets().front(), offset))
      return false;
    link.offsets.push_back(offset);
    for (OpFoldResult stride : reinterpret.getMixedStrides()) {
      int64_t value = 0;
      if (!getValue(op, stride, value))
        return false;
      link.strides.push_back(value);
    }
  } else {
    auto collapse = cast<memref::CollapseShapeOp>(op);
    if (!sourceType.hasStaticShape())
      return fail(op, "cannot collapse dimensions of unknown size");
    link.kind = MemRefLink::Kind::Collapse;
    llvm::append_range(link.sourceShape, sourceType.getShape());
    for (const ReassociationIndices &group : collapse.getReassociationIndices())
      link.groups.emplace_back(group.begin(), group.end());
  }
  links.push_back(std::move(link));
  memrefs[op->getResult(0)] = links.size() - 1;
  return true;
}

bool Interpreter::runIndexOp(Operation *op) {
  if (llvm::none_of(op->getResultTypes(),
                    [](Type type) { return type.isIndex(); }))
    return true; // A data value, or no value at all.

  SmallVector<int64_t, 4> results;
  if (auto index = dyn_cast<linalg::IndexOp>(op)) {
    if (index.getDim() >= structuredPoint.size())
      return fail(op, "an index outside a structured op");
    values[index.getResult()] = structuredPoint[index.getDim()];
    return true;
  }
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
  if (auto delinearize = dyn_cast<affine::AffineDelinearizeIndexOp>(op)) {
    // The results from the last: each the remainder by its basis element,
    // the first the quotient that is left (an outer bound is not used).
    int64_t linear = 0;
    if (!getValue(op, delinearize.getLinearIndex(), linear))
      return false;
    SmallVector<OpFoldResult> basis = delinearize.getMixedBasis();
    unsigned numResults = delinearize.getNumResults();
    unsigned basisOffset = basis.size() + 1 - numResults;
    for (unsigned result = numResults; result-- > 1;) {
      int64_t size = 0;
      if (!getValue(op, basis[result - 1 + basisOffset], size))
        return false;
      if (size <= 0)
        return fail(op, "a basis element is not positive");
      values[delinearize.getResult(result)] = llvm::mod(linear, size);
      linear = llvm::divideFloorSigned(linear, size);
    }
    values[delinearize.getResult(0)] = linear;
    return true;
  }
  if (auto linearize = dyn_cast<affine::AffineLinearizeIndexOp>(op)) {
    SmallVector<OpFoldResult> basis = linearize.getMixedBasis();
    ValueRange indices = linearize.getMultiIndex();
    unsigned basisOffset = basis.size() + 1 - indices.size();
    int64_t linear = 0;
    for (auto [position, index] : llvm::enumerate(indices)) {
      int64_t value = 0, size = 1;
      if (!getValue(op, index, value))
        return false;
      if (position > 0 &&
          !getValue(op, basis[position - 1 + basisOffset], size))
        return false;
      linear = linear * size + value;
    }
    values[linearize.getResult()] = linear;
    return true;
  }
  return fail(op, "cannot compute the index result");
}

bool Interpreter::forward(Operation *user, Value from, Value to) {
  if (isa<BaseMemRefType>(to.getType())) {
    auto it = memrefs.find(from);
    if (it == memrefs.end())
      return fail(user, "a memref operand has no buffer");
    memrefs[to] = it->second;
    return true;
  }
  if (!to.getType().isIndex())
    return true;
  int64_t value = 0;
  if (!getValue(user, from, value))
    return false;
  values[to] = value;
  return true;
}

bool Interpreter::runIteration(Block &block, ValueRange arguments,
                               ValueRange results) {
  Operation *owner = block.getParentOp();
  for (auto [argument, value] :
       llvm::zip(block.getArguments().take_back(arguments.size()), arguments))
    if (!forward(owner, value, argument))
      return false;
  if (!runBlock(block))
    return false;
  Operation *terminator = block.getTerminator();
  for (auto [yielded, result] : llvm::zip(terminator->getOperands(), results))
    if (!forward(terminator, yielded, result))
      return false;
  return true;
}

bool Interpreter::runFor(affine::AffineForOp forOp) {
  SmallVector<int64_t, 4> lowers, uppers;
  if (!apply(forOp, forOp.getLowerBoundMap(), forOp.getLowerBoundOperands(),
             lowers) ||
      !apply(forOp, forOp.getUpperBoundMap(), forOp.getUpperBoundOperands(),
             uppers))
    return false;
  return runLoop(forOp, forOp.getInductionVar(), *llvm::max_element(lowers),
                 *llvm::min_element(uppers), forOp.getStepAsInt(),
                 forOp.getInits(), *forOp.getBody());
}

bool Interpreter::runLoop(Operation *loop, Value inductionVar, int64_t lower,
                          int64_t upper, int64_t step, ValueRange inits,
                          Block &body) {
  if (step <= 0)
    return fail(loop, "a step that is not positive");
  // The iteration arguments start as the operands and then carry what each
  // iteration yields; the results hold what the last one did.
  ValueRange results = loop->getResults();
  for (auto [init, result] : llvm::zip(inits, results))
    if (!forward(loop, init, result))
      return false;
  // The last iteration may lie within `step` of INT64_MAX: stop where the
  // next one would leave int64_t.
  for (int64_t iv = lower; iv < upper;) {
    values[inductionVar] = iv;
    if (!runIteration(body, results, results))
      return false;
    if (llvm::AddOverflow(iv, step, iv))
      break;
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
  for (int64_t iv = lower; iv < upper;) {
    values[parallelOp.getIVs()[dim]] = iv;
    if (!runParallel(parallelOp, dim + 1))
      return false;
    if (llvm::AddOverflow(iv, step, iv))
      break;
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
    return runIteration(*ifOp.getThenBlock(), {}, ifOp.getResults());
  if (ifOp.hasElse())
    return runIteration(*ifOp.getElseBlock(), {}, ifOp.getResults());
  return true;
}

bool Interpreter::runScfIf(scf::IfOp ifOp) {
  int64_t condition = 0;
  if (!getValue(ifOp, ifOp.getCondition(), condition))
    return false;
  if (condition)
    return runIteration(*ifOp.thenBlock(), {}, ifOp.getResults());
  if (Block *elseBlock = ifOp.elseBlock())
    return runIteration(*elseBlock, {}, ifOp.getResults());
  return true;
}

bool Interpreter::runScfFor(scf::ForOp forOp) {
  int64_t lower = 0, upper = 0, step = 0;
  if (!getValue(forOp, forOp.getLowerBound(), lower) ||
      !getValue(forOp, forOp.getUpperBound(), upper) ||
      !getValue(forOp, forOp.getStep(), step))
    return false;
  return runLoop(forOp, forOp.getInductionVar(), lower, upper, step,
                 forOp.getInitArgs(), *forOp.getBody());
}

bool Interpreter::runLaunch(gpu::LaunchOp launchOp) {
  gpu::KernelDim3 sizes[] = {launchOp.getGridSizeOperandValues(),
                             launchOp.getBlockSizeOperandValues()};
  for (const gpu::KernelDim3 &size : sizes) {
    for (Value extent : {size.x, size.y, size.z}) {
      int64_t value = 0;
      if (!getValue(launchOp, extent, value))
        return false;
      if (value != 1)
        return fail(launchOp, "runs one block of one thread only");
    }
  }
  gpu::KernelDim3 ids[] = {launchOp.getBlockIds(), launchOp.getThreadIds()};
  gpu::KernelDim3 extents[] = {launchOp.getGridSize(), launchOp.getBlockSize()};
  for (const gpu::KernelDim3 &id : ids)
    for (Value value : {id.x, id.y, id.z})
      values[value] = 0;
  for (const gpu::KernelDim3 &extent : extents)
    for (Value value : {extent.x, extent.y, extent.z})
      values[value] = 1;
  Region &body = launchOp.getBody();
  if (!body.hasOneBlock())
    return fail(launchOp, "cannot interpret a body of several blocks");
  return runBlock(body.front());
}

bool Interpreter::runStructured(linalg::LinalgOp linalgOp) {
  Operation *op = linalgOp;
  if (!linalgOp.hasPureBufferSemantics())
    return fail(op, "cannot interpret a structured op on tensors");
  SmallVector<int64_t, 4> ranges = linalgOp.getStaticLoopRanges();
  if (llvm::any_of(ranges, ShapedType::isDynamic))
    return fail(op, "cannot interpret an iteration space of unknown size");
  if (llvm::is_contained(ranges, 0))
    return true;
  SmallVector<int64_t, 4> savedPoint = std::move(structuredPoint);
  SmallVector<int64_t, 4> point(ranges.size(), 0);
  auto touch = [&](bool outputs) {
    for (OpOperand &operand : op->getOpOperands()) {
      if (!isa<MemRefType>(operand.get().getType()) ||
          linalgOp.isDpsInit(&operand) != outputs)
        continue;
      AffineMap map = linalgOp.getMatchingIndexingMap(&operand);
      SmallVector<int64_t, 4> subscripts;
      for (AffineExpr result : map.getResults())
        subscripts.push_back(evaluate(result, point, {}));
      if (!runAccess(op, operand.get(), subscripts, operand.getOperandNumber()))
        return false;
    }
    return true;
  };
  while (true) {
    structuredPoint = point;
    if (!touch(/*outputs=*/false) || !runBlock(op->getRegion(0).front()) ||
        !touch(/*outputs=*/true))
      return false;
    unsigned dim = point.size();
    while (dim > 0 && ++point[dim - 1] == ranges[dim - 1])
      point[--dim] = 0;
    if (dim == 0)
      break;
  }
  structuredPoint = std::move(savedPoint);
  return true;
}

/// Returns the shape of the vector that the affine memory operation `op`
/// reads or writes when its lanes are elements of its memref (as for
/// `affine.vector_load` of a memref of scalars); empty when it touches one
/// element.
static ArrayRef<int64_t> getLaneShape(Operation *op) {
  auto read = dyn_cast<affine::AffineReadOpInterface>(op);
  auto write = dyn_cast<affine::AffineWriteOpInterface>(op);
  Type valueType =
      read ? read.getValue().getType() : write.getValueToStore().getType();
  MemRefType memrefType = read ? read.getMemRefType() : write.getMemRefType();
  auto vectorType = dyn_cast<VectorType>(valueType);
  if (!vectorType || vectorType.getElementType() != memrefType.getElementType())
    return {};
  return vectorType.getShape();
}

bool Interpreter::runAffineAccess(Operation *op, Value memref, AffineMap map,
                                  ValueRange operands) {
  SmallVector<int64_t, 4> subscripts;
  if (!apply(op, map, operands, subscripts))
    return false;
  // A vector of the memref's elements touches a box of them, one execution
  // per lane, along the last dimensions.
  ArrayRef<int64_t> lanes = getLaneShape(op);
  if (lanes.size() > subscripts.size())
    return fail(op, "has more vector dimensions than its memref");
  int64_t numLanes = 1;
  for (int64_t size : lanes)
    numLanes *= size;
  unsigned firstLaneDim = subscripts.size() - lanes.size();
  SmallVector<int64_t, 4> element;
  for (int64_t lane = 0; lane < numLanes; ++lane) {
    element = subscripts;
    for (int64_t rest = lane, dim = lanes.size(); dim-- > 0;) {
      element[firstLaneDim + dim] += rest % lanes[dim];
      rest /= lanes[dim];
    }
    if (!runAccess(op, memref, element))
      return false;
  }
  return true;
}

bool Interpreter::runTransfer(VectorTransferOpInterface transfer) {
  Operation *op = transfer;
  SmallVector<int64_t, 4> first;
  for (Value index : transfer.getIndices()) {
    int64_t value = 0;
    if (!getValue(op, index, value))
      return false;
    first.push_back(value);
  }
  auto memrefType = cast<MemRefType>(transfer.getBase().getType());
  if (!memrefType.hasStaticShape())
    return fail(op, "cannot bound a transfer of a memref of unknown shape");
  ArrayRef<int64_t> shape = transfer.getVectorType().getShape();
  AffineMap permutation = transfer.getPermutationMap();
  SmallVector<int64_t, 4> maskSizes(shape);
  if (Value mask = transfer.getMask()) {
    auto constantMask = mask.getDefiningOp<vector::ConstantMaskOp>();
    if (!constantMask || !permutation.isMinorIdentity())
      return fail(op, "cannot interpret the mask of a transfer");
    maskSizes.assign(constantMask.getMaskDimSizes().begin(),
                     constantMask.getMaskDimSizes().end());
  }
  int64_t numLanes = 1;
  for (int64_t size : shape)
    numLanes *= size;
  SmallVector<int64_t, 4> lane(shape.size());
  SmallVector<int64_t, 4> element;
  for (int64_t number = 0; number < numLanes; ++number) {
    for (int64_t rest = number, dim = shape.size(); dim-- > 0;) {
      lane[dim] = rest % shape[dim];
      rest /= shape[dim];
    }
    bool touches = true;
    element = first;
    for (auto [dim, result] : llvm::enumerate(permutation.getResults())) {
      touches &= lane[dim] < maskSizes[dim];
      if (auto memrefDim = dyn_cast<AffineDimExpr>(result))
        element[memrefDim.getPosition()] += lane[dim];
    }
    for (auto [value, size] : llvm::zip_equal(element, memrefType.getShape()))
      touches &= value >= 0 && value < size;
    if (touches && !runAccess(op, transfer.getBase(), element))
      return false;
  }
  return true;
}

bool Interpreter::runNonAffineAccess(Operation *op, Value memref,
                                     ValueRange indices) {
  SmallVector<int64_t, 4> subscripts;
  for (Value index : indices) {
    int64_t value = 0;
    if (!getValue(op, index, value))
      return false;
    subscripts.push_back(value);
  }
  return runAccess(op, memref, subscripts);
}

bool Interpreter::runAccess(Operation *op, Value memref,
                            ArrayRef<int64_t> subscripts,
                            unsigned operandNumber) {
  auto bound = memrefs.find(memref);
  if (bound == memrefs.end())
    return fail(op, "a memref operand has no buffer");
  // Map the subscripts, view by view, to the buffer's.
  SmallVector<int64_t, 4> element(subscripts.begin(), subscripts.end());
  SmallVector<int64_t, 4> source;
  unsigned at = bound->second;
  while (links[at].kind != MemRefLink::Kind::Buffer) {
    const MemRefLink &link = links[at];
    if (link.kind == MemRefLink::Kind::Strided) {
      source.assign(link.offsets.begin(), link.offsets.end());
      for (auto [view, dim] : llvm::enumerate(link.sourceDims))
        source[dim] += link.strides[view] * element[view];
    } else if (link.kind == MemRefLink::Kind::Expand) {
      // A subscript beyond its size, whose element the IR leaves undefined,
      // touches an element of its own outside the buffer's, as distinct
      // subscripts of one memref do for MLIR's test.
      source.assign(link.sourceRank, 0);
      for (auto [dim, group] : llvm::enumerate(link.groups)) {
        bool inBounds = llvm::all_of(
            ArrayRef<int64_t>(group).drop_front(), [&](int64_t view) {
              return element[view] >= 0 &&
                     element[view] < link.sourceShape[view];
            });
        for (int64_t view : group)
          source[dim] =
              inBounds ? source[dim] * link.sourceShape[view] + element[view]
                       : source[dim] * 4096 + element[view] + 2048;
        if (!inBounds)
          source[dim] -= int64_t(1) << 50;
      }
    } else if (link.kind == MemRefLink::Kind::Permute) {
      source.assign(link.sourceRank, 0);
      for (auto [view, dim] : llvm::enumerate(link.sourceDims))
        source[dim] = element[view];
    } else if (link.kind == MemRefLink::Kind::Linear) {
      int64_t linear = link.offsets.front();
      for (auto [view, stride] : llvm::enumerate(link.strides))
        linear += stride * element[view];
      source.assign(link.sourceRank, 0);
      for (unsigned dim = link.sourceRank; dim-- > 1;) {
        source[dim] = llvm::mod(linear, link.sourceShape[dim]);
        linear = llvm::divideFloorSigned(linear, link.sourceShape[dim]);
      }
      if (link.sourceRank > 0)
        source.front() = linear;
    } else {
      source.assign(link.sourceRank, 0);
      for (auto [view, group] : llvm::enumerate(link.groups)) {
        int64_t linear = element[view];
        for (unsigned position = group.size(); position-- > 1;) {
          int64_t size = link.sourceShape[group[position]];
          source[group[position]] = llvm::mod(linear, size);
          linear = llvm::divideFloorSigned(linear, size);
        }
        source[group.front()] = linear;
      }
    }
    element.swap(source);
    at = link.target;
  }
  return recordExecution(op, element, links[at].target, operandNumber);
}

bool Interpreter::runDealloc(memref::DeallocOp dealloc) {
  auto bound = memrefs.find(dealloc.getMemref());
  if (bound == memrefs.end())
    return fail(dealloc, "a memref operand has no buffer");
  unsigned at = bound->second;
  while (links[at].kind != MemRefLink::Kind::Buffer)
    at = links[at].target;
  unsigned buffer = links[at].target;
  auto type = dyn_cast<MemRefType>(bufferTypes[buffer]);
  if (!type || !type.hasStaticShape())
    return fail(dealloc, "cannot free a buffer of unknown shape");
  // Every element, in row-major order.
  ArrayRef<int64_t> shape = type.getShape();
  SmallVector<int64_t, 4> element(shape.size(), 0);
  if (llvm::is_contained(shape, 0))
    return true;
  while (true) {
    if (!recordExecution(dealloc, element, buffer))
      return false;
    unsigned dim = shape.size();
    while (dim > 0 && ++element[dim - 1] == shape[dim - 1])
      element[--dim] = 0;
    if (dim == 0)
      return true;
  }
}

bool Interpreter::recordExecution(Operation *op, ArrayRef<int64_t> element,
                                  unsigned buffer, unsigned operandNumber) {
  if (static_cast<size_t>(time) == options.maxInstances)
    return fail(nullptr, "too many executions of memory operations");
  // The analysis takes a constant global for never written: a program that
  // writes one is no test of it.
  auto effects = dyn_cast<MemoryEffectOpInterface>(op);
  if (constantBuffers.contains(buffer) && effects &&
      (effects.hasEffect<MemoryEffects::Write>() ||
       effects.hasEffect<MemoryEffects::Free>()))
    return fail(op, "writes a constant global");
  AccessInfo &info = accessInfos.find({op, operandNumber})->second;
  AccessExecutions &executions = *info.executions;
  if (executions.size() == 0)
    executions.rank = element.size();
  else if (executions.rank != element.size())
    return fail(op, "touches buffers of different ranks");
  executions.times.push_back(time++);
  for (Value iv : info.ivs)
    executions.iterations.push_back(values.lookup(iv));
  executions.elements.insert(executions.elements.end(), element.begin(),
                             element.end());
  executions.buffers.push_back(buffer);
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
  if (auto constant = operand.getDefiningOp<arith::ConstantIntOp>()) {
    value = constant.value();
    return true;
  }
  return fail(user, "an index operand has no value");
}

bool Interpreter::getValue(Operation *user, OpFoldResult size, int64_t &value) {
  if (auto attr = dyn_cast<Attribute>(size)) {
    value = cast<IntegerAttr>(attr).getInt();
    return true;
  }
  return getValue(user, cast<Value>(size), value);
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
                                           const InterpreterOptions &options,
                                           ExecutionTrace &trace,
                                           std::string &error) {
  return Interpreter(options, trace, error).run(func);
}

bool ostrel::test::interpretAffineFunction(func::FuncOp func,
                                           ArrayRef<int64_t> indexArguments,
                                           size_t maxInstances,
                                           ExecutionTrace &trace,
                                           std::string &error) {
  InterpreterOptions options;
  options.indexArguments.assign(indexArguments.begin(), indexArguments.end());
  options.maxInstances = maxInstances;
  return interpretAffineFunction(func, options, trace, error);
}
