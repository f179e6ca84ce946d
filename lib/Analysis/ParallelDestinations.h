//===- ParallelDestinations.h - Work per destination on all cores -*- C++ -*-=//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Runs the work of each destination of a function's memory operations on the
// thread pool of their MLIRContext, or on the calling thread for functions
// too small for the split to pay.
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_PARALLELDESTINATIONS_H
#define OSTREL_LIB_ANALYSIS_PARALLELDESTINATIONS_H

#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Threading.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstddef>

namespace ostrel {
namespace analysis {
namespace detail {

/// Below this many memory operations, the work stays on the calling thread.
/// Measured on stencils of N accesses with a pool of 4 threads: the split
/// breaks even at N = 4 and takes 0.3 to 0.6 of the serial time from N = 8;
/// a module of many small functions, already analysed one function per
/// thread, is no slower for splitting them too.
constexpr size_t kMinParallelOperations = 8;

/// Calls `work(index)` for every index below `numOperations`, in parallel on
/// `context`'s thread pool from kMinParallelOperations on (unless the
/// context has multi-threading disabled; `mlir::parallelFor` nests within a
/// pass manager's threads), else in order on this thread. `work` must touch
/// nothing that another index touches.
inline void forEachDestination(mlir::MLIRContext *context, size_t numOperations,
                               llvm::function_ref<void(size_t)> work) {
  if (numOperations < kMinParallelOperations) {
    for (size_t index = 0; index < numOperations; ++index)
      work(index);
    return;
  }
  mlir::parallelFor(context, 0, numOperations, work);
}

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_PARALLELDESTINATIONS_H
