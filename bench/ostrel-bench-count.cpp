//===- ostrel-bench-count.cpp - Driver for instruction counts -------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Runs the construction of MemoryDependenceAnalysis, the floor of the same
// work (DependenceFloor.h) or the report's search for ordering dependences
// beyond the table on one input, inside a function of its own, so that
// `valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect=<that function>` counts the instructions of that work and
// nothing else: not loading, parsing, unrolling or collecting the operations.
// bench/callgrind-compare runs it both ways and prints the ratio. It also
// prints the input, generated or unrolled, for other tools to read.
//
//===----------------------------------------------------------------------===//

#include "BenchIR.h"
#include "DependenceFloor.h"

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Analysis/OrderingDependences.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/raw_ostream.h"

#include <chrono>

using namespace mlir;
using namespace ostrel::bench;

namespace {
// The chosen value decides the path through main. One module is built from a stencil or a file,
// unrolled if asked, then either printed at once or turned into two inputs: the list of defined
// functions and one MemoryOpSet per function. Construction and Ordering take the functions, Floor
// and EngineFloor take the sets. Each of these four goes through its own extern "C" function,
// called `repeat` times between two clock readings, and the results are printed after the second
// reading.
enum class Work { Construction, Floor, EngineFloor, Ordering, Print };

llvm::cl::opt<Work>
    work("work", llvm::cl::desc("The work to run"), llvm::cl::Required,
         llvm::cl::values(
             clEnumValN(Work::Construction, "construction",
                        "construct MemoryDependenceAnalysis on every function"),
             clEnumValN(Work::Floor, "floor",
                        "make the bare MLIR calls of every pair step"),
             clEnumValN(Work::EngineFloor, "engine-floor",
                        "make the same pair steps on the analysis' engine"),
             clEnumValN(Work::Ordering, "ordering",
                        "find the ordering dependences beyond the table of "
                        "every function"),
             clEnumValN(Work::Print, "print",
                        "print the input module (generated, unrolled) and "
                        "nothing else")));

llvm::cl::opt<std::string> inputFilename(llvm::cl::Positional,
                                         llvm::cl::desc("[input file]"),
                                         llvm::cl::init(""));

// Values are split at commas, so `--stencil=64,2` gives two elements; main rejects a non-empty
// list of any other length.
llvm::cl::list<unsigned>
    stencil("stencil",
            llvm::cl::desc("Use the generated stencil N,D instead "
                           "of an input file"),
            llvm::cl::CommaSeparated);

// A factor of 0 also leaves the loops as they are, since main unrolls only above 1.
llvm::cl::opt<unsigned>
    unrollFactor("unroll",
                 llvm::cl::desc("Unroll innermost loops by this "
                                "factor first (1: leave as is)"),
                 llvm::cl::init(1));

llvm::cl::opt<bool>
    printTime("print-time",
              llvm::cl::desc("Print the wall time of the work, in seconds"));

// Read only by ostrelMeasuredConstruction, so it changes nothing for the other kinds of work.
llvm::cl::opt<bool> useMLIRDependenceTest(
    "mlir-dependence-test",
    llvm::cl::desc("Construct the analysis on MLIR's own test instead of the "
                   "engine"));

// The checksum adds up over the repetitions, while the printed time is divided by their number and
// the pair steps are those of a single pass.
llvm::cl::opt<unsigned> repeat("repeat",
                               llvm::cl::desc("Run the work this many times"),
                               llvm::cl::init(1));
} // namespace

// The functions that callgrind's --toggle-collect names; extern "C" keeps
// their names plain.
extern "C" {
// Without noinline the body could be merged into main, leaving callgrind no call to this name at
// which to switch collection on and off.
__attribute__((noinline)) void
ostrelMeasuredConstruction(ArrayRef<func::FuncOp> functions) {
  ostrel::analysis::DependenceAnalysisOptions options;
  options.useMLIRDependenceTest = useMLIRDependenceTest;
  for (func::FuncOp function : functions) {
    // The table is destroyed at the end of each iteration, still inside this function, so the
    // measurement includes tearing it down as well as building it.
    ostrel::analysis::MemoryDependenceAnalysis analysis(function, options);
    // The empty assembly takes the table's address and clobbers memory, so the compiler must
    // assume that the table is read and cannot drop its construction as unused.
    asm volatile("" : : "r"(&analysis) : "memory");
  }
}

// Returns the number of dependences found, which main adds to the printed checksum; this keeps the
// result of the search in use.
__attribute__((noinline)) uint64_t
ostrelMeasuredOrdering(ArrayRef<func::FuncOp> functions) {
  uint64_t found = 0;
  for (func::FuncOp function : functions)
    found += ostrel::analysis::findOrderingDependences(function).size();
  return found;
}

// The same `peakBytes` pointer goes to the call for each set, and main passes the same variable in
// each repetition.
__attribute__((noinline)) uint64_t
ostrelMeasuredEngineFloor(ArrayRef<MemoryOpSet> sets, size_t *peakBytes) {
  uint64_t checksum = 0;
  for (const MemoryOpSet &set : sets)
    checksum += runEngineFloor(set.memoryOps, set.numLoopLevels, peakBytes);
  return checksum;
}

// Summing what the calls return gives their work a visible result, as main prints the sum.
__attribute__((noinline)) uint64_t
ostrelMeasuredFloor(ArrayRef<MemoryOpSet> sets) {
  uint64_t checksum = 0;
  for (const MemoryOpSet &set : sets)
    checksum += runDependenceFloor(set.memoryOps, set.numLoopLevels);
  return checksum;
}
}

int main(int argc, char **argv) {
  llvm::InitLLVM initLLVM(argc, argv);
  llvm::cl::ParseCommandLineOptions(
      argc, argv, "runs the construction or the floor once per function\n");

  // Declared before `module` so that it is destroyed after it: the operations refer to types and
  // attributes that the context owns.
  std::unique_ptr<MLIRContext> context = makeBenchContext();
  OwningOpRef<ModuleOp> module;
  // The stencil takes precedence: when both it and an input file are given, the file is not read.
  if (!stencil.empty()) {
    if (stencil.size() != 2) {
      llvm::errs() << "ostrel-bench-count: --stencil takes N,D\n";
      return 1;
    }
    module =
        parseBenchModule(*context, makeStencilSource(stencil[0], stencil[1]));
  } else if (!inputFilename.empty()) {
    module = parseBenchFile(*context, inputFilename);
  } else {
    llvm::errs() << "ostrel-bench-count: give an input file or --stencil\n";
    return 1;
  }
  if (!module)
    return 1;
  if (unrollFactor > 1 && !unrollInnermostLoops(*module, unrollFactor))
    return 1;
  // Printing comes after the unrolling, so the output is the module that the other kinds of work
  // would run on with the same options.
  if (work == Work::Print) {
    module->print(llvm::outs());
    llvm::outs() << "\n";
    return 0;
  }

  SmallVector<func::FuncOp> functions = getDefinedFunctions(*module);
  // Filled here, ahead of the clock and outside the measured functions, and after unrolling, so
  // that the sets describe the final operations.
  SmallVector<MemoryOpSet> sets;
  for (func::FuncOp function : functions)
    sets.push_back(collectMemoryOps(function));

  // Stays 0 for Construction, whose function returns nothing.
  uint64_t checksum = 0;
  size_t enginePeakBytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (unsigned i = 0; i < repeat; ++i) {
    if (work == Work::Construction)
      ostrelMeasuredConstruction(functions);
    else if (work == Work::Ordering)
      checksum += ostrelMeasuredOrdering(functions);
    else if (work == Work::EngineFloor)
      checksum += ostrelMeasuredEngineFloor(sets, &enginePeakBytes);
    else
      checksum += ostrelMeasuredFloor(sets);
  }
  std::chrono::duration<double> seconds =
      std::chrono::steady_clock::now() - start;
  // Computed from the sets whichever work ran, so the printed sizes are comparable between runs on
  // the same input.
  uint64_t memoryOps = 0, pairSteps = 0;
  for (const MemoryOpSet &set : sets) {
    memoryOps += set.memoryOps.size();
    // Counts ordered pairs of distinct operations at each loop level: 10 operations and 3 levels
    // give 3 * 10 * 9 = 270. For an empty set the size minus one wraps around, but the product is
    // already 0 by then.
    pairSteps += uint64_t(set.numLoopLevels) * set.memoryOps.size() *
                 (set.memoryOps.size() - 1);
  }
  llvm::outs() << "functions " << functions.size() << " memory-ops "
               << memoryOps << " pair-steps " << pairSteps << " checksum "
               << checksum << "\n";
  // The divisor is at least 1, which avoids dividing by zero when the input has no memory
  // operations. With 4096 bytes and 10 operations, 409.6 is printed as 410.
  if (work == Work::EngineFloor)
    llvm::outs() << "engine-peak-bytes " << enginePeakBytes << " per-access "
                 << llvm::format("%.0f", double(enginePeakBytes) /
                                             std::max<uint64_t>(memoryOps, 1))
                 << "\n";
  // An average over the repetitions: 2 seconds for 4 of them prints 0.500000.
  if (printTime)
    llvm::outs() << "seconds " << llvm::format("%.6f", seconds.count() / repeat)
                 << "\n";
  return 0;
}
