//===- ViewLayouts.cpp - Static views and index operations ----------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ViewLayouts.h"

#include "MemoryOperations.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/Dialect/Utils/StaticValueUtils.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/Interfaces/ViewLikeInterface.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace mlir::affine;
using namespace mlir::presburger;
using namespace ostrel::analysis::detail;

/// Returns the strides and offset of `type` when it is a memref of static
/// strided layout.
static std::optional<std::pair<SmallVector<int64_t>, int64_t>>
getStaticStrides(Type type) {
  auto memrefType = dyn_cast<MemRefType>(type);
  SmallVector<int64_t> strides;
  int64_t offset = 0;
  if (!memrefType || failed(memrefType.getStridesAndOffset(strides, offset)) ||
      ShapedType::isDynamic(offset) ||
      llvm::any_of(strides, ShapedType::isDynamic))
    return std::nullopt;
  return std::make_pair(std::move(strides), offset);
}

std::optional<StaticViewLayout>
ostrel::analysis::detail::getStaticViewLayout(Value memref) {
  std::optional<std::pair<SmallVector<int64_t>, int64_t>> strides =
      getStaticStrides(memref.getType());
  auto memrefType = dyn_cast<MemRefType>(memref.getType());
  if (!memrefType)
    return std::nullopt;
  Value value = memref;
  // Whether `value` is `memref` up to casts.
  bool castOfMemRef = true;
  while (Operation *def = value.getDefiningOp()) {
    if (isa<memref::SubViewOp, memref::ExpandShapeOp, memref::CollapseShapeOp,
            memref::TransposeOp, memref::ReinterpretCastOp>(def)) {
      value = def->getOperand(0);
      castOfMemRef = false;
      continue;
    }
    auto cast = dyn_cast<memref::CastOp>(def);
    if (!cast) {
      // Another view (`memref.view` shifts the pointer, say) is no base.
      if (isa<ViewLikeOpInterface>(def))
        return std::nullopt;
      break;
    }
    // A cast changes no stride and no offset at run time: where its result
    // does not say them, its source may.
    value = cast.getSource();
    auto sourceType = dyn_cast<MemRefType>(value.getType());
    if (!strides && castOfMemRef && sourceType &&
        sourceType.getRank() == memrefType.getRank())
      strides = getStaticStrides(sourceType);
  }
  if (!strides)
    return std::nullopt;
  StaticViewLayout layout;
  layout.base = value;
  layout.strides.assign(strides->first.begin(), strides->first.end());
  layout.offset = strides->second;
  return layout;
}

bool ostrel::analysis::detail::hasOverlappingLayout(Type type) {
  auto memrefType = dyn_cast<MemRefType>(type);
  std::optional<std::pair<SmallVector<int64_t>, int64_t>> layout =
      getStaticStrides(type);
  if (!memrefType || !layout || !memrefType.hasStaticShape())
    return false;
  // The dimensions that take more than one subscript, by stride: each must
  // step over everything the smaller ones reach.
  SmallVector<std::pair<int64_t, int64_t>, 4> dims;
  for (auto [size, stride] :
       llvm::zip_equal(memrefType.getShape(), layout->first))
    if (size > 1)
      dims.push_back({stride, size});
  llvm::sort(dims);
  int64_t extent = 0;
  for (auto [stride, size] : dims) {
    int64_t reach = 0;
    if (stride <= extent || llvm::MulOverflow(stride, size - 1, reach) ||
        llvm::AddOverflow(extent, reach, extent))
      return true;
  }
  return false;
}

void ostrel::analysis::detail::linearizeRange(IntegerRelation &relation,
                                              const StaticViewLayout &layout) {
  unsigned rank = relation.getNumRangeVars();
  assert(rank == layout.strides.size() && "a layout of another rank");
  unsigned firstOffset = relation.getVarKindOffset(VarKind::Range);
  unsigned linear = relation.appendVar(VarKind::Range);
  // linear = offset + sum(stride * subscript).
  SmallVector<int64_t, 16> equality(relation.getNumCols(), 0);
  equality[linear] = 1;
  for (unsigned dim = 0; dim < rank; ++dim)
    equality[firstOffset + dim] = -layout.strides[dim];
  equality.back() = -layout.offset;
  relation.addEquality(equality);
  relation.convertToLocal(VarKind::Range, 0, rank);
}

/// Returns the constant sizes of `basis`, each positive, or none.
static std::optional<SmallVector<int64_t, 4>>
getConstantBasis(ArrayRef<OpFoldResult> basis) {
  SmallVector<int64_t, 4> sizes;
  for (OpFoldResult element : basis) {
    std::optional<int64_t> size = getConstantIntValue(element);
    if (!size || *size <= 0)
      return std::nullopt;
    sizes.push_back(*size);
  }
  return sizes;
}

/// Returns the product of `sizes`, or none where it overflows.
static std::optional<int64_t> getProduct(ArrayRef<int64_t> sizes) {
  int64_t product = 1;
  for (int64_t size : sizes)
    if (llvm::MulOverflow(product, size, product))
      return std::nullopt;
  return product;
}

/// Returns, in `expr` over the dimensions `d0, d1, ...` bound to `inputs`,
/// the value of `result`, a result of `affine.delinearize_index` or
/// `affine.linearize_index` with a constant basis. Fails for another value.
static LogicalResult expandIndexOp(OpResult result, AffineExpr &expr,
                                   SmallVectorImpl<Value> &inputs) {
  Operation *def = result.getOwner();
  MLIRContext *context = def->getContext();
  if (auto delinearize = dyn_cast<AffineDelinearizeIndexOp>(def)) {
    std::optional<SmallVector<int64_t, 4>> basis =
        getConstantBasis(delinearize.getMixedBasis());
    if (!basis)
      return failure();
    // Result k (k > 0) is the remainder by its basis element of the
    // quotient by the elements after it; result 0 is the quotient by all
    // but the outer bound, which is not used.
    unsigned numResults = delinearize.getNumResults();
    ArrayRef<int64_t> sizes = ArrayRef(*basis).drop_front(
        basis->size() + 1 - numResults); // sizes[k - 1] is result k's
    unsigned index = result.getResultNumber();
    std::optional<int64_t> divisor = getProduct(sizes.drop_front(index));
    if (!divisor)
      return failure();
    expr = getAffineDimExpr(0, context).floorDiv(*divisor);
    if (index > 0)
      expr = expr % sizes[index - 1];
    inputs.push_back(delinearize.getLinearIndex());
    return success();
  }
  auto linearize = dyn_cast<AffineLinearizeIndexOp>(def);
  if (!linearize)
    return failure();
  std::optional<SmallVector<int64_t, 4>> basis =
      getConstantBasis(linearize.getMixedBasis());
  if (!basis)
    return failure();
  ValueRange indices = linearize.getMultiIndex();
  ArrayRef<int64_t> sizes =
      ArrayRef(*basis).drop_front(basis->size() + 1 - indices.size());
  // The sum of each index times the sizes after it.
  expr = getAffineConstantExpr(0, context);
  for (auto [position, index] : llvm::enumerate(indices)) {
    std::optional<int64_t> factor = getProduct(sizes.drop_front(position));
    if (!factor)
      return failure();
    expr = expr + getAffineDimExpr(position, context) * *factor;
    inputs.push_back(index);
  }
  return success();
}

/// Returns whether `value` is the result of an index operation that
/// composeIndexOps considers: no valid symbol of `scope`.
static bool isIndexOpSubscript(Value value, Region *scope) {
  return isa_and_nonnull<AffineDelinearizeIndexOp, AffineLinearizeIndexOp>(
             value.getDefiningOp()) &&
         !isValidSymbol(value, scope);
}

/// The most index operations composed into one access.
constexpr unsigned kMaxComposedIndexOps = 32;

LogicalResult
ostrel::analysis::detail::composeIndexOps(AffineValueMap &accessMap,
                                          Region *scope) {
  AffineMap map = accessMap.getAffineMap();
  SmallVector<Value, 8> operands(accessMap.getOperands());
  bool composed = false;
  for (unsigned round = 0; round < kMaxComposedIndexOps; ++round) {
    const Value *found = llvm::find_if(operands, [&](Value operand) {
      return isIndexOpSubscript(operand, scope);
    });
    if (found == operands.end())
      break;
    AffineExpr expr;
    SmallVector<Value, 2> inputs;
    if (failed(expandIndexOp(cast<OpResult>(*found), expr, inputs)))
      break;
    // The inputs become new dimensions after the map's; the operand, unused
    // now, is dropped by the canonicalization.
    unsigned position = found - operands.begin();
    unsigned numDims = map.getNumDims();
    unsigned numSymbols = map.getNumSymbols();
    expr = expr.shiftDims(inputs.size(), numDims);
    SmallVector<AffineExpr, 8> dims, symbols;
    for (unsigned dim = 0; dim < numDims; ++dim)
      dims.push_back(dim == position ? expr
                                     : getAffineDimExpr(dim, map.getContext()));
    for (unsigned symbol = 0; symbol < numSymbols; ++symbol)
      symbols.push_back(numDims + symbol == position
                            ? expr
                            : getAffineSymbolExpr(symbol, map.getContext()));
    map = map.replaceDimsAndSymbols(dims, symbols, numDims + inputs.size(),
                                    numSymbols);
    operands.insert(operands.begin() + numDims, inputs.begin(), inputs.end());
    // As MemRefAccess::getAccessMap composes the subscripts.
    fullyComposeAffineMapAndOperands(&map, &operands);
    canonicalizeMapAndOperands(&map, &operands);
    composed = true;
  }
  if (!composed || llvm::any_of(operands, [&](Value operand) {
        return !isAffineInductionVar(operand) && !isValidSymbol(operand, scope);
      }))
    return failure();
  accessMap.reset(map, operands);
  return success();
}

Value ostrel::analysis::detail::findIndexOpSubscript(Operation *op) {
  AffineValueMap accessMap;
  getAccessMap(op, accessMap);
  Region *scope = getAffineScope(op);
  for (Value operand : accessMap.getOperands())
    if (isIndexOpSubscript(operand, scope))
      return operand;
  return nullptr;
}

/// Returns whether an operand of `op`, through `affine.apply`, is the result
/// of an index operation: a cheap test before composing.
static bool mayUseIndexOps(Operation *op) {
  ValueRange operands = getIndexOperands(op);
  SmallVector<Value, 8> work(operands.begin(), operands.end());
  while (!work.empty()) {
    Operation *def = work.pop_back_val().getDefiningOp();
    if (isa_and_nonnull<AffineDelinearizeIndexOp, AffineLinearizeIndexOp>(def))
      return true;
    if (auto apply = dyn_cast_or_null<AffineApplyOp>(def))
      llvm::append_range(work, apply.getMapOperands());
  }
  return false;
}

bool ostrel::analysis::detail::hasComposableIndexOps(Operation *op) {
  if (!mayUseIndexOps(op))
    return false;
  AffineValueMap accessMap;
  getAccessMap(op, accessMap);
  return succeeded(composeIndexOps(accessMap, getAffineScope(op)));
}

AffineValueMap ostrel::analysis::detail::getComposedAccessMap(Operation *op) {
  AffineValueMap accessMap;
  getAccessMap(op, accessMap);
  if (mayUseIndexOps(op))
    (void)composeIndexOps(accessMap, getAffineScope(op));
  return accessMap;
}
