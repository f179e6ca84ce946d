//===- InputFile.h - One input of ostrel-deps, parsed -----------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Reads and parses one input file of ostrel-deps in an MLIRContext of its
// own, as MlirOptMain's processBuffer does, with the diagnostics handlers
// that keep the file's bytes off the terminal and a recovery from a crash of
// MLIR's parser.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_INPUTFILE_H
#define OSTREL_TOOLS_OSTRELDEPS_INPUTFILE_H

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/ThreadPool.h"

#include <memory>
#include <optional>
#include <string>

namespace ostrel {
namespace deps {

/// One input file: its context, its module, or why it has none.
struct InputFile {
  /// The name as given, "<stdin>" for "-".
  std::string name;
  std::unique_ptr<mlir::MLIRContext> context;
  std::unique_ptr<llvm::SourceMgr> sourceMgr;
  std::unique_ptr<mlir::SourceMgrDiagnosticHandler> diagHandler;
  /// Prints the diagnostics at lines that are not text (handleBinaryLines).
  std::unique_ptr<mlir::ScopedDiagnosticHandler> binaryLineHandler;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  /// Why the file could not be read or parsed, when it could not.
  std::optional<std::string> error;
  /// The number of its functions in the list of all functions.
  size_t numFunctions = 0;
};

/// Reads `filename` ("-" for standard input) and parses it into `file`, in a
/// context of its own with the dialects of `registry`, on this thread. Once
/// parsed, the context uses `threadPool` when one is given. When the file
/// cannot be read or parsed, returns why, in one line, after the reason has
/// been shown on standard error (the tool's error, or MLIR's diagnostics).
/// When MLIR's parser crashes, says so and ends the process at once, since
/// the heap may be damaged.
llvm::Error loadInputFile(llvm::StringRef filename,
                          const mlir::DialectRegistry &registry,
                          bool allowUnregisteredDialects,
                          llvm::ThreadPoolInterface *threadPool,
                          InputFile &file);

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_INPUTFILE_H
