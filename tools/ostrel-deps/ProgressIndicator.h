//===- ProgressIndicator.h - Functions done, on standard error --*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The line on standard error that tells, during a long run of ostrel-deps,
// how many functions are done and since when.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_PROGRESSINDICATOR_H
#define OSTREL_TOOLS_OSTRELDEPS_PROGRESSINDICATOR_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace ostrel {
namespace deps {

/// Shows on standard error how many functions are done, and since when, on
/// one line that it rewrites and erases at the end; only when standard error
/// is a terminal and the run takes longer than a delay.
class ProgressIndicator {
public:
  /// Counts `total` functions. Shows nothing unless `enabled`; with `tick`, a
  /// thread of its own refreshes the time between two functions done (not
  /// with child processes, which need the process to have one thread).
  ProgressIndicator(size_t total, bool enabled, double delay, bool tick);
  ~ProgressIndicator();
  ProgressIndicator(const ProgressIndicator &) = delete;
  ProgressIndicator &operator=(const ProgressIndicator &) = delete;

  /// Counts one more function done; any thread.
  void advance();

  /// Erases the line; shows nothing after.
  void finish();

private:
  using Clock = std::chrono::steady_clock;

  /// Rewrites the line, at most ten times a second unless `force`. Call it
  /// with `mutex` held.
  void show(bool force);

  /// The body of the thread of `tick`.
  void runTicker();

  const size_t total;
  const bool enabled;
  const Clock::duration delay;
  const Clock::time_point start;
  std::mutex mutex;
  std::condition_variable wake;
  size_t done = 0;
  bool shown = false;
  bool finished = false;
  Clock::time_point lastShown;
  std::thread ticker;
};

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_PROGRESSINDICATOR_H
