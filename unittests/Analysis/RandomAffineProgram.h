//===- RandomAffineProgram.h - Seeded random affine functions ---*- C++ -*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Writes the text of a random module holding one `func.func` of affine loop
// nests, from a seed alone: the same seed gives the same text on every
// machine. The programs are small enough for MLIR's dependence test and for a
// brute-force interpreter, and rich enough to reach the corners of the
// dependence table: nests up to four `affine.for` deep, sibling nests,
// `affine.if` with and without else regions (inside loops and around them),
// `affine.parallel`, steps 1 to 3, constant, symbolic and outer-IV bounds,
// subscripts with small coefficients and offsets, `mod` and `floordiv`, two
// or three memrefs of rank 1 or 2, and up to twelve loads and stores.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_UNITTESTS_ANALYSIS_RANDOMAFFINEPROGRAM_H
#define OSTREL_UNITTESTS_ANALYSIS_RANDOMAFFINEPROGRAM_H

#include <cstdint>
#include <string>

namespace ostrel {
namespace test {

/// A small, fully specified pseudo-random number generator (SplitMix64), so
/// that a seed means the same program with any standard library.
class SeededRandom {
public:
  explicit SeededRandom(uint64_t seed) : state(seed) {}

  /// Returns the next 64 random bits.
  uint64_t next();

  /// Returns a value in [lo, hi], both inclusive.
  int64_t range(int64_t lo, int64_t hi);

  /// Returns true with probability `percent` / 100.
  bool chance(unsigned percent);

private:
  uint64_t state;
};

/// What a generated program uses; chosen from the seed.
struct RandomProgramFeatures {
  /// Loop bounds (and maybe conditions) use the symbol `%n`.
  bool symbolic = false;
  /// Some blocks hold `affine.parallel` loops.
  bool parallel = false;
  /// Some subscripts use `mod` or `floordiv`.
  bool modAndFloorDiv = false;
  /// Some blocks hold `affine.if`.
  bool conditionals = false;
  /// Some loop bounds depend on the induction variables of outer loops.
  bool outerBounds = false;
};

/// A generated module and what it uses.
struct RandomProgram {
  uint64_t seed = 0;
  RandomProgramFeatures features;
  /// The module's text; its one function is `@f_<seed>`, whose arguments are
  /// the memrefs and, last, the symbol `%n : index`.
  std::string text;
};

/// Generates the program of `seed`.
RandomProgram generateRandomAffineProgram(uint64_t seed);

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_RANDOMAFFINEPROGRAM_H
