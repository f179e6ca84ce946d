//===- DescribeDependences.cpp - Dependence records as text ---------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "DescribeDependences.h"

#include "TestIR.h"
#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "ostrel/Analysis/OrderingDependences.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using ostrel::analysis::MemoryDependence;

// Turns dependence answers into text at two levels. The describe overloads build short strings
// from tags, verdict letters and bounds, the list form calling the single-record form for each
// entry. renderAnswers instead numbers a function's memory operations, runs the analysis itself
// and dumps table records, ordering dependences and self dependences in that order. Its text
// contains operation addresses, so two results are comparable only when both come from the same IR
// in memory.
const char *
ostrel::test::getVerdictLetter(affine::DependenceResult::ResultEnum kind) {
  switch (kind) {
  case affine::DependenceResult::HasDependence:
    return "H";
  case affine::DependenceResult::NoDependence:
    return "N";
  case affine::DependenceResult::Failure:
    return "F";
  }
  // Reached only by a value outside the three enumerators; with no default case, the compiler can
  // warn when an enumerator is added.
  return "?";
}

void ostrel::test::printBounds(llvm::raw_ostream &os,
                               const affine::DependenceComponent &component) {
  os << "[";
  if (component.lb)
    os << *component.lb;
  else
    os << "-inf";
  os << ",";
  if (component.ub)
    os << *component.ub;
  else
    os << "+inf";
  os << "]";
}

std::string ostrel::test::describe(const MemoryDependence &record) {
  std::string result;
  llvm::raw_string_ostream os(result);
  // A record from S that has a dependence with bounds 1 and 1 on loop i gives "S H i[1,1]";
  // without components the text ends at the letter.
  os << getTag(record.sourceOp) << " " << getVerdictLetter(record.kind);
  for (const affine::DependenceComponent &component : record.components) {
    os << " " << getTag(component.op);
    printBounds(os, component);
  }
  return result;
}

std::string ostrel::test::describe(llvm::ArrayRef<MemoryDependence> records) {
  std::string result;
  llvm::raw_string_ostream os(result);
  // The separator goes between entries only, so an empty list gives an empty string.
  llvm::interleave(
      records, os,
      [&](const MemoryDependence &record) { os << describe(record); }, "; ");
  return result;
}

/// Prints `components` with their loops' addresses and bounds.
static void printComponents(llvm::raw_ostream &os,
                            ArrayRef<affine::DependenceComponent> components) {
  // Streaming the operation pointer prints its address, which tells loops apart without needing
  // tags.
  for (const affine::DependenceComponent &component : components)
    os << "[" << component.op << " " << component.lb.value_or(-1) << " "
       << component.ub.value_or(-1) << "]";
}

std::string ostrel::test::renderAnswers(
    Operation *func,
    const ostrel::analysis::DependenceAnalysisOptions &options) {
  using namespace ostrel::analysis;
  SmallVector<Operation *, 32> memoryOps;
  func->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(op))
      memoryOps.push_back(op);
  });
  // Positions in the walk become the numbers used by all three sections, so sources and
  // destinations can be matched across them.
  llvm::DenseMap<Operation *, unsigned> numbers;
  for (auto [number, op] : llvm::enumerate(memoryOps))
    numbers[op] = number;

  MemoryDependenceAnalysis analysis(func, options);
  std::string text;
  llvm::raw_string_ostream os(text);
  for (auto [number, op] : llvm::enumerate(memoryOps)) {
    os << "#" << number << ":";
    // A record of source 0 at depth 1 within the same iteration starts " 0/", then the verdict's
    // integer value, then "/d1s/" and the placement's loop.
    for (const PlacedDependence &placed : analysis.getPlacedDependences(op)) {
      const MemoryDependence &record = *placed.record;
      os << " " << numbers.lookup(record.sourceOp) << "/" << record.kind << "/d"
         << placed.depth << (placed.sameIteration ? "s" : "") << "/"
         << placed.loop;
      printComponents(os, record.components);
    }
    os << "\n";
  }
  for (const OrderingDependence &dependence :
       findOrderingDependences(func, options)) {
    os << "ordering " << numbers.lookup(dependence.sourceOp) << " -> "
       << numbers.lookup(dependence.destinationOp) << "/" << dependence.verdict
       << "/" << dependence.numCommonLoops;
    printComponents(os, dependence.components);
    os << "\n";
  }
  for (auto [number, op] : llvm::enumerate(memoryOps)) {
    if (!isa<affine::AffineWriteOpInterface>(op))
      continue;
    SmallVector<Value, 6> ivs;
    // One affine.parallel can contribute several induction variables, hence a line per variable
    // rather than per loop operation. The line does not name the variable; its position identifies
    // it.
    affine::getAffineIVs(*op, ivs);
    for (Value iv : ivs) {
      // Declared inside the loop so that each check starts with an empty list.
      SmallVector<affine::DependenceComponent, 2> components;
      os << "self #" << number << " "
         << checkSelfDependence(op, iv, &components, options);
      printComponents(os, components);
      os << "\n";
    }
  }
  return text;
}
