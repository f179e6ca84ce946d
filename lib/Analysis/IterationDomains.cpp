//===- IterationDomains.cpp - Iteration domains as they really are --------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "IterationDomains.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "mlir/IR/IntegerSet.h"
#include "mlir/Interfaces/VectorInterfaces.h"

#include <algorithm>

using namespace mlir;
using namespace mlir::affine;
using namespace mlir::presburger;
using namespace ostrel::analysis;

/// Returns whether `op` lies in the else region of `ifOp`.
static bool isInElseRegionOf(Operation *op, AffineIfOp ifOp) {
  return ifOp.getElseRegion().isAncestor(op->getParentRegion());
}

bool ostrel::analysis::detail::isInElseRegion(Operation *op) {
  SmallVector<Operation *, 6> enclosing;
  getEnclosingAffineOps(*op, &enclosing);
  return llvm::any_of(enclosing, [&](Operation *parent) {
    auto ifOp = dyn_cast<AffineIfOp>(parent);
    return ifOp && isInElseRegionOf(op, ifOp);
  });
}

bool ostrel::analysis::detail::touchesSeveralElements(Operation *op) {
  if (isa<VectorTransferOpInterface>(op))
    return true;
  auto read = dyn_cast<AffineReadOpInterface>(op);
  auto write = dyn_cast<AffineWriteOpInterface>(op);
  Type valueType =
      read ? read.getValue().getType() : write.getValueToStore().getType();
  MemRefType memrefType = read ? read.getMemRefType() : write.getMemRefType();
  return valueType != memrefType.getElementType();
}

/// Returns, in `negations`, one constraint `e >= 0` per way in which the
/// condition of `ifOp`, over `operands`, can fail: `-c - 1 >= 0` for each
/// inequality `c >= 0`, and `c - 1 >= 0` and `-c - 1 >= 0` for each equality
/// `c == 0`. Fails when a constraint is not purely affine.
static LogicalResult
getNegatedConstraints(AffineIfOp ifOp, IntegerSet &set,
                      SmallVectorImpl<Value> &operands,
                      SmallVectorImpl<AffineExpr> &negations) {
  set = ifOp.getIntegerSet();
  operands.assign(ifOp.getOperands().begin(), ifOp.getOperands().end());
  canonicalizeSetAndOperands(&set, &operands);
  for (unsigned index = 0, end = set.getNumConstraints(); index != end;
       ++index) {
    AffineExpr constraint = set.getConstraint(index);
    if (!constraint.isPureAffine())
      return failure();
    negations.push_back(-constraint - 1);
    if (set.isEq(index))
      negations.push_back(constraint - 1);
  }
  return success();
}

LogicalResult ostrel::analysis::detail::getIterationDomains(
    Operation *op, unsigned maxDisjuncts,
    SmallVectorImpl<FlatAffineValueConstraints> &domains) {
  SmallVector<Operation *, 6> enclosing;
  getEnclosingAffineOps(*op, &enclosing);
  SmallVector<Operation *, 6> indexSetOps;
  SmallVector<AffineIfOp, 2> elseIfs;
  for (Operation *parent : enclosing) {
    auto ifOp = dyn_cast<AffineIfOp>(parent);
    if (ifOp && isInElseRegionOf(op, ifOp))
      elseIfs.push_back(ifOp);
    else
      indexSetOps.push_back(parent);
  }

  domains.clear();
  FlatAffineValueConstraints &base = domains.emplace_back();
  if (failed(getIndexSet(indexSetOps, &base)))
    return failure();

  for (AffineIfOp ifOp : elseIfs) {
    IntegerSet set;
    SmallVector<Value, 4> operands;
    SmallVector<AffineExpr, 4> negations;
    if (failed(getNegatedConstraints(ifOp, set, operands, negations)))
      return failure();
    SmallVector<FlatAffineValueConstraints, 4> disjuncts;
    for (const FlatAffineValueConstraints &domain : domains) {
      for (AffineExpr negation : negations) {
        FlatAffineValueConstraints condition(
            IntegerSet::get(set.getNumDims(), set.getNumSymbols(), negation,
                            /*eqFlags=*/false),
            operands);
        FlatAffineValueConstraints disjunct = domain;
        disjunct.mergeAndAlignVarsWithOther(/*offset=*/0, &condition);
        disjunct.append(condition);
        if (disjunct.isEmpty())
          continue;
        if (disjuncts.size() == maxDisjuncts)
          return failure();
        disjuncts.push_back(std::move(disjunct));
      }
    }
    domains.assign(disjuncts.begin(), disjuncts.end());
  }
  return success();
}

LogicalResult ostrel::analysis::detail::getAccessRelation(
    const MemRefAccess &access, const FlatAffineValueConstraints &domain,
    IntegerRelation &relation) {
  AffineValueMap accessMap;
  access.getAccessMap(&accessMap);
  return getAccessRelation(accessMap, domain, relation);
}

LogicalResult ostrel::analysis::detail::getAccessRelation(
    const AffineValueMap &accessMap, const FlatAffineValueConstraints &domain,
    IntegerRelation &relation) {
  if (failed(getRelationFromMap(accessMap, relation)))
    return failure();

  // The map's dimensions are some of the domain's: bring them into the
  // domain's order, with a free column for each dimension the map does not
  // use.
  unsigned numInserted = 0;
  for (unsigned index = 0, end = domain.getNumDimVars(); index != end;
       ++index) {
    Identifier id(domain.getValue(index));
    ArrayRef<Identifier> ids = relation.getIds(VarKind::SetDim);
    const Identifier *found = std::find(ids.begin() + index, ids.end(), id);
    if (found != ids.end()) {
      relation.swapVar(index, found - ids.begin());
      continue;
    }
    ++numInserted;
    relation.insertVar(VarKind::SetDim, index);
    relation.setId(VarKind::SetDim, index, id);
  }

  // The domain's constraints, over the same variables.
  IntegerRelation domainRelation = domain;
  if (relation.getSpace().isUsingIds() &&
      !domainRelation.getSpace().isUsingIds())
    domainRelation.resetIds();
  domainRelation.appendVar(VarKind::Range, accessMap.getNumResults());
  domainRelation.mergeAndAlignSymbols(relation);
  domainRelation.mergeLocalVars(relation);
  relation.append(domainRelation);
  relation.convertVarKind(VarKind::SetDim, 0,
                          accessMap.getNumDims() + numInserted,
                          VarKind::Domain);
  return success();
}

/// Widens `relation`, the access relation of the vector transfer `op` to the
/// element of its first lane, to every element that its lanes touch: the
/// memref dimension that the permutation map gives vector dimension `j`
/// advances by that dimension's lane (none for a broadcast dimension), and
/// every touched element lies within the memref's bounds where they are
/// static, as only such elements are touched.
static LogicalResult addTransferLanes(VectorTransferOpInterface transfer,
                                      IntegerRelation &relation) {
  VectorType vectorType = transfer.getVectorType();
  AffineMap permutation = transfer.getPermutationMap();
  auto memrefType = cast<MemRefType>(transfer.getBase().getType());
  unsigned numElementDims = relation.getNumRangeVars();
  if (numElementDims != memrefType.getRank() ||
      permutation.getNumResults() != vectorType.getRank())
    return failure();

  // Columns: [domain, first elements, symbols, locals, constant]; the
  // touched elements and the lanes come after them.
  unsigned numLanes = vectorType.getRank();
  unsigned firstOffset = relation.getVarKindOffset(VarKind::Range);
  unsigned touchedOffset = relation.appendVar(VarKind::Range, numElementDims);
  unsigned laneOffset = relation.appendVar(VarKind::Local, numLanes);
  for (unsigned dim = 0; dim < numElementDims; ++dim) {
    // touched = first (+ lane), 0 <= touched <= size - 1.
    SmallVector<int64_t, 16> equality(relation.getNumCols(), 0);
    equality[touchedOffset + dim] = 1;
    equality[firstOffset + dim] = -1;
    for (unsigned lane = 0; lane < numLanes; ++lane)
      if (permutation.getResult(lane) ==
          getAffineDimExpr(dim, transfer.getContext()))
        equality[laneOffset + lane] = -1;
    relation.addEquality(equality);
    SmallVector<int64_t, 16> bound(relation.getNumCols(), 0);
    bound[touchedOffset + dim] = 1;
    relation.addInequality(bound);
    if (!memrefType.isDynamicDim(dim)) {
      bound[touchedOffset + dim] = -1;
      bound.back() = memrefType.getDimSize(dim) - 1;
      relation.addInequality(bound);
    }
  }
  for (unsigned lane = 0; lane < numLanes; ++lane) {
    SmallVector<int64_t, 16> bound(relation.getNumCols(), 0);
    bound[laneOffset + lane] = 1;
    relation.addInequality(bound);
    bound[laneOffset + lane] = -1;
    bound.back() = vectorType.getDimSize(lane) - 1;
    relation.addInequality(bound);
  }
  // Each lane, then each first element, is fixed by an equality: eliminate
  // them exactly, so that the relation has no more local variables than
  // MLIR's (the projections of the pair tests cost dearly per variable).
  relation.projectOut(laneOffset, numLanes);
  relation.projectOut(firstOffset, numElementDims);
  return success();
}

LogicalResult
ostrel::analysis::detail::addVectorLanes(Operation *op,
                                         IntegerRelation &relation) {
  if (auto transfer = dyn_cast<VectorTransferOpInterface>(op))
    return addTransferLanes(transfer, relation);
  auto read = dyn_cast<AffineReadOpInterface>(op);
  auto write = dyn_cast<AffineWriteOpInterface>(op);
  Type valueType =
      read ? read.getValue().getType() : write.getValueToStore().getType();
  MemRefType memrefType = read ? read.getMemRefType() : write.getMemRefType();
  if (valueType == memrefType.getElementType())
    return success();
  auto vectorType = dyn_cast<VectorType>(valueType);
  unsigned numElementDims = relation.getNumRangeVars();
  if (!vectorType ||
      vectorType.getElementType() != memrefType.getElementType() ||
      vectorType.isScalable() || vectorType.getRank() > numElementDims)
    return failure();

  // Columns: [domain, first elements, symbols, locals, constant]; the
  // touched elements and the lanes come after them.
  unsigned numLanes = vectorType.getRank();
  unsigned firstOffset = relation.getVarKindOffset(VarKind::Range);
  unsigned touchedOffset = relation.appendVar(VarKind::Range, numElementDims);
  unsigned laneOffset = relation.appendVar(VarKind::Local, numLanes);
  unsigned laneDimension = numElementDims - numLanes;
  for (unsigned dim = 0; dim < numElementDims; ++dim) {
    // touched = first + lane, the lane in [0, size - 1].
    SmallVector<int64_t, 16> equality(relation.getNumCols(), 0);
    equality[touchedOffset + dim] = 1;
    equality[firstOffset + dim] = -1;
    if (dim >= laneDimension) {
      unsigned lane = laneOffset + dim - laneDimension;
      equality[lane] = -1;
      SmallVector<int64_t, 16> bound(relation.getNumCols(), 0);
      bound[lane] = 1;
      relation.addInequality(bound);
      bound[lane] = -1;
      bound.back() = vectorType.getDimSize(dim - laneDimension) - 1;
      relation.addInequality(bound);
    }
    relation.addEquality(equality);
  }
  // Each lane, then each first element, is fixed by an equality: eliminate
  // them exactly, so that the relation has no more local variables than
  // MLIR's (the projections of the pair tests cost dearly per variable).
  relation.projectOut(laneOffset, numLanes);
  relation.projectOut(firstOffset, numElementDims);
  return success();
}

bool ostrel::analysis::detail::needsExactRelation(Operation *op) {
  return touchesSeveralElements(op) || isInElseRegion(op) ||
         hasComposableIndexOps(op) ||
         hasOverlappingLayout(getAccessedMemRef(op).getType());
}
