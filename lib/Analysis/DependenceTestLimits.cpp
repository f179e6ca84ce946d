//===- DependenceTestLimits.cpp - Where MLIR's dependence test is wrong ---===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "DependenceTestLimits.h"
#include "IterationDomains.h"
#include "IterationOrder.h"
#include "MemoryOperations.h"
#include "ViewLayouts.h"

#include "mlir/Analysis/Presburger/IntegerRelation.h"
#include "mlir/Analysis/Presburger/Simplex.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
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
using namespace ostrel::analysis;
using namespace ostrel::analysis::detail;

/// Returns true when the first and the last iteration of a loop dimension
/// from `lower` to `upper` by `step` (a positive one) lie further apart than
/// `int64_t` counts: MLIR computes the bounds of distances in 64 bits, where
/// they wrap around.
static bool isSpanBeyondInt64(int64_t lower, int64_t upper, int64_t step) {
  if (upper <= lower)
    return false;
  // The unsigned difference is exact, since upper > lower.
  uint64_t span = static_cast<uint64_t>(upper) - static_cast<uint64_t>(lower);
  uint64_t largestDistance =
      (span - 1) / static_cast<uint64_t>(step) * static_cast<uint64_t>(step);
  return largestDistance >
         static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

/// Returns true when two iterations of `forOp`, a loop with constant bounds,
/// can lie further apart than `int64_t` counts. Also true for a step that is
/// not positive.
static bool hasUnrepresentableSpan(AffineForOp forOp) {
  // MLIR's verifier lets a step of 0 through; MLIR's test divides by it.
  if (forOp.getStepAsInt() <= 0)
    return true;
  return forOp.hasConstantBounds() &&
         isSpanBeyondInt64(forOp.getConstantLowerBound(),
                           forOp.getConstantUpperBound(), forOp.getStepAsInt());
}

/// Returns whether the loop dimension `inductionVar`, of an `affine.for` or
/// `affine.parallel`, has constant bounds (one constant each).
static bool hasConstantBounds(Value inductionVar) {
  auto argument = cast<BlockArgument>(inductionVar);
  Operation *owner = argument.getOwner()->getParentOp();
  if (auto forOp = dyn_cast<AffineForOp>(owner))
    return forOp.hasConstantBounds();
  auto parallelOp = cast<AffineParallelOp>(owner);
  unsigned dim = argument.getArgNumber();
  return parallelOp.getLowerBoundMap(dim).isSingleConstant() &&
         parallelOp.getUpperBoundMap(dim).isSingleConstant();
}

/// Returns true when a dimension of `parallelOp` with constant bounds has
/// two iterations further apart than `int64_t` counts, or a step that is not
/// positive.
static bool hasUnrepresentableSpan(AffineParallelOp parallelOp) {
  for (unsigned dim = 0, e = parallelOp.getNumDims(); dim < e; ++dim) {
    int64_t step = parallelOp.getSteps()[dim];
    if (step <= 0)
      return true;
    AffineMap lowerMap = parallelOp.getLowerBoundMap(dim);
    AffineMap upperMap = parallelOp.getUpperBoundMap(dim);
    if (lowerMap.isSingleConstant() && upperMap.isSingleConstant() &&
        isSpanBeyondInt64(lowerMap.getSingleConstantResult(),
                          upperMap.getSingleConstantResult(), step))
      return true;
  }
  return false;
}

/// Returns the first of the loop dimensions `loopIVs` along which, in the
/// iteration domain of `op`, two iterations lie further apart than `int64_t`
/// counts (null for none), for some values of the symbols, every index value
/// (induction variables and symbols alike) being a 64-bit integer. MLIR
/// computes the bounds of distances in 64 bits, where they wrap around; this
/// bounds the distances exactly, over two copies of the domain that share their
/// symbols, with integer programming. Only dimensions whose bounds are not
/// constants are asked: hasUnrepresentableSpan decides the others.
static Value findUnrepresentableSpanIn(const FlatAffineValueConstraints &domain,
                                       ArrayRef<Value> asked);

static Value findUnrepresentableDomainSpan(Operation *op,
                                           ArrayRef<Value> loopIVs) {
  SmallVector<Value, 6> asked;
  for (Value iv : loopIVs)
    if (!hasConstantBounds(iv))
      asked.push_back(iv);
  if (asked.empty())
    return nullptr;
  // The domain as it is: a union of disjuncts in an else region. Where it
  // cannot be built, the dependence test fails as well.
  SmallVector<FlatAffineValueConstraints, 1> domains;
  if (failed(getIterationDomains(op, kMaxDomainDisjuncts, domains)))
    return nullptr;
  for (const FlatAffineValueConstraints &domain : domains)
    if (Value iv = findUnrepresentableSpanIn(domain, asked))
      return iv;
  return nullptr;
}

/// Returns the first of the induction variables `asked` along which two
/// points of `domain` (an iteration domain, its dimensions the loop
/// dimensions) lie more than `INT64_MAX` apart, every index value a 64-bit
/// integer; null for none.
static Value findUnrepresentableSpanIn(const FlatAffineValueConstraints &domain,
                                       ArrayRef<Value> asked) {

  // Two copies of the domain's dimensions and locals, one set of symbols:
  // [dims, dims', symbols, locals, locals'].
  using presburger::DynamicAPInt;
  unsigned numDims = domain.getNumDimVars();
  unsigned numSymbols = domain.getNumSymbolVars();
  unsigned numLocals = domain.getNumLocalVars();
  unsigned numVars = 2 * numDims + numSymbols + 2 * numLocals;
  presburger::IntegerPolyhedron pair(presburger::PresburgerSpace::getSetSpace(
      numVars, /*numSymbols=*/0, /*numLocals=*/0));
  auto column = [&](unsigned var, bool second) {
    if (var < numDims)
      return var + (second ? numDims : 0);
    if (var < numDims + numSymbols)
      return var + numDims;
    return var + numDims + (second ? numLocals : 0);
  };
  auto copyRow = [&](ArrayRef<DynamicAPInt> row, bool second) {
    SmallVector<DynamicAPInt, 16> copied(numVars + 1, DynamicAPInt(0));
    for (unsigned var = 0, e = domain.getNumVars(); var < e; ++var)
      copied[column(var, second)] = row[var];
    copied[numVars] = row.back();
    return copied;
  };
  for (bool second : {false, true}) {
    for (unsigned i = 0, e = domain.getNumInequalities(); i < e; ++i)
      pair.addInequality(copyRow(domain.getInequality(i), second));
    for (unsigned i = 0, e = domain.getNumEqualities(); i < e; ++i)
      pair.addEquality(copyRow(domain.getEquality(i), second));
  }
  // Induction variables and symbols are 64-bit index values.
  DynamicAPInt minValue(std::numeric_limits<int64_t>::min());
  DynamicAPInt maxValue(std::numeric_limits<int64_t>::max());
  for (unsigned var = 0; var < 2 * numDims + numSymbols; ++var) {
    SmallVector<DynamicAPInt, 16> row(numVars + 1, DynamicAPInt(0));
    row[var] = 1;
    row[numVars] = -minValue;
    pair.addInequality(row);
    row[var] = -1;
    row[numVars] = maxValue;
    pair.addInequality(row);
  }

  presburger::Simplex simplex(pair);
  if (simplex.isEmpty())
    return nullptr;
  for (Value iv : asked) {
    unsigned position = 0;
    if (!domain.findVar(iv, &position) || position >= numDims)
      return iv;
    // The largest distance: the second copy's value minus the first's.
    SmallVector<DynamicAPInt, 16> distance(numVars + 1, DynamicAPInt(0));
    distance[position + numDims] = 1;
    distance[position] = -1;
    // The rational optimum bounds the integer one from above, and is cheap.
    presburger::MaybeOptimum<presburger::Fraction> rational =
        simplex.computeOptimum(presburger::Simplex::Direction::Up, distance);
    if (rational.isBounded() && *rational <= presburger::Fraction(maxValue, 1))
      continue;
    auto [lowest, highest] = simplex.computeIntegerBounds(distance);
    if (!highest.isBounded() || *highest > maxValue)
      return iv;
  }
  return nullptr;
}

/// Returns the first of `symbols`, the operands of an access's subscripts
/// (once `affine.apply` chains are composed into them) that are no induction
/// variables of the enclosing loops, that is no symbol of the affine scope
/// `scope` either, or null. MLIR composes `affine.apply` but builds a wrong
/// access relation for the other valid dimensions, such as the results of
/// `affine.delinearize_index` and `affine.linearize_index` computed inside a
/// loop: their values change from one iteration to the next, which MLIR does
/// not model.
static Value findOpaqueDimension(ArrayRef<Value> symbols, Region *scope) {
  for (Value operand : symbols)
    if (!isValidSymbol(operand, scope))
      return operand;
  return nullptr;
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
  facts.op = op;
  facts.memref = getAccessedMemRef(op);
  facts.baseMemref = getBaseMemRef(facts.memref);
  facts.writes = isWriteAccess(op);
  if (auto getGlobal = facts.baseMemref.getDefiningOp<memref::GetGlobalOp>()) {
    auto global = SymbolTable::lookupNearestSymbolFrom<memref::GlobalOp>(
        getGlobal, getGlobal.getNameAttr());
    facts.readsConstantGlobal = global && global.getConstant();
  }
  Region *scope = getAffineScope(op);
  Operation *scopeOp = scope ? scope->getParentOp() : nullptr;
  facts.loopIVs = getScopeLoopIVs(op, scopeOp);
  SmallVector<AffineForOp, 6> forLoops;
  getAffineForIVs(*op, &forLoops);
  for (AffineForOp forOp : forLoops)
    facts.forLoops.push_back(forOp);
  for (auto [position, iv] : llvm::enumerate(facts.loopIVs))
    if (isAffineForInductionVar(iv))
      facts.forPositions.push_back(position);

  // MLIR's dependence test builds the iteration domain of an operation from
  // every affine loop around it (`getAffineIVs`), also beyond an affine scope
  // (a `gpu.launch` inside a loop), while the subscripts see the induction
  // variables outside the scope as symbols: the two are misaligned, and its
  // answers are wrong.
  // Index operations with constant bases compose into the subscripts
  // (ViewLayouts.h), and the engine builds their relation exactly.
  AffineValueMap accessMap = getComposedAccessMap(op);
  for (Value operand : accessMap.getOperands())
    if (!llvm::is_contained(facts.loopIVs, operand))
      facts.symbols.push_back(operand);
  SmallVector<Value, 6> domainIVs;
  getAffineIVs(*op, domainIVs);
  if (domainIVs.size() != facts.loopIVs.size())
    facts.untrusted = FailureCause{FailureReason::NestedAffineScope, scopeOp};
  else if (Value opaque = findOpaqueDimension(facts.symbols, scope))
    facts.untrusted = FailureCause{FailureReason::OpaqueSubscript, op, opaque};
  // An `async.execute` region runs concurrently with what follows it, also
  // with later iterations of the loops around it: MLIR's test knows of no
  // such order.
  else if (auto execute = op->getParentOfType<async::ExecuteOp>())
    facts.untrusted = FailureCause{FailureReason::ConcurrentRegion, execute};
  // MLIR takes a vector of the memref's elements for its first element, and
  // builds the iteration domain of an operation in the else region of an
  // `affine.if` from the condition instead of its negation: the engine
  // builds both as they are (IterationDomains.h).
  facts.needsExactRelation = needsExactRelation(op);
  for (Operation *parent = op->getParentOp();
       parent && parent != scopeOp && !facts.untrusted;
       parent = parent->getParentOp()) {
    auto forOp = dyn_cast<AffineForOp>(parent);
    if (forOp && hasUnrepresentableSpan(forOp))
      facts.untrusted = FailureCause{FailureReason::UnrepresentableSpan, forOp};
    auto parallelOp = dyn_cast<AffineParallelOp>(parent);
    if (parallelOp && hasUnrepresentableSpan(parallelOp))
      facts.untrusted =
          FailureCause{FailureReason::UnrepresentableSpan, parallelOp};
  }
  if (!facts.untrusted) {
    if (Value iv = findUnrepresentableDomainSpan(op, facts.loopIVs))
      facts.untrusted =
          FailureCause{FailureReason::UnrepresentableSpan,
                       cast<BlockArgument>(iv).getOwner()->getParentOp()};
  }

  if (std::optional<StaticViewLayout> layout =
          getStaticViewLayout(facts.memref))
    facts.staticBase = layout->base;
  Value memory = getNamedMemory(facts);
  if (!isFreshAllocation(memory))
    facts.memrefVaryingDepth = getEnclosingForCount(memory, scopeOp);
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

unsigned ostrel::analysis::detail::getCommonForLoopCount(
    const AccessFacts &source, const AccessFacts &destination) {
  unsigned count = 0;
  while (count < source.forLoops.size() &&
         count < destination.forLoops.size() &&
         source.forLoops[count] == destination.forLoops[count])
    ++count;
  return count;
}

unsigned ostrel::analysis::detail::getCommonLoopDimensionCount(
    const AccessFacts &source, const AccessFacts &destination) {
  unsigned count = 0;
  while (count < source.loopIVs.size() && count < destination.loopIVs.size() &&
         source.loopIVs[count] == destination.loopIVs[count])
    ++count;
  return count;
}

std::optional<FailureCause> ostrel::analysis::detail::getUntrustedCause(
    const AccessFacts &source, const AccessFacts &destination, unsigned depth) {
  if (source.untrusted)
    return source.untrusted;
  if (destination.untrusted)
    return destination.untrusted;
  for (const AccessFacts *facts : {&source, &destination})
    if (depth <= facts->memrefVaryingDepth)
      return FailureCause{FailureReason::VaryingMemRef, facts->op,
                          facts->memref};
  return std::nullopt;
}

std::optional<FailureCause>
ostrel::analysis::detail::getRecomputedCause(const AccessFacts &facts,
                                             Operation *root) {
  if (mayBeRecomputedWithin(getNamedMemory(facts), root))
    return FailureCause{FailureReason::VaryingMemRef, facts.op, facts.memref};
  for (Value symbol : facts.symbols)
    if (mayBeRecomputedWithin(symbol, root))
      return FailureCause{FailureReason::VaryingSymbol, facts.op, symbol};
  return std::nullopt;
}

std::optional<FailureCause>
ostrel::analysis::detail::getMayAliasCause(const AccessFacts &destination,
                                           const AccessFacts &source) {
  if (source.staticBase && source.staticBase == destination.staticBase)
    return std::nullopt;
  return FailureCause{FailureReason::MayAlias, destination.op, source.memref};
}

bool ostrel::analysis::detail::hasImpossibleComponent(
    ArrayRef<DependenceComponent> components) {
  return llvm::any_of(components, [](const DependenceComponent &component) {
    return component.lb && component.ub && *component.lb > *component.ub;
  });
}

/// The key of a pair of memrefs, in either order.
static std::pair<Value, Value> getPairKey(Value lhs, Value rhs) {
  if (lhs.getAsOpaquePointer() < rhs.getAsOpaquePointer())
    return {lhs, rhs};
  return {rhs, lhs};
}

MemRefAliasQuery::MemRefAliasQuery(Operation *functionOp,
                                   ArrayRef<AccessFacts> facts,
                                   bool distinctArguments)
    : functionOp(functionOp), distinctArguments(distinctArguments),
      aliasAnalysis(functionOp) {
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

bool MemRefAliasQuery::mayOverlap(const AccessFacts &lhs,
                                  const AccessFacts &rhs) const {
  // A constant global is never written: a write touches other memory.
  if ((lhs.writes && rhs.readsConstantGlobal) ||
      (rhs.writes && lhs.readsConstantGlobal))
    return false;
  return mayAlias(lhs, rhs);
}

bool MemRefAliasQuery::computeMayAlias(const AccessFacts &lhs,
                                       const AccessFacts &rhs) {
  // Views of static layouts of one buffer: the engine compares them.
  if (lhs.staticBase && lhs.staticBase == rhs.staticBase)
    return true;
  Value lhsBase = lhs.baseMemref;
  Value rhsBase = rhs.baseMemref;
  auto isFunctionArgument = [&](Value value) {
    auto argument = dyn_cast<BlockArgument>(value);
    return argument && argument.getOwner()->getParentOp() == functionOp &&
           argument.getOwner()->isEntryBlock();
  };
  if (lhsBase != rhsBase && isFunctionArgument(lhsBase) &&
      isFunctionArgument(rhsBase)) {
    // Arguments of different element types name different buffers either
    // way; under the caller's promise, so do all distinct arguments.
    auto lhsType = cast<BaseMemRefType>(lhsBase.getType());
    auto rhsType = cast<BaseMemRefType>(rhsBase.getType());
    return !distinctArguments &&
           lhsType.getElementType() == rhsType.getElementType();
  }
  auto lhsGlobal = lhsBase.getDefiningOp<memref::GetGlobalOp>();
  auto rhsGlobal = rhsBase.getDefiningOp<memref::GetGlobalOp>();
  if (lhsGlobal && rhsGlobal)
    return lhsGlobal.getNameAttr() == rhsGlobal.getNameAttr();
  // A buffer allocated in the function is new memory: no global and no
  // argument, which existed before the call, can name any of it.
  auto isGlobalOrArgument = [&](Value value) {
    return isFunctionArgument(value) ||
           value.getDefiningOp<memref::GetGlobalOp>();
  };
  if ((isFreshAllocation(lhsBase) && isGlobalOrArgument(rhsBase)) ||
      (isFreshAllocation(rhsBase) && isGlobalOrArgument(lhsBase)))
    return false;
  return !aliasAnalysis.alias(lhs.memref, rhs.memref).isNo();
}
