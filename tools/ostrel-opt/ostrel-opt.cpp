//===- ostrel-opt.cpp - mlir-opt with the project's passes ----------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// An mlir-opt driver that knows every upstream dialect and pass plus the
// project's own passes, built into the project like its other tools. The
// analysis tests run their `.mlir` inputs through it with
// `-verify-diagnostics`, in every build (the plugin cannot be loaded into an
// mlir-opt that is not built like the plugin, such as Debian's mlir-opt-22
// under a sanitizer build of the project).
//
//===----------------------------------------------------------------------===//

#include "ostrel/Transforms/Passes.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/InitAllDialects.h"
#include "mlir/InitAllExtensions.h"
#include "mlir/InitAllPasses.h"
#include "mlir/Tools/mlir-opt/MlirOptMain.h"

int main(int argc, char **argv) {
  mlir::registerAllPasses();
  ostrel::registerOSTRELTransformsPasses();

  mlir::DialectRegistry registry;
  mlir::registerAllDialects(registry);
  mlir::registerAllExtensions(registry);
  return mlir::asMainReturnCode(
      mlir::MlirOptMain(argc, argv, "OSTREL optimizer driver\n", registry));
}
