//===- Passes.h - Passes over the memory dependence analysis ----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// This header declares the passes of the OSTREL project and the function that
// registers them with MLIR's pass registry (for mlir-opt style tools and the
// mlir-opt plugin). Registration happens only when that function is called:
// the libraries have no static constructors.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TRANSFORMS_PASSES_H
#define OSTREL_TRANSFORMS_PASSES_H

#include "mlir/Pass/Pass.h"

#include <memory>

namespace ostrel {

#define GEN_PASS_DECL_PRINTMEMORYDEPENDENCES
#include "ostrel/Transforms/Passes.h.inc"

/// The registration functions of the passes, generated from Passes.td:
/// `registerOSTRELTransformsPasses()` registers every pass of the project,
/// `registerPrintMemoryDependences()` (also spelt
/// `registerPrintMemoryDependencesPass()`) the one pass, with MLIR's pass
/// registry, so that textual pipelines (`--pass-pipeline`,
/// `parsePassPipeline`) can name them. Calling them again is harmless.
#define GEN_PASS_REGISTRATION
#include "ostrel/Transforms/Passes.h.inc"

} // namespace ostrel

#endif // OSTREL_TRANSFORMS_PASSES_H
