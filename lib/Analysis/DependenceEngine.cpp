//===- DependenceEngine.cpp - Pair tests on reused relations --------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "DependenceEngine.h"

#include "DependenceTestLimits.h"
#include "IterationDomains.h"
#include "MemoryOperations.h"

#include "mlir/Analysis/Presburger/Simplex.h"
#include "mlir/Dialect/Affine/Analysis/AffineStructures.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "mlir/Interfaces/VectorInterfaces.h"
#include "mlir/Interfaces/ViewLikeInterface.h"

#include <limits>

using namespace mlir;
using namespace mlir::affine;
using namespace mlir::presburger;
using namespace ostrel::analysis::detail;

/// Returns the blocks around `op`, its own first, up to the first block held
/// by an operation that starts an affine scope (or a null block where there
/// is none): the chain in which MLIR looks for a block common to two
/// accesses.
static SmallVector<Block *, 4> getScopeBlocks(Operation *op) {
  SmallVector<Block *, 4> blocks;
  Block *block = op->getBlock();
  while (block && !block->getParentOp()->hasTrait<OpTrait::AffineScope>()) {
    blocks.push_back(block);
    block = block->getParentOp()->getBlock();
  }
  blocks.push_back(block);
  return blocks;
}

/// Returns whether the chains of `lhs` and `rhs` share a block other than
/// null, comparing them from their outermost ends.
static bool haveCommonBlock(ArrayRef<Block *> lhs, ArrayRef<Block *> rhs) {
  Block *common = nullptr;
  for (auto [lhsBlock, rhsBlock] :
       llvm::zip(llvm::reverse(lhs), llvm::reverse(rhs))) {
    if (lhsBlock != rhsBlock)
      break;
    common = lhsBlock;
  }
  return common != nullptr;
}

/// Returns the relations of `op` over the disjuncts of its iteration domain
/// as it is, each covering every element that `op` touches; none where they
/// cannot be built.
static std::optional<SmallVector<IntegerRelation, 1>>
buildExactRelations(Operation *op, const AffineValueMap &accessMap) {
  SmallVector<FlatAffineValueConstraints, 1> domains;
  if (failed(getIterationDomains(op, kMaxDomainDisjuncts, domains)))
    return std::nullopt;
  SmallVector<IntegerRelation, 1> relations;
  for (const FlatAffineValueConstraints &domain : domains) {
    IntegerRelation &relation =
        relations.emplace_back(PresburgerSpace::getRelationSpace());
    if (failed(getAccessRelation(accessMap, domain, relation)) ||
        failed(addVectorLanes(op, relation)))
      return std::nullopt;
  }
  return relations;
}

/// Returns why the relations of `op`, which needs exact ones, left a pair
/// undecided: its vector, the innermost `affine.if` whose else region holds
/// it, or an index operation of its subscripts.
static ostrel::analysis::FailureCause getExactRelationCause(Operation *op) {
  if (touchesSeveralElements(op))
    return {ostrel::analysis::FailureReason::VectorAccess, op};
  if (Value subscript = findIndexOpSubscript(op))
    return {ostrel::analysis::FailureReason::OpaqueSubscript, op, subscript};
  SmallVector<Operation *, 6> enclosing;
  getEnclosingAffineOps(*op, &enclosing);
  for (Operation *parent : llvm::reverse(enclosing)) {
    auto ifOp = dyn_cast<AffineIfOp>(parent);
    if (ifOp && ifOp.getElseRegion().isAncestor(op->getParentRegion()))
      return {ostrel::analysis::FailureReason::ElseRegion, ifOp};
  }
  return {ostrel::analysis::FailureReason::MLIRUndecided};
}

/// Returns the SSA value of each domain variable of `relation`.
static SmallVector<Value, 6> getDomainValues(const IntegerRelation &relation) {
  SmallVector<Value, 6> values;
  const PresburgerSpace &space = relation.getSpace();
  for (unsigned index = 0, end = relation.getNumDomainVars(); index != end;
       ++index)
    values.push_back(space.isUsingIds()
                         ? space.getId(VarKind::Domain, index).getValue<Value>()
                         : Value());
  return values;
}

AccessRelation AccessRelation::build(Operation *op) {
  AccessRelation access;
  access.memref = getAccessedMemRef(op);
  access.analysisScope = getAffineAnalysisScope(op);
  access.blocks = getScopeBlocks(op);
  access.accessMap = getComposedAccessMap(op);
  access.needsExactRelation = detail::needsExactRelation(op);
  if (access.needsExactRelation)
    access.exactRelations = buildExactRelations(op, access.accessMap);
  access.viewLayout = getStaticViewLayout(access.memref);
  access.composesIndexOps = hasComposableIndexOps(op);
  access.overlappingLayout = hasOverlappingLayout(access.memref.getType());
  // MLIR's test takes no vector transfer: its exact relations stand alone.
  access.isTransfer = isa<VectorTransferOpInterface>(op);
  if (access.isTransfer)
    return access;
  IntegerRelation relation(PresburgerSpace::getRelationSpace());
  if (failed(MemRefAccess(op).getAccessRelation(relation)))
    return access;
  access.domainValues = getDomainValues(relation);
  access.relation = std::move(relation);
  return access;
}

std::vector<const void *>
AccessRelation::getInputsKey(Operation *op, const AccessRelation &access) {
  const AffineValueMap &accessMap = access.accessMap;
  SmallVector<Operation *, 6> enclosing;
  getEnclosingAffineOps(*op, &enclosing);
  std::vector<const void *> key;
  key.push_back(access.memref.getAsOpaquePointer());
  key.push_back(access.analysisScope);
  key.push_back(accessMap.getAffineMap().getAsOpaquePointer());
  // Counts keep the variable-length parts apart.
  key.push_back(reinterpret_cast<const void *>(accessMap.getNumOperands()));
  for (Value operand : accessMap.getOperands())
    key.push_back(operand.getAsOpaquePointer());
  key.push_back(reinterpret_cast<const void *>(enclosing.size()));
  llvm::append_range(key, enclosing);
  llvm::append_range(key, access.blocks);
  // A vector access touches more than its subscripts say: a transfer, along
  // the dimensions of its permutation map and within its memref's bounds.
  if (access.needsExactRelation) {
    if (auto transfer = dyn_cast<VectorTransferOpInterface>(op)) {
      key.push_back(op->getName().getAsOpaquePointer());
      key.push_back(transfer.getVectorType().getAsOpaquePointer());
      key.push_back(transfer.getPermutationMap().getAsOpaquePointer());
      key.push_back(transfer.getBase().getType().getAsOpaquePointer());
      return key;
    }
    auto read = dyn_cast<AffineReadOpInterface>(op);
    Type valueType =
        read ? read.getValue().getType()
             : cast<AffineWriteOpInterface>(op).getValueToStore().getType();
    key.push_back(valueType.getAsOpaquePointer());
  }
  return key;
}

void DependenceEngine::addOperations(ArrayRef<Operation *> ops) {
  // MLIR's own test needs no relations but for the exact pairs, which it
  // cannot answer: those with an operation that needs exact relations, and
  // those of two memrefs of one buffer, one of them a view.
  if (useMLIRDependenceTest && llvm::none_of(ops, [](Operation *op) {
        return needsExactRelation(op) ||
               getAccessedMemRef(op).getDefiningOp<ViewLikeOpInterface>();
      }))
    return;
  // On this thread: the relations cost little beside the pairs, and MLIR
  // initialises some of its statics on first use.
  for (Operation *op : ops)
    (void)getOrBuild(op);
}

SmallVector<SmallVector<unsigned, 1>, 8>
DependenceEngine::groupByClass(ArrayRef<Operation *> ops) const {
  SmallVector<SmallVector<unsigned, 1>, 8> groups;
  llvm::DenseMap<unsigned, unsigned> groupOfClass;
  for (auto [index, op] : llvm::enumerate(ops)) {
    if (useMLIRDependenceTest) {
      groups.emplace_back().push_back(index);
      continue;
    }
    auto [it, inserted] =
        groupOfClass.try_emplace(accesses.at(op)->classId, groups.size());
    if (inserted)
      groups.emplace_back();
    groups[it->second].push_back(index);
  }
  return groups;
}

void DependenceEngine::forgetOperation(Operation *op) { accesses.erase(op); }

bool DependenceEngine::needsExact(Operation *op) {
  // The engine's relations know; MLIR's test builds them only for functions
  // with such operations.
  if (!useMLIRDependenceTest)
    return getOrBuild(op).needsExactRelation;
  auto it = accesses.find(op);
  return it != accesses.end() ? it->second->needsExactRelation
                              : needsExactRelation(op);
}

const AccessRelation &DependenceEngine::getOrBuild(Operation *op) {
  auto it = accesses.find(op);
  if (it != accesses.end())
    return *it->second;
  auto access = std::make_unique<AccessRelation>(AccessRelation::build(op));
  auto [classIt, inserted] = classes.try_emplace(
      AccessRelation::getInputsKey(op, *access), classes.size());
  access->classId = classIt->second;
  return *(accesses[op] = std::move(access));
}

/// Returns the loop dimensions that the domains `source` and `destination`
/// share: the leading variables that are one induction variable of an
/// `affine.for` or `affine.parallel` in both. Each is named by its
/// `affine.for`, or null for a dimension of `affine.parallel`.
static SmallVector<Operation *, 4> getCommonLoops(ArrayRef<Value> source,
                                                  ArrayRef<Value> destination) {
  SmallVector<Operation *, 4> loops;
  for (auto [srcValue, dstValue] : llvm::zip(source, destination)) {
    auto isLoopDimension = [](Value value) {
      return isAffineForInductionVar(value) ||
             isAffineParallelInductionVar(value);
    };
    if (!isLoopDimension(srcValue) || !isLoopDimension(dstValue) ||
        srcValue != dstValue)
      break;
    loops.push_back(getForInductionVarOwner(srcValue).getOperation());
  }
  return loops;
}

/// Returns the bytes of everything MLIR's steps after the composition read:
/// the counts of the set's variables by verdict, its constraints, the number of
/// source dimensions and the common loops. Empty when a coefficient exceeds
/// 64 bits.
static std::string getProblem(const IntegerPolyhedron &set,
                              unsigned numSourceDims,
                              ArrayRef<Operation *> commonLoops) {
  SmallVector<int64_t, 64> words = {
      set.getNumDimVars(),        set.getNumSymbolVars(),
      set.getNumLocalVars(),      set.getNumEqualities(),
      set.getNumInequalities(),   numSourceDims,
      int64_t(commonLoops.size())};
  for (Operation *loop : commonLoops)
    words.push_back(reinterpret_cast<intptr_t>(loop));
  auto appendRow = [&](ArrayRef<DynamicAPInt> row) {
    for (const DynamicAPInt &value : row) {
      if (value < std::numeric_limits<int64_t>::min() ||
          value > std::numeric_limits<int64_t>::max())
        return false;
      words.push_back(int64_t(value));
    }
    return true;
  };
  for (unsigned row = 0, e = set.getNumEqualities(); row != e; ++row)
    if (!appendRow(set.getEquality(row)))
      return {};
  for (unsigned row = 0, e = set.getNumInequalities(); row != e; ++row)
    if (!appendRow(set.getInequality(row)))
      return {};
  return std::string(reinterpret_cast<const char *>(words.data()),
                     words.size() * sizeof(int64_t));
}

void DependenceEngine::initPair(const AccessRelation &source,
                                const AccessRelation &destination,
                                PairState &pair) const {
  if (source.memref != destination.memref) {
    pair.verdict = DependenceResult::NoDependence;
    return;
  }
  if (source.analysisScope != destination.analysisScope ||
      !haveCommonBlock(source.blocks, destination.blocks) || !source.relation ||
      !destination.relation) {
    pair.verdict = DependenceResult::Failure;
    return;
  }
  // The destination's elements to its iterations, after the source's
  // iterations to their elements: the source iterations and destination
  // iterations that touch one element.
  IntegerRelation relation = *destination.relation;
  relation.inverse();
  relation.mergeAndCompose(*source.relation);
  relation.convertVarKind(VarKind::Domain, 0, relation.getNumDomainVars(),
                          VarKind::Range, 0);
  IntegerPolyhedron set(std::move(relation));
  pair.numSourceDims = source.domainValues.size();
  pair.commonLoops =
      getCommonLoops(source.domainValues, destination.domainValues);
  pair.problem = getProblem(set, pair.numSourceDims, pair.commonLoops);
  pair.dependenceSet = std::move(set);
}

/// Returns the least integer value of `coeffs` (a row over the columns of
/// `set`) on the integer points of `set`, where there is one and the points
/// lexicographically least by it, then by the variables of `set`, exist.
static std::optional<DynamicAPInt>
getIntegerMinimum(const IntegerPolyhedron &set, ArrayRef<DynamicAPInt> coeffs) {
  // A new first variable equal to the expression, minimized first; symbols
  // as variables, which the lexicographic minimum requires.
  IntegerPolyhedron copy = set;
  copy.convertVarKind(VarKind::Symbol, 0, copy.getNumSymbolVars(),
                      VarKind::SetDim);
  copy.insertVar(VarKind::SetDim, 0);
  SmallVector<DynamicAPInt, 16> row(copy.getNumCols(), DynamicAPInt(0));
  row[0] = 1;
  for (unsigned col = 0, end = coeffs.size(); col < end; ++col)
    row[col + 1] = -coeffs[col];
  copy.addEquality(row);
  MaybeOptimum<SmallVector<DynamicAPInt, 8>> lexMin = copy.findIntegerLexMin();
  if (!lexMin.isBounded())
    return std::nullopt;
  return (*lexMin)[0];
}

/// Returns MLIR's answer at `depth` for the dependence set `dependenceSet`
/// (source iterations, of which there are `numSourceDims`, destination
/// iterations, symbols, locals) whose leading loop dimensions `commonLoops`
/// are common. With `integerExact`, the answer of a pair that MLIR cannot
/// answer (ViewLayouts.h): the set's emptiness by an exact integer test, the
/// distances bounded by the simplex method, which neither MLIR's
/// approximations nor its Fourier-Motzkin blow-ups touch.
static DependenceAnswer answerSetAtDepth(const IntegerPolyhedron &dependenceSet,
                                         unsigned numSourceDims,
                                         ArrayRef<Operation *> commonLoops,
                                         unsigned depth,
                                         bool integerExact = false) {
  DependenceAnswer answer;
  IntegerPolyhedron set = dependenceSet;
  unsigned numCols = set.getNumCols();
  unsigned numCommonLoops = commonLoops.size();

  // The source runs first: equal iterations of the loops outside the depth,
  // a later iteration of the loop at the depth (none beyond the common
  // loops).
  SmallVector<int64_t, 8> row(numCols);
  for (unsigned i = 0, e = std::min(numCommonLoops, depth); i < e; ++i) {
    std::fill(row.begin(), row.end(), 0);
    row[i] = -1;
    row[i + numSourceDims] = 1;
    if (i == depth - 1) {
      row[numCols - 1] = -1;
      set.addInequality(row);
    } else {
      set.addEquality(row);
    }
  }
  if (integerExact ? set.isIntegerEmpty() : set.isEmpty()) {
    answer.verdict = DependenceResult::NoDependence;
    return answer;
  }
  answer.verdict = DependenceResult::HasDependence;
  if (numCommonLoops == 0)
    return answer;
  if (integerExact) {
    Simplex simplex(set);
    answer.components.resize(numCommonLoops);
    for (auto [j, component] : llvm::enumerate(answer.components)) {
      SmallVector<DynamicAPInt, 16> distance(set.getNumCols(), DynamicAPInt(0));
      distance[j] = -1;
      distance[j + numSourceDims] = 1;
      auto [lower, upper] = simplex.computeIntegerBounds(distance);
      auto toInt64 = [](const MaybeOptimum<DynamicAPInt> &bound,
                        int64_t unbounded) {
        if (!bound.isBounded() ||
            *bound < std::numeric_limits<int64_t>::min() ||
            *bound > std::numeric_limits<int64_t>::max())
          return unbounded;
        return int64_t(*bound);
      };
      // The rational bounds, tightened to the integer optimum where the
      // lexicographic minimum finds it.
      if (std::optional<DynamicAPInt> least = getIntegerMinimum(set, distance))
        lower = *least;
      for (DynamicAPInt &coeff : distance)
        coeff = -coeff;
      if (std::optional<DynamicAPInt> least = getIntegerMinimum(set, distance))
        upper = -*least;
      component.op = commonLoops[j];
      component.lb = toInt64(lower, std::numeric_limits<int64_t>::min());
      component.ub = toInt64(upper, std::numeric_limits<int64_t>::max());
    }
    return answer;
  }

  // The distances: one new variable per common loop, equal to the
  // destination's iteration minus the source's, and everything else
  // projected out.
  unsigned numVars = set.getNumVars();
  set.insertVar(VarKind::SetDim, /*pos=*/0, /*num=*/numCommonLoops);
  row.assign(set.getNumCols(), 0);
  for (unsigned j = 0; j < numCommonLoops; ++j) {
    std::fill(row.begin(), row.end(), 0);
    row[j] = 1;
    row[j + numCommonLoops] = 1;
    row[j + numCommonLoops + numSourceDims] = -1;
    set.addEquality(row);
  }
  set.projectOut(numCommonLoops, numVars);
  answer.components.resize(numCommonLoops);
  for (auto [j, component] : llvm::enumerate(answer.components)) {
    component.op = commonLoops[j];
    component.lb = set.getConstantBound64(BoundType::LB, j)
                       .value_or(std::numeric_limits<int64_t>::min());
    component.ub = set.getConstantBound64(BoundType::UB, j)
                       .value_or(std::numeric_limits<int64_t>::max());
  }
  return answer;
}

DependenceAnswer DependenceEngine::answerAtDepth(const PairState &pair,
                                                 unsigned depth) const {
  return answerSetAtDepth(*pair.dependenceSet, pair.numSourceDims,
                          pair.commonLoops, depth);
}

void DependenceEngine::initExactPair(const AccessRelation &source,
                                     const AccessRelation &destination,
                                     PairState &pair) const {
  pair.exact = true;
  bool linearized = source.memref != destination.memref ||
                    source.overlappingLayout || destination.overlappingLayout;
  pair.integerExact = linearized || source.composesIndexOps ||
                      destination.composesIndexOps || source.isTransfer ||
                      destination.isTransfer;
  if (source.analysisScope != destination.analysisScope ||
      !haveCommonBlock(source.blocks, destination.blocks)) {
    pair.verdict = DependenceResult::Failure;
    return;
  }
  // Each operation's relations: its disjuncts, or MLIR's one relation.
  auto getRelations = [](const AccessRelation &access)
      -> std::optional<ArrayRef<IntegerRelation>> {
    if (access.needsExactRelation) {
      if (!access.exactRelations)
        return std::nullopt;
      return ArrayRef<IntegerRelation>(*access.exactRelations);
    }
    if (!access.relation)
      return std::nullopt;
    return ArrayRef<IntegerRelation>(*access.relation);
  };
  std::optional<ArrayRef<IntegerRelation>> sourceRelations =
      getRelations(source);
  std::optional<ArrayRef<IntegerRelation>> destRelations =
      getRelations(destination);
  if (!sourceRelations || !destRelations) {
    pair.verdict = DependenceResult::Failure;
    return;
  }
  // Two memrefs of one buffer, or a memref whose subscripts may name one
  // element twice: the linear positions of their elements in the buffer.
  SmallVector<IntegerRelation, 1> sourceLinear, destLinear;
  if (linearized) {
    if (!source.viewLayout || !destination.viewLayout) {
      pair.verdict = DependenceResult::Failure;
      return;
    }
    auto linearize = [](ArrayRef<IntegerRelation> relations,
                        const StaticViewLayout &layout,
                        SmallVectorImpl<IntegerRelation> &linear) {
      for (const IntegerRelation &relation : relations)
        linearizeRange(linear.emplace_back(relation), layout);
      return ArrayRef<IntegerRelation>(linear);
    };
    sourceRelations =
        linearize(*sourceRelations, *source.viewLayout, sourceLinear);
    destRelations =
        linearize(*destRelations, *destination.viewLayout, destLinear);
  }
  // Every pair of disjuncts, as MLIR composes one pair of relations.
  for (const IntegerRelation &sourceRelation : *sourceRelations) {
    SmallVector<Value, 6> sourceValues = getDomainValues(sourceRelation);
    for (const IntegerRelation &destRelation : *destRelations) {
      IntegerRelation relation = destRelation;
      relation.inverse();
      relation.mergeAndCompose(sourceRelation);
      relation.convertVarKind(VarKind::Domain, 0, relation.getNumDomainVars(),
                              VarKind::Range, 0);
      IntegerPolyhedron set(std::move(relation));
      if (Simplex(set).isEmpty())
        continue;
      DisjunctSet &disjunct = pair.disjunctSets.emplace_back(
          DisjunctSet{std::move(set), unsigned(sourceValues.size()), {}, {}});
      disjunct.commonLoops =
          getCommonLoops(sourceValues, getDomainValues(destRelation));
      disjunct.problem = getProblem(disjunct.set, disjunct.numSourceDims,
                                    disjunct.commonLoops);
      // The integer-exact test answers otherwise: a problem of its own (one
      // byte more than any problem of whole words).
      if (pair.integerExact && !disjunct.problem.empty())
        disjunct.problem.push_back('\1');
    }
  }
  if (pair.disjunctSets.empty())
    pair.verdict = DependenceResult::NoDependence;
}

DependenceAnswer DependenceEngine::answerExactAtDepth(const PairState &pair,
                                                      unsigned depth) {
  // A dependence where one pair of disjuncts has one, its distances the
  // hull of theirs; none where none has.
  DependenceAnswer merged;
  merged.verdict = DependenceResult::NoDependence;
  for (const DisjunctSet &disjunct : pair.disjunctSets) {
    DependenceAnswer answer;
    if (std::optional<DependenceAnswer> known =
            findShared(disjunct.problem, depth)) {
      answer = std::move(*known);
    } else {
      answer = answerSetAtDepth(disjunct.set, disjunct.numSourceDims,
                                disjunct.commonLoops, depth, pair.integerExact);
      addShared(disjunct.problem, depth, answer);
    }
    if (answer.verdict != DependenceResult::HasDependence)
      continue;
    if (merged.verdict == DependenceResult::NoDependence) {
      merged = std::move(answer);
      continue;
    }
    if (answer.components.size() != merged.components.size()) {
      merged.verdict = DependenceResult::Failure;
      merged.components.clear();
      return merged;
    }
    for (auto [component, other] :
         llvm::zip_equal(merged.components, answer.components)) {
      component.lb = std::min(*component.lb, *other.lb);
      component.ub = std::max(*component.ub, *other.ub);
    }
  }
  return merged;
}

DependenceResult::ResultEnum DependenceEngine::testPair(
    Operation *source, Operation *destination, unsigned mlirDepth,
    std::optional<FailureCause> &cause,
    SmallVector<DependenceComponent, 2> &components, PairCache *cache) {
  if (cause)
    return DependenceResult::Failure;
  if (mlirDepth == 0) {
    cause = FailureCause{FailureReason::NestedAffineScope};
    return DependenceResult::Failure;
  }

  DependenceResult::ResultEnum verdict;
  bool sourceExact = needsExact(source);
  bool destExact = needsExact(destination);
  bool exact = sourceExact || destExact;
  // Two memrefs of one buffer, which MLIR takes for two buffers.
  auto isView = [](Operation *op) {
    return bool(getAccessedMemRef(op).getDefiningOp<ViewLikeOpInterface>());
  };
  if (useMLIRDependenceTest && !exact &&
      (getAccessedMemRef(source) == getAccessedMemRef(destination) ||
       (!isView(source) && !isView(destination)))) {
    FlatAffineValueConstraints constraints;
    verdict = checkMemrefAccessDependence(MemRefAccess(source),
                                          MemRefAccess(destination), mlirDepth,
                                          &constraints, &components,
                                          /*allowRAR=*/true)
                  .value;
  } else {
    const AccessRelation &src = getOrBuild(source);
    const AccessRelation &dst = getOrBuild(destination);
    // Different memrefs need no pair state, unless they are views of one
    // buffer, both of static layouts (ViewLayouts.h): then their pairs are
    // exact.
    if (src.memref != dst.memref) {
      if (!src.viewLayout || !dst.viewLayout ||
          src.viewLayout->base != dst.viewLayout->base)
        return DependenceResult::NoDependence;
      exact = true;
    }
    PairState uncached;
    PairState *pair = findOrAddPair(src, dst, cache, uncached);
    if (exact) {
      // Where MLIR's relation is wrong, the same steps on the relations as
      // they are, whichever test answers the other pairs.
      if (!pair->exact)
        initExactPair(src, dst, *pair);
      verdict = pair->verdict.value_or(DependenceResult::HasDependence);
      if (!pair->verdict) {
        if (pair->answers.size() < mlirDepth)
          pair->answers.resize(mlirDepth);
        std::optional<DependenceAnswer> &answer = pair->answers[mlirDepth - 1];
        if (!answer)
          answer = answerExactAtDepth(*pair, mlirDepth);
        verdict = answer->verdict;
        components.assign(answer->components.begin(), answer->components.end());
      }
      // Undecided still: the construct that the exact relations are for.
      if (verdict == DependenceResult::Failure) {
        cause = sourceExact || destExact
                    ? getExactRelationCause(sourceExact ? source : destination)
                    : FailureCause{FailureReason::MayAlias, destination,
                                   src.memref};
        return verdict;
      }
    } else {
      if (!pair->verdict && !pair->dependenceSet) {
        initPair(src, dst, *pair);
        // Ordering constraints only shrink the set, but MLIR's emptiness test
        // (variable elimination with integer tightening) is not exact: it may
        // find the set empty and miss it once the ordering constraints are
        // added. An empty rational relaxation it finds empty with any
        // constraints added, however: then the set is empty at every depth,
        // for MLIR too.
        if (pair->dependenceSet) {
          std::optional<DependenceAnswer> empty = findShared(pair->problem, 0);
          if (!empty) {
            empty.emplace();
            empty->verdict = Simplex(*pair->dependenceSet).isEmpty()
                                 ? DependenceResult::NoDependence
                                 : DependenceResult::HasDependence;
            addShared(pair->problem, 0, *empty);
          }
          if (empty->verdict == DependenceResult::NoDependence) {
            pair->verdict = DependenceResult::NoDependence;
            pair->dependenceSet.reset();
          }
        }
      }
      if (pair->verdict) {
        if (*pair->verdict == DependenceResult::Failure)
          cause = FailureCause{FailureReason::MLIRUndecided};
        return *pair->verdict;
      }
      if (pair->answers.size() < mlirDepth)
        pair->answers.resize(mlirDepth);
      std::optional<DependenceAnswer> &answer = pair->answers[mlirDepth - 1];
      if (!answer) {
        answer = findShared(pair->problem, mlirDepth);
        if (!answer) {
          answer = answerAtDepth(*pair, mlirDepth);
          addShared(pair->problem, mlirDepth, *answer);
        }
      }
      verdict = answer->verdict;
      components.assign(answer->components.begin(), answer->components.end());
    }
  }
  if (hasImpossibleComponent(components)) {
    components.clear();
    cause = FailureCause{FailureReason::WrappedDistance};
    return DependenceResult::Failure;
  }
  if (verdict == DependenceResult::Failure)
    cause = FailureCause{FailureReason::MLIRUndecided};
  return verdict;
}

PairState *DependenceEngine::findOrAddPair(const AccessRelation &source,
                                           const AccessRelation &destination,
                                           PairCache *cache,
                                           PairState &uncached) {
  if (!cache)
    return &uncached;
  return &cache->pairs[{source.classId, destination.classId}];
}

/// Returns whether every result of `map` is an affine expression of its
/// dimensions and symbols, without division or modulo.
static bool isPureAffine(AffineMap map) {
  return llvm::all_of(map.getResults(),
                      [](AffineExpr expr) { return expr.isPureAffine(); });
}

bool DependenceEngine::isSameAccess(Operation *source, Operation *destination,
                                    PairCache *cache) {
  // The lanes of a transfer depend on more than its indices: its pairs take
  // the test.
  if (isa<VectorTransferOpInterface>(source) ||
      isa<VectorTransferOpInterface>(destination))
    return false;
  if (useMLIRDependenceTest)
    return MemRefAccess(source) == MemRefAccess(destination);
  const AccessRelation &src = getOrBuild(source);
  const AccessRelation &dst = getOrBuild(destination);
  if (src.memref != dst.memref)
    return false;
  PairState uncached;
  PairState *pair = findOrAddPair(src, dst, cache, uncached);
  if (!pair->sameAccess) {
    // Identical linear subscripts on identical operands differ by zero.
    const AffineValueMap &lhs = src.accessMap;
    const AffineValueMap &rhs = dst.accessMap;
    bool identical = lhs.getAffineMap() == rhs.getAffineMap() &&
                     lhs.getOperands() == rhs.getOperands() &&
                     isPureAffine(lhs.getAffineMap());
    pair->sameAccess = identical || lhs == rhs;
  }
  return *pair->sameAccess;
}

/// The most bytes that the shared answers of one engine hold per operation
/// it knows (and for 32 operations more, for small functions): beyond, new
/// problems are answered without being kept.
constexpr size_t kMaxSharedBytesPerAccess = size_t(32) << 10;

std::optional<DependenceAnswer> DependenceEngine::findShared(StringRef problem,
                                                             unsigned depth) {
  if (problem.empty())
    return std::nullopt;
  std::lock_guard<std::mutex> lock(sharedMutex);
  auto it = shared.find(problem);
  if (it == shared.end())
    return std::nullopt;
  const SharedAnswers &answers = it->second;
  if (depth == 0) {
    if (!answers.empty)
      return std::nullopt;
    DependenceAnswer answer;
    answer.verdict = *answers.empty ? DependenceResult::NoDependence
                                    : DependenceResult::HasDependence;
    return answer;
  }
  if (depth > answers.answers.size())
    return std::nullopt;
  return answers.answers[depth - 1];
}

void DependenceEngine::addShared(StringRef problem, unsigned depth,
                                 const DependenceAnswer &answer) {
  if (problem.empty())
    return;
  std::lock_guard<std::mutex> lock(sharedMutex);
  auto it = shared.find(problem);
  if (it == shared.end()) {
    size_t bytes = problem.size() + sizeof(SharedAnswers);
    if (sharedBytes + bytes > (accesses.size() + 32) * kMaxSharedBytesPerAccess)
      return;
    sharedBytes += bytes;
    it = shared.try_emplace(problem).first;
  }
  SharedAnswers &answers = it->second;
  if (depth == 0) {
    answers.empty = answer.verdict == DependenceResult::NoDependence;
    return;
  }
  if (answers.answers.size() < depth)
    answers.answers.resize(depth);
  if (!answers.answers[depth - 1]) {
    answers.answers[depth - 1] = answer;
    sharedBytes += sizeof(DependenceAnswer) +
                   answer.components.size() * sizeof(DependenceComponent);
  }
}

/// Returns the bytes that the constraints of `relation` hold.
static size_t getRelationBytes(const IntegerRelation &relation) {
  return (relation.getNumEqualities() + relation.getNumInequalities()) *
             relation.getNumCols() * sizeof(DynamicAPInt) +
         sizeof(IntegerRelation);
}

size_t DependenceEngine::getMemoryFootprint() const {
  size_t bytes = sharedBytes;
  for (const auto &item : accesses) {
    bytes += sizeof(AccessRelation) + sizeof(item);
    if (item.second->relation)
      bytes += getRelationBytes(*item.second->relation);
  }
  return bytes;
}

size_t PairCache::getMemoryFootprint() const {
  size_t bytes = 0;
  for (const auto &item : pairs) {
    bytes += sizeof(item) + item.second.problem.size();
    if (item.second.dependenceSet)
      bytes += getRelationBytes(*item.second.dependenceSet);
    for (const std::optional<DependenceAnswer> &answer : item.second.answers)
      bytes += sizeof(answer) +
               (answer ? answer->components.size() * sizeof(DependenceComponent)
                       : 0);
  }
  return bytes;
}
