//===- ChildProcesses.cpp - Work items in bounded child processes ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The parent keeps up to `jobs` children running. A SIGCHLD handler writes a
// byte to a pipe, so the parent sleeps in poll() until a child ends or the
// earliest deadline comes, then reaps its own children by pid (waitpid on a
// given pid is safe whatever else the process does) and kills those past
// their deadline. LLVM's sys::ExecuteAndWait is not used for the time
// budget: it times a child with the process-wide alarm() and reaps a killed
// child with wait() on any child, so two children timed at once would
// disturb each other.
//
// The memory budget is a limit on the child's data segment (RLIMIT_DATA,
// which Linux applies to every private writable mapping, malloc's included)
// set by the child itself at its current size plus the budget. Being
// relative, it counts only what the child allocates, not the memory it
// shares with the parent, and it works under AddressSanitizer too, whose
// shadow memory is already mapped by then: an address-space limit on the
// whole process would have to leave room for both.
//
//===----------------------------------------------------------------------===//

#include "ChildProcesses.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Errno.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel::deps;

using Clock = std::chrono::steady_clock;

/// The write end of the pipe that wakes the parent when a child ends; -1
/// when there is none.
static volatile sig_atomic_t wakeWriteFD = -1;

/// The SIGCHLD handler: makes the pipe readable. Async-signal-safe.
static void wakeParent(int) {
  int savedErrno = errno;
  if (wakeWriteFD >= 0) {
    char byte = 0;
    (void)!::write(wakeWriteFD, &byte, 1);
  }
  errno = savedErrno;
}

namespace {

/// While alive, a SIGCHLD handler makes the read end of a pipe readable
/// whenever a child ends.
class ChildExitPipe {
public:
  ChildExitPipe() {
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      fds[0] = fds[1] = -1;
      return;
    }
    wakeWriteFD = fds[1];
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = wakeParent;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NOCLDSTOP | SA_RESTART;
    ::sigaction(SIGCHLD, &action, &previous);
  }

  ~ChildExitPipe() {
    if (fds[0] < 0)
      return;
    ::sigaction(SIGCHLD, &previous, nullptr);
    wakeWriteFD = -1;
    closeBoth();
  }

  ChildExitPipe(const ChildExitPipe &) = delete;
  ChildExitPipe &operator=(const ChildExitPipe &) = delete;

  /// Returns the end to poll, or -1 when the pipe could not be made.
  int readFD() const { return fds[0]; }

  /// Empties the pipe.
  void drain() {
    char buffer[256];
    while (fds[0] >= 0 && ::read(fds[0], buffer, sizeof(buffer)) > 0) {
    }
  }

  /// In a child: closes both ends and restores the default SIGCHLD action.
  void releaseInChild() {
    ::signal(SIGCHLD, SIG_DFL);
    wakeWriteFD = -1;
    closeBoth();
  }

private:
  void closeBoth() {
    ::close(fds[0]);
    ::close(fds[1]);
    fds[0] = fds[1] = -1;
  }

  int fds[2];
  struct sigaction previous;
};

} // namespace

/// A temporary file without a name: created, then removed at once, so that
/// nothing is left on disk however the tool ends. Returns -1 and sets
/// `error` on failure.
static int openScratchFile(std::string &error) {
  int fd = -1;
  llvm::SmallString<128> path;
  if (std::error_code ec =
          llvm::sys::fs::createTemporaryFile("ostrel-deps", "", fd, path)) {
    error = "cannot create a temporary file: " + ec.message();
    return -1;
  }
  llvm::sys::fs::remove(path);
  return fd;
}

/// Returns everything in the file that `fd` refers to, from its start.
static std::string readScratchFile(int fd) {
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getOpenFile(fd, "<child output>", /*FileSize=*/-1,
                                      /*RequiresNullTerminator=*/false,
                                      /*IsVolatile=*/true);
  if (!buffer)
    return "";
  return (*buffer)->getBuffer().str();
}

/// Returns the size of this process' data segment in bytes (VmData in
/// /proc/self/status), or nothing when it is unknown.
static std::optional<uint64_t> currentDataSize() {
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> status =
      llvm::MemoryBuffer::getFileAsStream("/proc/self/status");
  if (!status)
    return std::nullopt;
  llvm::StringRef text = (*status)->getBuffer();
  size_t field = text.find("\nVmData:");
  if (field == llvm::StringRef::npos)
    return std::nullopt;
  llvm::StringRef value = text.substr(field + 8).ltrim();
  unsigned long long kibibytes = 0;
  if (value.consumeInteger(10, kibibytes))
    return std::nullopt;
  return uint64_t(kibibytes) * 1024;
}

/// In a child: lets the data segment grow by `mebibytes` at most, or less if
/// a lower limit is already set.
static void limitData(uint64_t mebibytes) {
  std::optional<uint64_t> current = currentDataSize();
  if (!current) {
    llvm::errs() << "ostrel-deps: warning: no memory budget: cannot read "
                    "/proc/self/status\n";
    return;
  }
  struct rlimit limit;
  if (::getrlimit(RLIMIT_DATA, &limit) != 0)
    return;
  rlim_t wanted = rlim_t(*current + (mebibytes << 20));
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted)
    limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_DATA, &limit);
}

namespace {

/// A child that has been started and not yet reaped.
struct RunningChild {
  size_t index;
  pid_t pid;
  int resultFD;
  int outputFD;
  std::optional<Clock::time_point> deadline;
};

} // namespace

/// In a child: sets up its budget and streams, runs `work` and exits.
[[noreturn]] static void runChild(const RunningChild &child, pid_t parent,
                                  const ChildBudget &budget,
                                  ChildExitPipe &pipe, ChildWork work) {
  // Die with the parent, so that a killed tool leaves no analysis behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent)
    ::_exit(127);
  pipe.releaseInChild();
  ::dup2(child.outputFD, STDOUT_FILENO);
  ::dup2(child.outputFD, STDERR_FILENO);
  if (budget.mebibytes)
    limitData(budget.mebibytes);
  int status = work(child.index, child.resultFD);
  ::_exit(status);
}

/// Returns the milliseconds until the earliest deadline of `running` (at
/// least 1 when one is pending, so that poll wakes after it), or -1 when no
/// child has one.
static int millisecondsToDeadline(llvm::ArrayRef<RunningChild> running,
                                  Clock::time_point now) {
  std::optional<Clock::time_point> earliest;
  for (const RunningChild &child : running)
    if (child.deadline && (!earliest || *child.deadline < *earliest))
      earliest = child.deadline;
  if (!earliest)
    return -1;
  if (*earliest <= now)
    return 0;
  auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*earliest - now).count();
  return int(std::min<int64_t>(wait, INT_MAX));
}

/// Reads what a reaped child left and closes its files.
static ChildOutcome collect(RunningChild &child, ChildOutcome::Kind kind,
                            int status) {
  ChildOutcome outcome;
  outcome.kind = kind;
  outcome.status = status;
  outcome.result = readScratchFile(child.resultFD);
  outcome.diagnostics = readScratchFile(child.outputFD);
  ::close(child.resultFD);
  ::close(child.outputFD);
  return outcome;
}

/// Describes how a child that waitpid reported with `status` ended.
static ChildOutcome collectEnded(RunningChild &child, int status) {
  if (WIFSIGNALED(status))
    return collect(child, ChildOutcome::Kind::Signaled, WTERMSIG(status));
  return collect(child, ChildOutcome::Kind::Exited, WEXITSTATUS(status));
}

void ostrel::deps::runInChildProcesses(size_t count, unsigned jobs,
                                       const ChildBudget &budget,
                                       ChildWork work, ChildDone done) {
  jobs = std::max(jobs, 1u);
  pid_t parent = ::getpid();
  ChildExitPipe pipe;
  llvm::SmallVector<RunningChild, 16> running;
  size_t next = 0;
  while (next < count || !running.empty()) {
    // Start children up to `jobs`.
    while (next < count && running.size() < jobs) {
      size_t index = next++;
      ChildOutcome failure;
      int resultFD = openScratchFile(failure.diagnostics);
      int outputFD = resultFD < 0 ? -1 : openScratchFile(failure.diagnostics);
      if (outputFD < 0) {
        if (resultFD >= 0)
          ::close(resultFD);
        done(index, std::move(failure));
        continue;
      }
      RunningChild child{index, 0, resultFD, outputFD, std::nullopt};
      if (budget.seconds)
        child.deadline = Clock::now() + std::chrono::seconds(budget.seconds);
      child.pid = ::fork();
      if (child.pid == 0)
        runChild(child, parent, budget, pipe, work);
      if (child.pid < 0) {
        failure.diagnostics = std::string("cannot start a child process: ") +
                              std::strerror(errno);
        ::close(resultFD);
        ::close(outputFD);
        done(index, std::move(failure));
        continue;
      }
      running.push_back(child);
    }
    if (running.empty())
      continue;

    // Sleep until a child ends or a deadline comes; without the pipe, look
    // again every 10 ms.
    int timeout = millisecondsToDeadline(running, Clock::now());
    if (pipe.readFD() >= 0) {
      struct pollfd wake = {pipe.readFD(), POLLIN, 0};
      ::poll(&wake, 1, timeout);
      pipe.drain();
    } else {
      ::poll(nullptr, 0, timeout < 0 ? 10 : std::min(timeout, 10));
    }

    // Reap the children that ended and kill those past their deadline.
    Clock::time_point now = Clock::now();
    for (size_t i = 0; i < running.size();) {
      RunningChild &child = running[i];
      int status = 0;
      pid_t reaped = llvm::sys::RetryAfterSignal(-1, ::waitpid, child.pid,
                                                 &status, WNOHANG);
      std::optional<ChildOutcome> outcome;
      if (reaped == child.pid) {
        outcome = collectEnded(child, status);
      } else if (child.deadline && now >= *child.deadline) {
        // A child that ended just before the signal keeps its own outcome.
        ::kill(child.pid, SIGKILL);
        llvm::sys::RetryAfterSignal(-1, ::waitpid, child.pid, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          outcome = collect(child, ChildOutcome::Kind::TimedOut, 0);
        else
          outcome = collectEnded(child, status);
      } else if (reaped < 0) {
        // Not a child of this process any more: nothing to wait for.
        std::string reason = std::strerror(errno);
        outcome = collect(child, ChildOutcome::Kind::SystemError, 0);
        outcome->diagnostics = "lost the child process: " + reason;
      }
      if (!outcome) {
        ++i;
        continue;
      }
      size_t index = child.index;
      running.erase(running.begin() + i);
      done(index, std::move(*outcome));
    }
  }
}
