//===- HeapCounter.h - Live and peak heap bytes of the process --*- C++ -*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Counts the heap bytes held by the process while counting is on. Linking
// HeapCounter.cpp into an executable replaces the C allocation functions
// (malloc, calloc, realloc, free and the aligned forms) with wrappers around
// glibc's, so every allocation of the program and of the libraries it loads
// (operator new, LLVM's SmallVector and DenseMap) is seen. A block counts
// with its usable size, the bytes that malloc really set aside for it.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_BENCH_HEAPCOUNTER_H
#define OSTREL_BENCH_HEAPCOUNTER_H

#include <cstdint>

namespace ostrel {
namespace bench {

/// What the heap counter saw since the last startHeapCounting.
struct HeapUsage {
  /// Bytes allocated and not yet freed, allocations minus frees.
  int64_t liveBytes = 0;
  /// The largest value `liveBytes` reached.
  int64_t peakBytes = 0;
  /// The number of allocations.
  int64_t numAllocations = 0;
};

/// Resets the counters to zero and starts counting. Blocks allocated before
/// this call are not counted when they are freed either.
void startHeapCounting();

/// Stops counting and returns the counters.
HeapUsage stopHeapCounting();

} // namespace bench
} // namespace ostrel

#endif // OSTREL_BENCH_HEAPCOUNTER_H
