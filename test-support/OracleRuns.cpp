//===- OracleRuns.cpp - Runs and tables for the oracle's tests ------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "OracleRuns.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

// The check is an EXPECT because gtest's ASSERT macros need a function that returns void. A failed
// run therefore still returns, with whatever the interpreter had put in the trace, so callers
// can't take its contents as complete.
ExecutionTrace ostrel::test::runOrFail(func::FuncOp func,
                                       const InterpreterOptions &options) {
  ExecutionTrace trace;
  std::string error;
  EXPECT_TRUE(interpretAffineFunction(func, options, trace, error)) << error;
  return trace;
}

// An execution at time 7 with iterations 1 and 2 on element 0, 3 of buffer A becomes "7: (1, 2)
// A[0, 3]"; with no iterations the parentheses stay, empty.
std::vector<std::string>
ostrel::test::describeExecutions(const ExecutionTrace &trace, unsigned index,
                                 ExecutionStyle style) {
  std::vector<std::string> result;
  // The index counts within the chosen list only, and is not checked here against its length.
  const AccessExecutions &executions =
      style.affine ? trace.accesses[index] : trace.otherAccesses[index];
  for (size_t i = 0; i < executions.size(); ++i) {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << executions.times[i] << ": (";
    llvm::interleaveComma(executions.getIterations(i), os);
    os << ") ";
    if (style.nameBuffers)
      os << trace.bufferNames[executions.getBuffer(i)];
    os << "[";
    llvm::interleaveComma(executions.getElement(i), os);
    os << "]";
    // The stream is unbuffered, so the text is complete without a flush.
    result.push_back(text);
  }
  return result;
}

std::vector<std::vector<PlacedRecord>>
ostrel::test::placeTable(func::FuncOp func, ArrayRef<Operation *> memoryOps) {
  MemoryDependenceAnalysis analysis(func);
  std::vector<std::vector<PlacedRecord>> placed;
  std::string error;
  // On failure the test goes on, and the caller gets whatever was placed so far.
  EXPECT_TRUE(placeAllRecords(analysis, memoryOps, getLoopNestDepth(func),
                              placed, error))
      << error;
  return placed;
}
