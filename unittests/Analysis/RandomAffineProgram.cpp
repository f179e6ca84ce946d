//===- RandomAffineProgram.cpp - Seeded random affine functions -----------===//
//
// Part of the OSTREL project.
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
//===----------------------------------------------------------------------===//

#include "RandomAffineProgram.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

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

struct Memref {
  std::string name;
  std::string type;
  unsigned rank;
};

/// An access written earlier, which a later access may repeat when the
/// induction variables it uses are still in scope.
struct WrittenAccess {
  unsigned memref;
  std::string subscripts;
  llvm::SmallVector<std::string, 4> usedIVs;
};

/// An induction variable in scope: of an `affine.for` or `affine.parallel`.
struct InductionVariable {
  std::string name;
  bool ofFor;
};

class ProgramWriter {
public:
  explicit ProgramWriter(uint64_t seed) : rng(seed), os(body) {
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
  std::string makeSubscript(llvm::SmallVectorImpl<std::string> &usedIVs);
  const InductionVariable &pickInductionVariable();
  int64_t pickCoefficient();
  void indentTo(unsigned indent) { os.indent(2 * indent); }
  unsigned getNumEnclosingOps() const {
    return forDepth + parallelDepth + ifDepth;
  }

  /// At most this many induction variables surround an access: beyond it,
  /// MLIR's distance bounds (a Fourier-Motzkin projection per loop) can take
  /// seconds for one pair.
  static constexpr unsigned kMaxInductionVariables = 5;

  SeededRandom rng;
  RandomProgram program;
  std::string body;
  llvm::raw_string_ostream os;
  llvm::SmallVector<Memref, 3> memrefs;
  llvm::SmallVector<InductionVariable, 8> scope;
  llvm::SmallVector<WrittenAccess, 12> written;
  unsigned forDepth = 0;
  unsigned parallelDepth = 0;
  unsigned ifDepth = 0;
  unsigned numParallels = 0;
  unsigned nextLoop = 0;
  unsigned nextParallel = 0;
  unsigned nextValue = 0;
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
    memrefs.push_back(
        {names[i], rank == 1 ? "memref<32xf32>" : "memref<16x16xf32>", rank});
  }
  accessesLeft = rng.range(2, 12);

  // Sibling nests at the top level; most programs start with a loop so that
  // the function has loop levels at all.
  int64_t numTopItems = rng.range(1, 3);
  for (int64_t i = 0; i < numTopItems && accessesLeft > 0; ++i) {
    if (i == 0 && rng.chance(85))
      writeFor(2);
    else
      writeItem(2);
  }

  std::string text;
  llvm::raw_string_ostream out(text);
  out << "module {\n  func.func @f_" << program.seed << "(";
  for (const Memref &memref : memrefs)
    out << memref.name << ": " << memref.type << ", ";
  out << "%n: index) {\n";
  out << "    %cf = arith.constant 1.5 : f32\n";
  out << body;
  out << "    return\n  }\n}\n";
  program.text = std::move(text);
  return program;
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
  int64_t pick =
      rng.range(0, accessWeight + forWeight + ifWeight + parallelWeight - 1);
  if ((pick -= accessWeight) < 0)
    return writeAccess(indent);
  if ((pick -= forWeight) < 0)
    return writeFor(indent);
  if ((pick -= ifWeight) < 0)
    return writeIf(indent);
  writeParallel(indent);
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

  std::string iv = "%i" + std::to_string(nextLoop++);
  indentTo(indent);
  os << "affine.for " << iv << " = " << lower << " to " << upper;
  if (step != 1)
    os << " step " << step;
  os << " {\n";
  scope.push_back({iv, true});
  ++forDepth;
  writeBlock(indent + 1, 1, 3);
  --forDepth;
  scope.pop_back();
  indentTo(indent);
  os << "}\n";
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
  writeBlock(indent + 1, 1, 2);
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
  unsigned numConstraints = rng.chance(30) ? 2 : 1;
  for (unsigned c = 0; c < numConstraints; ++c) {
    llvm::SmallVector<Term, 3> terms;
    for (unsigned d = 0; d < operands.size(); ++d)
      terms.push_back({c == 0 || rng.chance(70) ? pickCoefficient() : 0,
                       "d" + std::to_string(d)});
    if (useSymbol)
      terms.push_back({pickCoefficient(), "s0"});
    bool equality = rng.chance(10);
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
  writeBlock(indent + 1, 1, 2);
  if (accessesLeft > 0 && rng.chance(40)) {
    indentTo(indent);
    os << "} else {\n";
    writeBlock(indent + 1, 1, 2);
  }
  --ifDepth;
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

void ProgramWriter::writeAccess(unsigned indent) {
  --accessesLeft;
  // Repeating an earlier access makes equal subscripts, and so dependences
  // and same-iteration records, common.
  llvm::SmallVector<const WrittenAccess *, 12> repeatable;
  for (const WrittenAccess &access : written)
    if (llvm::all_of(access.usedIVs, [&](const std::string &name) {
          return llvm::any_of(scope, [&](const InductionVariable &iv) {
            return iv.name == name;
          });
        }))
      repeatable.push_back(&access);
  WrittenAccess access;
  if (!repeatable.empty() && rng.chance(30)) {
    access = *repeatable[rng.range(0, repeatable.size() - 1)];
  } else {
    access.memref = rng.chance(50) ? 0 : rng.range(1, memrefs.size() - 1);
    access.subscripts = makeSubscript(access.usedIVs);
    for (unsigned dim = 1; dim < memrefs[access.memref].rank; ++dim)
      access.subscripts += ", " + makeSubscript(access.usedIVs);
    written.push_back(access);
  }
  const Memref &memref = memrefs[access.memref];
  indentTo(indent);
  if (rng.chance(55))
    os << "%v" << nextValue++ << " = affine.load " << memref.name << "["
       << access.subscripts << "] : " << memref.type << "\n";
  else
    os << "affine.store %cf, " << memref.name << "[" << access.subscripts
       << "] : " << memref.type << "\n";
}

RandomProgram ostrel::test::generateRandomAffineProgram(uint64_t seed) {
  return ProgramWriter(seed).write();
}
