//===- FunctionSelection.h - The functions that a run reports ---*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Selects the functions of the inputs that ostrel-deps reports: every
// `func.func` with a body (nested modules included), or with --function only
// those of the names given.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_FUNCTIONSELECTION_H
#define OSTREL_TOOLS_OSTRELDEPS_FUNCTIONSELECTION_H

#include "FunctionJob.h"
#include "InputFile.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/Error.h"

#include <string>

namespace ostrel {
namespace deps {

/// Selects the functions of the inputs, file after file.
class FunctionSelection {
public:
  /// Selects the functions named `names`, or every function when there are
  /// none.
  explicit FunctionSelection(llvm::ArrayRef<std::string> names);

  /// Appends to `functions` the selected functions of `file`, whose module
  /// is parsed, in text order, and counts them in `file`. Notes on standard
  /// error a file without any function with a body.
  void select(InputFile &file, llvm::SmallVectorImpl<FunctionJob> &functions);

  /// Returns an error for each name that no function of the files seen has,
  /// in the order of the names.
  llvm::Error checkAllNamesFound() const;

private:
  llvm::SmallVector<std::string> names;
  llvm::StringSet<> wanted;
  llvm::StringSet<> found;
};

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_FUNCTIONSELECTION_H
