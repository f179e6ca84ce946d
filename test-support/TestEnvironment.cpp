//===- TestEnvironment.cpp - Settings of a test run -----------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "TestEnvironment.h"

#include "llvm/ADT/StringRef.h"

#include <cstdlib>

int64_t ostrel::test::getEnvInteger(const char *name, int64_t defaultValue) {
  const char *text = std::getenv(name);
  int64_t value;
  if (!text || llvm::StringRef(text).getAsInteger(10, value))
    return defaultValue;
  return value;
}
