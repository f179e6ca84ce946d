//===- PrintableText.cpp - Input text that reaches a terminal -------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "PrintableText.h"

#include "ostrel/Report/DependenceReport.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ConvertUTF.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace ostrel;
using namespace ostrel::deps;

bool ostrel::deps::isPrintableText(llvm::StringRef line) {
  if (llvm::any_of(line, [](char c) {
        unsigned char byte = c;
        return (byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7f;
      }))
    return false;
  const auto *begin = reinterpret_cast<const llvm::UTF8 *>(line.begin());
  return llvm::isLegalUTF8String(
      &begin, reinterpret_cast<const llvm::UTF8 *>(line.end()));
}

std::string ostrel::deps::makePrintable(std::string text) {
  if (isPrintableText(text))
    return text;
  std::string escaped;
  llvm::raw_string_ostream os(escaped);
  llvm::printEscapedString(text, os);
  return escaped;
}

/// Returns the text of line `line` (from 1) of the main buffer of
/// `sourceMgr`, without its line break; empty when there is no such line.
static llvm::StringRef getSourceLine(llvm::SourceMgr &sourceMgr,
                                     unsigned line) {
  llvm::SMLoc start = sourceMgr.FindLocForLineAndColumn(
      sourceMgr.getMainFileID(), line, /*ColNo=*/1);
  if (!start.isValid())
    return {};
  llvm::StringRef buffer =
      sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())->getBuffer();
  llvm::StringRef rest = buffer.drop_front(start.getPointer() - buffer.data());
  return rest.take_until([](char c) { return c == '\n'; });
}

std::unique_ptr<ScopedDiagnosticHandler>
ostrel::deps::handleBinaryLines(llvm::SourceMgr &sourceMgr,
                                MLIRContext *context) {
  return std::make_unique<ScopedDiagnosticHandler>(
      context, [&sourceMgr](Diagnostic &diag) -> LogicalResult {
        auto fileLoc = dyn_cast<FileLineColLoc>(diag.getLocation());
        if (!fileLoc ||
            isPrintableText(getSourceLine(sourceMgr, fileLoc.getLine())))
          return failure();
        // The message may quote the bytes too (an operation's name).
        auto print = [](Diagnostic &diag, llvm::StringRef kind) {
          llvm::errs() << report::formatLocation(diag.getLocation()) << ": "
                       << kind << ": ";
          llvm::errs() << makePrintable(diag.str()) << "\n";
        };
        llvm::StringRef kind = "error";
        if (diag.getSeverity() == DiagnosticSeverity::Warning)
          kind = "warning";
        else if (diag.getSeverity() == DiagnosticSeverity::Remark)
          kind = "remark";
        else if (diag.getSeverity() == DiagnosticSeverity::Note)
          kind = "note";
        print(diag, kind);
        for (Diagnostic &note : diag.getNotes())
          print(note, "note");
        return success();
      });
}
