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
// Private to the report library.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_REPORT_LOOPSUMMARY_H
#define OSTREL_LIB_REPORT_LOOPSUMMARY_H

#include "ostrel/Analysis/DependenceAnalysis.h"
#include "ostrel/Report/DependenceReport.h"

namespace ostrel {
namespace report {

/// Fills the summary of every loop of `report` from its records, its
/// unanalysed operations and, for each write paired with itself across a
/// loop and each pair across a dimension of an `affine.parallel`, MLIR's
/// dependence test (analysis::checkLoopCarriedDependence). The
/// accesses, records, loops and unanalysed operations must be complete;
/// buildFunctionReport calls it last, with the options of the table (which
/// memrefs may overlap, which pair test answers).
void summarizeLoops(FunctionReport &report,
                    const analysis::DependenceAnalysisOptions &options = {});

/// Returns the records of `report` that decide the verdict of loop `loop`:
/// those that its summary counts among its `HasDependence` and `Failure`
/// records (loop-carried by it, not of two reads, not on buffers allocated
/// in each of its iterations), by destination, in the analysis' order.
llvm::SmallVector<const DependenceRecord *>
getDecidingRecords(const FunctionReport &report, unsigned loop);

} // namespace report
} // namespace ostrel

#endif // OSTREL_LIB_REPORT_LOOPSUMMARY_H
