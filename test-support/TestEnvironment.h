//===- TestEnvironment.h - Settings of a test run ---------------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Reads the environment variables with which a soak run widens a test (the
// number of random programs, the first seed, ...).
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_SUPPORT_TESTENVIRONMENT_H
#define OSTREL_SUPPORT_TESTENVIRONMENT_H

#include <cstdint>

namespace ostrel {
namespace test {

/// Returns the integer value of the environment variable `name`, or
/// `defaultValue` when it is unset or not an integer.
int64_t getEnvInteger(const char *name, int64_t defaultValue);

} // namespace test
} // namespace ostrel

#endif // OSTREL_SUPPORT_TESTENVIRONMENT_H
