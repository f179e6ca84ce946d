//===- BenchIR.h - Inputs of the dependence analysis benchmarks -*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Declares the inputs that the benchmarks and the instruction-count driver
// measure: generated stencil functions of a chosen size and nest depth, and
// the corpus kernels, optionally unrolled with MLIR's affine loop unroller.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_BENCH_BENCHIR_H
#define OSTREL_BENCH_BENCHIR_H

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <memory>
#include <string>

namespace ostrel {
namespace bench {

/// Returns a single-threaded context that knows every dialect of MLIR, as
/// `ostrel-deps` does, with affine, arith, func and memref loaded.
std::unique_ptr<mlir::MLIRContext> makeBenchContext();

/// Returns the text of a module holding one function, `@stencil`, whose body
/// is a nest of `depth` `affine.for` loops (1 to 3) around an unrolled
/// three-point stencil over two memrefs: each unrolled point loads three
/// neighbouring elements of `%A` and stores their sum into `%B`, so the
/// function holds `numMemoryOps` affine memory operations (a multiple of 4).
std::string makeStencilSource(unsigned numMemoryOps, unsigned depth);

/// Parses `source` as a module; returns null (after printing MLIR's
/// diagnostic) when it does not parse.
mlir::OwningOpRef<mlir::ModuleOp> parseBenchModule(mlir::MLIRContext &context,
                                                   llvm::StringRef source);

/// Parses the file at `path`; returns null when it cannot be read or parsed.
mlir::OwningOpRef<mlir::ModuleOp> parseBenchFile(mlir::MLIRContext &context,
                                                 llvm::StringRef path);

/// Unrolls the innermost `affine.for` loops of every function of `module` by
/// `factor`, with MLIR's affine loop unroll pass, as
/// `mlir-opt --affine-loop-unroll="unroll-factor=<factor>"` does. Returns
/// false when the pass fails.
bool unrollInnermostLoops(mlir::ModuleOp module, unsigned factor);

/// Returns the functions of `module` that have a body, in module order.
llvm::SmallVector<mlir::func::FuncOp>
getDefinedFunctions(mlir::ModuleOp module);

/// The affine memory operations of one function and its number of loop
/// levels, as the analysis itself finds them.
struct MemoryOpSet {
  /// Every operation implementing `AffineReadOpInterface` or
  /// `AffineWriteOpInterface`, in the order of the function's text.
  llvm::SmallVector<mlir::Operation *> memoryOps;
  /// The number of `affine.for` loop levels of the function.
  unsigned numLoopLevels = 0;
};

/// Collects the memory operations and loop levels of `function`.
MemoryOpSet collectMemoryOps(mlir::func::FuncOp function);

/// Returns the directory of the PolyBench kernels (`*.mlir`): the
/// environment variable `OSTREL_POLYBENCH_DIR` when set (say, a size written
/// by `polybench/generate.py`), else the checked-in LARGE kernels.
std::string getPolyBenchDir();

} // namespace bench
} // namespace ostrel

#endif // OSTREL_BENCH_BENCHIR_H
