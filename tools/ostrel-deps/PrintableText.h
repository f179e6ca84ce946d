//===- PrintableText.h - Input text that reaches a terminal -----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Keeps the raw bytes of an input that is not text (a binary file given by
// mistake) off the terminal: in the messages that quote it and in the
// diagnostics that would show its lines.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_PRINTABLETEXT_H
#define OSTREL_TOOLS_OSTRELDEPS_PRINTABLETEXT_H

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SourceMgr.h"

#include <memory>
#include <string>

namespace ostrel {
namespace deps {

/// Returns whether `line` shows on a terminal as it is: valid UTF-8 without
/// control characters other than tabs.
bool isPrintableText(llvm::StringRef line);

/// Returns `text`, with its bytes escaped (\\xNN) unless it is printable.
std::string makePrintable(std::string text);

/// Registers on `context`, above the handler that shows the source line of
/// each diagnostic, a handler for the diagnostics at a line of `sourceMgr`'s
/// file that is not text: it prints their location, severity and message
/// without the line, whose raw bytes would reach the terminal.
std::unique_ptr<mlir::ScopedDiagnosticHandler>
handleBinaryLines(llvm::SourceMgr &sourceMgr, mlir::MLIRContext *context);

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_PRINTABLETEXT_H
