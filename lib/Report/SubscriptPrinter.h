//===- SubscriptPrinter.h - Subscripts as written ---------------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Prints the affine expressions of an access's subscripts with the names of
// their operands, in the syntax of MLIR's affine maps. Private to the report
// library.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_REPORT_SUBSCRIPTPRINTER_H
#define OSTREL_LIB_REPORT_SUBSCRIPTPRINTER_H

#include "mlir/IR/AffineExpr.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace ostrel {
namespace report {

/// Prints `expr` to `os` with `dimNames` in place of d0, d1, ... and
/// `symbolNames` in place of s0, s1, ... (`d3` or `s1` where a name is
/// missing), e.g. "%arg1 * 2 - %arg2". Every `int64_t` constant prints
/// exactly, the most negative included.
void printSubscript(mlir::AffineExpr expr, llvm::ArrayRef<std::string> dimNames,
                    llvm::ArrayRef<std::string> symbolNames,
                    llvm::raw_ostream &os);

} // namespace report
} // namespace ostrel

#endif // OSTREL_LIB_REPORT_SUBSCRIPTPRINTER_H
