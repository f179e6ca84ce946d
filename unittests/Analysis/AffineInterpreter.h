//===- AffineInterpreter.h - Brute-force runs of affine functions -*- C++
//-*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Executes a function made of affine loops, conditionals and memory
// operations with given values for its index arguments, and records every
// execution of every memory operation: when it ran, in which iteration of
// each enclosing loop, and which element it touched. It is the oracle of the
// random program tests: dependences are read off these traces by enumeration,
// with no polyhedral reasoning at all.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_UNITTESTS_ANALYSIS_AFFINEINTERPRETER_H
#define OSTREL_UNITTESTS_ANALYSIS_AFFINEINTERPRETER_H

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {
namespace test {

/// One execution of a memory operation.
struct AccessInstance {
  /// Position in the order of execution of all memory operations.
  int64_t time;
  /// The values of the enclosing induction variables (see
  /// getEnclosingInductionVariables), outermost first.
  llvm::SmallVector<int64_t, 6> iterations;
  /// The subscripts of the element touched.
  llvm::SmallVector<int64_t, 2> element;
};

/// Every execution of every affine memory operation of one run.
struct ExecutionTrace {
  /// The affine memory operations, in the order of a post-order walk.
  llvm::SmallVector<mlir::Operation *, 16> memoryOps;
  /// Per memory operation, its executions in order.
  std::vector<std::vector<AccessInstance>> instances;
};

/// Returns the induction variables of the `affine.for` and `affine.parallel`
/// operations that enclose `op`, outermost first (all of a parallel loop's, in
/// order): the loops in the order that MLIR's dependence test numbers them.
llvm::SmallVector<mlir::Value, 6>
getEnclosingInductionVariables(mlir::Operation *op);

/// Runs `func`, binding its index arguments in order to `indexArguments`.
/// Parallel loops run their iterations in lexicographic order. Fails, with a
/// message in `error`, on an operation it does not know or when the run
/// would record more than `maxInstances` executions.
bool interpretAffineFunction(mlir::func::FuncOp func,
                             llvm::ArrayRef<int64_t> indexArguments,
                             size_t maxInstances, ExecutionTrace &trace,
                             std::string &error);

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_AFFINEINTERPRETER_H
