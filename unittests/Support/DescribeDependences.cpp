//===- DescribeDependences.cpp - Dependence records as text ---------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "Support/DescribeDependences.h"

#include "Support/TestIR.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using ostrel::analysis::MemoryDependence;

// Turns dependence records into compact text. The list overload of describe formats each record
// through the single-record overload, which writes the source operation's tag and a verdict
// letter, then lets printBounds add a range after each component's tag. No state is kept between
// calls.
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
  // Reached only when kind matches none of the enumerators above.
  return "?";
}

void ostrel::test::printBounds(llvm::raw_ostream &os,
                               const affine::DependenceComponent &component) {
  os << "[";
  // An absent bound means unbounded on that side, so an upper bound of 3 alone prints [-inf,3].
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
  // Source tag S, HasDependence and one component tagged L with both bounds 1 give "S H L[1,1]".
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
  // The separator goes only between records, so an empty list yields an empty string.
  llvm::interleave(
      records, os,
      [&](const MemoryDependence &record) { os << describe(record); }, "; ");
  return result;
}
