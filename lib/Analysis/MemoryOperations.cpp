//===- MemoryOperations.cpp - The operations the table holds --------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "MemoryOperations.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/Dialect/Vector/IR/VectorOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/Interfaces/ViewLikeInterface.h"
#include "llvm/ADT/SmallBitVector.h"

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis;
using namespace ostrel::analysis::detail;

/// Returns whether each result of `map` is a dimension that no other result
/// names, or the constant 0 (a broadcast). Unlike
/// `AffineMap::isProjectedPermutation`, this admits more broadcasts than
/// dimensions, as a transfer of a 0-d memref has.
static bool namesEachDimensionOnce(AffineMap map) {
  if (map.getNumSymbols() != 0)
    return false;
  llvm::SmallBitVector seen(map.getNumDims());
  for (AffineExpr result : map.getResults()) {
    if (auto dim = dyn_cast<AffineDimExpr>(result)) {
      if (seen.test(dim.getPosition()))
        return false;
      seen.set(dim.getPosition());
      continue;
    }
    auto constant = dyn_cast<AffineConstantExpr>(result);
    if (!constant || constant.getValue() != 0)
      return false;
  }
  return true;
}

bool ostrel::analysis::detail::isModelledTransfer(Operation *op) {
  if (!isa<vector::TransferReadOp, vector::TransferWriteOp>(op))
    return false;
  auto transfer = cast<VectorTransferOpInterface>(op);
  auto memrefType = dyn_cast<MemRefType>(transfer.getBase().getType());
  VectorType vectorType = transfer.getVectorType();
  if (!memrefType || vectorType.isScalable() ||
      memrefType.getElementType() != vectorType.getElementType() ||
      !namesEachDimensionOnce(transfer.getPermutationMap()))
    return false;
  Region *scope = getAffineScope(op);
  if (!scope)
    return false;
  AffineValueMap accessMap;
  getAccessMap(op, accessMap);
  return llvm::all_of(accessMap.getOperands(), [&](Value operand) {
    return isValidDim(operand, scope);
  });
}

bool ostrel::analysis::isMemoryAccess(
    Operation *op, const DependenceAnalysisOptions &options) {
  if (isa<AffineReadOpInterface, AffineWriteOpInterface>(op))
    return true;
  return options.analyseVectorTransfers && isModelledTransfer(op);
}

Value ostrel::analysis::getAccessedMemRef(Operation *op) {
  if (auto read = dyn_cast<AffineReadOpInterface>(op))
    return read.getMemRef();
  if (auto write = dyn_cast<AffineWriteOpInterface>(op))
    return write.getMemRef();
  return cast<VectorTransferOpInterface>(op).getBase();
}

bool ostrel::analysis::isWriteAccess(Operation *op) {
  return isa<AffineWriteOpInterface, vector::TransferWriteOp>(op);
}

Value ostrel::analysis::detail::getStoredValue(Operation *op) {
  if (auto write = dyn_cast<AffineWriteOpInterface>(op))
    return write.getValueToStore();
  if (auto write = dyn_cast<vector::TransferWriteOp>(op))
    return write.getVector();
  return nullptr;
}

void ostrel::analysis::detail::getAccessMap(Operation *op,
                                            AffineValueMap &accessMap) {
  auto transfer = dyn_cast<VectorTransferOpInterface>(op);
  if (!transfer) {
    MemRefAccess(op).getAccessMap(&accessMap);
    return;
  }
  // The indices as the dimensions of an identity map, then the same steps as
  // for an affine access.
  SmallVector<Value, 4> operands(transfer.getIndices());
  AffineMap map =
      AffineMap::getMultiDimIdentityMap(operands.size(), op->getContext());
  fullyComposeAffineMapAndOperands(&map, &operands);
  map = simplifyAffineMap(map);
  canonicalizeMapAndOperands(&map, &operands);
  accessMap.reset(map, operands);
}

ValueRange ostrel::analysis::detail::getIndexOperands(Operation *op) {
  if (auto read = dyn_cast<AffineReadOpInterface>(op))
    return read.getMapOperands();
  if (auto write = dyn_cast<AffineWriteOpInterface>(op))
    return write.getMapOperands();
  return cast<VectorTransferOpInterface>(op).getIndices();
}

Value ostrel::analysis::getBaseMemRef(Value memref) {
  while (true) {
    if (auto view = memref.getDefiningOp<ViewLikeOpInterface>())
      memref = view.getViewSource();
    else if (auto transpose = memref.getDefiningOp<memref::TransposeOp>())
      memref = transpose.getIn();
    else
      return memref;
  }
}
