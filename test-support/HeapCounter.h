//===- HeapCounter.h - Heap blocks and bytes of the process -----*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Counts the heap blocks and bytes that the whole process holds while
// counting is on. Linked into an executable, HeapCounter.cpp replaces the C
// allocation functions (malloc, calloc, realloc, free and the aligned forms,
// which operator new and delete use too) with wrappers around glibc's in an
// ordinary build, and installs the sanitizer runtime's allocation hooks in an
// AddressSanitizer build, where the runtime owns the allocator. Every library
// of the process, MLIR and LLVM included, allocates through it. A block counts
// with its usable size, the bytes that the allocator really set aside for it,
// so that its allocation and its release count the same amount.
//
// Blocks allocated before counting started are subtracted when they are freed
// while it runs, so the counters can go below zero: compare two readings, or
// measure a warmed-up repetition of the work.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_SUPPORT_HEAPCOUNTER_H
#define OSTREL_SUPPORT_HEAPCOUNTER_H

#include <cstdint>

namespace ostrel {
namespace support {

/// What the heap counter saw since the last startHeapCounting.
struct HeapUsage {
  /// Blocks allocated and not yet freed, allocations minus releases.
  int64_t liveBlocks = 0;
  /// Usable bytes allocated and not yet freed.
  int64_t liveBytes = 0;
  /// The largest value `liveBytes` reached.
  int64_t peakBytes = 0;
  /// The number of allocations (a reallocation counts as one).
  int64_t allocations = 0;
};

/// Resets the counters to zero and starts counting.
void startHeapCounting();

/// Returns the counters; counting goes on.
HeapUsage readHeapCounters();

/// Stops counting and returns the counters.
HeapUsage stopHeapCounting();

} // namespace support
} // namespace ostrel

#endif // OSTREL_SUPPORT_HEAPCOUNTER_H
