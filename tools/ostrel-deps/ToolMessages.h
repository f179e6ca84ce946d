//===- ToolMessages.h - Errors and notes of ostrel-deps ---------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The messages that ostrel-deps prints on standard error in its own name
// ("ostrel-deps: error: ..."), and the one way its steps say that they
// failed: an llvm::Error whose message is what the user reads.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_TOOLMESSAGES_H
#define OSTREL_TOOLS_OSTRELDEPS_TOOLMESSAGES_H

#include "llvm/ADT/Twine.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/raw_ostream.h"

namespace ostrel {
namespace deps {

/// Sets whether the tool's messages may be coloured (when standard error is
/// a terminal); they may until this says otherwise.
void setMessageColors(bool enabled);

/// Starts an error message of the tool: "ostrel-deps: error: ".
llvm::raw_ostream &printError();

/// Starts a note of the tool: "ostrel-deps: note: ".
llvm::raw_ostream &printNote();

/// Returns the failure of a step of the tool, with `message`, one line
/// without its line break.
llvm::Error createToolError(const llvm::Twine &message);

/// Prints each message of `error`, in order, as an error of the tool.
void printErrors(llvm::Error error);

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_TOOLMESSAGES_H
