//===- FunctionSelection.cpp - The functions that a run reports -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "FunctionSelection.h"

#include "ToolMessages.h"

#include "ostrel/Report/DependenceReport.h"

using namespace mlir;
using namespace ostrel;
using namespace ostrel::deps;

// Picks functions out of each parsed module and remembers, across files, which names it met. The
// constructor keeps the names twice: as a list with their order and repeats, and as a set for
// lookup. Each select call adds to the found names, so checkAllNamesFound gives its full answer
// only after select has run on the last file.
FunctionSelection::FunctionSelection(llvm::ArrayRef<std::string> names)
    : names(names.begin(), names.end()), wanted(llvm::from_range, names) {}

void FunctionSelection::select(InputFile &file,
                               llvm::SmallVectorImpl<FunctionJob> &functions) {
  size_t first = functions.size();
  unsigned numBodies = 0;
  file.module->walk<WalkOrder::PreOrder>([&](func::FuncOp func) {
    // Declarations leave here, before their name enters found, so a name that is only declared is
    // reported as missing.
    if (func.isExternal())
      return;
    ++numBodies;
    if (!wanted.empty() && !wanted.contains(func.getSymName()))
      return;
    found.insert(func.getSymName());
    FunctionJob &function = functions.emplace_back();
    function.func = func;
    function.name = func.getSymName().str();
    function.location = report::formatLocation(func.getLoc());
  });
  // The list may already hold earlier files' functions: 5 entries before and 8 after give 3.
  file.numFunctions = functions.size() - first;
  if (numBodies == 0)
    printNote() << "'" << file.name << "' has no function with a body\n";
}

llvm::Error FunctionSelection::checkAllNamesFound() const {
  llvm::Error errors = llvm::Error::success();
  for (const std::string &name : names)
    if (!found.contains(name))
      errors = llvm::joinErrors(
          std::move(errors),
          createToolError("no function with a body named '" + name + "'"));
  return errors;
}
