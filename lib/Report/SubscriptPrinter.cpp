//===- SubscriptPrinter.cpp - Subscripts as written -----------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "SubscriptPrinter.h"

#include "mlir/IR/AffineExpr.h"
#include "llvm/ADT/Twine.h"

using namespace mlir;

namespace {

/// Prints affine expressions with the names of their operands in place of
/// d0, s0, ..., in the syntax of MLIR's affine maps.
class SubscriptPrinter {
public:
  SubscriptPrinter(llvm::ArrayRef<std::string> dimNames,
                   llvm::ArrayRef<std::string> symbolNames,
                   llvm::raw_ostream &os)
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
  static std::string getName(llvm::ArrayRef<std::string> names,
                             unsigned position,
                             llvm::StringRef fallbackPrefix) {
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

  llvm::ArrayRef<std::string> dimNames;
  llvm::ArrayRef<std::string> symbolNames;
  llvm::raw_ostream &os;
};

} // namespace

void ostrel::report::printSubscript(AffineExpr expr,
                                    llvm::ArrayRef<std::string> dimNames,
                                    llvm::ArrayRef<std::string> symbolNames,
                                    llvm::raw_ostream &os) {
  SubscriptPrinter(dimNames, symbolNames, os).print(expr);
}
