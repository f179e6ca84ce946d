//===- PrinterSupport.h - What the report printers share --------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// What the text, JSON and DOT printers share beyond ReportFormatting.h:
// distance bounds and iterations, the colours of the text listing, and the
// pieces of a summary line. Private to the report library.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_REPORT_PRINTERSUPPORT_H
#define OSTREL_LIB_REPORT_PRINTERSUPPORT_H

#include "ostrel/Report/DependenceReport.h"
#include "ostrel/Report/ReportFormatting.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {
namespace report {

/// Formats a distance bound: the number, or `open` ("-inf" or "+inf") when
/// the bound is empty.
std::string formatBound(std::optional<int64_t> bound, llvm::StringRef open);

/// Formats one component along a loop of `loops` (by number) as the text
/// listing shows it: "L2[1, 1199]", "L2[16, 16] (1 iteration)".
std::string formatComponent(const Component &component,
                            llvm::ArrayRef<Loop> loops);

/// Formats the distance range [lb, ub] along `loop` in iterations, as the
/// text shows it after the range in units of the induction variable: "1
/// iteration", "[1, 2] iterations"; empty for a loop of step 1, where the two
/// agree, and for a loop whose step is not positive.
std::string formatIterations(const Loop &loop, std::optional<int64_t> lb,
                             std::optional<int64_t> ub);

/// Formats the smallest distance `minDistance` along `loop`, a lower bound,
/// in iterations (rounded up): "1 iteration"; empty where formatIterations
/// is.
std::string formatMinIterations(const Loop &loop, int64_t minDistance);

/// Returns why no record speaks for the untested pairs of `loop`
/// (LoopSummary::numUntestedPairs): "affine.parallel dimension" (the table
/// pairs accesses across `affine.for` loops only) or "around an affine
/// scope" (MLIR counts the loops within the scope of the accesses).
llvm::StringRef getUntestedReason(const Loop &loop);

/// Formats the reasons of the failures that `summary` counts, most frequent
/// first, then in the order of FailureReason: "2 else-region, 1 may-alias".
std::string formatFailureReasons(const LoopSummary &summary);

/// The colours of the text listing: verdicts of records and of loops (a
/// dependence yellow, none green, undecided magenta) and dependence types as
/// in the DOT graph (RAW red, WAR blue, WAW green, RAR grey).
llvm::raw_ostream::Colors getTextColor(Verdict verdict);
llvm::raw_ostream::Colors getTextColor(LoopVerdict verdict);
llvm::raw_ostream::Colors getTextColor(DependenceType type);

/// Returns `text` between the ANSI escape sequences that switch to `color`
/// and back, as llvm::raw_ostream writes them to a terminal.
std::string colorize(llvm::StringRef text, llvm::raw_ostream::Colors color);

/// Returns `text`, coloured `color` when `enabled`.
std::string paint(llvm::StringRef text, llvm::raw_ostream::Colors color,
                  bool enabled);

//===----------------------------------------------------------------------===//
// Summaries
//===----------------------------------------------------------------------===//

/// Returns, in increasing order, the numbers of the accesses that the
/// summary of `report` names: those of the dependences that set the loops'
/// smallest distances.
llvm::SmallVector<unsigned> getSummaryAccesses(const FunctionReport &report);

/// Formats the memref and subscripts of `access` as written: "%arg2[%arg5,
/// %arg7]".
std::string formatAccessText(const MemoryAccess &access);

/// Formats how `dependence` is shown: "#4 <- #5 RAW" (destination, source,
/// type), the type coloured when `color` is set.
std::string formatDistanceDependence(const DistanceDependence &dependence,
                                     bool color = false);

/// Formats the values that `loop` carries from one iteration to the next:
/// "carries %arg5" for the first that is no reduction, else each reduction
/// with its kind, "addf %arg5, maxnumf %arg6"; empty when it carries none.
std::string formatCarriedValues(const Loop &loop);

} // namespace report
} // namespace ostrel

#endif // OSTREL_LIB_REPORT_PRINTERSUPPORT_H
