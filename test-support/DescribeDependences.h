//===- DescribeDependences.h - Dependence records as text -------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Renders dependence records as short strings, naming operations by their
// `tag` attribute, so that tests can compare whole lists at once:
//   "S H i[1,1]; L N"  (source S, HasDependence, one component on loop i;
//                       source L, NoDependence),
// and whole tables of a function, for comparing two constructions.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_SUPPORT_DESCRIBEDEPENDENCES_H
#define OSTREL_SUPPORT_DESCRIBEDEPENDENCES_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace ostrel {
namespace test {

/// Returns "H", "N" or "F" for HasDependence, NoDependence and Failure.
const char *getVerdictLetter(mlir::affine::DependenceResult::ResultEnum kind);

/// Prints the distance range of `component` as "[lb,ub]"; open bounds print
/// as -inf / +inf.
void printBounds(llvm::raw_ostream &os,
                 const mlir::affine::DependenceComponent &component);

/// Renders `record` as "<source tag> <verdict>[ <loop tag>[lb,ub]]...".
std::string describe(const ostrel::analysis::MemoryDependence &record);

/// Renders `records` one by one as above, separated by "; ".
std::string
describe(llvm::ArrayRef<ostrel::analysis::MemoryDependence> records);

/// Renders every answer that the pair tests give for `func`, built now with
/// `options`: for every memory operation in text order, each of its records
/// with its placement (sources by number, components with their loop's
/// address and bounds); the ordering dependences beyond the table; and for
/// every write and loop dimension around it, checkSelfDependence. Two
/// renderings are equal exactly when the answers are, record for record.
std::string
renderAnswers(mlir::Operation *func,
              const ostrel::analysis::DependenceAnalysisOptions &options = {});

} // namespace test
} // namespace ostrel

#endif // OSTREL_SUPPORT_DESCRIBEDEPENDENCES_H
