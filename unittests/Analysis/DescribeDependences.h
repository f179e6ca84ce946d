//===- DescribeDependences.h - Records as compact strings -------*- C++ -*-===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Renders a list of dependence records as one short string, naming operations
// by their `tag` attribute, so that tests can compare whole lists at once:
//   "S H i[1,1]; L N"  (source S, HasDependence, one component on loop i).
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_UNITTESTS_ANALYSIS_DESCRIBEDEPENDENCES_H
#define OSTREL_UNITTESTS_ANALYSIS_DESCRIBEDEPENDENCES_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "Support/TestIR.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace ostrel {
namespace test {

/// Returns "H", "N" or "F" for HasDependence, NoDependence and Failure.
inline const char *
getVerdictLetter(mlir::affine::DependenceResult::ResultEnum kind) {
  switch (kind) {
  case mlir::affine::DependenceResult::HasDependence:
    return "H";
  case mlir::affine::DependenceResult::NoDependence:
    return "N";
  case mlir::affine::DependenceResult::Failure:
    return "F";
  }
  return "?";
}

/// Renders `records` as "<source tag> <verdict>[ <loop tag>[lb,ub]]..." per
/// record, records separated by "; ". Open bounds print as -inf / +inf.
inline std::string
describe(llvm::ArrayRef<ostrel::analysis::MemoryDependence> records) {
  std::string result;
  llvm::raw_string_ostream os(result);
  llvm::interleave(
      records, os,
      [&](const ostrel::analysis::MemoryDependence &record) {
        os << getTag(record.sourceOp) << " " << getVerdictLetter(record.kind);
        for (const mlir::affine::DependenceComponent &component :
             record.components) {
          os << " " << getTag(component.op) << "[";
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
      },
      "; ");
  return result;
}

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_DESCRIBEDEPENDENCES_H
