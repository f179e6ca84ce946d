//===- innermost-distances.cpp - What the innermost loops carry -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// A client of the installed OSTRELDependenceAnalysis package: for every
// innermost affine.for of every function of an MLIR file, prints the smallest
// distance of a dependence that the loop carries, or that it carries none
// (carried-distance.h). Then lowers the function's affine loads and stores to
// memref ones with the analysis following the rewrites, and checks that the
// table still answers for the new operations.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Analysis/DependenceRewriteListener.h"

#include "carried-distance.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Affine/Utils.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/Math/IR/Math.h"
#include "mlir/Dialect/MemRef/IR/MemRef.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>

using namespace mlir;
using namespace ostrel::analysis;

/// Lowers the affine loads and stores of `func` to memref ones, telling
/// `analysis` of each replacement; returns the new operations.
static SmallVector<Operation *>
lowerAccesses(func::FuncOp func, MemoryDependenceAnalysis &analysis) {
  DependenceRewriteListener listener(analysis);
  IRRewriter rewriter(func.getContext(), &listener);
  SmallVector<Operation *> accesses, lowered;
  func.walk([&](Operation *op) {
    if (isa<affine::AffineLoadOp, affine::AffineStoreOp>(op))
      accesses.push_back(op);
  });
  // The map of an affine access is affine: it always expands.
  auto expandIndices = [&](auto access) {
    return *affine::expandAffineMap(rewriter, access.getLoc(),
                                    access.getAffineMap(),
                                    access.getMapOperands());
  };
  for (Operation *op : accesses) {
    rewriter.setInsertionPoint(op);
    if (auto load = dyn_cast<affine::AffineLoadOp>(op)) {
      lowered.push_back(rewriter.replaceOpWithNewOp<memref::LoadOp>(
          op, load.getMemRef(), expandIndices(load)));
      continue;
    }
    auto store = cast<affine::AffineStoreOp>(op);
    lowered.push_back(rewriter.replaceOpWithNewOp<memref::StoreOp>(
        op, store.getValueToStore(), store.getMemRef(), expandIndices(store)));
  }
  return lowered;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    llvm::errs() << "usage: innermost-distances FILE.mlir\n";
    return 1;
  }
  DialectRegistry registry;
  registry.insert<affine::AffineDialect, arith::ArithDialect, func::FuncDialect,
                  math::MathDialect, memref::MemRefDialect>();
  MLIRContext context(registry);
  // The lowering creates memref operations, which the input may not have.
  context.loadAllAvailableDialects();
  OwningOpRef<ModuleOp> module = parseSourceFile<ModuleOp>(argv[1], &context);
  if (!module)
    return 1;

  bool allFollowed = true;
  for (func::FuncOp func : module->getOps<func::FuncOp>()) {
    if (func.isDeclaration())
      continue;
    MemoryDependenceAnalysis analysis(func);
    llvm::outs() << "@" << func.getSymName() << "\n";
    func.walk([&](affine::AffineForOp loop) {
      bool innermost = true;
      loop.getBody()->walk([&](affine::AffineForOp) { innermost = false; });
      if (!innermost)
        return;
      auto loc = dyn_cast<FileLineColLoc>(loop.getLoc());
      llvm::outs() << "  innermost loop at " << (loc ? loc.getLine() : 0) << ":"
                   << (loc ? loc.getColumn() : 0) << ": ";
      if (std::optional<int64_t> distance =
              getSmallestCarriedDistance(analysis, loop))
        llvm::outs() << "smallest carried distance " << *distance << "\n";
      else
        llvm::outs() << "carries no dependence\n";
    });

    // Lower, then count the records filed under the new operations that name
    // new operations as their sources.
    size_t before = 0, followed = 0;
    func.walk([&](Operation *op) {
      before += analysis.lookupDependences(op).size();
    });
    SmallVector<Operation *> lowered = lowerAccesses(func, analysis);
    llvm::SmallPtrSet<Operation *, 16> newOps(lowered.begin(), lowered.end());
    for (Operation *op : lowered)
      for (const MemoryDependence &dep : analysis.lookupDependences(op))
        followed += newOps.contains(dep.sourceOp);
    llvm::outs() << "  " << followed << " of " << before
                 << " records followed the lowering to memref\n";
    allFollowed &= followed == before;
  }
  return allFollowed ? 0 : 1;
}
