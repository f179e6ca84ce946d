//===- OrderedOutput.cpp - Entries written in input order -----------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "OrderedOutput.h"

#include <algorithm>
#include <numeric>

using namespace ostrel;
using namespace ostrel::deps;

// Puts entries that finish in any order on one stream in index order. The function counts of the
// files, summed here, size the buffer and tie each index to its file. The thread whose index
// equals next takes the writing flag and prints with the mutex released; the others leave rendered
// strings in buffered, which the holder of the flag drains. finish then opens and closes the files
// that remain, such as those without functions.
static size_t countFunctions(llvm::ArrayRef<OutputFile> files) {
  return std::accumulate(files.begin(), files.end(), size_t(0),
                         [](size_t sum, const OutputFile &file) {
                           return sum + file.numFunctions;
                         });
}

OrderedOutput::OrderedOutput(llvm::ArrayRef<OutputFile> files,
                             OutputFormat format, bool perFile,
                             llvm::raw_ostream &os)
    : files(files), format(format), perFile(perFile), os(os),
      buffered(countFunctions(files)) {
  if (format == OutputFormat::JSON)
    document.emplace(os, perFile);
}

void OrderedOutput::openNextFile() {
  const OutputFile &file = files[nextFile];
  switch (format) {
  case OutputFormat::Text:
    if (perFile) {
      if (nextFile > 0)
        os << "\n";
      os << "==> " << file.name << " <==\n";
      if (file.error)
        os << "  error: " << *file.error << "\n";
    }
    break;
  case OutputFormat::JSON:
    if (perFile && file.error)
      document->printFileError(file.name, *file.error);
    else if (perFile)
      document->beginFile(file.name);
    break;
  case OutputFormat::DOT:
    if (file.error) {
      // The message names the file (a comment keeps the output valid).
      std::string message = *file.error;
      // A line break would end the // comment and leave the rest of the message as DOT source.
      std::replace(message.begin(), message.end(), '\n', ' ');
      os << "// error: " << message << "\n";
    }
    break;
  }
  fileOpen = true;
  entriesInFile = 0;
}

void OrderedOutput::closeFile() {
  // A file with an error was written whole by printFileError and never begun, so it has nothing to
  // end.
  if (format == OutputFormat::JSON && perFile && !files[nextFile].error)
    document->endFile();
  fileOpen = false;
  ++nextFile;
}

void OrderedOutput::moveTo(size_t index) {
  // The first entry after the open file's.
  auto end = [&] {
    size_t first = 0;
    for (size_t file = 0; file <= nextFile; ++file)
      first += files[file].numFunctions;
    return first;
  };
  // Files without functions are opened and closed on the way. With counts 2, 0 and 3, index 2
  // closes the first file, passes through the second and stops in the third, where end() is 5.
  while (!fileOpen || index >= end()) {
    if (fileOpen)
      closeFile();
    else
      openNextFile();
  }
  if (format == OutputFormat::Text && entriesInFile > 0)
    os << "\n";
  ++entriesInFile;
}

void OrderedOutput::write(
    size_t index, llvm::function_ref<void(llvm::raw_ostream &)> printText,
    llvm::function_ref<void(llvm::json::OStream &)> printJSON) {
  std::unique_lock<std::mutex> lock(mutex);
  if (writing || next != index) {
    // Rendering happens outside the lock, so this entry's turn may come meanwhile; writeRendered
    // therefore tests next again.
    lock.unlock();
    std::string rendered;
    if (format == OutputFormat::JSON) {
      rendered = report::renderJSONFunction(printJSON, perFile);
    } else {
      llvm::raw_string_ostream stream(rendered);
      stream.SetBuffered();
      printText(stream);
      stream.flush();
    }
    writeRendered(index, std::move(rendered));
    return;
  }
  writing = true;
  lock.unlock();
  moveTo(index);
  if (format == OutputFormat::JSON)
    document->printFunction(printJSON);
  else
    printText(os);
  lock.lock();
  ++next;
  writeBuffered(lock);
}

void OrderedOutput::writeRendered(size_t index, std::string rendered) {
  std::unique_lock<std::mutex> lock(mutex);
  buffered[index] = std::move(rendered);
  if (writing || next != index)
    return;
  writing = true;
  writeBuffered(lock);
}

void OrderedOutput::writeBuffered(std::unique_lock<std::mutex> &lock) {
  while (next < buffered.size() && buffered[next]) {
    std::string rendered = std::move(*buffered[next]);
    buffered[next].reset();
    size_t index = next;
    lock.unlock();
    moveTo(index);
    if (format == OutputFormat::JSON)
      document->printFunction(llvm::StringRef(rendered));
    else
      os << rendered;
    lock.lock();
    ++next;
  }
  // Still under the lock that showed the next entry to be absent: the thread that stores it later
  // finds the flag clear and writes it itself, so no entry is stranded.
  writing = false;
}

void OrderedOutput::finish() {
  assert(next == buffered.size() && !writing && "entries left unwritten");
  while (nextFile < files.size()) {
    if (fileOpen)
      closeFile();
    else
      openNextFile();
  }
  if (document)
    document->finish();
}
