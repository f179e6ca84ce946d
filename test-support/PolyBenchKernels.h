//===- PolyBenchKernels.h - The kernels of the PolyBench suite --*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Finds the PolyBench kernels (`*.mlir`) of a directory: the checked-in
// LARGE files in `polybench/`, or a size that the build generated. Used by
// the suite's tests and benchmarks.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_SUPPORT_POLYBENCHKERNELS_H
#define OSTREL_SUPPORT_POLYBENCHKERNELS_H

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace ostrel {
namespace support {

/// Returns the paths of the files `<dir>/*.mlir`, sorted by name; empty when
/// the directory is absent.
llvm::SmallVector<std::string> listPolyBenchKernels(llvm::StringRef dir);

} // namespace support
} // namespace ostrel

#endif // OSTREL_SUPPORT_POLYBENCHKERNELS_H
