//===- OracleRuns.h - Runs and tables for the oracle's tests ----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// What the tests of the brute-force oracle (unittests/Analysis/
// DependenceOracle.h and AffineInterpreter.h) do over and over: run a
// function, render the executions of a trace, and place the records of a
// function's table, each failing the current test when it cannot.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_SUPPORT_ORACLERUNS_H
#define OSTREL_SUPPORT_ORACLERUNS_H

#include "AffineInterpreter.h"
#include "DependenceOracle.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "llvm/ADT/ArrayRef.h"

#include <string>
#include <vector>

namespace ostrel {
namespace test {

/// Runs `func` as `options` say; fails the current test when it cannot.
ExecutionTrace runOrFail(mlir::func::FuncOp func,
                         const InterpreterOptions &options);

/// How describeExecutions renders executions.
struct ExecutionStyle {
  /// Render the `index`-th operation of `ExecutionTrace::memoryOps`, or else
  /// of `ExecutionTrace::otherMemoryOps`.
  bool affine = true;
  /// Name the buffer before the element.
  bool nameBuffers = true;
};

/// The executions of the `index`-th memory operation of `trace`, one a line,
/// as "time: (iterations) buffer[element]" ("time: (iterations) [element]"
/// without the buffer names).
std::vector<std::string> describeExecutions(const ExecutionTrace &trace,
                                            unsigned index,
                                            ExecutionStyle style = {});

/// Places the records of `func`'s table, built now; fails the current test
/// when they are not where the construction puts them.
std::vector<std::vector<PlacedRecord>>
placeTable(mlir::func::FuncOp func,
           llvm::ArrayRef<mlir::Operation *> memoryOps);

} // namespace test
} // namespace ostrel

#endif // OSTREL_SUPPORT_ORACLERUNS_H
