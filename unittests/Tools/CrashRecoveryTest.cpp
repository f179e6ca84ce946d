//===- CrashRecoveryTest.cpp - Recovering from aborting work --------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "CrashRecovery.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"
#include "gtest/gtest.h"

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace ostrel::deps;

namespace {

TEST(CrashRecoveryTest, RecoversFromEveryWayOfDying) {
  struct Case {
    const char *name;
    void (*die)();
    const char *message;
  };
  const Case cases[] = {
      // What MLIR's dependence test does when the Presburger library fails
      // to grow a vector.
      {"bad alloc", [] { llvm::report_bad_alloc_error("Allocation failed"); },
       "LLVM ERROR: out of memory: Allocation failed"},
      // Without the handler, LLVM would exit(1) here, unseen by signals.
      {"fatal error",
       [] { llvm::report_fatal_error("broken", /*gen_crash_diag=*/false); },
       "LLVM ERROR: broken"},
      {"abort", [] { std::abort(); }, "crashed with signal 6 (Aborted)"},
      {"segfault", [] { std::raise(SIGSEGV); },
       "crashed with signal 11 (Segmentation fault)"},
  };
  CrashRecoveryScope scope;
  for (const Case &c : cases) {
    std::string message;
    EXPECT_FALSE(runRecoverably(c.die, message)) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }

  // Work that completes is unaffected, also after the crashes.
  bool done = false;
  std::string message = "untouched";
  EXPECT_TRUE(runRecoverably([&] { done = true; }, message));
  EXPECT_TRUE(done);
  EXPECT_EQ(message, "untouched");
}

TEST(CrashRecoveryTest, RecoversOnEachThread) {
  CrashRecoveryScope scope;
  constexpr unsigned numThreads = 8;
  std::vector<std::string> messages(numThreads);
  std::vector<int> completed(numThreads, -1);
  std::vector<std::thread> threads;
  for (unsigned index = 0; index < numThreads; ++index) {
    threads.emplace_back([&, index] {
      // Odd threads fail, each with its own message; even ones complete.
      completed[index] = runRecoverably(
          [index] {
            if (index % 2)
              llvm::report_fatal_error(
                  llvm::Twine("thread ") + llvm::Twine(index), false);
          },
          messages[index]);
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  for (unsigned index = 0; index < numThreads; ++index) {
    if (index % 2) {
      EXPECT_EQ(completed[index], 0) << index;
      EXPECT_EQ(messages[index], "LLVM ERROR: thread " + std::to_string(index));
    } else {
      EXPECT_EQ(completed[index], 1) << index;
      EXPECT_TRUE(messages[index].empty()) << index;
    }
  }
}

} // namespace
