//===- ProgressIndicator.cpp - Functions done, on standard error ----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ProgressIndicator.h"

#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>

using namespace ostrel;
using namespace ostrel::deps;

// Keeps one status line on standard error, redrawn by advance when a function is done and, with
// tick, by a thread that wakes about every 250 ms. Both call show with the mutex held, and show
// decides whether it is time to draw. finish, which the destructor also calls, stops the thread
// and clears the line.
ProgressIndicator::ProgressIndicator(size_t total, bool enabled, double delay,
                                     bool tick)
    : total(total), enabled(enabled && total > 0),
      delay(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(std::max(delay, 0.0)))),
      start(Clock::now()) {
  if (this->enabled && tick)
    ticker = std::thread([this] { runTicker(); });
}

ProgressIndicator::~ProgressIndicator() { finish(); }

void ProgressIndicator::advance() {
  std::lock_guard<std::mutex> lock(mutex);
  ++done;
  show(/*force=*/done == total);
}

void ProgressIndicator::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (finished)
      return;
    finished = true;
  }
  wake.notify_all();
  // The mutex is released by now: runTicker must take it again to leave its wait and see finished,
  // so joining under the lock would deadlock.
  if (ticker.joinable())
    ticker.join();
  if (shown)
    llvm::errs() << "\r\x1b[K";
}

void ProgressIndicator::show(bool force) {
  if (!enabled || finished)
    return;
  Clock::time_point now = Clock::now();
  // force lifts only the 100 ms limit. A run that ends within the delay prints nothing, even for
  // its last function.
  if (now - start < delay ||
      (!force && shown && now - lastShown < std::chrono::milliseconds(100)))
    return;
  double seconds = std::chrono::duration<double>(now - start).count();
  llvm::errs() << llvm::formatv("\rostrel-deps: {0}/{1} functions, {2:f1} s"
                                "\x1b[K",
                                done, total, seconds)
                      .str();
  shown = true;
  lastShown = now;
}

void ProgressIndicator::runTicker() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!finished) {
    wake.wait_for(lock, std::chrono::milliseconds(250));
    show(/*force=*/false);
  }
}
