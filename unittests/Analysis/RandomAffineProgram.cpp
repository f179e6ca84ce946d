//===- RandomAffineProgram.cpp - Seeded random affine functions -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The program is written as text in one recursive descent: each block draws
// a few items (a load or store, an `affine.for`, an `affine.if`, an
// `affine.parallel`) and each item with a body writes a block of its own.
// The limits keep programs in the range where MLIR's dependence test answers
// in milliseconds: at most twelve accesses, four `affine.for` levels, seven
// enclosing operations in all, short trip counts.
//
// The richer programs add items (`gpu.launch`, `scf.if`, `scf.for`,
// `memref.load` and `memref.store`), start loop bodies with index operations
// and memrefs made from the loop's induction variables, and start the
// function with globals and views; whatever such a construct makes (a view,
// a delinearized index) is in scope in the rest of its block only. Every
// draw for them depends on RandomProgramOptions::allConstructs, so that the
// plain programs stay the same.
//
// Local buffers (RandomProgramOptions::localBuffers) are drawn the same way:
// loop bodies start with allocations after the other constructs, end with
// their deallocations, and accesses prefer the buffers the function
// allocates. Each draw for them depends on that option too.
//
//===----------------------------------------------------------------------===//

#include "RandomAffineProgram.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <cstring>
#include <tuple>

using namespace ostrel::test;

uint64_t SeededRandom::next() {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int64_t SeededRandom::range(int64_t lo, int64_t hi) {
  uint64_t width = static_cast<uint64_t>(hi - lo) + 1;
  return lo + static_cast<int64_t>(next() % width);
}

bool SeededRandom::chance(unsigned percent) {
  return static_cast<unsigned>(next() % 100) < percent;
}

namespace {

/// One term `coefficient * name` of an affine expression.
struct Term {
  int64_t coefficient;
  std::string name;
};

/// Renders `terms` plus `constant` the way MLIR prints affine expressions:
/// "d0 * 2 - d1 + 3", "-%i0 + 4", "5".
std::string renderLinear(llvm::ArrayRef<Term> terms, int64_t constant) {
  std::string result;
  llvm::raw_string_ostream os(result);
  bool first = true;
  for (const Term &term : terms) {
    if (term.coefficient == 0)
      continue;
    int64_t magnitude = std::llabs(term.coefficient);
    if (first)
      os << (term.coefficient < 0 ? "-" : "");
    else
      os << (term.coefficient < 0 ? " - " : " + ");
    os << term.name;
    if (magnitude != 1)
      os << " * " << magnitude;
    first = false;
  }
  if (first)
    os << constant;
  else if (constant > 0)
    os << " + " << constant;
  else if (constant < 0)
    os << " - " << -constant;
  return result;
}

/// A memref value that accesses may name.
struct Memref {
  std::string name;
  std::string type;
  unsigned rank;
  /// Whether its elements are `vector<4xf32>`.
  bool ofVectors = false;
  /// Whether it is an argument of plain `f32` elements (`%A`, `%B`, `%C`),
  /// of the identity layout: the source of views.
  bool plainArgument = false;
  /// Whether it is the argument `%H` of dynamic size.
  bool dynamicArgument = false;
  /// For a rank-1 view with static offset, size and stride: those, so that
  /// a view of it can be made.
  bool static1D = false;
  int64_t offset = 0, size = 0, stride = 1;
  /// Whether it names a buffer that the function allocates: an allocation,
  /// a view of one, or a memref `iter_args` (or loop result) that holds them.
  bool ownBuffer = false;
  /// Whether it is the result of `memref.alloc` or `memref.alloca` itself.
  bool isAllocation = false;
  /// For an allocation: whether it is made by `memref.alloca`, which is
  /// never freed.
  bool onStack = false;
  /// For an allocation: the number of loops around it.
  unsigned loopLevel = 0;
  /// For an allocation: whether a `memref.dealloc` of it may still be
  /// written: it is made by `memref.alloc`, not freed yet, and not handed to
  /// a loop's `iter_args`.
  bool freeable = false;
  /// Whether it names a constant global, which may only be read.
  bool readOnly = false;
  /// For a view, the rank of the buffer beneath it; 0 for the buffer itself.
  unsigned bufferRank = 0;

  /// Returns the rank of the buffer that it names.
  unsigned getBufferRank() const { return bufferRank ? bufferRank : rank; }
};

/// An access written earlier, which a later access may repeat when the
/// memref and the values it uses are still in scope.
struct WrittenAccess {
  std::string memref;
  std::string subscripts;
  llvm::SmallVector<std::string, 4> usedIVs;
};

/// An induction variable in scope: of an `affine.for` or `affine.parallel`.
struct InductionVariable {
  std::string name;
  bool ofFor;
};

/// The rank of `type`, a memref type of static shape.
unsigned getRankOfType(llvm::StringRef type) {
  return type.drop_front(std::strlen("memref<"))
      .take_until([](char c) { return c == 'f' || c == 'v'; })
      .count('x');
}

class ProgramWriter {
public:
  ProgramWriter(uint64_t seed, const RandomProgramOptions &options)
      : options(options), rng(seed), os(body) {
    program.seed = seed;
  }

  RandomProgram write();

private:
  void writeBlock(unsigned indent, int64_t minItems, int64_t maxItems);
  void writeItem(unsigned indent);
  void writeFor(unsigned indent);
  void writeParallel(unsigned indent);
  void writeIf(unsigned indent);
  void writeAccess(unsigned indent);
  void writeNonAffineAccess(unsigned indent);
  /// Writes a vector transfer of `memref`, a memref of `f32` of static
  /// shape (see RandomProgramOptions::vectorTransfers).
  void writeTransfer(const Memref &memref, unsigned indent);
  /// Writes an `affine.apply` of induction variables in scope (or takes one
  /// of them) and returns the index value.
  std::string writeTransferIndex(unsigned indent);
  void writeScfIf(unsigned indent);
  void writeScfFor(unsigned indent);
  void writeLaunch(unsigned indent);
  /// Writes a linalg structured op on views of the arguments made from an
  /// induction variable in scope.
  void writeStructuredOp(unsigned indent);
  /// Writes a view of `memrefs[source]` at the induction variable `iv` (and
  /// `offset` beyond it) into `view`, returning its type.
  std::string writeStructuredView(unsigned indent, const Memref &source,
                                  const std::string &iv, int64_t offset,
                                  const std::string &view);
  /// Writes a nest whose iterations lie very far apart, on `%H`.
  void writeHugeSpanNest(unsigned indent);
  /// Writes the accesses of `%H` at `iv` in a huge nest, and at `iv +
  /// farOffset` when it is not 0.
  void writeHugeAccesses(unsigned indent, const std::string &iv,
                         int64_t farOffset = 0);
  /// Writes an `affine.for` (or `affine.parallel` with `reduce`) that
  /// carries values from one iteration to the next.
  void writeCarryingLoop(unsigned indent);
  /// Ends the current block of the function body with a branch and starts
  /// the next one: a `cf.br` chain, a `cf.cond_br` diamond, or a cycle of
  /// blocks of accesses before it.
  void writeFunctionBranch(unsigned indent);
  /// Writes a `cf.cond_br` on `%c` to two blocks of accesses that both
  /// branch to `^<exit>`.
  void writeDiamond(unsigned indent, const std::string &exit);
  /// Writes, after a branch to `^<label>` with `%c0`, the blocks of a cycle
  /// that runs two or three times: one block that branches back to itself,
  /// or two with a back edge, holding accesses, and ends with a branch to
  /// `^<exit>`. At function level the counter may appear in subscripts.
  void writeCycle(unsigned indent, const std::string &label,
                  const std::string &exit, bool functionLevel);
  /// Writes a store and a load of one memref at `counter` plus two
  /// different offsets, which meet in different trips around a cycle only.
  void writeShiftedPair(unsigned indent, const std::string &counter);
  /// Writes `scf.execute_region` of several blocks of accesses: a cycle or a
  /// diamond between its entry and its exit.
  void writeExecuteRegion(unsigned indent);
  /// Writes `scf.forall` around accesses.
  void writeForall(unsigned indent);
  /// Writes `async.execute` around accesses, accesses after it, and maybe
  /// an `async.await` of its token followed by more accesses.
  void writeAsync(unsigned indent);
  /// Writes between `minAccesses` and `maxAccesses` accesses.
  void writeAccesses(unsigned indent, int64_t minAccesses, int64_t maxAccesses);
  /// Returns a new block label, without its caret.
  std::string makeLabel() { return "bb" + std::to_string(nextLabel++); }
  /// Writes the views, globals and index operations that a loop body starts
  /// with, from the induction variables `ivs` of its loop.
  void writeLoopPrologue(unsigned indent, llvm::ArrayRef<std::string> ivs);
  /// Writes the views, globals and constants that the function starts with.
  void writeFunctionPrologue();
  void writeViewOutsideLoops(unsigned indent);
  /// Writes into `out` the definition of `view`, a view of static layout of
  /// the plain argument `source` (or of a dynamic offset), maybe through
  /// another view, and sets the view's rank and type.
  void writeStaticView(llvm::raw_ostream &out, unsigned indent,
                       const Memref &source, Memref &view);
  /// Declares the constant global `@K`, of the type of `%A`, and reads it
  /// with `memref.get_global` at the start of the function.
  void writeConstantGlobal();
  /// Returns the type of a new buffer: of rank 0, 1 or 2, static and small.
  std::string pickAllocationType();
  /// Writes to `out` an allocation (`memref.alloca` when `onStack`, else
  /// `memref.alloc`) of a buffer of `type` and adds it to the memrefs in
  /// scope; returns its position there.
  unsigned writeAllocation(llvm::raw_ostream &out, unsigned indent,
                           const std::string &type, bool onStack);
  /// Writes to `out` a view (`memref.subview` or `memref.cast`) of the
  /// allocation `memrefs[source]`, with offsets from `ivs` when there are
  /// any, and adds it to the memrefs in scope.
  void writeViewOfAllocation(llvm::raw_ostream &out, unsigned indent,
                             unsigned source, llvm::ArrayRef<std::string> ivs);
  /// Writes the allocations (and views of them, and of outer allocations)
  /// that a loop body starts with; adds the positions in `memrefs` of the
  /// buffers it allocates, which the body may free, to `owned`.
  void writeLocalBuffers(unsigned indent, llvm::ArrayRef<std::string> ivs,
                         llvm::SmallVectorImpl<unsigned> &owned);
  /// Writes the `memref.dealloc` operations that end a loop body: of some
  /// buffers of `owned`, and rarely of one allocated outside the loop.
  void writeDeallocations(unsigned indent, llvm::ArrayRef<unsigned> owned);
  /// Writes `memref.dealloc` of `memrefs[index]`, which may then not be
  /// freed again.
  void writeDeallocation(unsigned indent, unsigned index);
  /// Whether the program allocates buffers of its own.
  bool hasLocalBuffers() const {
    return options.localBuffers && program.features.localBuffers;
  }
  std::string makeSubscript(llvm::SmallVectorImpl<std::string> &usedIVs);
  const InductionVariable &pickInductionVariable();
  int64_t pickCoefficient();
  /// Picks the memref of a new access among those in scope.
  const Memref &pickMemref();
  bool isInScope(llvm::StringRef name) const;
  void indentTo(unsigned indent) { os.indent(2 * indent); }
  unsigned getNumEnclosingOps() const {
    return forDepth + parallelDepth + ifDepth + scfIfDepth + launchDepth;
  }

  /// At most this many induction variables surround an access: beyond it,
  /// MLIR's distance bounds (a Fourier-Motzkin projection per loop) can take
  /// seconds for one pair.
  static constexpr unsigned kMaxInductionVariables = 5;

  RandomProgramOptions options;
  SeededRandom rng;
  RandomProgram program;
  std::string body;
  llvm::raw_string_ostream os;
  /// The text between the function's first line and its body.
  std::string prologue;
  /// The declarations of globals, before the function.
  std::string globals;
  /// The memrefs in scope: the arguments first, then those made in the
  /// function, innermost last.
  llvm::SmallVector<Memref, 8> memrefs;
  /// The number of arguments at the front of `memrefs` whose elements are
  /// `f32`.
  unsigned numPlainArguments = 0;
  /// The index values in scope that are no induction variables: results of
  /// `affine.delinearize_index`, `affine.linearize_index` and `affine.apply`.
  llvm::SmallVector<std::string, 8> indexValues;
  /// The induction variables of `scf.for` loops in scope.
  llvm::SmallVector<std::string, 2> scfIVs;
  llvm::SmallVector<InductionVariable, 8> scope;
  llvm::SmallVector<WrittenAccess, 12> written;
  /// The types of the globals `@G` and `@H`, when declared.
  std::string globalTypes[2];
  unsigned forDepth = 0;
  unsigned parallelDepth = 0;
  unsigned ifDepth = 0;
  unsigned scfIfDepth = 0;
  unsigned launchDepth = 0;
  unsigned numParallels = 0;
  unsigned numLaunches = 0;
  unsigned nextLoop = 0;
  unsigned nextParallel = 0;
  unsigned nextValue = 0;
  unsigned nextMemref = 0;
  unsigned nextIndex = 0;
  unsigned nextScf = 0;
  unsigned nextStructured = 0;
  unsigned nextHuge = 0;
  unsigned nextCarried = 0;
  unsigned nextLabel = 0;
  unsigned nextControl = 0;
  /// The number of loops (`affine.for`, `affine.parallel`, `scf.for`) around
  /// the block being written.
  unsigned loopLevel = 0;
  int64_t accessesLeft = 0;
};

} // namespace

RandomProgram ProgramWriter::write() {
  RandomProgramFeatures &features = program.features;
  features.symbolic = rng.chance(35);
  features.parallel = rng.chance(25);
  features.modAndFloorDiv = rng.chance(30);
  features.conditionals = rng.chance(50);
  features.outerBounds = rng.chance(30);

  static const char *const names[] = {"%A", "%B", "%C"};
  unsigned numMemrefs = rng.chance(70) ? 2 : 3;
  for (unsigned i = 0; i < numMemrefs; ++i) {
    unsigned rank = rng.chance(60) ? 1 : 2;
    Memref &memref = memrefs.emplace_back();
    memref.name = names[i];
    memref.type = rank == 1 ? "memref<32xf32>" : "memref<16x16xf32>";
    memref.rank = rank;
    memref.plainArgument = true;
  }
  numPlainArguments = numMemrefs;
  accessesLeft = rng.range(2, 12);

  if (options.allConstructs) {
    features.indexOps = rng.chance(22);
    features.views = rng.chance(25);
    // Drawn anew, so that the other programs stay as they were.
    if (options.staticViews) {
      features.indexOps = rng.chance(50);
      features.views = rng.chance(70);
    }
    features.globals = rng.chance(22);
    features.iterArgs = rng.chance(15);
    features.launches = rng.chance(15);
    features.vectors = rng.chance(12);
    features.scfIf = rng.chance(15);
    features.scfFor = rng.chance(15);
    features.nonAffine = rng.chance(12);
    // Two memrefs of one type to swap.
    if (features.iterArgs)
      memrefs[1].type = memrefs[0].type, memrefs[1].rank = memrefs[0].rank;
    if (features.vectors) {
      Memref &memref = memrefs.emplace_back();
      memref.name = "%V";
      memref.rank = rng.chance(70) ? 1 : 2;
      memref.type = memref.rank == 1 ? "memref<16xvector<4xf32>>"
                                     : "memref<8x8xvector<4xf32>>";
      memref.ofVectors = true;
    }
    program.hasCondition = features.scfIf;
    if (options.controlFlow) {
      features.functionBlocks = rng.chance(50);
      features.regionBlocks = rng.chance(45);
      features.forall = rng.chance(30);
      features.asyncRegions = rng.chance(30);
      // Diamonds branch on `%c`.
      program.hasCondition |= features.functionBlocks || features.regionBlocks;
    }
    writeFunctionPrologue();
  }
  // Each drawn only on request, so that the other programs stay as they were.
  if (options.structuredOps)
    features.structuredOps = rng.chance(40);
  if (options.hugeSpans) {
    features.hugeSpans = rng.chance(35);
    if (features.hugeSpans) {
      Memref &memref = memrefs.emplace_back();
      memref.name = "%H";
      memref.type = "memref<?xf32>";
      memref.rank = 1;
      memref.dynamicArgument = true;
    }
  }
  if (options.carriedValues)
    features.carriedValues = rng.chance(40);
  if (options.localBuffers) {
    features.localBuffers = rng.chance(85);
    // Buffers allocated outside every loop, which each loop that uses them
    // shares among its iterations.
    int64_t numOuter = features.localBuffers ? rng.range(0, 2) : 0;
    llvm::raw_string_ostream out(prologue);
    for (int64_t i = 0; i < numOuter; ++i) {
      unsigned index =
          writeAllocation(out, 2, pickAllocationType(), rng.chance(30));
      if (memrefs[index].rank > 0 && rng.chance(30))
        writeViewOfAllocation(out, 2, index, {});
    }
  }
  if (options.constantGlobals && rng.chance(70))
    writeConstantGlobal();
  if (options.vectorLanes)
    llvm::raw_string_ostream(prologue)
        << "    %cw2 = arith.constant dense<1.5> : vector<2xf32>\n"
        << "    %cw4 = arith.constant dense<1.5> : vector<4xf32>\n"
        << "    %cw8 = arith.constant dense<1.5> : vector<8xf32>\n"
        << "    %cw2x4 = arith.constant dense<1.5> : vector<2x4xf32>\n";
  if (options.vectorTransfers)
    llvm::raw_string_ostream(prologue)
        << (options.vectorLanes
                ? ""
                : "    %cw2 = arith.constant dense<1.5> : vector<2xf32>\n"
                  "    %cw4 = arith.constant dense<1.5> : vector<4xf32>\n"
                  "    %cw8 = arith.constant dense<1.5> : vector<8xf32>\n"
                  "    %cw2x4 = arith.constant dense<1.5> : vector<2x4xf32>\n")
        << "    %cw1 = arith.constant dense<1.5> : vector<1xf32>\n"
        << "    %cw4x2 = arith.constant dense<1.5> : vector<4x2xf32>\n";
  unsigned numArguments = memrefs.size();

  // Sibling nests at the top level; most programs start with a loop so that
  // the function has loop levels at all.
  int64_t numTopItems = rng.range(1, 3);
  for (int64_t i = 0; i < numTopItems && accessesLeft > 0; ++i) {
    if (i > 0 && features.functionBlocks && rng.chance(75))
      writeFunctionBranch(2);
    if (i == 0 && features.launches && rng.chance(40))
      writeLaunch(2);
    else if (i == 0 && rng.chance(85))
      writeFor(2);
    else
      writeItem(2);
  }

  std::string text;
  llvm::raw_string_ostream out(text);
  out << "module {\n" << globals << "  func.func @f_" << program.seed << "(";
  for (const Memref &memref :
       llvm::ArrayRef<Memref>(memrefs).take_front(numArguments))
    if (memref.plainArgument || memref.ofVectors || memref.dynamicArgument)
      out << memref.name << ": " << memref.type << ", ";
  if (program.hasCondition)
    out << "%c: i1, ";
  out << "%n: index) {\n";
  out << "    %cf = arith.constant 1.5 : f32\n";
  out << prologue;
  out << body;
  out << "    return\n  }\n}\n";
  program.text = std::move(text);
  return program;
}

void ProgramWriter::writeFunctionPrologue() {
  const RandomProgramFeatures &features = program.features;
  llvm::raw_string_ostream out(prologue);
  if (features.vectors)
    out << "    %cv = arith.constant dense<1.5> : vector<4xf32>\n";
  for (int value = 0; value < 4; ++value)
    out << "    %c" << value << " = arith.constant " << value << " : index\n";
  if (features.symbolic && features.indexOps && rng.chance(40)) {
    out << "    %dn:2 = affine.delinearize_index %n into (4, 4) : index, "
           "index\n";
    indexValues.push_back("%dn#0");
    indexValues.push_back("%dn#1");
    ++program.constructs.indexOpsOfSymbol;
  }
  if (features.globals) {
    // @G has the type of %A, so that the two may swap; @H any type.
    globalTypes[0] = memrefs[0].type;
    globalTypes[1] = rng.chance(50) ? "memref<32xf32>" : "memref<16x16xf32>";
    bool second = rng.chance(65);
    bool other = rng.chance(55);
    if (!second && !other)
      second = true;
    llvm::raw_string_ostream declarations(globals);
    declarations << "  memref.global \"private\" @G : " << globalTypes[0]
                 << " = uninitialized\n";
    declarations << "  memref.global \"private\" @H : " << globalTypes[1]
                 << " = uninitialized\n";
    auto getGlobal = [&](unsigned which) {
      Memref &memref = memrefs.emplace_back();
      memref.name = "%g" + std::to_string(nextMemref++);
      memref.type = globalTypes[which];
      memref.rank = getRankOfType(memref.type);
      out << "    " << memref.name << " = memref.get_global @"
          << (which ? "H" : "G") << " : " << memref.type << "\n";
    };
    getGlobal(0);
    if (second) {
      getGlobal(0);
      ++program.constructs.sameGlobal;
    }
    if (other) {
      getGlobal(1);
      ++program.constructs.otherGlobal;
    }
  }
  if (features.views) {
    int64_t numViews = rng.range(1, 3);
    for (int64_t i = 0; i < numViews; ++i)
      writeViewOutsideLoops(2);
  }
}

void ProgramWriter::writeConstantGlobal() {
  llvm::raw_string_ostream(globals)
      << "  memref.global \"private\" constant @K : " << memrefs[0].type
      << " = dense<0.5>\n";
  // Two values of one global read the same elements.
  int64_t numReads = rng.chance(40) ? 2 : 1;
  for (int64_t i = 0; i < numReads; ++i) {
    Memref memref;
    memref.name = "%k" + std::to_string(nextMemref++);
    memref.type = memrefs[0].type;
    memref.rank = memrefs[0].rank;
    memref.readOnly = true;
    llvm::raw_string_ostream(prologue)
        << "    " << memref.name << " = memref.get_global @K : " << memref.type
        << "\n";
    memrefs.push_back(std::move(memref));
  }
}

void ProgramWriter::writeViewOutsideLoops(unsigned indent) {
  llvm::raw_string_ostream out(prologue);
  // Views of a plain argument, or of a rank-1 static view.
  llvm::SmallVector<const Memref *, 8> sources;
  for (const Memref &memref : memrefs)
    if (memref.plainArgument || memref.static1D)
      sources.push_back(&memref);
  const Memref source = *sources[rng.range(0, sources.size() - 1)];
  Memref view;
  view.name = "%w" + std::to_string(nextMemref++);
  view.bufferRank = source.getBufferRank();
  // The views of static layouts that only these programs write.
  if (options.staticViews && !source.static1D && rng.chance(55)) {
    writeStaticView(out, indent, source, view);
    memrefs.push_back(view);
    ++program.constructs.viewsOutsideLoops;
    return;
  }
  out.indent(2 * indent) << view.name << " = ";
  auto strided = [](llvm::ArrayRef<int64_t> strides, int64_t offset) {
    std::string text = "strided<[";
    llvm::raw_string_ostream os(text);
    llvm::interleaveComma(strides, os);
    os << "], offset: " << offset << ">";
    return text;
  };
  int64_t kind = rng.range(0, 3);
  if (source.static1D || (source.rank == 1 && kind < 2)) {
    // A rank-1 subview within the bounds of its source.
    int64_t sourceSize = source.static1D ? source.size : 32;
    int64_t stride = rng.chance(65) ? 1 : 2;
    int64_t maxSize = std::min<int64_t>(16, (sourceSize - 1) / stride + 1);
    int64_t size = rng.range(std::min<int64_t>(2, maxSize), maxSize);
    int64_t offset = rng.range(0, sourceSize - 1 - (size - 1) * stride);
    view.rank = 1;
    view.static1D = true;
    view.size = size;
    view.stride = source.stride * stride;
    view.offset = source.offset + source.stride * offset;
    view.type = "memref<" + std::to_string(size) + "xf32, " +
                strided({view.stride}, view.offset) + ">";
    out << "memref.subview " << source.name << "[" << offset << "] [" << size
        << "] [" << stride << "] : " << source.type << " to " << view.type
        << "\n";
  } else if (source.rank == 2 && kind == 0) {
    int64_t strides[2], sizes[2], offsets[2];
    for (unsigned dim = 0; dim < 2; ++dim) {
      strides[dim] = rng.chance(75) ? 1 : 2;
      sizes[dim] = rng.range(2, 8);
      offsets[dim] = rng.range(0, 15 - (sizes[dim] - 1) * strides[dim]);
    }
    view.rank = 2;
    view.type =
        "memref<" + std::to_string(sizes[0]) + "x" + std::to_string(sizes[1]) +
        "xf32, " +
        strided({16 * strides[0], strides[1]}, 16 * offsets[0] + offsets[1]) +
        ">";
    out << "memref.subview " << source.name << "[" << offsets[0] << ", "
        << offsets[1] << "] [" << sizes[0] << ", " << sizes[1] << "] ["
        << strides[0] << ", " << strides[1] << "] : " << source.type << " to "
        << view.type << "\n";
  } else if (source.rank == 2 && kind == 1) {
    // A row or a column: a rank-reducing subview.
    int64_t at = rng.range(0, 15);
    bool row = rng.chance(50);
    view.rank = 1;
    view.type = "memref<16xf32, " +
                (row ? strided({1}, 16 * at) : strided({16}, at)) + ">";
    out << "memref.subview " << source.name
        << (row ? "[" + std::to_string(at) + ", 0] [1, 16]"
                : "[0, " + std::to_string(at) + "] [16, 1]")
        << " [1, 1] : " << source.type << " to " << view.type << "\n";
  } else if (source.rank == 2 && kind == 2) {
    view.rank = 1;
    view.type = "memref<256xf32>";
    out << "memref.collapse_shape " << source.name
        << " [[0, 1]] : " << source.type << " into " << view.type << "\n";
  } else {
    view.rank = source.rank;
    view.type = source.rank == 1 ? "memref<?xf32>"
                : rng.chance(50) ? "memref<?x16xf32>"
                                 : "memref<16x?xf32>";
    out << "memref.cast " << source.name << " : " << source.type << " to "
        << view.type << "\n";
  }
  memrefs.push_back(view);
  ++program.constructs.viewsOutsideLoops;
}

void ProgramWriter::writeStaticView(llvm::raw_ostream &out, unsigned indent,
                                    const Memref &source, Memref &view) {
  auto define = [&](const std::string &name) -> llvm::raw_ostream & {
    return out.indent(2 * indent) << name << " = ";
  };
  auto strided = [](llvm::ArrayRef<int64_t> strides, int64_t offset) {
    std::string text = "strided<[";
    llvm::raw_string_ostream os(text);
    llvm::interleaveComma(strides, os);
    os << "], offset: " << offset << ">";
    return text;
  };
  int64_t numElements = source.rank == 1 ? 32 : 256;
  int64_t kind = rng.range(0, 3);
  // The subscripts do not know the sizes: each view keeps distinct
  // subscripts on distinct elements, whatever their values, as MLIR's test
  // assumes of one memref (inner dimensions wider than the subscripts go).
  if (kind == 0 && source.rank == 1) {
    view.rank = 2;
    view.type = "memref<1x32xf32>";
    define(view.name) << "memref.expand_shape " << source.name
                      << " [[0, 1]] output_shape [1, 32] : " << source.type
                      << " into " << view.type << "\n";
  } else if (kind == 0) {
    view.rank = 2;
    view.type = "memref<16x16xf32, strided<[1, 16]>>";
    define(view.name) << "memref.transpose " << source.name
                      << " (d0, d1) -> (d1, d0) : " << source.type << " to "
                      << view.type << "\n";
  } else if (kind == 1 && source.rank == 1 && rng.chance(40)) {
    // Strides that overlap: two subscripts may name one element, which
    // MLIR's test takes for two.
    int64_t rowStride = rng.range(1, 2), columnStride = rng.range(1, 3);
    int64_t offset =
        rng.range(0, numElements - 1 - 3 * rowStride - 3 * columnStride);
    view.rank = 2;
    view.type =
        "memref<4x4xf32, " + strided({rowStride, columnStride}, offset) + ">";
    define(view.name) << "memref.reinterpret_cast " << source.name
                      << " to offset: [" << offset << "], sizes: [4, 4], "
                      << "strides: [" << rowStride << ", " << columnStride
                      << "] : " << source.type << " to " << view.type << "\n";
  } else if (kind == 1) {
    // Every few elements of the buffer.
    int64_t size = rng.range(2, 8);
    int64_t stride = rng.range(1, 3);
    int64_t offset = rng.range(0, numElements - 1 - (size - 1) * stride);
    view.rank = 1;
    view.type = "memref<" + std::to_string(size) + "xf32, " +
                strided({stride}, offset) + ">";
    define(view.name) << "memref.reinterpret_cast " << source.name
                      << " to offset: [" << offset << "], sizes: [" << size
                      << "], strides: [" << stride << "] : " << source.type
                      << " to " << view.type << "\n";
  } else if (kind == 2) {
    // A subview of a dynamic offset, which stays undecided beside the
    // others.
    view.rank = 1;
    view.type = "memref<4xf32, strided<[1], offset: ?>>";
    define(view.name) << "memref.subview " << source.name
                      << (source.rank == 1 ? "[%n] [4] [1]"
                                           : "[%n, 0] [1, 4] [1, 1]")
                      << " : " << source.type << " to " << view.type << "\n";
  } else {
    // A view of a view: a column of a transpose, or a subview expanded.
    if (source.rank == 2) {
      std::string transposed = "%w" + std::to_string(nextMemref++);
      define(transposed) << "memref.transpose " << source.name
                         << " (d0, d1) -> (d1, d0) : " << source.type
                         << " to memref<16x16xf32, strided<[1, 16]>>\n";
      int64_t column = rng.range(0, 15);
      view.rank = 1;
      view.type = "memref<16xf32, " + strided({16}, column) + ">";
      define(view.name)
          << "memref.subview " << transposed << "[" << column
          << ", 0] [1, 16] [1, 1] : memref<16x16xf32, strided<[1, 16]>> to "
          << view.type << "\n";
    } else {
      std::string part = "%w" + std::to_string(nextMemref++);
      int64_t offset = rng.range(1, 16);
      define(part) << "memref.subview " << source.name << "[" << offset
                   << "] [16] [1] : " << source.type << " to memref<16xf32, "
                   << strided({1}, offset) << ">\n";
      view.rank = 2;
      view.type = "memref<1x16xf32, " + strided({16, 1}, offset) + ">";
      define(view.name) << "memref.expand_shape " << part
                        << " [[0, 1]] output_shape [1, 16] : memref<16xf32, "
                        << strided({1}, offset) << "> into " << view.type
                        << "\n";
    }
  }
}

void ProgramWriter::writeLoopPrologue(unsigned indent,
                                      llvm::ArrayRef<std::string> ivs) {
  const RandomProgramFeatures &features = program.features;
  if (features.indexOps && rng.chance(45)) {
    std::string name = "%" + std::string(1, "dla"[rng.range(0, 2)]) +
                       std::to_string(nextIndex++);
    const std::string &iv = ivs[rng.range(0, ivs.size() - 1)];
    indentTo(indent);
    if (name[1] == 'd') {
      static const char *const bases[] = {"(2, 4)", "(4, 4)", "(3, 2)",
                                          "(2, 2, 2)"};
      unsigned basis = rng.range(0, std::size(bases) - 1);
      unsigned numResults = basis == 3 ? 3 : 2;
      // A basis of `%n`, which stays undecided beside the others.
      const char *basisText = bases[basis];
      if (options.staticViews && numResults == 2 && rng.chance(20))
        basisText = "(4, %n)";
      os << name << ":" << numResults << " = affine.delinearize_index " << iv
         << " into " << basisText << " : index, index"
         << (numResults == 3 ? ", index" : "") << "\n";
      for (unsigned result = rng.range(0, 1); result < numResults; ++result)
        indexValues.push_back(name + "#" + std::to_string(result));
    } else if (name[1] == 'l') {
      const InductionVariable &other = pickInductionVariable();
      os << name << " = affine.linearize_index [" << other.name << ", " << iv
         << "] by (" << rng.range(2, 4) << ", " << rng.range(2, 4)
         << ") : index\n";
      indexValues.push_back(name);
    } else {
      // An `affine.apply` of a delinearized induction variable.
      std::string inner = "%d" + std::to_string(nextIndex++);
      os << inner << ":2 = affine.delinearize_index " << iv
         << " into (2, 4) : index, index\n";
      indentTo(indent);
      os << name << " = affine.apply affine_map<(d0) -> ("
         << renderLinear({{pickCoefficient(), "d0"}}, rng.range(0, 2)) << ")>("
         << inner << "#1)\n";
      indexValues.push_back(name);
    }
    ++program.constructs.indexOpsInLoops;
  }
  if (features.views && rng.chance(40)) {
    llvm::SmallVector<const Memref *, 4> sources;
    for (const Memref &memref : memrefs)
      if (memref.plainArgument)
        sources.push_back(&memref);
    const Memref source = *sources[rng.range(0, sources.size() - 1)];
    const std::string &iv = ivs[rng.range(0, ivs.size() - 1)];
    Memref view;
    view.name = "%w" + std::to_string(nextMemref++);
    view.bufferRank = source.getBufferRank();
    std::string offset = iv;
    if (rng.chance(25)) {
      offset = "%o" + std::to_string(nextIndex++);
      indentTo(indent);
      os << offset << " = affine.apply affine_map<(d0) -> (d0 * 2)>(" << iv
         << ")\n";
    }
    indentTo(indent);
    os << view.name << " = ";
    int64_t kind = rng.range(0, 3);
    if (kind == 3) {
      // Made inside the loop, but the same memory in every iteration.
      view.rank = source.rank;
      view.type = source.rank == 1 ? "memref<?xf32>" : "memref<?x16xf32>";
      os << "memref.cast " << source.name << " : " << source.type << " to "
         << view.type << "\n";
    } else if (source.rank == 1) {
      view.rank = 1;
      int64_t size = kind == 0 ? 8 : 4;
      view.type = "memref<" + std::to_string(size) + "xf32, strided<[" +
                  (kind == 2 ? "2" : "1") + "], offset: ?>>";
      os << "memref.subview " << source.name << "[" << offset << "] [" << size
         << "] [" << (kind == 2 ? 2 : 1) << "] : " << source.type << " to "
         << view.type << "\n";
    } else if (kind == 0) {
      view.rank = 2;
      view.type = "memref<4x16xf32, strided<[16, 1], offset: ?>>";
      os << "memref.subview " << source.name << "[" << offset
         << ", 0] [4, 16] [1, 1] : " << source.type << " to " << view.type
         << "\n";
    } else {
      // A row or a column of the loop's choice.
      bool row = kind == 1;
      view.rank = 1;
      view.type = row ? "memref<16xf32, strided<[1], offset: ?>>"
                      : "memref<16xf32, strided<[16], offset: ?>>";
      os << "memref.subview " << source.name
         << (row ? "[" + offset + ", 0] [1, 16]"
                 : "[0, " + offset + "] [16, 1]")
         << " [1, 1] : " << source.type << " to " << view.type << "\n";
    }
    memrefs.push_back(view);
    ++program.constructs.memrefsInLoops;
  }
  if (features.globals && rng.chance(20)) {
    Memref &memref = memrefs.emplace_back();
    unsigned which = rng.range(0, 1);
    memref.name = "%g" + std::to_string(nextMemref++);
    memref.type = globalTypes[which];
    memref.rank = getRankOfType(memref.type);
    indentTo(indent);
    os << memref.name << " = memref.get_global @" << (which ? "H" : "G")
       << " : " << memref.type << "\n";
    ++program.constructs.memrefsInLoops;
  }
}

std::string ProgramWriter::pickAllocationType() {
  int64_t pick = rng.range(0, 9);
  return pick < 2   ? "memref<f32>"
         : pick < 7 ? "memref<8xf32>"
                    : "memref<4x4xf32>";
}

unsigned ProgramWriter::writeAllocation(llvm::raw_ostream &out, unsigned indent,
                                        const std::string &type, bool onStack) {
  Memref &memref = memrefs.emplace_back();
  memref.name = "%m" + std::to_string(nextMemref++);
  memref.type = type;
  memref.rank = getRankOfType(type);
  memref.ownBuffer = true;
  memref.isAllocation = true;
  memref.onStack = onStack;
  memref.freeable = !onStack;
  memref.loopLevel = loopLevel;
  out.indent(2 * indent) << memref.name << " = memref."
                         << (onStack ? "alloca" : "alloc") << "() : " << type
                         << "\n";
  if (loopLevel > 0)
    ++program.constructs.allocationsInLoops;
  else
    ++program.constructs.allocationsOutsideLoops;
  return memrefs.size() - 1;
}

void ProgramWriter::writeViewOfAllocation(llvm::raw_ostream &out,
                                          unsigned indent, unsigned source,
                                          llvm::ArrayRef<std::string> ivs) {
  const Memref buffer = memrefs[source];
  if (buffer.loopLevel < loopLevel)
    ++program.constructs.viewsOfOuterAllocations;
  else
    ++program.constructs.viewsOfAllocations;
  Memref view;
  view.name = "%mv" + std::to_string(nextMemref++);
  view.bufferRank = buffer.getBufferRank();
  view.ownBuffer = true;
  // An offset from an induction variable, or a constant one.
  bool dynamic = !ivs.empty() && rng.chance(50);
  std::string iv = dynamic ? ivs[rng.range(0, ivs.size() - 1)] : "";
  out.indent(2 * indent) << view.name << " = ";
  int64_t kind = rng.range(0, 2);
  if (kind == 0) {
    view.rank = buffer.rank;
    view.type = buffer.rank == 1 ? "memref<?xf32>" : "memref<?x4xf32>";
    out << "memref.cast " << buffer.name << " : " << buffer.type << " to "
        << view.type << "\n";
  } else if (buffer.rank == 1) {
    // Four elements of the eight, one apart or two apart.
    int64_t stride = kind;
    int64_t at = rng.range(0, 7 - 3 * stride);
    view.rank = 1;
    view.type = "memref<4xf32, strided<[" + std::to_string(stride) +
                "], offset: " + (dynamic ? "?" : std::to_string(at)) + ">>";
    out << "memref.subview " << buffer.name << "["
        << (dynamic ? iv : std::to_string(at)) << "] [4] [" << stride
        << "] : " << buffer.type << " to " << view.type << "\n";
  } else {
    // A row or a column of the four by four.
    bool row = kind == 1;
    int64_t at = rng.range(0, 3);
    std::string position = dynamic ? iv : std::to_string(at);
    view.rank = 1;
    view.type =
        "memref<4xf32, strided<[" + std::string(row ? "1" : "4") +
        "], offset: " + (dynamic ? "?" : std::to_string(row ? 4 * at : at)) +
        ">>";
    out << "memref.subview " << buffer.name
        << (row ? "[" + position + ", 0] [1, 4]"
                : "[0, " + position + "] [4, 1]")
        << " [1, 1] : " << buffer.type << " to " << view.type << "\n";
  }
  memrefs.push_back(view);
}

void ProgramWriter::writeLocalBuffers(unsigned indent,
                                      llvm::ArrayRef<std::string> ivs,
                                      llvm::SmallVectorImpl<unsigned> &owned) {
  int64_t numBuffers = rng.chance(55) ? (rng.chance(25) ? 2 : 1) : 0;
  for (int64_t i = 0; i < numBuffers; ++i) {
    unsigned index =
        writeAllocation(os, indent, pickAllocationType(), rng.chance(35));
    owned.push_back(index);
    if (memrefs[index].rank > 0 && rng.chance(30))
      writeViewOfAllocation(os, indent, index, ivs);
  }
  // A view, made in each iteration, of a buffer allocated outside the loop:
  // the same memory in every iteration.
  if (rng.chance(25)) {
    llvm::SmallVector<unsigned, 4> outer;
    for (auto [index, memref] : llvm::enumerate(memrefs))
      if (memref.isAllocation && memref.rank > 0 &&
          memref.loopLevel < loopLevel)
        outer.push_back(index);
    if (!outer.empty())
      writeViewOfAllocation(os, indent, outer[rng.range(0, outer.size() - 1)],
                            ivs);
  }
}

void ProgramWriter::writeDeallocation(unsigned indent, unsigned index) {
  Memref &memref = memrefs[index];
  indentTo(indent);
  os << "memref.dealloc " << memref.name << " : " << memref.type << "\n";
  memref.freeable = false;
}

void ProgramWriter::writeDeallocations(unsigned indent,
                                       llvm::ArrayRef<unsigned> owned) {
  for (unsigned index : owned) {
    if (memrefs[index].freeable && rng.chance(40)) {
      writeDeallocation(indent, index);
      ++program.constructs.deallocationsInBody;
    }
  }
  // Rarely, a buffer allocated outside the loop, freed in each iteration:
  // no iteration may run before another one is done with it.
  if (rng.chance(8)) {
    llvm::SmallVector<unsigned, 4> outer;
    for (auto [index, memref] : llvm::enumerate(memrefs))
      if (memref.freeable && memref.loopLevel < loopLevel)
        outer.push_back(index);
    if (!outer.empty()) {
      writeDeallocation(indent, outer[rng.range(0, outer.size() - 1)]);
      ++program.constructs.deallocationsOfOuter;
    }
  }
}

void ProgramWriter::writeBlock(unsigned indent, int64_t minItems,
                               int64_t maxItems) {
  int64_t numItems = rng.range(minItems, maxItems);
  for (int64_t i = 0; i < numItems && accessesLeft > 0; ++i)
    writeItem(indent);
}

void ProgramWriter::writeItem(unsigned indent) {
  const RandomProgramFeatures &features = program.features;
  bool roomForNesting = getNumEnclosingOps() < 7;
  unsigned accessWeight = 8;
  bool roomForLoop = scope.size() < kMaxInductionVariables;
  unsigned forWeight = roomForNesting && roomForLoop && forDepth < 4 ? 6 : 0;
  unsigned ifWeight = roomForNesting && features.conditionals && ifDepth < 3 &&
                              (!scope.empty() || features.symbolic)
                          ? 3
                          : 0;
  unsigned parallelWeight = roomForNesting && roomForLoop &&
                                    features.parallel && parallelDepth < 2 &&
                                    numParallels < 3
                                ? 2
                                : 0;
  unsigned launchWeight = roomForNesting && roomForLoop && features.launches &&
                                  launchDepth == 0 && numLaunches < 2
                              ? 2
                              : 0;
  unsigned scfIfWeight =
      roomForNesting && features.scfIf && scfIfDepth < 2 ? 2 : 0;
  unsigned scfForWeight = features.scfFor && forDepth > 0 ? 2 : 0;
  unsigned structuredWeight =
      features.structuredOps && loopLevel > 0 && !scope.empty() ? 3 : 0;
  unsigned hugeWeight = features.hugeSpans && roomForNesting &&
                                scope.size() + 2 <= kMaxInductionVariables &&
                                nextHuge < 2
                            ? 3
                            : 0;
  unsigned carriedWeight =
      features.carriedValues && roomForNesting && roomForLoop && forDepth < 4
          ? 3
          : 0;
  unsigned executeRegionWeight = features.regionBlocks && forDepth > 0 ? 3 : 0;
  unsigned forallWeight = features.forall ? 2 : 0;
  unsigned asyncWeight = features.asyncRegions && launchDepth == 0 ? 2 : 0;
  int64_t pick =
      rng.range(0, accessWeight + forWeight + ifWeight + parallelWeight +
                       launchWeight + scfIfWeight + scfForWeight +
                       structuredWeight + hugeWeight + carriedWeight +
                       executeRegionWeight + forallWeight + asyncWeight - 1);
  if ((pick -= accessWeight) < 0)
    return writeAccess(indent);
  if ((pick -= forWeight) < 0)
    return writeFor(indent);
  if ((pick -= ifWeight) < 0)
    return writeIf(indent);
  if ((pick -= parallelWeight) < 0)
    return writeParallel(indent);
  if ((pick -= launchWeight) < 0)
    return writeLaunch(indent);
  if ((pick -= scfIfWeight) < 0)
    return writeScfIf(indent);
  if ((pick -= scfForWeight) < 0)
    return writeScfFor(indent);
  if ((pick -= structuredWeight) < 0)
    return writeStructuredOp(indent);
  if ((pick -= hugeWeight) < 0)
    return writeHugeSpanNest(indent);
  if ((pick -= carriedWeight) < 0)
    return writeCarryingLoop(indent);
  if ((pick -= executeRegionWeight) < 0)
    return writeExecuteRegion(indent);
  if ((pick -= forallWeight) < 0)
    return writeForall(indent);
  writeAsync(indent);
}

const InductionVariable &ProgramWriter::pickInductionVariable() {
  return scope[rng.range(0, scope.size() - 1)];
}

int64_t ProgramWriter::pickCoefficient() {
  static const int64_t coefficients[] = {1, 1, 1, -1, 2, -2};
  return coefficients[rng.range(0, std::size(coefficients) - 1)];
}

void ProgramWriter::writeFor(unsigned indent) {
  const RandomProgramFeatures &features = program.features;
  int64_t step = rng.chance(60) ? 1 : rng.range(2, 3);
  int64_t maxTrips = forDepth < 2 ? 4 : 3;

  std::string lower;
  int64_t constantLower = -1;
  if (features.outerBounds && !scope.empty() && rng.chance(30)) {
    lower = "affine_map<(d0) -> (" +
            renderLinear({{1, "d0"}}, rng.range(0, 1)) + ")>(" +
            pickInductionVariable().name + ")";
  } else {
    constantLower = rng.range(0, 2);
    lower = std::to_string(constantLower);
  }

  std::string upper;
  if (features.symbolic && rng.chance(35)) {
    int64_t offset = rng.range(-1, 1);
    upper = offset == 0 ? "%n"
                        : "affine_map<()[s0] -> (" +
                              renderLinear({{1, "s0"}}, offset) + ")>()[%n]";
  } else if (features.outerBounds && !scope.empty() && rng.chance(30)) {
    upper = "affine_map<(d0) -> (" +
            renderLinear({{1, "d0"}}, rng.range(1, 3)) + ")>(" +
            pickInductionVariable().name + ")";
  } else if (constantLower >= 0) {
    upper = std::to_string(constantLower + step * rng.range(1, maxTrips) -
                           rng.range(0, step - 1));
  } else {
    upper = std::to_string(rng.range(2, 6));
  }

  // Two memrefs of one type, carried in `iter_args` and swapped.
  const Memref *swapped[2] = {nullptr, nullptr};
  if (features.iterArgs && rng.chance(35)) {
    llvm::SmallVector<std::pair<const Memref *, const Memref *>, 8> pairs;
    for (const Memref &first : memrefs)
      for (const Memref &second : memrefs)
        if (&first != &second && first.type == second.type &&
            first.getBufferRank() == second.getBufferRank())
          pairs.push_back({&first, &second});
    if (!pairs.empty())
      std::tie(swapped[0], swapped[1]) = pairs[rng.range(0, pairs.size() - 1)];
  }

  // A buffer allocated in each iteration and handed to the next one in
  // `iter_args`, the first one allocated before the loop.
  std::string passedType;
  int passedInit = -1;
  if (!swapped[0] && hasLocalBuffers() && rng.chance(20)) {
    passedType = pickAllocationType();
    passedInit = writeAllocation(os, indent, passedType, rng.chance(25));
    memrefs[passedInit].freeable = false;
  }

  unsigned loop = nextLoop++;
  std::string iv = "%i" + std::to_string(loop);
  if (parallelDepth > 0)
    ++program.constructs.forsInParallel;
  indentTo(indent);
  std::string type = swapped[0] ? swapped[0]->type : passedType;
  std::string carried[2] = {"%x" + std::to_string(loop),
                            "%y" + std::to_string(loop)};
  std::string passed = "%b" + std::to_string(loop);
  std::string result = "%r" + std::to_string(loop);
  if (swapped[0])
    os << result << ":2 = ";
  else if (passedInit >= 0)
    os << result << " = ";
  os << "affine.for " << iv << " = " << lower << " to " << upper;
  if (step != 1)
    os << " step " << step;
  if (swapped[0])
    os << " iter_args(" << carried[0] << " = " << swapped[0]->name << ", "
       << carried[1] << " = " << swapped[1]->name << ") -> (" << type << ", "
       << type << ")";
  else if (passedInit >= 0)
    os << " iter_args(" << passed << " = " << memrefs[passedInit].name
       << ") -> (" << type << ")";
  os << " {\n";
  scope.push_back({iv, true});
  size_t numMemrefs = memrefs.size();
  size_t numIndexValues = indexValues.size();
  if (swapped[0]) {
    Memref memref = *swapped[0];
    memref.plainArgument = false;
    memref.static1D = false;
    memref.isAllocation = false;
    memref.freeable = false;
    // Either may hold the constant global in some iteration.
    memref.readOnly = swapped[0]->readOnly || swapped[1]->readOnly;
    for (const std::string &name : carried) {
      memref.name = name;
      memrefs.push_back(memref);
    }
    ++program.constructs.swappedIterArgs;
  }
  bool passedOnStack = passedInit >= 0 && memrefs[passedInit].onStack;
  if (passedInit >= 0) {
    Memref &memref = memrefs.emplace_back();
    memref.name = passed;
    memref.type = type;
    memref.rank = getRankOfType(type);
    memref.ownBuffer = true;
  }
  ++forDepth;
  ++loopLevel;
  if (options.allConstructs)
    writeLoopPrologue(indent + 1, {iv});
  llvm::SmallVector<unsigned, 4> owned;
  int next = -1;
  if (hasLocalBuffers()) {
    writeLocalBuffers(indent + 1, {iv}, owned);
    // On the heap: a buffer on the stack of one iteration ends with it.
    if (passedInit >= 0) {
      next = writeAllocation(os, indent + 1, type, /*onStack=*/false);
      memrefs[next].freeable = false;
      ++program.constructs.passedAllocations;
    }
  }
  writeBlock(indent + 1, 1, 3);
  if (hasLocalBuffers()) {
    writeDeallocations(indent + 1, owned);
    // The previous iteration's buffer, freed once this one is done with it.
    if (next >= 0 && !passedOnStack && rng.chance(40)) {
      indentTo(indent + 1);
      os << "memref.dealloc " << passed << " : " << type << "\n";
      ++program.constructs.deallocationsOfOuter;
    }
  }
  --loopLevel;
  --forDepth;
  if (swapped[0]) {
    indentTo(indent + 1);
    os << "affine.yield " << carried[1] << ", " << carried[0] << " : " << type
       << ", " << type << "\n";
  } else if (next >= 0) {
    indentTo(indent + 1);
    os << "affine.yield " << memrefs[next].name << " : " << type << "\n";
  }
  memrefs.truncate(numMemrefs);
  indexValues.truncate(numIndexValues);
  scope.pop_back();
  indentTo(indent);
  os << "}\n";
  // The last iteration's buffer, for the rest of the block.
  if (next >= 0) {
    Memref &memref = memrefs.emplace_back();
    memref.name = result;
    memref.type = type;
    memref.rank = getRankOfType(type);
    memref.ownBuffer = true;
  }
}

void ProgramWriter::writeParallel(unsigned indent) {
  unsigned numDims =
      rng.chance(70) || scope.size() + 2 > kMaxInductionVariables ? 1 : 2;
  llvm::SmallVector<std::string, 2> ivs, lowers, uppers, steps;
  bool unitSteps = true;
  for (unsigned dim = 0; dim < numDims; ++dim) {
    ivs.push_back("%p" + std::to_string(nextParallel++));
    int64_t lower = rng.range(0, 1);
    int64_t step = rng.chance(80) ? 1 : 2;
    unitSteps &= step == 1;
    lowers.push_back(std::to_string(lower));
    uppers.push_back(
        std::to_string(lower + step * rng.range(1, 3) - (step - 1)));
    steps.push_back(std::to_string(step));
  }
  auto join = [](llvm::ArrayRef<std::string> parts) {
    std::string result;
    llvm::raw_string_ostream os(result);
    llvm::interleaveComma(parts, os);
    return result;
  };
  indentTo(indent);
  os << "affine.parallel (" << join(ivs) << ") = (" << join(lowers) << ") to ("
     << join(uppers) << ")";
  if (!unitSteps)
    os << " step (" << join(steps) << ")";
  os << " {\n";
  for (const std::string &iv : ivs)
    scope.push_back({iv, false});
  ++parallelDepth;
  ++numParallels;
  ++loopLevel;
  size_t numMemrefs = memrefs.size();
  size_t numIndexValues = indexValues.size();
  if (options.allConstructs)
    writeLoopPrologue(indent + 1, ivs);
  llvm::SmallVector<unsigned, 4> owned;
  if (hasLocalBuffers())
    writeLocalBuffers(indent + 1, ivs, owned);
  writeBlock(indent + 1, 1, 2);
  if (hasLocalBuffers())
    writeDeallocations(indent + 1, owned);
  --loopLevel;
  memrefs.truncate(numMemrefs);
  indexValues.truncate(numIndexValues);
  --parallelDepth;
  scope.pop_back_n(numDims);
  indentTo(indent);
  os << "}\n";
}

void ProgramWriter::writeIf(unsigned indent) {
  // The condition ranges over one or two induction variables in scope and,
  // in symbolic programs, sometimes over %n.
  llvm::SmallVector<std::string, 2> operands;
  if (!scope.empty()) {
    operands.push_back(pickInductionVariable().name);
    if (scope.size() > 1 && rng.chance(40)) {
      const std::string &other = pickInductionVariable().name;
      if (other != operands.front())
        operands.push_back(other);
    }
  }
  bool useSymbol =
      program.features.symbolic && (operands.empty() || rng.chance(30));

  llvm::SmallVector<std::string, 2> constraints;
  unsigned numConstraints = options.separatedTiles ? rng.range(2, 4)
                            : rng.chance(30)       ? 2
                                                   : 1;
  for (unsigned c = 0; c < numConstraints; ++c) {
    llvm::SmallVector<Term, 3> terms;
    for (unsigned d = 0; d < operands.size(); ++d)
      terms.push_back({c == 0 || rng.chance(70) ? pickCoefficient() : 0,
                       "d" + std::to_string(d)});
    if (useSymbol)
      terms.push_back({pickCoefficient(), "s0"});
    bool equality = rng.chance(options.separatedTiles ? 25 : 10);
    constraints.push_back(renderLinear(terms, rng.range(-6, 6)) +
                          (equality ? " == 0" : " >= 0"));
  }

  std::string dims, dimOperands;
  for (unsigned d = 0; d < operands.size(); ++d) {
    dims += (d ? ", d" : "d") + std::to_string(d);
    dimOperands += (d ? ", " : "") + operands[d];
  }
  indentTo(indent);
  os << "affine.if affine_set<(" << dims << ")" << (useSymbol ? "[s0]" : "")
     << " : (";
  llvm::interleaveComma(constraints, os);
  os << ")>(" << dimOperands << ")" << (useSymbol ? "[%n]" : "") << " {\n";
  ++ifDepth;
  // A loop's result that a region adds is in scope in that region only.
  size_t numMemrefs = memrefs.size();
  writeBlock(indent + 1, 1, 2);
  memrefs.truncate(numMemrefs);
  if (accessesLeft > 0 && rng.chance(options.separatedTiles ? 80 : 40)) {
    indentTo(indent);
    os << "} else {\n";
    writeBlock(indent + 1, 1, 2);
    memrefs.truncate(numMemrefs);
  }
  --ifDepth;
  indentTo(indent);
  os << "}\n";
}

void ProgramWriter::writeScfIf(unsigned indent) {
  indentTo(indent);
  os << "scf.if %c {\n";
  ++scfIfDepth;
  size_t numMemrefs = memrefs.size();
  writeBlock(indent + 1, 1, 2);
  memrefs.truncate(numMemrefs);
  if (accessesLeft > 0 && rng.chance(50)) {
    indentTo(indent);
    os << "} else {\n";
    writeBlock(indent + 1, 1, 2);
    memrefs.truncate(numMemrefs);
  }
  --scfIfDepth;
  indentTo(indent);
  os << "}\n";
  ++program.constructs.scfIfs;
}

void ProgramWriter::writeScfFor(unsigned indent) {
  // Only accesses inside: its induction variable is no affine dimension, so
  // affine loops inside would not be nested in it as MLIR sees them.
  std::string iv = "%s" + std::to_string(nextScf++);
  indentTo(indent);
  os << "scf.for " << iv << " = %c0 to %c" << rng.range(2, 3)
     << " step %c1 {\n";
  scfIVs.push_back(iv);
  ++loopLevel;
  size_t numMemrefs = memrefs.size();
  llvm::SmallVector<unsigned, 1> owned;
  if (hasLocalBuffers() && rng.chance(35))
    owned.push_back(
        writeAllocation(os, indent + 1, pickAllocationType(), rng.chance(30)));
  int64_t numAccesses = rng.range(1, 3);
  for (int64_t i = 0; i < numAccesses && accessesLeft > 0; ++i)
    writeAccess(indent + 1);
  if (hasLocalBuffers())
    writeDeallocations(indent + 1, owned);
  memrefs.truncate(numMemrefs);
  --loopLevel;
  scfIVs.pop_back();
  indentTo(indent);
  os << "}\n";
  ++program.constructs.scfFors;
}

void ProgramWriter::writeAccesses(unsigned indent, int64_t minAccesses,
                                  int64_t maxAccesses) {
  int64_t numAccesses = rng.range(minAccesses, maxAccesses);
  for (int64_t i = 0; i < numAccesses && accessesLeft > 0; ++i)
    writeAccess(indent);
}

void ProgramWriter::writeFunctionBranch(unsigned indent) {
  // Labels sit one level out, as MLIR prints them.
  unsigned labelIndent = indent - 1;
  std::string next = makeLabel();
  int64_t kind = rng.range(0, 3);
  if (kind == 0) {
    indentTo(indent);
    os << "cf.br ^" << next << "\n";
    ++program.constructs.functionBranches;
  } else if (kind == 1) {
    writeDiamond(indent, next);
    ++program.constructs.functionBranches;
  } else {
    writeCycle(indent, makeLabel(), next, /*functionLevel=*/true);
    ++program.constructs.functionCycles;
  }
  indentTo(labelIndent);
  os << "^" << next << ":\n";
}

void ProgramWriter::writeDiamond(unsigned indent, const std::string &exit) {
  // Two exclusive blocks that join: neither runs before the other.
  std::string left = makeLabel(), right = makeLabel();
  indentTo(indent);
  os << "cf.cond_br %c, ^" << left << ", ^" << right << "\n";
  for (const std::string &label : {left, right}) {
    indentTo(indent - 1);
    os << "^" << label << ":\n";
    writeAccesses(indent, 1, 2);
    indentTo(indent);
    os << "cf.br ^" << exit << "\n";
  }
}

void ProgramWriter::writeCycle(unsigned indent, const std::string &label,
                               const std::string &exit, bool functionLevel) {
  unsigned labelIndent = indent - 1;
  std::string counter = "%t" + std::to_string(nextControl++);
  indentTo(indent);
  os << "cf.br ^" << label << "(%c0 : index)\n";
  indentTo(labelIndent);
  os << "^" << label << "(" << counter << ": index):\n";
  // A block argument of the function body is a symbol of its affine scope,
  // one that changes from one trip around the cycle to the next.
  if (functionLevel && rng.chance(50)) {
    indexValues.push_back(counter);
    if (rng.chance(60))
      writeShiftedPair(indent, counter);
  }
  writeAccesses(indent, 1, 3);
  if (rng.chance(40)) {
    std::string second = makeLabel();
    indentTo(indent);
    os << "cf.br ^" << second << "\n";
    indentTo(labelIndent);
    os << "^" << second << ":\n";
    writeAccesses(indent, 1, 2);
  }
  indentTo(indent);
  os << counter << "n = arith.addi " << counter << ", %c1 : index\n";
  indentTo(indent);
  os << counter << "b = arith.cmpi slt, " << counter << "n, %c"
     << rng.range(2, 3) << " : index\n";
  indentTo(indent);
  os << "cf.cond_br " << counter << "b, ^" << label << "(" << counter
     << "n : index), ^" << exit << "\n";
  if (!indexValues.empty() && indexValues.back() == counter)
    indexValues.pop_back();
}

void ProgramWriter::writeShiftedPair(unsigned indent,
                                     const std::string &counter) {
  const Memref &memref = pickMemref();
  if (memref.rank == 0 || accessesLeft < 2)
    return;
  accessesLeft -= 2;
  int64_t first = rng.range(0, 2);
  int64_t second = (first + rng.range(1, 2)) % 3;
  bool storeFirst = rng.chance(50);
  for (int64_t shift : {first, second}) {
    std::string subscripts = counter + " + " + std::to_string(shift);
    for (unsigned dim = 1; dim < memref.rank; ++dim)
      subscripts += ", 0";
    indentTo(indent);
    if (storeFirst == (shift == first))
      os << "affine.store " << (memref.ofVectors ? "%cv" : "%cf") << ", "
         << memref.name << "[" << subscripts << "] : " << memref.type << "\n";
    else
      os << "%v" << nextValue++ << " = affine.load " << memref.name << "["
         << subscripts << "] : " << memref.type << "\n";
    if (memref.ofVectors)
      ++program.constructs.vectorAccesses;
  }
}

void ProgramWriter::writeExecuteRegion(unsigned indent) {
  indentTo(indent);
  os << "scf.execute_region {\n";
  writeAccesses(indent + 1, 0, 2);
  std::string exit = makeLabel();
  if (rng.chance(70)) {
    writeCycle(indent + 1, makeLabel(), exit, /*functionLevel=*/false);
    ++program.constructs.regionCycles;
  } else {
    writeDiamond(indent + 1, exit);
  }
  indentTo(indent);
  os << "^" << exit << ":\n";
  writeAccesses(indent + 1, 0, 2);
  indentTo(indent + 1);
  os << "scf.yield\n";
  indentTo(indent);
  os << "}\n";
  ++program.constructs.executeRegions;
}

void ProgramWriter::writeForall(unsigned indent) {
  // Only accesses inside: its induction variables are no affine dimensions.
  std::string iv = "%f" + std::to_string(nextControl++);
  indentTo(indent);
  os << "scf.forall (" << iv << ") in (" << rng.range(2, 3) << ") {\n";
  writeAccesses(indent + 1, 1, 3);
  indentTo(indent);
  os << "}\n";
  ++program.constructs.foralls;
}

void ProgramWriter::writeAsync(unsigned indent) {
  std::string token = "%tok" + std::to_string(nextControl++);
  indentTo(indent);
  os << token << " = async.execute {\n";
  writeAccesses(indent + 1, 1, 2);
  indentTo(indent + 1);
  os << "async.yield\n";
  indentTo(indent);
  os << "}\n";
  writeAccesses(indent, 0, 2);
  if (rng.chance(50)) {
    indentTo(indent);
    os << "async.await " << token << " : !async.token\n";
    writeAccesses(indent, 0, 2);
    ++program.constructs.awaitedAsyncs;
  } else {
    ++program.constructs.unawaitedAsyncs;
  }
}

void ProgramWriter::writeLaunch(unsigned indent) {
  // One block of one thread: the body runs once.
  std::string suffix = std::to_string(numLaunches++);
  if (forDepth > 0)
    ++program.constructs.launchesInLoops;
  else
    ++program.constructs.launchesOutsideLoops;
  indentTo(indent);
  os << "gpu.launch blocks(%bx" << suffix << ", %by" << suffix << ", %bz"
     << suffix << ") in (%gx" << suffix << " = %c1, %gy" << suffix
     << " = %c1, %gz" << suffix << " = %c1) threads(%tx" << suffix << ", %ty"
     << suffix << ", %tz" << suffix << ") in (%sx" << suffix << " = %c1, %sy"
     << suffix << " = %c1, %sz" << suffix << " = %c1) {\n";
  ++launchDepth;
  size_t numMemrefs = memrefs.size();
  writeFor(indent + 1);
  if (accessesLeft > 0 && rng.chance(40))
    writeItem(indent + 1);
  memrefs.truncate(numMemrefs);
  --launchDepth;
  indentTo(indent + 1);
  os << "gpu.terminator\n";
  indentTo(indent);
  os << "}\n";
}

std::string
ProgramWriter::makeSubscript(llvm::SmallVectorImpl<std::string> &usedIVs) {
  llvm::SmallVector<Term, 2> terms;
  if (!scope.empty()) {
    int64_t numTerms = rng.range(scope.size() > 1 ? 0 : 1, 2);
    for (int64_t t = 0; t < numTerms; ++t) {
      const std::string &name = pickInductionVariable().name;
      if (llvm::none_of(terms,
                        [&](const Term &term) { return term.name == name; })) {
        terms.push_back({pickCoefficient(), name});
        usedIVs.push_back(name);
      }
    }
  }
  if (!indexValues.empty() && rng.chance(45)) {
    const std::string &name = indexValues[rng.range(0, indexValues.size() - 1)];
    // MLIR's parser takes a second result of one operation in one access
    // for an unknown value.
    llvm::StringRef op = llvm::StringRef(name).split('#').first;
    bool clashes = op.size() != name.size() &&
                   llvm::any_of(usedIVs, [&](llvm::StringRef used) {
                     return used.split('#').first == op;
                   });
    int64_t coefficient = pickCoefficient();
    if (!clashes) {
      terms.push_back({coefficient, name});
      usedIVs.push_back(name);
    }
  }
  if (program.features.symbolic && rng.chance(10))
    terms.push_back({1, "symbol(%n)"});
  int64_t offset = rng.range(0, 6);
  if (program.features.modAndFloorDiv && !terms.empty() && rng.chance(25)) {
    const char *op = rng.chance(50) ? " mod " : " floordiv ";
    return "(" + renderLinear(terms, rng.range(-2, 2)) + ")" + op +
           std::to_string(rng.range(2, 3)) +
           (offset ? " + " + std::to_string(offset) : std::string());
  }
  return renderLinear(terms, offset);
}

bool ProgramWriter::isInScope(llvm::StringRef name) const {
  return llvm::any_of(
             scope,
             [&](const InductionVariable &iv) { return iv.name == name; }) ||
         llvm::is_contained(indexValues, name) ||
         llvm::any_of(memrefs, [&](const Memref &memref) {
           return memref.name == name;
         });
}

const Memref &ProgramWriter::pickMemref() {
  if (options.constantGlobals && rng.chance(20)) {
    llvm::SmallVector<const Memref *, 2> constants;
    for (const Memref &memref : memrefs)
      if (memref.readOnly)
        constants.push_back(&memref);
    if (!constants.empty())
      return *constants[rng.range(0, constants.size() - 1)];
  }
  if (hasLocalBuffers() && rng.chance(50)) {
    llvm::SmallVector<const Memref *, 8> own;
    for (const Memref &memref : memrefs)
      if (memref.ownBuffer)
        own.push_back(&memref);
    if (!own.empty())
      return *own[rng.range(0, own.size() - 1)];
  }
  if (!options.allConstructs || memrefs.size() == numPlainArguments ||
      rng.chance(40))
    return memrefs[rng.chance(50) ? 0 : rng.range(1, numPlainArguments - 1)];
  return memrefs[rng.range(numPlainArguments, memrefs.size() - 1)];
}

void ProgramWriter::writeAccess(unsigned indent) {
  if (program.features.nonAffine && rng.chance(25))
    return writeNonAffineAccess(indent);
  --accessesLeft;
  // Repeating an earlier access makes equal subscripts, and so dependences
  // and same-iteration records, common.
  llvm::SmallVector<const WrittenAccess *, 12> repeatable;
  for (const WrittenAccess &access : written)
    if (isInScope(access.memref) &&
        llvm::all_of(access.usedIVs,
                     [&](const std::string &name) { return isInScope(name); }))
      repeatable.push_back(&access);
  WrittenAccess access;
  const Memref *memref = nullptr;
  if (!repeatable.empty() && rng.chance(30)) {
    access = *repeatable[rng.range(0, repeatable.size() - 1)];
    memref = llvm::find_if(memrefs, [&](const Memref &candidate) {
      return candidate.name == access.memref;
    });
  } else {
    memref = &pickMemref();
    access.memref = memref->name;
    access.subscripts =
        memref->rank == 0 ? std::string() : makeSubscript(access.usedIVs);
    for (unsigned dim = 1; dim < memref->rank; ++dim)
      access.subscripts += ", " + makeSubscript(access.usedIVs);
    written.push_back(access);
  }
  if (memref->ofVectors)
    ++program.constructs.vectorAccesses;
  if (memref->readOnly)
    ++program.constructs.constantGlobalReads;
  if (options.vectorTransfers && !memref->ofVectors &&
      !llvm::StringRef(memref->type).contains('?') && rng.chance(35))
    return writeTransfer(*memref, indent);
  indentTo(indent);
  if (options.vectorLanes && !memref->ofVectors && memref->rank > 0 &&
      rng.chance(30)) {
    ++program.constructs.vectorLaneAccesses;
    std::string lanes = memref->rank == 2 && rng.chance(30)
                            ? "2x4"
                            : std::to_string(2 << rng.range(0, 2));
    std::string vectorType = "vector<" + lanes + "xf32>";
    if (memref->readOnly || rng.chance(55))
      os << "%v" << nextValue++ << " = affine.vector_load " << memref->name
         << "[" << access.subscripts << "] : " << memref->type << ", "
         << vectorType << "\n";
    else
      os << "affine.vector_store %cw" << lanes << ", " << memref->name << "["
         << access.subscripts << "] : " << memref->type << ", " << vectorType
         << "\n";
    return;
  }
  if (memref->readOnly || rng.chance(55))
    os << "%v" << nextValue++ << " = affine.load " << memref->name << "["
       << access.subscripts << "] : " << memref->type << "\n";
  else
    os << "affine.store " << (memref->ofVectors ? "%cv" : "%cf") << ", "
       << memref->name << "[" << access.subscripts << "] : " << memref->type
       << "\n";
}

std::string ProgramWriter::writeTransferIndex(unsigned indent) {
  // Mostly an induction variable itself, as vectorized loops index.
  if (!scope.empty() && rng.chance(45))
    return pickInductionVariable().name;
  llvm::SmallVector<Term, 2> terms;
  llvm::SmallVector<std::string, 2> operands;
  for (int64_t t = 0, e = scope.empty() ? 0 : rng.range(1, 2); t < e; ++t) {
    const std::string &name = pickInductionVariable().name;
    if (llvm::is_contained(operands, name))
      continue;
    terms.push_back({pickCoefficient(), "d" + std::to_string(operands.size())});
    operands.push_back(name);
  }
  bool symbolic = program.features.symbolic && rng.chance(15);
  if (symbolic)
    terms.push_back({1, "s0"});
  std::string expr = renderLinear(terms, rng.range(0, 6));
  if (program.features.modAndFloorDiv && !terms.empty() && rng.chance(20))
    expr = "(" + expr + (rng.chance(50) ? ") mod " : ") floordiv ") +
           std::to_string(rng.range(2, 3));
  std::string dims;
  for (size_t d = 0; d < operands.size(); ++d)
    dims += (d ? ", d" : "d") + std::to_string(d);
  std::string name = "%t" + std::to_string(nextValue++);
  indentTo(indent);
  os << name << " = affine.apply affine_map<(" << dims << ")"
     << (symbolic ? "[s0]" : "") << " -> (" << expr << ")>("
     << llvm::join(operands, ", ") << ")" << (symbolic ? "[%n]" : "") << "\n";
  return name;
}

void ProgramWriter::writeTransfer(const Memref &memref, unsigned indent) {
  ++program.constructs.vectorTransfers;
  bool isRead = memref.readOnly || memref.rank == 0 || rng.chance(55);
  // The vector's shape, and the memref dimension of each vector dimension
  // (-1: a broadcast, for reads only).
  std::string shape = std::to_string(1 << rng.range(0, 3));
  llvm::SmallVector<int, 2> dims = {int(memref.rank) - 1};
  unsigned form = rng.range(0, 3);
  if (memref.rank == 0) {
    dims = {-1};
  } else if (form == 1 && memref.rank == 2) {
    shape = rng.chance(50) ? "2" : "4";
    dims = {0};
  } else if (form == 2 && memref.rank == 2) {
    bool transposed = rng.chance(50);
    shape = transposed ? "4x2" : "2x4";
    dims = transposed ? llvm::SmallVector<int, 2>{1, 0}
                      : llvm::SmallVector<int, 2>{0, 1};
  } else if (form == 3 && isRead) {
    shape = rng.chance(50) ? "2x4" : "4x2";
    dims = {-1, int(memref.rank) - 1};
  }
  bool minorIdentity = dims.size() == 1
                           ? dims[0] == int(memref.rank) - 1
                           : dims[0] >= 0 && dims[0] == int(memref.rank) - 2 &&
                                 dims[1] == dims[0] + 1;
  llvm::SmallVector<std::string, 2> indices;
  for (unsigned dim = 0; dim < memref.rank; ++dim)
    indices.push_back(writeTransferIndex(indent));
  std::string mask;
  if (dims.size() == 1 && minorIdentity && rng.chance(20)) {
    mask = "%m" + std::to_string(nextValue++);
    indentTo(indent);
    os << mask << " = vector.constant_mask [" << rng.range(0, std::stoi(shape))
       << "] : vector<" << shape << "xi1>\n";
  }
  std::string inBounds, map;
  for (int dim : dims)
    inBounds += std::string(inBounds.empty() ? "" : ", ") +
                (dim < 0 || rng.chance(20) ? "true" : "false");
  if (!minorIdentity) {
    std::string domain, results;
    for (unsigned dim = 0; dim < memref.rank; ++dim)
      domain += (dim ? ", d" : "d") + std::to_string(dim);
    for (int dim : dims)
      results += std::string(results.empty() ? "" : ", ") +
                 (dim < 0 ? "0" : "d" + std::to_string(dim));
    map =
        ", permutation_map = affine_map<(" + domain + ") -> (" + results + ")>";
  }
  std::string vectorType = "vector<" + shape + "xf32>";
  std::string attributes = " {in_bounds = [" + inBounds + "]" + map + "}";
  indentTo(indent);
  if (isRead)
    os << "%v" << nextValue++ << " = vector.transfer_read " << memref.name
       << "[" << llvm::join(indices, ", ") << "], %cf"
       << (mask.empty() ? "" : ", " + mask) << attributes << " : "
       << memref.type << ", " << vectorType << "\n";
  else
    os << "vector.transfer_write %cw" << shape << ", " << memref.name << "["
       << llvm::join(indices, ", ") << "]" << (mask.empty() ? "" : ", " + mask)
       << attributes << " : " << vectorType << ", " << memref.type << "\n";
}

void ProgramWriter::writeNonAffineAccess(unsigned indent) {
  --accessesLeft;
  const Memref &memref = pickMemref();
  // Subscripts: mostly an induction variable in scope (of `scf.for` too),
  // else a constant.
  llvm::SmallVector<std::string, 8> ivs;
  for (const InductionVariable &iv : scope)
    ivs.push_back(iv.name);
  ivs.append(scfIVs.begin(), scfIVs.end());
  std::string subscripts;
  for (unsigned dim = 0; dim < memref.rank; ++dim) {
    subscripts += dim ? ", " : "";
    if (!ivs.empty() && rng.chance(80))
      subscripts += ivs[rng.range(0, ivs.size() - 1)];
    else
      subscripts += "%c" + std::to_string(rng.range(0, 2));
  }
  indentTo(indent);
  if (memref.readOnly || rng.chance(50))
    os << "%v" << nextValue++ << " = memref.load " << memref.name << "["
       << subscripts << "] : " << memref.type << "\n";
  else
    os << "memref.store " << (memref.ofVectors ? "%cv" : "%cf") << ", "
       << memref.name << "[" << subscripts << "] : " << memref.type << "\n";
  ++program.constructs.nonAffineAccesses;
}

//===----------------------------------------------------------------------===//
// Structured ops, huge spans and carried values
//===----------------------------------------------------------------------===//

std::string ProgramWriter::writeStructuredView(unsigned indent,
                                               const Memref &source,
                                               const std::string &iv,
                                               int64_t offset,
                                               const std::string &view) {
  std::string at = iv;
  if (offset != 0) {
    at = view + "_at";
    indentTo(indent);
    os << at << " = affine.apply affine_map<(d0) -> (d0 + " << offset << ")>("
       << iv << ")\n";
  }
  std::string type = source.rank == 1
                         ? "memref<2xf32, strided<[1], offset: ?>>"
                         : "memref<2x2xf32, strided<[16, 1], offset: ?>>";
  indentTo(indent);
  os << view << " = memref.subview " << source.name << "[" << at;
  if (source.rank == 1)
    os << "] [2] [1] : ";
  else
    os << ", " << rng.range(0, 2) << "] [2, 2] [1, 1] : ";
  os << source.type << " to " << type << "\n";
  return type;
}

void ProgramWriter::writeStructuredOp(unsigned indent) {
  --accessesLeft;
  // Views of plain arguments at an induction variable, so that they move
  // with the loop.
  const Memref &first = memrefs[rng.range(0, numPlainArguments - 1)];
  llvm::SmallVector<const Memref *, 4> sameRank;
  for (const Memref &memref :
       llvm::ArrayRef<Memref>(memrefs).take_front(numPlainArguments))
    if (memref.rank == first.rank)
      sameRank.push_back(&memref);
  auto pickIV = [&] { return pickInductionVariable().name; };
  std::string prefix = "%s" + std::to_string(nextStructured++);
  std::string out = prefix + "o";
  std::string type =
      writeStructuredView(indent, first, pickIV(), rng.range(0, 1), out);
  ++program.constructs.structuredOps;
  int64_t kind = rng.range(0, first.rank == 2 ? 3 : 2);
  indentTo(indent);
  if (kind == 0) {
    os << "linalg.fill ins(%cf : f32) outs(" << out << " : " << type << ")\n";
    return;
  }
  if (kind == 1 || kind == 3) {
    const Memref &second = *sameRank[rng.range(0, sameRank.size() - 1)];
    std::string in = prefix + "i";
    writeStructuredView(indent, second, pickIV(), rng.range(0, 1), in);
    if (kind == 1) {
      indentTo(indent);
      os << "linalg.copy ins(" << in << " : " << type << ") outs(" << out
         << " : " << type << ")\n";
      return;
    }
    std::string other = prefix + "j";
    writeStructuredView(indent, second, pickIV(), rng.range(0, 1), other);
    indentTo(indent);
    os << "linalg.matmul ins(" << in << ", " << other << " : " << type << ", "
       << type << ") outs(" << out << " : " << type << ")\n";
    return;
  }
  // A generic op whose payload holds affine accesses: they run once per
  // point of its iteration space, within one iteration of the loops.
  bool twoDims = first.rank == 2;
  std::string map =
      twoDims ? "affine_map<(d0, d1) -> (d0, d1)>" : "affine_map<(d0) -> (d0)>";
  indentTo(indent);
  os << "linalg.generic {indexing_maps = [" << map << "], iterator_types = ["
     << (twoDims ? "\"parallel\", \"parallel\"" : "\"parallel\"") << "]} outs("
     << out << " : " << type << ") {\n";
  indentTo(indent);
  os << "^bb0(" << prefix << "e: f32):\n";
  int64_t numAccesses = rng.range(1, 2);
  for (int64_t i = 0; i < numAccesses && accessesLeft > 0; ++i) {
    writeAccess(indent + 1);
    ++program.constructs.payloadAccesses;
  }
  indentTo(indent + 1);
  os << "linalg.yield " << prefix << "e : f32\n";
  indentTo(indent);
  os << "}\n";
}

void ProgramWriter::writeHugeAccesses(unsigned indent, const std::string &iv,
                                      int64_t farOffset) {
  // `iv`, `iv + 1`, `-iv` and `iv + farOffset` never leave the 64-bit range:
  // the
  // nests keep their induction variables below INT64_MAX (and below
  // INT64_MAX - farOffset).
  int64_t numAccesses = rng.range(1, 3);
  for (int64_t i = 0; i < numAccesses && accessesLeft > 0; ++i) {
    --accessesLeft;
    // Negated, the induction variable meets itself across the iterations
    // (none is INT64_MIN).
    int64_t pick = rng.range(0, farOffset ? 3 : 2);
    std::string subscript = pick == 0   ? iv
                            : pick == 1 ? iv + " + 1"
                            : pick == 2
                                ? "-" + iv
                                : iv + " + " + std::to_string(farOffset);
    indentTo(indent);
    if (rng.chance(50))
      os << "%v" << nextValue++ << " = affine.load %H[" << subscript
         << "] : memref<?xf32>\n";
    else
      os << "affine.store %cf, %H[" << subscript << "] : memref<?xf32>\n";
  }
}

void ProgramWriter::writeHugeSpanNest(unsigned indent) {
  std::string suffix = std::to_string(nextHuge++);
  std::string outer = "%h" + suffix;
  int64_t kind = rng.range(0, 4);
  // The outer loop: few iterations, of small values.
  auto openOuter = [&](int64_t lower, int64_t upper) {
    indentTo(indent);
    os << "affine.for " << outer << " = " << lower << " to " << upper << " {\n";
    scope.push_back({outer, true});
    ++forDepth;
    ++loopLevel;
  };
  auto closeOuter = [&] {
    --loopLevel;
    --forDepth;
    scope.pop_back();
    indentTo(indent);
    os << "}\n";
  };
  // What the inner loop holds besides its own accesses: other items, which
  // repeat across its far-apart iterations.
  auto writeInnerBody = [&](const std::string &iv) {
    writeHugeAccesses(indent + 2, iv);
    if (accessesLeft > 0 && rng.chance(40))
      writeBlock(indent + 2, 1, 1);
  };
  if (kind == 0 || kind == 1) {
    // Executions of the inner loop lie K apart, each a few iterations long:
    // its iterations are up to 2K + 2 apart, beyond INT64_MAX or not.
    static const int64_t factors[] = {6917529027641081856, 4611686018427387904,
                                      4611686018427387900, 3074457345618258602};
    int64_t factor = factors[rng.range(0, std::size(factors) - 1)];
    bool huge = factor >= 4611686018427387904;
    openOuter(-1, 2);
    std::string iv = "%j" + suffix;
    indentTo(indent + 1);
    if (kind == 0) {
      os << "affine.for " << iv << " = affine_map<(d0) -> (d0 * " << factor
         << ")>(" << outer << ") to affine_map<(d0) -> (d0 * " << factor
         << " + 3)>(" << outer << ") {\n";
      writeInnerBody(iv);
    } else {
      os << "affine.parallel (" << iv << ") = (" << outer << " * " << factor
         << ") to (" << outer << " * " << factor << " + 3) {\n";
      writeInnerBody(iv);
    }
    indentTo(indent + 1);
    os << "}\n";
    closeOuter();
    if (kind == 0)
      ++(huge ? program.constructs.hugeForSpans
              : program.constructs.nearlyHugeForSpans);
    else
      ++(huge ? program.constructs.hugeParallelSpans
              : program.constructs.nearlyHugeParallelSpans);
    return;
  }
  if (kind == 2) {
    // One execution of the inner loop spans nearly all of int64_t, by huge
    // steps, its bounds following the outer loop.
    static const int64_t steps[] = {4611686018427387904, 6148914691236517205};
    int64_t step = steps[rng.range(0, std::size(steps) - 1)];
    openOuter(0, 2);
    std::string iv = "%j" + suffix;
    indentTo(indent + 1);
    os << "affine.for " << iv
       << " = affine_map<(d0) -> (d0 - 9223372036854775807)>(" << outer
       << ") to affine_map<(d0) -> (d0 + 9223372036854775805)>(" << outer
       << ") step " << step << " {\n";
    writeInnerBody(iv);
    indentTo(indent + 1);
    os << "}\n";
    closeOuter();
    ++program.constructs.hugeForSpans;
    return;
  }
  if (kind == 4) {
    // Constant bounds and a step of 2^62: iterations from -2^63 + 1 to 1,
    // the first and the last further apart than INT64_MAX, with accesses
    // 2^62 apart; as an `affine.for` or an `affine.parallel`.
    constexpr int64_t kStep = 4611686018427387904;
    bool parallel = rng.chance(50);
    std::string iv = (parallel ? "%q" : "%j") + suffix;
    indentTo(indent);
    if (parallel)
      os << "affine.parallel (" << iv << ") = (-9223372036854775807) to ("
         << kStep << ") step (" << kStep << ") {\n";
    else
      os << "affine.for " << iv << " = -9223372036854775807 to " << kStep
         << " step " << kStep << " {\n";
    ++loopLevel;
    writeHugeAccesses(indent + 1, iv, kStep);
    --loopLevel;
    indentTo(indent);
    os << "}\n";
    ++(parallel ? program.constructs.hugeParallelSpans
                : program.constructs.hugeForSpans);
    return;
  }
  // An `affine.parallel` dimension of constant, huge bounds: beyond
  // INT64_MAX, or exactly 2^62 apart.
  bool huge = rng.chance(60);
  std::string iv = "%q" + suffix;
  indentTo(indent);
  if (huge)
    os << "affine.parallel (" << iv
       << ") = (-9223372036854775807) to (9223372036854775806) step ("
       << (rng.chance(50) ? "6148914691236517205" : "4611686018427387904")
       << ") {\n";
  else
    os << "affine.parallel (" << iv
       << ") = (-4611686018427387904) to (4611686018427387904) step "
          "(4611686018427387904) {\n";
  ++loopLevel;
  writeHugeAccesses(indent + 1, iv);
  if (accessesLeft > 0 && rng.chance(40))
    writeBlock(indent + 1, 1, 1);
  --loopLevel;
  indentTo(indent);
  os << "}\n";
  ++(huge ? program.constructs.hugeParallelSpans
          : program.constructs.nearlyHugeParallelSpans);
}

void ProgramWriter::writeCarryingLoop(unsigned indent) {
  std::string suffix = std::to_string(nextCarried++);
  std::string iv = "%k" + suffix;
  std::string result = "%carried" + suffix;
  std::string carried = "%acc" + suffix;
  int64_t trips = rng.range(2, 4);
  // The combining of the carried value with a loaded one: reductions first,
  // then values that are none.
  static const char *const combiners[] = {"addf", "mulf", "maxnumf",
                                          "minimumf"};
  int64_t kind = rng.range(0, 8);
  bool reduction = kind < 5;
  ++(reduction ? program.constructs.reductionLoops
               : program.constructs.nonReductionLoops);

  auto loadValue = [&](unsigned at) {
    --accessesLeft;
    const Memref &memref = memrefs[rng.range(0, numPlainArguments - 1)];
    llvm::SmallVector<std::string, 4> usedIVs;
    std::string subscripts = makeSubscript(usedIVs);
    for (unsigned dim = 1; dim < memref.rank; ++dim)
      subscripts += ", " + makeSubscript(usedIVs);
    std::string value = "%v" + std::to_string(nextValue++);
    indentTo(at);
    os << value << " = affine.load " << memref.name << "[" << subscripts
       << "] : " << memref.type << "\n";
    return value;
  };
  auto writeBody = [&](unsigned at) {
    ++loopLevel;
    if (rng.chance(60))
      writeBlock(at, 1, 2);
    --loopLevel;
  };

  if (kind == 4) {
    // An `affine.parallel` that declares its reduction.
    indentTo(indent);
    os << result << " = affine.parallel (" << iv << ") = (0) to (" << trips
       << ") reduce (\"" << (rng.chance(50) ? "addf" : "maximumf")
       << "\") -> (f32) {\n";
    scope.push_back({iv, false});
    ++parallelDepth;
    writeBody(indent + 1);
    std::string value = loadValue(indent + 1);
    indentTo(indent + 1);
    os << "affine.yield " << value << " : f32\n";
    --parallelDepth;
    scope.pop_back();
    indentTo(indent);
    os << "}\n";
    return;
  }

  bool ofIndex = kind == 3 || kind == 8;
  std::string type = ofIndex ? "index" : "f32";
  std::string init = ofIndex ? "%z" + suffix : "%cf";
  if (ofIndex) {
    indentTo(indent);
    os << init << " = arith.constant 0 : index\n";
  }
  indentTo(indent);
  os << result << " = affine.for " << iv << " = 0 to " << trips << " iter_args("
     << carried << " = " << init << ") -> (" << type << ") {\n";
  scope.push_back({iv, true});
  ++forDepth;
  writeBody(indent + 1);
  std::string next = "%n" + suffix;
  switch (kind) {
  case 0:
  case 1:
  case 2: {
    std::string value = loadValue(indent + 1);
    indentTo(indent + 1);
    os << next << " = arith." << combiners[rng.range(0, 3)] << " " << carried
       << ", " << value << " : f32\n";
    break;
  }
  case 3:
  case 8:
    // An index sum of the induction variable (a reduction), or a sum with
    // itself (none).
    indentTo(indent + 1);
    os << next << " = arith.addi " << carried << ", "
       << (kind == 3 ? iv : carried) << " : index\n";
    break;
  case 5: {
    std::string value = loadValue(indent + 1);
    indentTo(indent + 1);
    os << next << " = arith.subf " << value << ", " << carried << " : f32\n";
    break;
  }
  case 6:
    // The previous iteration's load, handed on as it is.
    next = loadValue(indent + 1);
    break;
  case 7: {
    // A sum that the body also stores: no reduction for MLIR.
    std::string value = loadValue(indent + 1);
    indentTo(indent + 1);
    os << next << " = arith.addf " << carried << ", " << value << " : f32\n";
    const Memref &memref = memrefs[rng.range(0, numPlainArguments - 1)];
    llvm::SmallVector<std::string, 4> usedIVs;
    std::string subscripts = makeSubscript(usedIVs);
    for (unsigned dim = 1; dim < memref.rank; ++dim)
      subscripts += ", " + makeSubscript(usedIVs);
    --accessesLeft;
    indentTo(indent + 1);
    os << "affine.store " << next << ", " << memref.name << "[" << subscripts
       << "] : " << memref.type << "\n";
    break;
  }
  }
  indentTo(indent + 1);
  os << "affine.yield " << next << " : " << type << "\n";
  --forDepth;
  scope.pop_back();
  indentTo(indent);
  os << "}\n";
}

RandomProgram
ostrel::test::generateRandomAffineProgram(uint64_t seed,
                                          const RandomProgramOptions &options) {
  return ProgramWriter(seed, options).write();
}

RandomProgram ostrel::test::generateRandomAffineProgram(uint64_t seed) {
  return generateRandomAffineProgram(seed, RandomProgramOptions());
}
