//===- DependenceTestLimits.cpp - Where MLIR's dependence test is wrong ---===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "DependenceTestLimits.h"

#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "mlir/Dialect/Async/IR/Async.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Interfaces/ViewLikeInterface.h"

#include <limits>

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis::detail;

/// Returns true when two iterations of `forOp`, a loop with constant bounds,
/// can lie further apart than `int64_t` counts: MLIR computes the bounds of
/// distances along such a loop in 64 bits, where they wrap around. Also true
/// for a step that is not positive.
static bool hasUnrepresentableSpan(AffineForOp forOp) {
  // MLIR's verifier lets a step of 0 through; MLIR's test divides by it.
  if (forOp.getStepAsInt() <= 0)
    return true;
  if (!forOp.hasConstantBounds())
    return false;
  int64_t lower = forOp.getConstantLowerBound();
  int64_t upper = forOp.getConstantUpperBound();
  if (upper <= lower)
    return false;
  // The first and the last iteration are the furthest apart. The unsigned
  // difference is exact, since upper > lower.
  uint64_t span = static_cast<uint64_t>(upper) - static_cast<uint64_t>(lower);
  uint64_t step = static_cast<uint64_t>(forOp.getStepAsInt());
  uint64_t largestDistance = (span - 1) / step * step;
  return largestDistance >
         static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

/// Returns whether `op` reads or writes a vector of its memref's elements, as
/// `affine.vector_load` and `affine.vector_store` do. MLIR's test takes such
/// an access for a scalar one at its first index and misses overlapping
/// footprints; an access to one element of a memref of vectors is exact.
static bool accessesSeveralElements(Operation *op) {
  auto read = dyn_cast<AffineReadOpInterface>(op);
  auto write = dyn_cast<AffineWriteOpInterface>(op);
  Value value = read ? read.getValue() : write.getValueToStore();
  MemRefType memrefType = read ? read.getMemRefType() : write.getMemRefType();
  return value.getType() != memrefType.getElementType();
}

/// Returns whether one of `symbols`, the operands of an access's subscripts
/// (once `affine.apply` chains are composed into them) that are no induction
/// variables of the enclosing loops, is no symbol of the affine scope
/// `scope` either. MLIR
/// composes `affine.apply` but builds a wrong access relation for the other
/// valid dimensions, such as the results of `affine.delinearize_index` and
/// `affine.linearize_index` computed inside a loop: their values change from
/// one iteration to the next, which MLIR does not model.
static bool hasOpaqueDimension(ArrayRef<Value> symbols, Region *scope) {
  return llvm::any_of(
      symbols, [&](Value operand) { return !isValidSymbol(operand, scope); });
}

/// Returns the number of `affine.for` operations below `scopeOp` that enclose
/// the place where `value` is defined: its defining operation, or the block
/// that it is an argument of (a loop's `iter_args` count for that loop).
static unsigned getEnclosingForCount(Value value, Operation *scopeOp) {
  unsigned count = 0;
  for (Operation *parent = value.getParentRegion()->getParentOp();
       parent && parent != scopeOp; parent = parent->getParentOp())
    if (isa<AffineForOp>(parent))
      ++count;
  return count;
}

/// Returns whether `value` is memory that the operation defining it
/// allocates: a fresh buffer each time the operation runs.
static bool isFreshAllocation(Value value) {
  Operation *def = value.getDefiningOp();
  return def && hasSingleEffect<MemoryEffects::Allocate>(def, value);
}

/// Returns the value that `memref` is a view of, through any chain of
/// view-like operations, or `memref` itself.
static Value getBaseMemRef(Value memref) {
  while (auto view = memref.getDefiningOp<ViewLikeOpInterface>())
    memref = view.getViewSource();
  return memref;
}

/// Returns the induction variables of the `affine.for` and `affine.parallel`
/// operations around `op` below `scopeOp`, outermost first.
static SmallVector<Value, 6> getScopeLoopIVs(Operation *op,
                                             Operation *scopeOp) {
  SmallVector<Value, 6> ivs;
  for (Operation *parent = op->getParentOp(); parent && parent != scopeOp;
       parent = parent->getParentOp()) {
    if (auto forOp = dyn_cast<AffineForOp>(parent))
      ivs.push_back(forOp.getInductionVar());
    else if (auto parallelOp = dyn_cast<AffineParallelOp>(parent))
      llvm::append_range(ivs, llvm::reverse(parallelOp.getIVs()));
  }
  std::reverse(ivs.begin(), ivs.end());
  return ivs;
}

AccessFacts ostrel::analysis::detail::collectAccessFacts(Operation *op) {
  AccessFacts facts;
  MemRefAccess access(op);
  facts.memref = access.memref;
  facts.baseMemref = getBaseMemRef(access.memref);
  Region *scope = getAffineScope(op);
  Operation *scopeOp = scope ? scope->getParentOp() : nullptr;
  facts.loopIVs = getScopeLoopIVs(op, scopeOp);
  for (auto [position, iv] : llvm::enumerate(facts.loopIVs))
    if (isAffineForInductionVar(iv))
      facts.forPositions.push_back(position);

  // MLIR's dependence test builds the iteration domain of an operation from
  // every affine loop around it (`getAffineIVs`), also beyond an affine scope
  // (a `gpu.launch` inside a loop), while the subscripts see the induction
  // variables outside the scope as symbols: the two are misaligned, and its
  // answers are wrong.
  AffineValueMap accessMap;
  access.getAccessMap(&accessMap);
  for (Value operand : accessMap.getOperands())
    if (!llvm::is_contained(facts.loopIVs, operand))
      facts.symbols.push_back(operand);
  SmallVector<Value, 6> domainIVs;
  getAffineIVs(*op, domainIVs);
  facts.untrusted = domainIVs.size() != facts.loopIVs.size() ||
                    accessesSeveralElements(op) ||
                    hasOpaqueDimension(facts.symbols, scope);
  // An `async.execute` region runs concurrently with what follows it, also
  // with later iterations of the loops around it: MLIR's test knows of no
  // such order.
  facts.untrusted = facts.untrusted || op->getParentOfType<async::ExecuteOp>();
  // MLIR builds the iteration domain of an operation in the else region of
  // an `affine.if` from the condition instead of its negation.
  for (Operation *child = op, *parent = op->getParentOp();
       parent && parent != scopeOp && !facts.untrusted;
       child = parent, parent = parent->getParentOp()) {
    auto ifOp = dyn_cast<AffineIfOp>(parent);
    if (ifOp && child->getParentRegion() == &ifOp.getElseRegion())
      facts.untrusted = true;
    auto forOp = dyn_cast<AffineForOp>(parent);
    if (forOp && hasUnrepresentableSpan(forOp))
      facts.untrusted = true;
  }

  if (!isFreshAllocation(facts.memref))
    facts.memrefVaryingDepth = getEnclosingForCount(facts.memref, scopeOp);
  return facts;
}

unsigned ostrel::analysis::detail::getLoopDimensionDepth(
    const AccessFacts &source, const AccessFacts &destination, unsigned depth) {
  if (depth == 0 || depth > destination.forPositions.size())
    return 0;
  unsigned position = destination.forPositions[depth - 1];
  if (position >= source.loopIVs.size() ||
      source.loopIVs[position] != destination.loopIVs[position])
    return 0;
  // The loops outside a common loop are common too.
  return position + 1;
}

bool ostrel::analysis::detail::mayVaryAcross(Value memref, Operation *loopOp) {
  return !isFreshAllocation(memref) &&
         loopOp->getRegion(0).isAncestor(memref.getParentRegion());
}

unsigned ostrel::analysis::detail::getCommonLoopDimensionCount(
    const AccessFacts &source, const AccessFacts &destination) {
  unsigned count = 0;
  while (count < source.loopIVs.size() && count < destination.loopIVs.size() &&
         source.loopIVs[count] == destination.loopIVs[count])
    ++count;
  return count;
}

bool ostrel::analysis::detail::isUntrustedPair(const AccessFacts &source,
                                               const AccessFacts &destination,
                                               unsigned depth) {
  return source.untrusted || destination.untrusted ||
         depth <= std::max(source.memrefVaryingDepth,
                           destination.memrefVaryingDepth);
}

bool ostrel::analysis::detail::hasImpossibleComponent(
    ArrayRef<DependenceComponent> components) {
  return llvm::any_of(components, [](const DependenceComponent &component) {
    return component.lb && component.ub && *component.lb > *component.ub;
  });
}

DependenceResult::ResultEnum ostrel::analysis::detail::testPair(
    const MemRefAccess &sourceAccess, const MemRefAccess &destAccess,
    unsigned mlirDepth, bool undecided,
    SmallVector<DependenceComponent, 2> &components) {
  if (undecided || mlirDepth == 0)
    return DependenceResult::Failure;
  FlatAffineValueConstraints constraints;
  DependenceResult result = checkMemrefAccessDependence(
      sourceAccess, destAccess, mlirDepth, &constraints, &components,
      /*allowRAR=*/true);
  if (hasImpossibleComponent(components)) {
    components.clear();
    return DependenceResult::Failure;
  }
  return result.value;
}

/// The key of a pair of memrefs, in either order.
static std::pair<Value, Value> getPairKey(Value lhs, Value rhs) {
  if (lhs.getAsOpaquePointer() < rhs.getAsOpaquePointer())
    return {lhs, rhs};
  return {rhs, lhs};
}

MemRefAliasQuery::MemRefAliasQuery(Operation *functionOp,
                                   ArrayRef<AccessFacts> facts)
    : functionOp(functionOp), aliasAnalysis(functionOp) {
  // One representative per memref value.
  llvm::SmallDenseMap<Value, const AccessFacts *, 8> memrefs;
  SmallVector<const AccessFacts *, 8> distinct;
  for (const AccessFacts &access : facts)
    if (memrefs.try_emplace(access.memref, &access).second)
      distinct.push_back(&access);
  for (auto [index, lhs] : llvm::enumerate(distinct))
    for (const AccessFacts *rhs : ArrayRef(distinct).drop_front(index + 1))
      answers[getPairKey(lhs->memref, rhs->memref)] =
          computeMayAlias(*lhs, *rhs);
}

bool MemRefAliasQuery::mayAlias(const AccessFacts &lhs,
                                const AccessFacts &rhs) const {
  auto it = answers.find(getPairKey(lhs.memref, rhs.memref));
  assert(it != answers.end() && "a memref the query was not built for");
  return it->second;
}

bool MemRefAliasQuery::computeMayAlias(const AccessFacts &lhs,
                                       const AccessFacts &rhs) {
  Value lhsBase = lhs.baseMemref;
  Value rhsBase = rhs.baseMemref;
  auto isFunctionArgument = [&](Value value) {
    auto argument = dyn_cast<BlockArgument>(value);
    return argument && argument.getOwner()->getParentOp() == functionOp &&
           argument.getOwner()->isEntryBlock();
  };
  if (lhsBase != rhsBase && isFunctionArgument(lhsBase) &&
      isFunctionArgument(rhsBase))
    return false;
  auto lhsGlobal = lhsBase.getDefiningOp<memref::GetGlobalOp>();
  auto rhsGlobal = rhsBase.getDefiningOp<memref::GetGlobalOp>();
  if (lhsGlobal && rhsGlobal)
    return lhsGlobal.getNameAttr() == rhsGlobal.getNameAttr();
  return !aliasAnalysis.alias(lhs.memref, rhs.memref).isNo();
}
