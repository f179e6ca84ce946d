//===- RandomAffineProgram.h - Seeded random affine functions ---*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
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
// On request (RandomProgramOptions::allConstructs) a program also draws from
// the constructs where one SSA value is not one piece of memory, or where a
// subscript or a loop is not what MLIR's test takes it for: results of
// `affine.delinearize_index` and `affine.linearize_index` in subscripts,
// views (`memref.subview`, `memref.cast`, `memref.collapse_shape`) made
// outside and inside loops, several `memref.get_global` of one global and of
// different globals, memref `iter_args` swapped by `affine.yield`,
// `gpu.launch` (one block of one thread) inside and outside loops, memrefs of
// vectors, `scf.if` on an `i1` argument, `scf.for` around accesses, and
// `memref.load` and `memref.store`, which the table does not model.
//
// On request too (RandomProgramOptions::localBuffers), a program allocates
// buffers of its own (`memref.alloc`, `memref.alloca`) at the start of loop
// bodies, in `scf.for` bodies and at function level, makes views of them
// (`memref.subview`, `memref.cast`) inside and outside the loops, accesses
// them from the loop bodies and from nested loops, frees some of them
// (`memref.dealloc`) at the end of a body, and hands a buffer allocated in
// one iteration to the next through a memref `iter_args`.
//
// Three more requests, each drawn on its own (RandomProgramOptions
// ::structuredOps, ::hugeSpans, ::carriedValues), add: linalg structured ops
// (`linalg.fill`, `linalg.copy`, `linalg.matmul`, `linalg.generic` with affine
// accesses in its payload) on views made in loops; loops whose iterations lie
// further apart than `int64_t` counts, or nearly so (inner `affine.for` loops
// whose bounds follow the outer induction variable by huge factors, huge
// steps, `affine.parallel` dimensions of huge spans) on a memref of dynamic
// size; and loops that carry `f32` or `index` values through `iter_args`,
// reductions (`arith.addf`, `mulf`, `maxnumf`, `minimumf`, `addi`, and
// `affine.parallel` with `reduce`) and values that are none (`arith.subf`, the
// previous iteration's load, a reduction that is also stored).
// On request too (RandomProgramOptions::controlFlow), a program orders its
// accesses by control flow beyond the text: a function body of several
// blocks (`cf.br` chains, `cf.cond_br` diamonds on `%c`, a block that
// branches back to itself or a back edge from a later block, whose counter
// may appear in subscripts), `scf.execute_region` bodies of several blocks
// with such cycles inside loops, `scf.forall` around accesses, and
// `async.execute` regions, awaited or not, with accesses after them.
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

/// What a generator may write.
struct RandomProgramOptions {
  /// Draw from every construct of RandomProgramFeatures, not only from the
  /// affine ones. Such programs need the gpu dialect besides those of plain
  /// affine code. Without it, a seed gives the text it has always given.
  bool allConstructs = false;
  /// Allocate buffers in loops and at function level, make views of them,
  /// free them and pass them to the next iteration (see
  /// RandomProgramFeatures::localBuffers). Without it, a seed gives the text
  /// it has always given.
  bool localBuffers = false;
  /// Read a global marked `constant` (`@K`), which nothing writes, beside the
  /// other memrefs. Without it, a seed gives the text it has always given.
  bool constantGlobals = false;
  /// Make some accesses of memrefs of `f32` vector loads and stores
  /// (`affine.vector_load`, `affine.vector_store` of 2, 4 or 8 lanes, or
  /// 2x4 on a rank-2 memref), which touch several elements each. Without it,
  /// a seed gives the text it has always given.
  bool vectorLanes = false;
  /// Make some accesses of memrefs of `f32` of static shape vector transfers
  /// (`vector.transfer_read`, `vector.transfer_write`) of 1 to 8 lanes, along
  /// the last dimension, another one, two of them (transposed too) or
  /// broadcast, with indices computed by `affine.apply` or taken from the
  /// induction variables, some masked (`vector.constant_mask`) or in bounds.
  /// Without it, a seed gives the text it has always given.
  bool vectorTransfers = false;
  /// Write `affine.if` as loop tiling with separated partial tiles does:
  /// conditions of two to four constraints, equalities among them, most
  /// with an else region. Without it, a seed gives the text it has always
  /// given.
  bool separatedTiles = false;
  /// Write linalg structured ops on views in loops (see
  /// RandomProgramFeatures::structuredOps).
  bool structuredOps = false;
  /// Write loops whose iterations lie very far apart (see
  /// RandomProgramFeatures::hugeSpans).
  bool hugeSpans = false;
  /// Write loops that carry values through `iter_args` (see
  /// RandomProgramFeatures::carriedValues).
  bool carriedValues = false;
  /// Write more views of static layouts outside the loops (besides
  /// `memref.subview`, `memref.cast` and `memref.collapse_shape`:
  /// `memref.expand_shape`, `memref.transpose`, `memref.reinterpret_cast`,
  /// subviews of a dynamic offset), more often, and more index operations
  /// (among them `affine.delinearize_index` by a basis of `%n`); only with
  /// `allConstructs`. Without it, a seed gives the text it has always given.
  bool staticViews = false;
  /// Order accesses by control flow: blocks, cycles of blocks, `scf.forall`
  /// and `async.execute` (see RandomProgramFeatures::functionBlocks to
  /// RandomProgramFeatures::asyncRegions); only with `allConstructs`.
  /// Without it, a seed gives the text it has always given.
  bool controlFlow = false;
};

/// What a generated program may use; chosen from the seed. The members from
/// `indexOps` to `nonAffine` are only ever set with
/// RandomProgramOptions::allConstructs, `localBuffers` only with
/// RandomProgramOptions::localBuffers.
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
  /// Some subscripts use results of `affine.delinearize_index` or
  /// `affine.linearize_index`.
  bool indexOps = false;
  /// Some accesses go through views of an argument.
  bool views = false;
  /// Some accesses go through `memref.get_global`.
  bool globals = false;
  /// Some loops carry two memrefs in `iter_args` and swap them.
  bool iterArgs = false;
  /// Some nests lie in a `gpu.launch`.
  bool launches = false;
  /// One argument is a memref of vectors.
  bool vectors = false;
  /// Some blocks hold `scf.if` on the argument `%c`.
  bool scfIf = false;
  /// Some loop bodies hold `scf.for` around accesses.
  bool scfFor = false;
  /// Some accesses are `memref.load` or `memref.store`.
  bool nonAffine = false;
  /// Some accesses go to buffers that the function allocates, in loops or
  /// outside them.
  bool localBuffers = false;
  /// Some loop bodies hold linalg structured ops on views of the arguments,
  /// some with affine accesses in their payload. Only with
  /// RandomProgramOptions::structuredOps.
  bool structuredOps = false;
  /// Some nests have iterations further apart than `int64_t` counts, or
  /// nearly so, accessing the argument `%H : memref<?xf32>`. Only with
  /// RandomProgramOptions::hugeSpans.
  bool hugeSpans = false;
  /// Some loops carry values through `iter_args`. Only with
  /// RandomProgramOptions::carriedValues.
  bool carriedValues = false;
  /// The function body has several blocks, some on a cycle (only with
  /// RandomProgramOptions::controlFlow, as the three below).
  bool functionBlocks = false;
  /// Some loop bodies hold `scf.execute_region` of several blocks.
  bool regionBlocks = false;
  /// Some blocks hold `scf.forall` around accesses.
  bool forall = false;
  /// Some blocks hold `async.execute` around accesses.
  bool asyncRegions = false;
};

/// How often a generated program writes each construct of the richer
/// programs.
struct RandomProgramConstructs {
  /// `affine.delinearize_index` and `affine.linearize_index` of induction
  /// variables, and `affine.apply` of their results, inside loops.
  unsigned indexOpsInLoops = 0;
  /// `affine.delinearize_index` of `%n`, outside the loops.
  unsigned indexOpsOfSymbol = 0;
  /// Views made outside any loop.
  unsigned viewsOutsideLoops = 0;
  /// Views and `memref.get_global` made inside a loop.
  unsigned memrefsInLoops = 0;
  /// `memref.get_global` of a global that another one also reads.
  unsigned sameGlobal = 0;
  /// `memref.get_global` of the second global.
  unsigned otherGlobal = 0;
  /// Loops that swap two memref `iter_args`.
  unsigned swappedIterArgs = 0;
  /// `gpu.launch` inside an `affine.for`.
  unsigned launchesInLoops = 0;
  /// `gpu.launch` outside every `affine.for`.
  unsigned launchesOutsideLoops = 0;
  /// `affine.for` directly or indirectly inside an `affine.parallel`.
  unsigned forsInParallel = 0;
  /// Accesses of a memref of vectors.
  unsigned vectorAccesses = 0;
  /// `scf.if` operations.
  unsigned scfIfs = 0;
  /// `scf.for` operations.
  unsigned scfFors = 0;
  /// `memref.load` and `memref.store` operations.
  unsigned nonAffineAccesses = 0;
  /// `memref.alloc` and `memref.alloca` inside a loop (an `affine.for`, an
  /// `affine.parallel` or an `scf.for`).
  unsigned allocationsInLoops = 0;
  /// `memref.alloc` and `memref.alloca` outside every loop.
  unsigned allocationsOutsideLoops = 0;
  /// Views of allocated buffers made inside a loop where the buffer is
  /// allocated outside it.
  unsigned viewsOfOuterAllocations = 0;
  /// Views of allocated buffers made where the buffer is allocated.
  unsigned viewsOfAllocations = 0;
  /// `memref.dealloc` of a buffer allocated in the same loop body.
  unsigned deallocationsInBody = 0;
  /// `memref.dealloc` inside a loop of a buffer allocated outside it, or in
  /// an earlier iteration (a memref `iter_args`).
  unsigned deallocationsOfOuter = 0;
  /// Loops that yield a buffer they allocate to their next iteration.
  unsigned passedAllocations = 0;
  /// Loads of the constant global `@K`.
  unsigned constantGlobalReads = 0;
  /// `affine.vector_load` and `affine.vector_store` of several elements.
  unsigned vectorLaneAccesses = 0;
  /// `vector.transfer_read` and `vector.transfer_write`.
  unsigned vectorTransfers = 0;
  /// linalg structured ops on views, in loops.
  unsigned structuredOps = 0;
  /// Affine accesses in the payload of a `linalg.generic`.
  unsigned payloadAccesses = 0;
  /// `affine.for` nests whose inner iterations may lie more than `INT64_MAX`
  /// apart, and those whose iterations lie nearly that far apart.
  unsigned hugeForSpans = 0;
  unsigned nearlyHugeForSpans = 0;
  /// `affine.parallel` dimensions of huge spans, likewise.
  unsigned hugeParallelSpans = 0;
  unsigned nearlyHugeParallelSpans = 0;
  /// Loops that carry reductions only, and loops that carry a value that is
  /// no reduction.
  unsigned reductionLoops = 0;
  unsigned nonReductionLoops = 0;
  /// Branches from one block of the function body to the next, without a
  /// cycle: `cf.br` chains and `cf.cond_br` diamonds.
  unsigned functionBranches = 0;
  /// Cycles of blocks in the function body: self-loops and back edges.
  unsigned functionCycles = 0;
  /// `scf.execute_region` of several blocks inside loops.
  unsigned executeRegions = 0;
  /// Cycles of blocks inside `scf.execute_region`.
  unsigned regionCycles = 0;
  /// `scf.forall` operations.
  unsigned foralls = 0;
  /// `async.execute` operations whose token is awaited in their block.
  unsigned awaitedAsyncs = 0;
  /// `async.execute` operations whose token is not awaited.
  unsigned unawaitedAsyncs = 0;
};

/// A generated module and what it uses.
struct RandomProgram {
  uint64_t seed = 0;
  RandomProgramFeatures features;
  RandomProgramConstructs constructs;
  /// Whether the function takes the condition `%c : i1` before `%n`.
  bool hasCondition = false;
  /// The module's text; its one function is `@f_<seed>`, whose arguments are
  /// the memrefs, the condition `%c : i1` when `hasCondition`, and, last, the
  /// symbol `%n : index`. Globals, if any, are declared before it.
  std::string text;
};

/// Generates the program of `seed`.
RandomProgram generateRandomAffineProgram(uint64_t seed,
                                          const RandomProgramOptions &options);

/// Generates the program of `seed` with the affine constructs only.
RandomProgram generateRandomAffineProgram(uint64_t seed);

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_RANDOMAFFINEPROGRAM_H
