//===- ChildProcesses.h - Work items in bounded child processes -*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Runs work items of ostrel-deps in child processes of their own, each with
// a wall-clock budget and a memory budget, so that an item that never ends
// or grows without bound is stopped without stopping the others. The
// children are forked from the tool without exec: each sees the parsed
// module as the parent holds it (copy-on-write) and costs a few milliseconds
// to start, against some 40 ms for a new process that loads MLIR's libraries
// and parses the input again.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TOOLS_OSTRELDEPS_CHILDPROCESSES_H
#define OSTREL_TOOLS_OSTRELDEPS_CHILDPROCESSES_H

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {
namespace deps {

/// The budgets of one child process; zero means no limit.
struct ChildBudget {
  /// Seconds of wall-clock time from the start of the child to its end.
  unsigned seconds = 0;
  /// Mebibytes of data (heap and other private writable memory) that the
  /// child may allocate beyond what it holds when it starts, which is what it
  /// shares with the parent.
  uint64_t mebibytes = 0;
};

/// How one child process ended.
struct ChildOutcome {
  enum class Kind {
    /// The child exited; `status` is its exit status.
    Exited,
    /// A signal ended the child; `status` is the signal number.
    Signaled,
    /// The child was still running when its time budget ran out, and was
    /// killed.
    TimedOut,
    /// No child could be started, or it could not be waited for;
    /// `diagnostics` says why.
    SystemError,
  };
  Kind kind = Kind::SystemError;
  int status = 0;
  /// What the child wrote to its result file.
  std::string result;
  /// What the child wrote to its standard output and standard error.
  std::string diagnostics;
};

/// The work of a child: writes its result to the file descriptor `resultFD`
/// and returns the child's exit status.
using ChildWork = llvm::function_ref<int(size_t index, int resultFD)>;

/// Called in the parent as each child ends.
using ChildDone = llvm::function_ref<void(size_t index, ChildOutcome outcome)>;

/// Runs `work(index, resultFD)` in a child process of its own for every
/// index in [0, count), at most `jobs` children at a time, each within
/// `budget`, and calls `done(index, outcome)` in this process when each child
/// ends, in the order in which they end. The children are started in index
/// order.
///
/// A child is forked from this process without exec. It exits with the
/// status that `work` returns, without running destructors or atexit
/// handlers; its standard output and error go to a file, never to the
/// parent's streams. Each child is killed when this process dies. Nothing is
/// left behind on disk: the files are removed as soon as they are created.
///
/// Must be called with no other thread in the process, since a forked child
/// only has a copy of the calling thread (and of the locks that other
/// threads might hold). Installs a SIGCHLD handler for the duration of the
/// call.
void runInChildProcesses(size_t count, unsigned jobs, const ChildBudget &budget,
                         ChildWork work, ChildDone done);

} // namespace deps
} // namespace ostrel

#endif // OSTREL_TOOLS_OSTRELDEPS_CHILDPROCESSES_H
