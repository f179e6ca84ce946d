//===- OSTRELDependencePlugin.cpp - mlir-opt pass plugin ------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The pass plugin OSTRELDependencePlugin.so. An mlir-opt built on the MLIR
// dylib loads it with --load-pass-plugin and then knows the project's passes:
//
//   mlir-opt-22 --load-pass-plugin=OSTRELDependencePlugin.so --pass-pipeline=\
//     'builtin.module(func.func(ostrel-print-memory-dependences))' input.mlir
//
// The plugin links the same MLIR dylib as the tool, so one copy of MLIR (its
// registries and TypeIDs) serves both.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Transforms/Passes.h"

#include "mlir/Tools/Plugins/PassPlugin.h"
#include "llvm/Support/Compiler.h"

/// The entry point that mlir-opt looks up after loading the plugin.
extern "C" LLVM_ATTRIBUTE_WEAK mlir::PassPluginLibraryInfo
mlirGetPassPluginInfo() {
  return {MLIR_PLUGIN_API_VERSION, "OSTRELDependencePlugin", OSTREL_VERSION,
          [] { ostrel::registerPrintMemoryDependencesPass(); }};
}
