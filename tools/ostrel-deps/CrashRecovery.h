//===- CrashRecovery.h - Survive an aborting analysis -----------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// MLIR's dependence test can abort the process, e.g. with "LLVM ERROR: out of
// memory" inside the Presburger library. This header lets ostrel-deps run
// each function's analysis so that such an abort ends only that analysis,
// with llvm::CrashRecoveryContext as clang uses it. It is the tool's code and
// is not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_CRASHRECOVERY_H
#define OSTREL_TOOLS_OSTRELDEPS_CRASHRECOVERY_H

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/ThreadPool.h"

#include <mutex>
#include <optional>

#include <string>

namespace ostrel {
namespace deps {

/// While alive, runRecoverably recovers from crashes: it enables
/// llvm::CrashRecoveryContext (signal handlers for SIGABRT, SIGSEGV, ...) and
/// installs LLVM's fatal error and bad-alloc handlers, which turn an LLVM
/// fatal error inside runRecoverably into a recovery. Process-wide: make one
/// at a time, on the main thread, before any work starts, in a process that
/// has no fatal error handler of its own.
class CrashRecoveryScope {
public:
  CrashRecoveryScope();
  ~CrashRecoveryScope();
  CrashRecoveryScope(const CrashRecoveryScope &) = delete;
  CrashRecoveryScope &operator=(const CrashRecoveryScope &) = delete;
};

/// Runs `fn` on the calling thread (any thread) and returns true when it
/// completes. When it aborts, crashes or raises an LLVM fatal error while a
/// CrashRecoveryScope is alive, returns false and sets `message` to what
/// happened: "LLVM ERROR: ..." or "crashed with signal N (name)". The stack
/// of `fn` is abandoned: its destructors do not run and what it allocated is
/// lost, so `fn` should write its result only once it has been computed.
bool runRecoverably(llvm::function_ref<void()> fn, std::string &message);

/// Makes the crash recovery handlers of SIGSEGV and SIGBUS run on the
/// alternate signal stack that LLVM's own handlers set up, so that a stack
/// overflow (MLIR's parser recurses once per nested region) is recovered
/// like any other crash instead of killing the process on the spot. Call it
/// while a CrashRecoveryScope is alive.
void runCrashHandlersOnAlternateStack();

/// Collects the crashes of the tasks that the calling thread queues on a
/// RecoverableThreadPool while it is alive (directly, or from within such a
/// task): MLIR's `parallelFor` runs a function's analysis partly on other
/// threads, where runRecoverably on the calling thread cannot see a crash.
/// Make one on the stack around the work, on the thread that runs it.
class TaskCrashes {
public:
  TaskCrashes();
  ~TaskCrashes();
  TaskCrashes(const TaskCrashes &) = delete;
  TaskCrashes &operator=(const TaskCrashes &) = delete;

  /// Returns whether a task crashed, and sets `message` to what happened in
  /// the first that did.
  bool crashed(std::string &message) const;

  /// Records that a task crashed with `message`. Any thread.
  void record(const std::string &message);

  /// The collector that tasks queued from the calling thread report to, if
  /// any.
  static TaskCrashes *getCurrent();

private:
  friend class RecoverableThreadPool;
  mutable std::mutex mutex;
  std::optional<std::string> firstMessage;
  TaskCrashes *previous;
};

/// A thread pool whose tasks recover from crashes as runRecoverably does,
/// when a TaskCrashes collects for them: such a task that crashes ends there,
/// its crash recorded, and the pool and its other tasks go on. What the
/// crashed task was computing is left half done; the work that queued it
/// must be thrown away. Tasks queued outside any TaskCrashes run as they are.
class RecoverableThreadPool : public llvm::ThreadPoolInterface {
public:
  RecoverableThreadPool() = default;
  ~RecoverableThreadPool() override;

  void wait() override;
  void wait(llvm::ThreadPoolTaskGroup &group) override;
  unsigned getMaxConcurrency() const override;

private:
  void asyncEnqueue(llvm::unique_function<void()> task,
                    llvm::ThreadPoolTaskGroup *group) override;

  llvm::DefaultThreadPool pool;
};

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_CRASHRECOVERY_H
