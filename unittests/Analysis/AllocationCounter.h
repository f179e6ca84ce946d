//===- AllocationCounter.h - Process-wide heap accounting -------*- C++ -*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Counts every heap block of the process: linked into a test binary, it
// replaces the C allocation functions (which operator new and delete use too)
// in an ordinary build, and installs the sanitizer runtime's allocation hooks
// in an AddressSanitizer build, where the runtime owns the allocator. Every
// library of the process, MLIR and LLVM included, allocates through it.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_UNITTESTS_ANALYSIS_ALLOCATIONCOUNTER_H
#define OSTREL_UNITTESTS_ANALYSIS_ALLOCATIONCOUNTER_H

#include <cstdint>

namespace ostrel {
namespace test {

/// A snapshot of the process's heap.
struct HeapSnapshot {
  /// Blocks allocated and not yet freed.
  int64_t liveBlocks = 0;
  /// Usable bytes of those blocks.
  int64_t liveBytes = 0;
  /// Allocations made since the process started (a reallocation counts as
  /// one).
  int64_t allocations = 0;
};

/// Returns the current state of the heap.
HeapSnapshot takeHeapSnapshot();

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_ALLOCATIONCOUNTER_H
