//===- count-dependences.cpp - Count the dependences of each function -----===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// A small program built against the installed OSTRELDependenceAnalysis
// package: for every function of an MLIR file, prints how many records the
// analysis holds and how many of them are real dependences.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    llvm::errs() << "usage: count-dependences FILE.mlir\n";
    return 1;
  }
  mlir::DialectRegistry registry;
  registry.insert<mlir::affine::AffineDialect, mlir::arith::ArithDialect,
                  mlir::func::FuncDialect, mlir::memref::MemRefDialect>();
  mlir::MLIRContext context(registry);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceFile<mlir::ModuleOp>(argv[1], &context);
  if (!module)
    return 1;

  for (mlir::func::FuncOp func : module->getOps<mlir::func::FuncOp>()) {
    if (func.isDeclaration())
      continue;
    ostrel::analysis::MemoryDependenceAnalysis analysis(func);
    unsigned records = 0, dependences = 0;
    func.walk([&](mlir::Operation *op) {
      if (!mlir::isa<mlir::affine::AffineReadOpInterface,
                     mlir::affine::AffineWriteOpInterface>(op))
        return;
      for (const ostrel::analysis::MemoryDependence &dep :
           analysis.getDependences(op)) {
        ++records;
        if (dep.kind == mlir::affine::DependenceResult::HasDependence)
          ++dependences;
      }
    });
    llvm::outs() << "@" << func.getSymName() << ": " << records << " records, "
                 << dependences << " dependences\n";
  }
  return 0;
}
