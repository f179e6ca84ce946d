//===- LoopSummary.h - What each loop carries -------------------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Decides, from the records of a FunctionReport, what each of its loops
// carries and whether its iterations may run in parallel (LoopSummary).
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_REPORT_LOOPSUMMARY_H
#define OSTREL_REPORT_LOOPSUMMARY_H

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/DependenceReport.h"

namespace ostrel {
namespace report {

/// Fills the summary of every loop of `report` from its records, its
/// unanalysed operations and, for each write paired with itself across a
/// loop, MLIR's dependence test (analysis::checkSelfDependence). The
/// accesses, records, loops and unanalysed operations must be complete;
/// buildFunctionReport calls it last. `options` chooses the pair test as for
/// the analysis.
void summarizeLoops(FunctionReport &report,
                    const analysis::DependenceAnalysisOptions &options = {});

} // namespace report
} // namespace ostrel

#endif // OSTREL_REPORT_LOOPSUMMARY_H
