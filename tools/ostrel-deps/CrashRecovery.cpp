//===- CrashRecovery.cpp - Survive an aborting analysis -------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// LLVM reports an allocation failure by writing "LLVM ERROR: out of memory"
// and calling abort(), and other fatal errors by calling the installed
// handler and then exit(1), which no signal handler sees. The handlers here
// record the message in a per-thread buffer and end the current
// llvm::CrashRecoveryContext instead, so RunSafely returns false on the
// thread that failed; a crash by signal ends it through the context's own
// signal handlers.
//
//===----------------------------------------------------------------------===//

#include "CrashRecovery.h"

#include "llvm/Support/CrashRecoveryContext.h"
#include "llvm/Support/ErrorHandling.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace ostrel::deps;

/// The message of the last fatal error of this thread. A fixed buffer: the
/// handlers below may run when memory is exhausted.
static thread_local char fatalErrorMessage[512];

static void recordFatalError(const char *prefix, const char *reason) {
  std::snprintf(fatalErrorMessage, sizeof(fatalErrorMessage), "%s%s", prefix,
                reason ? reason : "");
}

/// Inside a crash recovery context, records the error and ends the context;
/// outside one, prints the error as LLVM would and returns, after which LLVM
/// exits.
static void handleFatalError(void *, const char *reason, bool) {
  if (llvm::CrashRecoveryContext *context =
          llvm::CrashRecoveryContext::GetCurrent()) {
    recordFatalError("LLVM ERROR: ", reason);
    context->HandleExit(1);
  }
  std::fprintf(stderr, "LLVM ERROR: %s\n", reason ? reason : "");
}

/// The same for allocation failures; must not allocate and must not return.
static void handleBadAlloc(void *, const char *reason, bool) {
  if (llvm::CrashRecoveryContext *context =
          llvm::CrashRecoveryContext::GetCurrent()) {
    recordFatalError("LLVM ERROR: out of memory: ", reason);
    context->HandleExit(1);
  }
  static const char message[] = "LLVM ERROR: out of memory\n";
  (void)!::write(2, message, sizeof(message) - 1);
  std::abort();
}

/// Describes how a context ended with `retCode`, when no fatal error message
/// was recorded.
static std::string describeCrash(int retCode) {
  if (retCode > 128) {
    int signal = retCode - 128;
    std::string result = "crashed with signal " + std::to_string(signal);
    if (const char *name = ::strsignal(signal))
      result += std::string(" (") + name + ")";
    return result;
  }
  return "aborted with status " + std::to_string(retCode);
}

CrashRecoveryScope::CrashRecoveryScope() {
  llvm::install_fatal_error_handler(handleFatalError);
  llvm::install_bad_alloc_error_handler(handleBadAlloc);
  llvm::CrashRecoveryContext::Enable();
}

CrashRecoveryScope::~CrashRecoveryScope() {
  llvm::CrashRecoveryContext::Disable();
  llvm::remove_bad_alloc_error_handler();
  llvm::remove_fatal_error_handler();
}

bool ostrel::deps::runRecoverably(llvm::function_ref<void()> fn,
                                  std::string &message) {
  fatalErrorMessage[0] = '\0';
  llvm::CrashRecoveryContext context;
  if (context.RunSafely(fn))
    return true;
  message = fatalErrorMessage[0] ? std::string(fatalErrorMessage)
                                 : describeCrash(context.RetCode);
  return false;
}

void ostrel::deps::runCrashHandlersOnAlternateStack() {
  for (int signal : {SIGSEGV, SIGBUS}) {
    struct sigaction action;
    if (sigaction(signal, nullptr, &action) == 0) {
      action.sa_flags |= SA_ONSTACK;
      sigaction(signal, &action, nullptr);
    }
  }
}

/// The collector of the tasks queued from this thread.
static thread_local TaskCrashes *currentCrashes = nullptr;

TaskCrashes::TaskCrashes() : previous(currentCrashes) { currentCrashes = this; }

TaskCrashes::~TaskCrashes() { currentCrashes = previous; }

bool TaskCrashes::crashed(std::string &message) const {
  std::lock_guard<std::mutex> lock(mutex);
  if (!firstMessage)
    return false;
  message = *firstMessage;
  return true;
}

void TaskCrashes::record(const std::string &message) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!firstMessage)
    firstMessage = message;
}

TaskCrashes *TaskCrashes::getCurrent() { return currentCrashes; }

RecoverableThreadPool::~RecoverableThreadPool() { pool.wait(); }

void RecoverableThreadPool::wait() { pool.wait(); }

void RecoverableThreadPool::wait(llvm::ThreadPoolTaskGroup &group) {
  pool.wait(group);
}

unsigned RecoverableThreadPool::getMaxConcurrency() const {
  return pool.getMaxConcurrency();
}

void RecoverableThreadPool::asyncEnqueue(llvm::unique_function<void()> task,
                                         llvm::ThreadPoolTaskGroup *group) {
  TaskCrashes *crashes = currentCrashes;
  auto run = [task = std::move(task), crashes]() mutable {
    if (!crashes) {
      task();
      return;
    }
    // Tasks this one queues report to the same collector.
    TaskCrashes *outer = currentCrashes;
    currentCrashes = crashes;
    std::string message;
    if (!runRecoverably([&] { task(); }, message))
      crashes->record(message);
    currentCrashes = outer;
  };
  // The group was made on this pool; the inner pool keeps it apart by its
  // address, and wait(group) hands it back to the inner pool.
  if (group)
    pool.async(*group, std::move(run));
  else
    pool.async(std::move(run));
}
