//===- DependenceTestSupport.h - Checking dependence lists ------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Checks tables of cases: per tagged operation of a function, its list of
// dependence records as describe() renders it (DescribeDependences.h).
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_UNITTESTS_ANALYSIS_DEPENDENCETESTSUPPORT_H
#define OSTREL_UNITTESTS_ANALYSIS_DEPENDENCETESTSUPPORT_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DescribeDependences.h"
#include "TestIR.h"
#include "gtest/gtest.h"

#include <utility>
#include <vector>

namespace ostrel {
namespace test {

/// Returns true when `record` has components and all of them are [0, 0]:
/// the shape of a same-iteration record (a loop-carried record always has a
/// positive distance on its innermost loop).
inline bool isZeroDistance(const ostrel::analysis::MemoryDependence &record) {
  return !record.components.empty() &&
         llvm::all_of(record.components,
                      [](const mlir::affine::DependenceComponent &component) {
                        return component.lb == 0 && component.ub == 0;
                      });
}

/// A function and, per tagged memory operation, its expected list.
struct TableCase {
  const char *name;
  const char *source;
  std::vector<std::pair<const char *, const char *>> expected;
  /// What the analysis assumes.
  ostrel::analysis::DependenceAnalysisOptions options = {};
};

/// Builds the analysis of the first function of each case and compares the
/// list of every tagged operation with its expected description. Also checks
/// on every list that no operation is its own source and that no source has
/// more than one zero-distance record.
inline void checkTables(llvm::ArrayRef<TableCase> cases) {
  for (const TableCase &tableCase : cases) {
    SCOPED_TRACE(tableCase.name);
    auto context = makeContext();
    auto module = parseModule(*context, tableCase.source);
    ASSERT_TRUE(module);
    ostrel::analysis::MemoryDependenceAnalysis analysis(
        getFirstFunction(*module), tableCase.options);
    for (auto [tag, expected] : tableCase.expected) {
      mlir::Operation *op = findTagged(*module, tag);
      ASSERT_TRUE(op) << "no operation tagged " << tag;
      llvm::ArrayRef<ostrel::analysis::MemoryDependence> records =
          analysis.getDependences(op);
      EXPECT_EQ(describe(records), expected) << "list of " << tag;
      llvm::SmallDenseMap<mlir::Operation *, unsigned> zeroRecords;
      for (const ostrel::analysis::MemoryDependence &record : records) {
        EXPECT_NE(record.sourceOp, op) << tag << " is its own source";
        if (isZeroDistance(record)) {
          EXPECT_LE(++zeroRecords[record.sourceOp], 1u)
              << tag << " has two same-iteration records from "
              << getTag(record.sourceOp).str();
        }
      }
    }
  }
}

} // namespace test
} // namespace ostrel

#endif // OSTREL_UNITTESTS_ANALYSIS_DEPENDENCETESTSUPPORT_H
