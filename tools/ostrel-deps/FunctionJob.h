//===- FunctionJob.h - One function that ostrel-deps reports ----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_FUNCTIONJOB_H
#define OSTREL_TOOLS_OSTRELDEPS_FUNCTIONJOB_H

#include "mlir/Dialect/Func/IR/FuncOps.h"

#include <optional>
#include <string>

namespace ostrel {
namespace deps {

/// One function that the run reports, and how its analysis ended.
struct FunctionJob {
  mlir::func::FuncOp func;
  /// Its symbol name and its location, as the entries show them.
  std::string name;
  std::string location;
  /// Why its analysis did not complete, when it did not.
  std::optional<std::string> failure;
};

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_FUNCTIONJOB_H
