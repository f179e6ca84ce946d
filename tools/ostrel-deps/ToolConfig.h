//===- ToolConfig.h - The configuration of a run of ostrel-deps -*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The command-line options of ostrel-deps, and the configuration of one run
// that is created from them once they are parsed, as MLIR's MlirOptMain
// does with MlirOptMainConfig::createFromCLOptions.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_TOOLCONFIG_H
#define OSTREL_TOOLS_OSTRELDEPS_TOOLCONFIG_H

#include "ChildProcesses.h"
#include "FunctionRendering.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Error.h"

#include <string>
#include <vector>

namespace ostrel {
namespace deps {

/// Registers the options of ostrel-deps, --color in place of LLVM's option
/// of that name, and its --version printer, and hides from --help the
/// options linked into the process that it does not use. Call it once,
/// after the other options are registered and before the command line is
/// parsed.
void registerToolCLOptions();

/// Colours the tool's messages unless --color=never; call it once the
/// command line is parsed.
void applyMessageCLOptions();

/// What one run of ostrel-deps does.
struct ToolConfig {
  /// The input files, in order, "-" for standard input; at least one.
  llvm::SmallVector<std::string, 4> inputs;
  /// The output file, "-" for standard output.
  std::string outputFilename;
  /// Only the functions with these symbol names are reported, when any.
  std::vector<std::string> functionNames;
  /// Accept operations of unregistered dialects.
  bool allowUnregisteredDialects = false;
  /// Each function is analysed in a child process of its own, within
  /// `budget`.
  bool isolated = false;
  ChildBudget budget;
  /// Seconds after which the progress line may show.
  double progressDelay = 1.0;
  /// How the entries are rendered, and what the analysis and the reports
  /// do.
  RenderOptions render;

  /// Returns the configuration that the parsed command line asks for, or
  /// the error of an option that contradicts another.
  static llvm::Expected<ToolConfig> createFromCLOptions();
};

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_TOOLCONFIG_H
