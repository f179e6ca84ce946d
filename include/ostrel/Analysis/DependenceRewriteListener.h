//===- DependenceRewriteListener.h - Follow rewrites ------------*- C++ -*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// This header declares DependenceRewriteListener, a rewriter listener that
// keeps a MemoryDependenceAnalysis in step with the rewrites of an IRRewriter,
// the greedy pattern driver or a dialect conversion: replaced operations are
// renamed in the table, erased ones removed from it.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_ANALYSIS_DEPENDENCEREWRITELISTENER_H
#define OSTREL_ANALYSIS_DEPENDENCEREWRITELISTENER_H

#include "mlir/IR/PatternMatch.h"

namespace ostrel {
namespace analysis {

class MemoryDependenceAnalysis;

/// Forwards the rewrites it is told of to a MemoryDependenceAnalysis, then to
/// another listener (if any):
///  - a replacement of an operation by another, `notifyOperationReplaced(op,
///    newOp)`, becomes `replaceOp(op, newOp)`;
///  - a replacement by values, `notifyOperationReplaced(op, values)` (all
///    that the greedy pattern driver and dialect conversion report), becomes
///    `replaceOp(op, newOp)` when every value is a result of one operation
///    `newOp`. An operation without results, such as a store, is replaced by
///    no value: it is renamed to the last operation without results that may
///    access memory and was inserted since the previous replacement, as a
///    pattern that creates the replacing store and then replaces the old one
///    makes it;
///  - an erasure, `notifyOperationErased(op)`, becomes `eraseOp(op)` (after a
///    replacement, the operation is no longer in the table and this changes
///    nothing).
/// Usable as `IRRewriter::setListener`, `GreedyRewriteConfig::listener` or
/// `ConversionConfig::listener`. The listener must not outlive the analysis.
class DependenceRewriteListener
    : public mlir::RewriterBase::ForwardingListener {
public:
  explicit DependenceRewriteListener(MemoryDependenceAnalysis &analysis,
                                     mlir::OpBuilder::Listener *next = nullptr)
      : ForwardingListener(next), analysis(analysis) {}

  void notifyOperationInserted(mlir::Operation *op,
                               mlir::OpBuilder::InsertPoint previous) override;
  void notifyOperationReplaced(mlir::Operation *op,
                               mlir::Operation *newOp) override;
  void notifyOperationReplaced(mlir::Operation *op,
                               mlir::ValueRange replacement) override;
  void notifyOperationErased(mlir::Operation *op) override;

private:
  MemoryDependenceAnalysis &analysis;
  /// The last operation without results that may access memory, inserted
  /// since the last replacement.
  mlir::Operation *lastInsertedWithoutResults = nullptr;
};

} // namespace analysis
} // namespace ostrel

#endif // OSTREL_ANALYSIS_DEPENDENCEREWRITELISTENER_H
