//===- Placement.h - Where the table made a record --------------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The placement of a record: the depth at which the table made it, whether it
// is a same-iteration record, and for a loop-carried record the position of
// its loop among the loops of its entry. A list keeps one packed word per
// record (DependenceEntry::placements).
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_PLACEMENT_H
#define OSTREL_LIB_ANALYSIS_PLACEMENT_H

#include <cassert>
#include <cstdint>
#include <optional>

namespace ostrel {
namespace analysis {
namespace detail {

/// Where one record was made, packed in 32 bits: the depth in bits 16 and
/// up, the position of the loop in its entry's loops plus one (0 for none)
/// in bits 1 to 15, and the same-iteration flag in bit 0.
struct Placement {
  /// The most loops of an entry that a placement can name.
  static constexpr unsigned kMaxLoops = (1u << 15) - 1;
  /// The deepest depth that a placement can hold.
  static constexpr unsigned kMaxDepth = (1u << 16) - 1;

  /// The loop depth at which the record was made, from 1.
  unsigned depth = 0;
  /// Whether the record is a same-iteration record.
  bool sameIteration = false;
  /// For a loop-carried record, the position of its loop in the entry's
  /// loops.
  std::optional<unsigned> loopIndex;

  /// Returns the packed word.
  uint32_t pack() const {
    assert(depth <= kMaxDepth && "a placement's depth is out of range");
    assert((!loopIndex || *loopIndex < kMaxLoops) &&
           "a placement's loop is out of range");
    return uint32_t(depth) << 16 | (loopIndex ? *loopIndex + 1 : 0) << 1 |
           (sameIteration ? 1 : 0);
  }

  /// Returns the placement that `word` packs.
  static Placement unpack(uint32_t word) {
    Placement placement;
    placement.depth = word >> 16;
    placement.sameIteration = (word & 1) != 0;
    if (unsigned loop = (word >> 1) & kMaxLoops)
      placement.loopIndex = loop - 1;
    return placement;
  }
};

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_PLACEMENT_H
