//===- FunctionAccesses.h - What the pair tests of a function share -*- C++
//-*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The per-function setup of the pair tests, which the table and the search
// for ordering dependences share: the memory operations in the order of the
// text, their facts, the alias queries between their memrefs, the engine
// with their relations, and the order of the operations in every block.
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_FUNCTIONACCESSES_H
#define OSTREL_LIB_ANALYSIS_FUNCTIONACCESSES_H

#include "DependenceEngine.h"
#include "DependenceTestLimits.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <memory>
#include <optional>

namespace ostrel {
namespace analysis {
namespace detail {

/// What the pair tests of one function share.
struct FunctionAccesses {
  /// The function operation.
  mlir::Operation *functionOp = nullptr;
  /// The memory operations (isMemoryAccess), in the order of the text.
  llvm::SmallVector<mlir::Operation *, 6> memoryOps;
  /// The deepest nesting of `affine.for` loops in the function.
  unsigned numLoopLevels = 0;
  /// Per operation of `memoryOps`, what tells when MLIR's dependence test can
  /// be trusted for it.
  llvm::SmallVector<AccessFacts, 6> facts;
  /// Whether two of their memrefs may overlap.
  std::optional<MemRefAliasQuery> aliasQuery;
  /// The pair test, with the access relations of `memoryOps`. It serves one
  /// construction, update or search: the relations cost more memory than
  /// the table.
  std::unique_ptr<DependenceEngine> engine;
  /// The position of each operation in `memoryOps`, once asked
  /// (computePositions).
  llvm::DenseMap<mlir::Operation *, unsigned> positions;

  /// Finds the memory operations of `functionOp`, in the order of the text,
  /// and the deepest nesting of `affine.for` loops, in one walk, whatever
  /// operations (such as `affine.if`) stand between the loops of a nest.
  FunctionAccesses(mlir::Operation *functionOp,
                   const DependenceAnalysisOptions &options);

  /// Settles what the pair tests share before they run, possibly in
  /// parallel: the facts of every operation, the alias queries between their
  /// memrefs, the engine's relations, and the order of the operations in
  /// every block, which `Operation::isBeforeInBlock` would otherwise compute
  /// lazily, racing.
  void prepare(const DependenceAnalysisOptions &options);

  /// Fills `positions`.
  void computePositions();
};

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_FUNCTIONACCESSES_H
