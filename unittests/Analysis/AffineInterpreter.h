//===- AffineInterpreter.h - Brute-force runs of affine code ----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Executes a function made of affine loops, conditionals and memory
// operations with given values for its index (and `i1`) arguments, and
// records every execution of every memory operation: when it ran, in which
// iteration of each enclosing loop, and which element of which buffer it
// touched. It is the ground truth of the dependence oracle
// (DependenceOracle.h): dependences are read off these traces by
// enumeration, with no polyhedral reasoning at all.
//
// Memory is told apart by buffer, not by SSA value: a function argument, a
// global, or one run of an allocation. When asked to, the interpreter follows
// views (`memref.subview`, `memref.cast`, `memref.collapse_shape`) and
// `memref.get_global` to the buffer beneath, and an access through a view
// touches the element of the buffer that the view maps its subscripts to;
// memref `iter_args` name, in each iteration, the buffer they were given. A
// `memref.dealloc` touches every element of its buffer, as a write would, so
// that any other access to the buffer conflicts with it.
//
// Only index values (and `i1` conditions) are computed. Data values (floats,
// vectors, the values loaded and stored) never feed a subscript or a bound in
// the programs run here, so an operation without regions whose results are
// not `index` is skipped; an `index` result it cannot compute, or an
// operation with regions that it does not know, stops the run with an error.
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
/// element `getElement(i)` of the buffer `getBuffer(i)`.
struct AccessExecutions {
  /// The number of induction variables around the operation (see
  /// getEnclosingInductionVariables).
  unsigned numIterations = 0;
  /// The number of subscripts of the element touched: the rank of the buffer
  /// (for an access through a view, of the buffer beneath it).
  unsigned rank = 0;
  /// Per execution, its position in the order of execution of all memory
  /// operations.
  std::vector<int64_t> times;
  /// `numIterations` values per execution: the enclosing induction
  /// variables, outermost first.
  std::vector<int64_t> iterations;
  /// `rank` values per execution: the subscripts of the element touched, in
  /// its buffer.
  std::vector<int64_t> elements;
  /// Per execution, the number of the buffer touched (see
  /// ExecutionTrace::bufferNames).
  std::vector<uint32_t> buffers;

  /// The number of executions.
  size_t size() const { return times.size(); }

  /// The values of the enclosing induction variables in execution `index`.
  llvm::ArrayRef<int64_t> getIterations(size_t index) const {
    return llvm::ArrayRef<int64_t>(iterations)
        .slice(index * numIterations, numIterations);
  }

  /// The subscripts, in its buffer, of the element touched by execution
  /// `index`.
  llvm::ArrayRef<int64_t> getElement(size_t index) const {
    return llvm::ArrayRef<int64_t>(elements).slice(index * rank, rank);
  }

  /// The buffer touched by execution `index`.
  uint32_t getBuffer(size_t index) const { return buffers[index]; }
};

/// Every execution of every memory operation of one run.
struct ExecutionTrace {
  /// The affine memory operations, in the order of a post-order walk (the
  /// order of the function's text).
  llvm::SmallVector<mlir::Operation *, 16> memoryOps;
  /// Per memory operation, its executions.
  std::vector<AccessExecutions> accesses;
  /// The `memref.load`, `memref.store` and `memref.dealloc` operations,
  /// which the dependence table does not model, in the order of the text, and
  /// the linalg structured ops, once per memref operand. A `memref.dealloc`
  /// touches every element of its buffer, one execution each, in row-major
  /// order.
  llvm::SmallVector<mlir::Operation *, 4> otherMemoryOps;
  /// Per operation of `otherMemoryOps`, whether it writes: a `memref.store`,
  /// a `memref.dealloc`, an output of a structured op.
  llvm::SmallVector<bool, 4> otherWrites;
  /// Per operation of `otherMemoryOps`, its executions; times are shared
  /// with `accesses`.
  std::vector<AccessExecutions> otherAccesses;
  /// Per buffer, by number, a name for messages: "%arg<i>" for the i-th
  /// argument of the function, "@<name>" for a global, "alloc<k>" for the
  /// k-th run of an allocation.
  std::vector<std::string> bufferNames;
};

/// Returns the induction variables of the `affine.for` and `affine.parallel`
/// operations that enclose `op`, outermost first (all of a parallel loop's, in
/// order): the loops in the order that MLIR's dependence test numbers them.
llvm::SmallVector<mlir::Value, 6>
getEnclosingInductionVariables(mlir::Operation *op);

/// How interpretAffineFunction runs a function.
struct InterpreterOptions {
  /// The values of the function's `index` arguments, in order.
  llvm::SmallVector<int64_t, 2> indexArguments;
  /// The values of the function's `i1` arguments, in order.
  llvm::SmallVector<bool, 2> conditionArguments;
  /// The run fails when it would record more executions than this.
  size_t maxInstances = 1000000;
  /// Follow views (`memref.subview`, `memref.cast`, `memref.collapse_shape`)
  /// and `memref.get_global` to their buffers. Without it, an operation that
  /// makes a memref from another one, or names a global, stops the run: the
  /// memrefs of the accesses are then exactly the buffers.
  bool followViews = false;
  /// Run an `async.execute` region when its token is awaited in its block,
  /// or else at the end of its block, after the operations that follow it
  /// (those still pending at one point run the last started first).
  /// Without it, the region runs where it stands. Both are orders that the
  /// region's concurrency allows.
  bool deferAsync = false;
};

/// Runs `func` as `options` say. Parallel loops run their iterations in
/// lexicographic order.
///
/// Knows `affine.for` (with its bound maps; `index` and memref iteration
/// arguments are followed, others are data), `affine.parallel`, `affine.if`
/// (with or without else), `scf.if` (on an `i1` argument or constant),
/// `scf.for`, `scf.forall` (its iterations in lexicographic order),
/// `scf.execute_region` and function bodies of several blocks (along
/// `cf.br` and `cf.cond_br`, with `index` block arguments; `arith.cmpi`
/// computes conditions), `async.execute` without dependencies or results (see
/// InterpreterOptions::deferAsync) and `async.await`, `gpu.launch` of one
/// block of one thread (its body runs once,
/// with the block and thread ids 0), the affine reads and writes (a rank-0
/// access touches the element `()`), `memref.load` and `memref.store`,
/// `memref.dealloc` (recorded as a write of every element of its buffer,
/// which must have a static shape), linalg structured ops on memrefs of
/// static iteration spaces (the payload runs once per point, between the
/// reads of the inputs and the writes of the outputs), and
/// computes the `index` results of `arith.constant`, `arith.addi`,
/// `arith.subi`, `arith.muli`, `affine.apply`, `affine.min`, `affine.max`,
/// `affine.delinearize_index`, `affine.linearize_index` and `linalg.index`.
/// Memrefs come from the arguments, `memref.alloc` and `memref.alloca` (a fresh
/// buffer each time it runs), iteration arguments and, with `followViews`,
/// views and globals; any other operation that makes a memref is an error.
///
/// Fails, with a message in `error`, on an operation it cannot run, when an
/// index operand has no value, or when the run would record more than
/// `maxInstances` executions.
bool interpretAffineFunction(mlir::func::FuncOp func,
                             const InterpreterOptions &options,
                             ExecutionTrace &trace, std::string &error);

/// Runs `func`, binding its index arguments in order to `indexArguments`,
/// without following views (see InterpreterOptions).
bool interpretAffineFunction(mlir::func::FuncOp func,
                             llvm::ArrayRef<int64_t> indexArguments,
                             size_t maxInstances, ExecutionTrace &trace,
                             std::string &error);

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_AFFINEINTERPRETER_H
