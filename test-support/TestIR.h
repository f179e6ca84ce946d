//===- TestIR.h - Helpers for tests on parsed MLIR snippets -----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_SUPPORT_TESTIR_H
#define OSTREL_SUPPORT_TESTIR_H

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace ostrel {
namespace test {

/// Returns a context with the dialects that the test snippets use (affine,
/// arith, func, memref, scf) loaded.
std::unique_ptr<mlir::MLIRContext> makeContext();

/// Returns a context with the dialects of the PolyBench kernels (affine,
/// arith, func, math, memref) loaded.
std::unique_ptr<mlir::MLIRContext> makeKernelContext();

/// Parses `source` as a module; returns null when it does not parse, with
/// the parser's diagnostics, one a line, in `diagnostics`.
mlir::OwningOpRef<mlir::ModuleOp> tryParseModule(mlir::MLIRContext &context,
                                                 llvm::StringRef source,
                                                 std::string &diagnostics);

/// Parses `source` as a module; fails the current test (and returns null)
/// when it does not parse.
mlir::OwningOpRef<mlir::ModuleOp> parseModule(mlir::MLIRContext &context,
                                              llvm::StringRef source);

/// Parses the kernel file at `path` and, when `unrollFactor` is above 1,
/// unrolls its loops by that factor with MLIR's `affine-loop-unroll`; fails
/// the current test (and returns null) when either fails.
mlir::OwningOpRef<mlir::ModuleOp> parseKernel(mlir::MLIRContext &context,
                                              llvm::StringRef path,
                                              unsigned unrollFactor);

/// Returns the operations of `root` that implement `AffineReadOpInterface` or
/// `AffineWriteOpInterface`, in the order of the text: the order in which the
/// analysis and the interpreter number them.
llvm::SmallVector<mlir::Operation *, 16>
collectAffineAccesses(mlir::Operation *root);

/// Returns the first `func.func` of `module`, or null.
mlir::func::FuncOp getFirstFunction(mlir::ModuleOp module);

/// Returns the operation whose `tag` attribute is the string `tag`, or null.
mlir::Operation *findTagged(mlir::Operation *root, llvm::StringRef tag);

/// Returns the `tag` attribute of `op`, or "?" when it has none.
llvm::StringRef getTag(mlir::Operation *op);

} // namespace test
} // namespace ostrel

#endif // OSTREL_SUPPORT_TESTIR_H
