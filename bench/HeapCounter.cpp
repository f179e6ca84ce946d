//===- HeapCounter.cpp - Live and peak heap bytes of the process ----------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// The wrappers forward to glibc's own entry points (__libc_malloc and
// friends) and, while counting is on, add or subtract malloc_usable_size of
// each block. A block allocated before counting started and freed while it
// runs would be subtracted without having been added; callers measure a
// warmed-up repetition of the work so that this does not happen.
//
//===----------------------------------------------------------------------===//

#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
std::atomic<int64_t> numAllocations{0};

void countAllocation(void *pointer) {
  if (!pointer || !counting.load(std::memory_order_relaxed))
    return;
  int64_t live = liveBytes.fetch_add(malloc_usable_size(pointer),
                                     std::memory_order_relaxed) +
                 malloc_usable_size(pointer);
  int64_t peak = peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !peakBytes.compare_exchange_weak(
                            peak, live, std::memory_order_relaxed))
    ;
  numAllocations.fetch_add(1, std::memory_order_relaxed);
}

void countRelease(void *pointer) {
  if (!pointer || !counting.load(std::memory_order_relaxed))
    return;
  liveBytes.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
}
} // namespace

extern "C" {
void *malloc(size_t size) {
  void *pointer = __libc_malloc(size);
  countAllocation(pointer);
  return pointer;
}

void *calloc(size_t count, size_t size) {
  void *pointer = __libc_calloc(count, size);
  countAllocation(pointer);
  return pointer;
}

void *realloc(void *pointer, size_t size) {
  countRelease(pointer);
  void *result = __libc_realloc(pointer, size);
  // A failed realloc keeps the old block.
  countAllocation(result ? result : (size ? pointer : nullptr));
  return result;
}

void free(void *pointer) {
  countRelease(pointer);
  __libc_free(pointer);
}

void *memalign(size_t alignment, size_t size) {
  void *pointer = __libc_memalign(alignment, size);
  countAllocation(pointer);
  return pointer;
}

void *aligned_alloc(size_t alignment, size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size) {
  void *pointer = memalign(alignment, size);
  if (!pointer)
    return ENOMEM;
  *result = pointer;
  return 0;
}
}

namespace ostrel {
namespace bench {

void startHeapCounting() {
  liveBytes = 0;
  peakBytes = 0;
  numAllocations = 0;
  counting = true;
}

HeapUsage stopHeapCounting() {
  counting = false;
  HeapUsage usage;
  usage.liveBytes = liveBytes;
  usage.peakBytes = peakBytes;
  usage.numAllocations = numAllocations;
  return usage;
}

} // namespace bench
} // namespace ostrel
