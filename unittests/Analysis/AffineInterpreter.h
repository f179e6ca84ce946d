//===- AffineInterpreter.h - Brute-force runs of affine code ----*- C++ -*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Executes a function made of affine loops, conditionals and memory
// operations with given values for its index arguments, and records every
// execution of every memory operation: when it ran, in which iteration of
// each enclosing loop, and which element it touched. It is the ground truth
// of the dependence oracle (DependenceOracle.h): dependences are read off
// these traces by enumeration, with no polyhedral reasoning at all.
//
// Only index values are computed. Data values (floats, integers, the values
// loaded and stored) never feed a subscript or a bound in the programs run
// here, so an operation without regions whose results are not `index` is
// skipped; an `index` result it cannot compute, or an operation with regions
// that it does not know, stops the run with an error.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_UNITTESTS_ANALYSIS_AFFINEINTERPRETER_H
#define OSTREL_UNITTESTS_ANALYSIS_AFFINEINTERPRETER_H

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {
namespace test {

/// Every execution of one memory operation, in order, stored flat: execution
/// `i` ran at `times[i]`, in the iteration `getIterations(i)` and on the
/// element `getElement(i)`.
struct AccessExecutions {
  /// The number of induction variables around the operation (see
  /// getEnclosingInductionVariables).
  unsigned numIterations = 0;
  /// The number of subscripts of the element touched (the memref's rank).
  unsigned rank = 0;
  /// Per execution, its position in the order of execution of all memory
  /// operations.
  std::vector<int64_t> times;
  /// `numIterations` values per execution: the enclosing induction
  /// variables, outermost first.
  std::vector<int64_t> iterations;
  /// `rank` values per execution: the subscripts of the element touched.
  std::vector<int64_t> elements;

  /// The number of executions.
  size_t size() const { return times.size(); }

  /// The values of the enclosing induction variables in execution `index`.
  llvm::ArrayRef<int64_t> getIterations(size_t index) const {
    return llvm::ArrayRef<int64_t>(iterations)
        .slice(index * numIterations, numIterations);
  }

  /// The subscripts of the element touched by execution `index`.
  llvm::ArrayRef<int64_t> getElement(size_t index) const {
    return llvm::ArrayRef<int64_t>(elements).slice(index * rank, rank);
  }
};

/// Every execution of every affine memory operation of one run.
struct ExecutionTrace {
  /// The affine memory operations, in the order of a post-order walk (the
  /// order of the function's text).
  llvm::SmallVector<mlir::Operation *, 16> memoryOps;
  /// Per memory operation, its executions.
  std::vector<AccessExecutions> accesses;
};

/// Returns the induction variables of the `affine.for` and `affine.parallel`
/// operations that enclose `op`, outermost first (all of a parallel loop's, in
/// order): the loops in the order that MLIR's dependence test numbers them.
llvm::SmallVector<mlir::Value, 6>
getEnclosingInductionVariables(mlir::Operation *op);

/// Runs `func`, binding its index arguments in order to `indexArguments`.
/// Parallel loops run their iterations in lexicographic order.
///
/// Knows `affine.for` (with its bound maps; iteration arguments are data),
/// `affine.parallel`, `affine.if` (with or without else), the affine reads
/// and writes (a rank-0 access touches the element `()`), and computes the
/// `index` results of `arith.constant`, `arith.addi`, `arith.subi`,
/// `arith.muli`, `affine.apply`, `affine.min` and `affine.max`. Memrefs come
/// only from the arguments, `memref.alloc` and `memref.alloca`: an operation
/// that makes a memref from another one (a view, a cast) is an error, since
/// memrefs are told apart by SSA value.
///
/// Fails, with a message in `error`, on an operation it cannot run, when an
/// index operand has no value, or when the run would record more than
/// `maxInstances` executions.
bool interpretAffineFunction(mlir::func::FuncOp func,
                             llvm::ArrayRef<int64_t> indexArguments,
                             size_t maxInstances, ExecutionTrace &trace,
                             std::string &error);

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_AFFINEINTERPRETER_H
