//===- TestIR.cpp - Helpers for tests on parsed MLIR snippets -------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "TestIR.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/Transforms/Passes.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/Math/IR/Math.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "gtest/gtest.h"

using namespace mlir;

std::unique_ptr<MLIRContext> ostrel::test::makeContext() {
  DialectRegistry registry;
  registry.insert<affine::AffineDialect, arith::ArithDialect, func::FuncDialect,
                  memref::MemRefDialect, scf::SCFDialect>();
  auto context = std::make_unique<MLIRContext>(registry);
  // The registry only makes dialects available. Loading them now lets a test build their
  // operations directly, without a parse that would load them on demand.
  context->loadAllAvailableDialects();
  return context;
}

// Differs from makeContext in holding math in place of scf, so snippets with scf loops belong in
// the other context.
std::unique_ptr<MLIRContext> ostrel::test::makeKernelContext() {
  DialectRegistry registry;
  registry.insert<affine::AffineDialect, arith::ArithDialect, func::FuncDialect,
                  math::MathDialect, memref::MemRefDialect>();
  auto context = std::make_unique<MLIRContext>(registry);
  context->loadAllAvailableDialects();
  return context;
}

OwningOpRef<ModuleOp> ostrel::test::tryParseModule(MLIRContext &context,
                                                   llvm::StringRef source,
                                                   std::string &diagnostics) {
  // Returning success marks a diagnostic as handled, which keeps it from the context's other
  // handlers and so off stderr. Text is appended, so what the caller's string already held stays
  // in front. The handler is removed when the function returns.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    diagnostics += diag.str() + "\n";
    return success();
  });
  return parseSourceString<ModuleOp>(source, &context);
}

OwningOpRef<ModuleOp> ostrel::test::parseModule(MLIRContext &context,
                                                llvm::StringRef source) {
  std::string diagnostics;
  OwningOpRef<ModuleOp> module = tryParseModule(context, source, diagnostics);
  // The failure is not fatal: callers must test the result before dereferencing it.
  EXPECT_TRUE(module) << "snippet does not parse:\n" << diagnostics;
  return module;
}

OwningOpRef<ModuleOp> ostrel::test::parseKernel(MLIRContext &context,
                                                StringRef path,
                                                unsigned unrollFactor) {
  OwningOpRef<ModuleOp> module =
      parseSourceFile<ModuleOp>(path, ParserConfig(&context));
  EXPECT_TRUE(module) << path.str() << " does not parse";
  // Factors 0 and 1 both return the module as parsed, without running a pass.
  if (!module || unrollFactor <= 1)
    return module;
  PassManager pm(&context);
  // The unroll pass works on a function, so it is nested under func.func in a manager that runs on
  // the module.
  pm.addNestedPass<func::FuncOp>(affine::createLoopUnrollPass(unrollFactor));
  if (failed(pm.run(*module))) {
    ADD_FAILURE() << path.str() << " does not unroll by " << unrollFactor;
    // Returning null also destroys the module, which the failed pass may have left half
    // transformed.
    return nullptr;
  }
  return module;
}

SmallVector<Operation *, 16>
ostrel::test::collectAffineAccesses(Operation *root) {
  SmallVector<Operation *, 16> accesses;
  // The walk is post-order, but affine loads and stores hold no regions, so they still come in
  // textual order.
  root->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(op))
      accesses.push_back(op);
  });
  return accesses;
}

func::FuncOp ostrel::test::getFirstFunction(ModuleOp module) {
  func::FuncOp result;
  module.walk([&](func::FuncOp func) {
    result = func;
    // Stopping at the first match keeps a later function from overwriting the result.
    return WalkResult::interrupt();
  });
  return result;
}

// The walk visits nested operations before the one that encloses them, and root last. If a loop
// and an operation in its body share a tag, the inner one is returned. A tag attribute that is not
// a string never matches.
Operation *ostrel::test::findTagged(Operation *root, llvm::StringRef tag) {
  Operation *result = nullptr;
  root->walk([&](Operation *op) {
    auto attr = op->getAttrOfType<StringAttr>("tag");
    if (attr && attr.getValue() == tag) {
      result = op;
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  return result;
}

llvm::StringRef ostrel::test::getTag(Operation *op) {
  // Accepting null lets a result of findTagged be passed straight in, so a failed lookup shows up
  // as text in a comparison.
  if (!op)
    return "null";
  auto attr = op->getAttrOfType<StringAttr>("tag");
  return attr ? attr.getValue() : "?";
}
