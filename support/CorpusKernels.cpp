//===- CorpusKernels.cpp - The kernels of the affine corpus ---------------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//

#include "CorpusKernels.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

// Collects the entries directly under the corpus's polybench directory whose extension is .mlir,
// without descending into subdirectories, and returns their paths.
llvm::SmallVector<std::string>
ostrel::support::listCorpusKernels(llvm::StringRef corpusDir) {
  llvm::SmallVector<std::string> paths;
  llvm::SmallString<256> dir(corpusDir);
  llvm::sys::path::append(dir, "polybench");
  std::error_code error;
  // Opening a missing directory sets the error, so the body never runs.
  for (llvm::sys::fs::directory_iterator it(dir, error), end;
       !error && it != end; it.increment(error))
    if (llvm::sys::path::extension(it->path()) == ".mlir")
      paths.push_back(it->path());
  // Directory order depends on the file system; sorting makes it repeatable.
  llvm::sort(paths);
  return paths;
}
