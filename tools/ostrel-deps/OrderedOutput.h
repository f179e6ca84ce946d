//===- OrderedOutput.h - Entries written in input order ---------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Writes the entries of ostrel-deps' functions to the output in input order,
// grouped by file, while the functions are analysed in parallel and finish in
// any order. The entry whose turn has come is rendered straight to the
// output; the others are rendered into a buffer and written when their turn
// comes. So a run over one large function never holds its rendered entry (for
// a function of millions of records, hundreds of megabytes of JSON) in
// memory.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_ORDEREDOUTPUT_H
#define OSTREL_TOOLS_OSTRELDEPS_ORDEREDOUTPUT_H

#include "ostrel/Report/ReportPrinters.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace deps {

/// The formats of the tool's output.
enum class OutputFormat { Text, JSON, DOT };

/// One input file, as the output shows it.
struct OutputFile {
  /// The name as given, "<stdin>" for "-".
  std::string name;
  /// Why the file could not be read or parsed, when it could not.
  std::optional<std::string> error;
  /// The number of its functions, whose entries follow those of the files
  /// before it.
  size_t numFunctions = 0;
};

/// Writes the entries of all functions of `files`, numbered from 0 across
/// the files, to one stream in that order.
class OrderedOutput {
public:
  /// Starts the output on `os`. With `perFile`, the entries of each file are
  /// grouped under its name (text) or in its entry of the document (JSON).
  OrderedOutput(llvm::ArrayRef<OutputFile> files, OutputFormat format,
                bool perFile, llvm::raw_ostream &os);

  /// Writes the entry of function `index`, which `printText` (text and DOT)
  /// or `printJSON` (JSON) print: now, when all entries before it have been
  /// written, and otherwise into a buffer, written when they have. Each entry
  /// is written once; calls may come from any thread.
  void write(size_t index,
             llvm::function_ref<void(llvm::raw_ostream &)> printText,
             llvm::function_ref<void(llvm::json::OStream &)> printJSON);

  /// Writes the entry of function `index`, already rendered: text, or JSON
  /// as report::renderJSONFunction renders it.
  void writeRendered(size_t index, std::string rendered);

  /// Writes what follows the last entry; call it once, after every entry has
  /// been written, on one thread.
  void finish();

private:
  /// Writes the file headers between the entry written last and entry
  /// `index`, and the separator before it.
  void moveTo(size_t index);
  void openNextFile();
  void closeFile();
  /// With the right to write held and `mutex` locked by `lock`, writes the
  /// buffered entries whose turn has come, then gives the right up.
  void writeBuffered(std::unique_lock<std::mutex> &lock);

  llvm::ArrayRef<OutputFile> files;
  OutputFormat format;
  bool perFile;
  llvm::raw_ostream &os;
  std::optional<report::JSONDocumentPrinter> document;

  /// Guards `next`, `writing` and `buffered`.
  std::mutex mutex;
  /// The entry whose turn it is.
  size_t next = 0;
  /// Whether a thread holds the right to write to `os`.
  bool writing = false;
  /// The entries rendered before their turn.
  std::vector<std::optional<std::string>> buffered;

  /// Written by the thread that holds the right to write only: the next file
  /// to open, whether the one before it is still open, and how many entries
  /// of the open file have been written.
  size_t nextFile = 0;
  bool fileOpen = false;
  size_t entriesInFile = 0;
};

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_ORDEREDOUTPUT_H
