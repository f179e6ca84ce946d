//===- CorpusKernels.h - The kernels of the affine corpus -------*- C++ -*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Finds the PolyBench kernels (`polybench/*.mlir`) of a corpus directory, for
// the corpus tests and the corpus benchmarks.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_SUPPORT_CORPUSKERNELS_H
#define OSTREL_SUPPORT_CORPUSKERNELS_H

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace ostrel {
namespace support {

/// Returns the paths of the files `<corpusDir>/polybench/*.mlir`, sorted by
/// name; empty when that directory is absent.
llvm::SmallVector<std::string> listCorpusKernels(llvm::StringRef corpusDir);

} // namespace support
} // namespace ostrel

#endif // OSTREL_SUPPORT_CORPUSKERNELS_H
