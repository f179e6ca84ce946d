//===- DependenceRewriteListener.h - Follow rewrites ------------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This header declares DependenceRewriteListener, a rewriter listener that
// keeps a MemoryDependenceAnalysis in step with the rewrites of an IRRewriter,
// the greedy pattern driver or a dialect conversion: inserted, moved and
// modified operations are recomputed, replaced ones renamed in the table,
// erased ones removed from it.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_ANALYSIS_DEPENDENCEREWRITELISTENER_H
#define OSTREL_ANALYSIS_DEPENDENCEREWRITELISTENER_H

#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/SmallPtrSet.h"

namespace ostrel {
namespace analysis {

class MemoryDependenceAnalysis;

/// Forwards the rewrites it is told of to a MemoryDependenceAnalysis, then to
/// another listener (if any):
///  - an insertion, `notifyOperationInserted(op, previous)`, whether of a new
///    operation (a clone included) or a move (`previous` set), a block
///    inserted or moved, `notifyBlockInserted` (each of its operations), and
///    a modification in place, `notifyOperationModified(op)` (of a map, an
///    operand, a memref, loop bounds; `replaceAllUsesWith` reports one per
///    user), become `recompute(op)`: the memory operations that `op` is or
///    holds, and those computed from its results, get new records on the
///    next query. A memory operation inserted through a rewriter with the
///    listener installed is therefore never unknown to the table;
///  - a replacement of an operation by another, `notifyOperationReplaced(op,
///    newOp)`, becomes `replaceOp(op, newOp)`;
///  - a replacement by values, `notifyOperationReplaced(op, values)` (all
///    that the greedy pattern driver and dialect conversion report), becomes
///    `replaceOp(op, newOp)` when every value is a result of one operation
///    `newOp` that was created while the listener was installed (a
///    `notifyOperationInserted` that is no move). An operation without
///    results, such as a store, is replaced by no value: it is renamed to the
///    last operation without results that may access memory created since
///    the previous replacement, as a pattern that creates the replacing store
///    and then replaces the old one makes it;
///  - in both cases, only an operation that may access memory takes the
///    place of another in the table. A load folded into a constant, or
///    replaced by the result of an operation that was there before (such as
///    an equal load), is gone with its records: the erasure that follows
///    removes them. Renaming it would file its records under an operation
///    that accesses no memory, or make an operation depend on itself;
///  - an erasure, `notifyOperationErased(op)`, becomes `eraseOp(op)` (after a
///    replacement, the operation is no longer in the table and this changes
///    nothing). The idiom `replaceAllUsesWith(old results, new results)` then
///    `eraseOp(old)` hears no replacement: the new operation, inserted
///    through the rewriter, gets its own records, computed anew.
/// With these, after any sequence of rewrites through the listener, the
/// table equals a new analysis of the IR, except where `replaceOp` stood for
/// operations that are not equivalent. Erasures that bypass the rewriter
/// (`Operation::erase`, as MLIR's `affineScalarReplace` does) leave
/// addresses in the table that it cannot recognise: call `invalidate()`.
/// Usable as `IRRewriter::setListener`, `GreedyRewriteConfig::setListener` or
/// `ConversionConfig::listener`. Dialect conversion sends its notifications
/// only once the conversion has succeeded, all at once but in the order of
/// the rewrites, which is all that the rules above need; from the operations
/// it names, the listener reads only their results and memory effects. The
/// listener must not outlive the analysis.
class DependenceRewriteListener
    : public mlir::RewriterBase::ForwardingListener {
public:
  explicit DependenceRewriteListener(MemoryDependenceAnalysis &analysis,
                                     mlir::OpBuilder::Listener *next = nullptr)
      : ForwardingListener(next), analysis(analysis) {}

  void notifyOperationInserted(mlir::Operation *op,
                               mlir::OpBuilder::InsertPoint previous) override;
  void notifyBlockInserted(mlir::Block *block, mlir::Region *previous,
                           mlir::Region::iterator previousIt) override;
  void notifyOperationModified(mlir::Operation *op) override;
  void notifyOperationReplaced(mlir::Operation *op,
                               mlir::Operation *newOp) override;
  void notifyOperationReplaced(mlir::Operation *op,
                               mlir::ValueRange replacement) override;
  void notifyOperationErased(mlir::Operation *op) override;

private:
  /// Returns the operation that takes the place of `op` in the table when
  /// the rewriter replaces it by `replacement`, or null when none does.
  mlir::Operation *findReplacement(mlir::Operation *op,
                                   mlir::ValueRange replacement) const;

  MemoryDependenceAnalysis &analysis;
  /// The operations created (not moved) while the listener was installed and
  /// not erased since.
  llvm::SmallPtrSet<mlir::Operation *, 16> createdOps;
  /// The last operation without results that may access memory, created
  /// since the last replacement.
  mlir::Operation *lastCreatedWithoutResults = nullptr;
};

} // namespace analysis
} // namespace ostrel

#endif // OSTREL_ANALYSIS_DEPENDENCEREWRITELISTENER_H
