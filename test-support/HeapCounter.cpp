//===- HeapCounter.cpp - Heap blocks and bytes of the process -------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// In an ordinary build the C allocation functions defined here take the place
// of the C library's for the whole process (an executable's definitions come
// first in symbol lookup) and forward to glibc's own entry points. Under
// AddressSanitizer the runtime must keep its own allocator; its allocation
// hooks do the counting instead. Either way a block is counted only while
// counting is on, so that a process that does not count pays one relaxed load
// per call.
//
//===----------------------------------------------------------------------===//

#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
std::atomic<int64_t> allocations{0};

void countAllocation(size_t bytes) {
  if (!counting.load(std::memory_order_relaxed))
    return;
  liveBlocks.fetch_add(1, std::memory_order_relaxed);
  int64_t live = liveBytes.fetch_add(static_cast<int64_t>(bytes),
                                     std::memory_order_relaxed) +
                 static_cast<int64_t>(bytes);
  int64_t peak = peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !peakBytes.compare_exchange_weak(
                            peak, live, std::memory_order_relaxed))
    ;
  allocations.fetch_add(1, std::memory_order_relaxed);
}

void countRelease(size_t bytes) {
  if (!counting.load(std::memory_order_relaxed))
    return;
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  liveBytes.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}
} // namespace

namespace ostrel {
namespace support {

void startHeapCounting() {
  liveBlocks = 0;
  liveBytes = 0;
  peakBytes = 0;
  allocations = 0;
  counting = true;
}

HeapUsage readHeapCounters() {
  HeapUsage usage;
  usage.liveBlocks = liveBlocks.load(std::memory_order_relaxed);
  usage.liveBytes = liveBytes.load(std::memory_order_relaxed);
  usage.peakBytes = peakBytes.load(std::memory_order_relaxed);
  usage.allocations = allocations.load(std::memory_order_relaxed);
  return usage;
}

HeapUsage stopHeapCounting() {
  counting = false;
  return readHeapCounters();
}

} // namespace support
} // namespace ostrel

#ifdef OSTREL_COUNT_WITH_SANITIZER_HOOKS

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, size_t),
    void (*freeHook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *ptr);
}

namespace {
void onAllocation(const volatile void *, size_t size) { countAllocation(size); }

void onRelease(const volatile void *ptr) {
  // The hook runs before the block is released, so its size is still known.
  if (counting.load(std::memory_order_relaxed))
    countRelease(__sanitizer_get_allocated_size(ptr));
}

/// Installs the hooks before main runs.
struct HookInstaller {
  HookInstaller() {
    __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
  }
};
HookInstaller hookInstaller;
} // namespace

#else

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
void __libc_free(void *ptr);
size_t malloc_usable_size(void *ptr);

void *malloc(size_t size) {
  void *ptr = __libc_malloc(size);
  if (ptr)
    countAllocation(malloc_usable_size(ptr));
  return ptr;
}

void *calloc(size_t count, size_t size) {
  void *ptr = __libc_calloc(count, size);
  if (ptr)
    countAllocation(malloc_usable_size(ptr));
  return ptr;
}

void *realloc(void *ptr, size_t size) {
  if (!ptr)
    return malloc(size);
  size_t oldBytes = malloc_usable_size(ptr);
  void *result = __libc_realloc(ptr, size);
  if (result) {
    countRelease(oldBytes);
    countAllocation(malloc_usable_size(result));
  } else if (size == 0) {
    // glibc frees the block and returns null for a zero size.
    countRelease(oldBytes);
  }
  return result;
}

void free(void *ptr) {
  if (!ptr)
    return;
  countRelease(malloc_usable_size(ptr));
  __libc_free(ptr);
}

void *memalign(size_t alignment, size_t size) {
  void *ptr = __libc_memalign(alignment, size);
  if (ptr)
    countAllocation(malloc_usable_size(ptr));
  return ptr;
}

void *aligned_alloc(size_t alignment, size_t size) {
  return memalign(alignment, size);
}

void *valloc(size_t size) {
  void *ptr = __libc_valloc(size);
  if (ptr)
    countAllocation(malloc_usable_size(ptr));
  return ptr;
}

void *pvalloc(size_t size) {
  void *ptr = __libc_pvalloc(size);
  if (ptr)
    countAllocation(malloc_usable_size(ptr));
  return ptr;
}

int posix_memalign(void **result, size_t alignment, size_t size) {
  if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  void *ptr = memalign(alignment, size);
  if (!ptr)
    return ENOMEM;
  *result = ptr;
  return 0;
}
} // extern "C"

#endif
