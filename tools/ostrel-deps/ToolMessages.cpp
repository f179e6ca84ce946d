//===- ToolMessages.cpp - Errors and notes of ostrel-deps -----------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ToolMessages.h"

#include "llvm/Support/WithColor.h"

using namespace ostrel;
using namespace ostrel::deps;

/// Whether the tool's messages on standard error may be coloured.
static bool colorMessages = true;

void ostrel::deps::setMessageColors(bool enabled) { colorMessages = enabled; }

llvm::raw_ostream &ostrel::deps::printError() {
  return llvm::WithColor::error(llvm::errs(), "ostrel-deps", !colorMessages);
}

llvm::raw_ostream &ostrel::deps::printNote() {
  return llvm::WithColor::note(llvm::errs(), "ostrel-deps", !colorMessages);
}

llvm::Error ostrel::deps::createToolError(const llvm::Twine &message) {
  return llvm::createStringError(llvm::inconvertibleErrorCode(), message);
}

void ostrel::deps::printErrors(llvm::Error error) {
  llvm::handleAllErrors(std::move(error), [](const llvm::ErrorInfoBase &info) {
    printError() << info.message() << "\n";
  });
}
