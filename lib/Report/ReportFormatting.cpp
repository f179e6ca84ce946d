//===- ReportFormatting.cpp - Filters and names of the renderings ---------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// What the text, JSON and DOT printers and the remark pass share: the record
// filters, the names of loops, components and failures, and the summaries of
// a function (the dependence that sets each loop's smallest distance, the
// counts).
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportFormatting.h"

#include "PrinterSupport.h"

#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using namespace ostrel;
using namespace ostrel::report;

// Turns a function's analysis report into the short texts and counts that its renderings show. A
// record's kind, type and verdict decide in isPrinted whether it passes the filters, and
// findPassHints and countFunction apply that same test, so hints and totals cover the records that
// pass it. Failure texts start from the explanation that getFailureExplanation looks up in the
// report, and small naming helpers fill in the operation, value or access. The functions keep no
// state between calls: they read a finished report and return new strings or small structs.
bool ostrel::report::isPrinted(const DependenceRecord &record,
                               const PrintOptions &options) {
  // This switch wins over the verdict mask: a NoDependence record is dropped here even when
  // options.verdicts has its bit set.
  if (options.hideIndependent && record.verdict == Verdict::NoDependence)
    return false;
  // A record needs its type, verdict and kind bits all set, so one empty mask hides everything.
  return (options.types & getTypeBit(record.type)) &&
         (options.verdicts & getVerdictBit(record.verdict)) &&
         (options.kinds & getKindBit(getRecordKind(record)));
}

RecordKind ostrel::report::getRecordKind(const DependenceRecord &record) {
  // The table test has to come first: a record outside the table is Ordering whatever its
  // sameIteration flag says.
  if (!record.inTable)
    return RecordKind::Ordering;
  return record.sameIteration ? RecordKind::SameIteration
                              : RecordKind::LoopCarried;
}

StringRef ostrel::report::getRecordKindName(RecordKind kind) {
  switch (kind) {
  case RecordKind::LoopCarried:
    return "loop-carried";
  case RecordKind::SameIteration:
    return "same-iteration";
  case RecordKind::Ordering:
    return "ordering";
  }
  llvm_unreachable("unknown record kind");
}

StringRef ostrel::report::getRecordKindName(const DependenceRecord &record) {
  return getRecordKindName(getRecordKind(record));
}

std::string ostrel::report::formatLoopName(unsigned loop) {
  return "L" + std::to_string(loop);
}

std::string ostrel::report::formatComponents(const DependenceRecord &record,
                                             llvm::ArrayRef<Loop> loops) {
  std::string result;
  for (const Component &component : record.components) {
    // The separator goes before a component, not after it, so there is no trailing space and a
    // record without components gives an empty string.
    if (!result.empty())
      result += " ";
    result += formatComponent(component, loops);
  }
  return result;
}

// Returns a pointer into report.failures, or null when the record is no Failure or has no
// explanation. The pointer is borrowed: it holds as long as the report lives and its failures are
// not changed.
const FailureExplanation *
ostrel::report::getFailureExplanation(const FunctionReport &report,
                                      const DependenceRecord &record) {
  // noFailure is a marker and not an index, so it must be ruled out before the lookup below.
  if (record.verdict != Verdict::Failure ||
      record.failure == DependenceRecord::noFailure)
    return nullptr;
  return &report.failures[record.failure];
}

/// Returns "#N (op)" for access `number` of `report`.
static std::string nameAccess(const FunctionReport &report, unsigned number) {
  // The number is both the printed label and the position in report.accesses, so it must be below
  // that list's size. Access 2 with opName "affine.load" gives "#2 (affine.load)".
  return "#" + std::to_string(number) + " (" + report.accesses[number].opName +
         ")";
}

/// Returns "the OP at LOCATION", or `fallback` without an operation.
static std::string nameOp(const FailureExplanation &explanation,
                          StringRef fallback) {
  // The fallback replaces the whole phrase, article and location included, so callers pass text
  // such as "a loop".
  if (explanation.opName.empty())
    return fallback.str();
  return "the " + explanation.opName + " at " + explanation.opLocation;
}

/// Returns "%v, defined by OP at LOCATION" (a block argument: "%v, an
/// argument of OP at LOCATION").
static std::string nameValue(const FailureExplanation &explanation) {
  if (explanation.value.empty())
    return "its memref";
  // The choice of wording rests on an exact match of the operation's name. A value of func.func
  // reads "%arg0, an argument of func.func at ...", while one of memref.alloc, which is not
  // listed, reads "defined by memref.alloc at ...".
  bool isArgument = explanation.valueDefinition == "affine.for" ||
                    explanation.valueDefinition == "scf.for" ||
                    explanation.valueDefinition == "affine.parallel" ||
                    explanation.valueDefinition == "scf.while" ||
                    explanation.valueDefinition == "func.func";
  return explanation.value +
         (isArgument ? ", an argument of " : ", defined by ") +
         explanation.valueDefinition + " at " + explanation.valueLocation;
}

// Gives an empty string for a record that is no Failure, "undecided" for a Failure without an
// explanation, and otherwise a phrase chosen by the explanation's reason.
std::string ostrel::report::explainFailure(const FunctionReport &report,
                                           const DependenceRecord &record) {
  const FailureExplanation *explanation = getFailureExplanation(report, record);
  if (!explanation) {
    if (record.verdict != Verdict::Failure)
      return "";
    return "undecided";
  }
  const FailureExplanation &e = *explanation;
  // The access is optional, so a neutral phrase stands in for it; the cases below that do not
  // mention an access ignore this string.
  std::string access =
      e.access ? nameAccess(report, *e.access) : std::string("an access");
  switch (e.reason) {
  case FailureReason::ElseRegion:
    return "in the else region of " + nameOp(e, "an affine.if");
  case FailureReason::VectorAccess:
    return access + " accesses a vector of elements";
  case FailureReason::OpaqueSubscript:
    return "a subscript of " + access + " uses " + nameValue(e);
  case FailureReason::NestedAffineScope:
    if (e.opName.empty())
      return "MLIR's test counts no such loop for the pair";
    return "in the affine scope of " + nameOp(e, "") + ", inside a loop";
  case FailureReason::UnrepresentableSpan: {
    std::string loop = e.loop ? formatLoopName(*e.loop) + " at " + e.opLocation
                              : nameOp(e, "a loop");
    return loop + " spans more than INT64_MAX or has a step below 1";
  }
  case FailureReason::VaryingMemRef: {
    // The carrier is optional and must be tested before it is read. Carrier 1 without
    // sameIteration gives "in different iterations of L1"; the other records speak of repeats
    // within one iteration.
    std::string where =
        record.carrier && !record.sameIteration
            ? "in different iterations of " + formatLoopName(*record.carrier)
            : std::string("in different runs of an operation that repeats "
                          "it within one iteration");
    return nameValue(e) + ", the memref of " + access +
           ", may name different memory " + where;
  }
  case FailureReason::MayAlias: {
    // This reason concerns a pair, so both accesses come from the record's source and destination
    // instead of e.access.
    const MemoryAccess &source = report.accesses[record.source];
    const MemoryAccess &destination = report.accesses[record.destination];
    std::string text =
        source.memref + " (of #" + std::to_string(source.number) + ") and " +
        destination.memref + " (of #" + std::to_string(destination.number) +
        ") may name the same memory";
    if (source.baseMemref == destination.baseMemref)
      text += ": views of " + source.baseMemref;
    return text;
  }
  case FailureReason::VaryingSymbol:
    return "a subscript of " + access + " uses " + nameValue(e) +
           ", which takes several values within one iteration";
  case FailureReason::ConcurrentRegion:
    return "in " + nameOp(e, "an async.execute") +
           ", which runs concurrently with what follows it";
  case FailureReason::WrappedDistance:
    return "MLIR's 64-bit distance bounds wrapped around";
  case FailureReason::MLIRUndecided:
    return "MLIR's test could not decide";
  }
  llvm_unreachable("unknown failure reason");
}

// Groups the printed failures by the pass named in their explanation, one hint for each distinct
// pass, in the order in which the passes are first met.
SmallVector<PassHint, 2>
ostrel::report::findPassHints(const FunctionReport &report,
                              const PrintOptions &options) {
  SmallVector<PassHint, 2> hints;
  for (const MemoryAccess &access : report.accesses) {
    for (const DependenceRecord &record : access.dependences) {
      const FailureExplanation *explanation =
          getFailureExplanation(report, record);
      // The null test must stay first because the next one reads the explanation. Failures that
      // name no pass, or that the options hide, do not count towards a hint.
      if (!explanation || explanation->pass.empty() ||
          !isPrinted(record, options))
        continue;
      auto *hint = llvm::find_if(hints, [&](const PassHint &hint) {
        return hint.pass == explanation->pass;
      });
      if (hint == hints.end()) {
        // Adding an element can move the others, so the pointer is taken afresh from emplace_back
        // and is not kept beyond this record.
        hint = &hints.emplace_back();
        hint->pass = explanation->pass;
      }
      ++hint->numRecords;
      // Sets one bit for each reason, so a reason met twice is listed once while numRecords counts
      // both records. Reasons 0 and 3 give the mask 9. Enumerator values must stay below the width
      // of the mask.
      hint->reasons |= 1u << static_cast<unsigned>(explanation->reason);
    }
  }
  return hints;
}

std::string ostrel::report::formatPassHint(const PassHint &hint) {
  std::string what;
  if (hint.pass == "--affine-fold-memref-alias-ops")
    what = "folds memref.subview into the affine accesses";
  else if (hint.pass == "--canonicalize")
    what = "removes an affine.if whose set is trivially empty or universal";
  std::string reasons;
  // Walks the bits from low to high, so the reasons appear in enum order and not in the order met.
  for (unsigned reason = 0; reason < numFailureReasons; ++reason) {
    if (!(hint.reasons & (1u << reason)))
      continue;
    if (!reasons.empty())
      reasons += ", ";
    reasons += getFailureReasonName(FailureReason(reason)).str();
  }
  return hint.pass + " " + what + ": it removes the cause of " +
         std::to_string(hint.numRecords) +
         (hint.numRecords == 1 ? " Failure record (" : " Failure records (") +
         reasons + ")";
}

//===----------------------------------------------------------------------===//
// Summaries
//===----------------------------------------------------------------------===//

SmallVector<std::optional<DistanceDependence>>
ostrel::report::findMinDistanceDependences(const FunctionReport &report) {
  // Entry i belongs to report.loops[i]. A loop without such a dependence still adds an empty
  // optional, which keeps the two lists aligned.
  SmallVector<std::optional<DistanceDependence>> result;
  for (const Loop &loop : report.loops)
    result.push_back(loop.summary.minDistanceDependence);
  return result;
}

std::string ostrel::report::formatLoopDetail(
    const Loop &loop, const std::optional<DistanceDependence> &setter,
    bool color) {
  const LoopSummary &summary = loop.summary;
  std::string detail;
  auto append = [&](const std::string &part) {
    if (!detail.empty())
      detail += ", ";
    detail += part;
  };
  switch (summary.verdict) {
  case LoopVerdict::Parallel:
    break;
  case LoopVerdict::Sequential:
    if (summary.minDistance) {
      append("min distance " + std::to_string(*summary.minDistance));
      // This part is empty for a loop of step 1. The bracket is then added straight to detail,
      // since append would put a comma before it. For step 1, minimum 3 and a setter from access 1
      // to access 4, the text starts "min distance 3 (#4 <- #1".
      std::string within = formatMinIterations(loop, *summary.minDistance);
      if (setter)
        within += (within.empty() ? "" : ", ") +
                  formatDistanceDependence(*setter, color);
      if (!within.empty())
        detail += " (" + within + ")";
    }
    if (summary.nonReduction)
      append(formatCarriedValues(loop));
    break;
  case LoopVerdict::Reduction:
    append(formatCarriedValues(loop));
    break;
  case LoopVerdict::Unknown:
    // The three causes of an Unknown loop are independent: those with a count of zero are left
    // out, and the rest keep this order.
    if (summary.numFailures) {
      append(std::to_string(summary.numFailures) + " " +
             paint(getVerdictName(Verdict::Failure),
                   getTextColor(Verdict::Failure), color));
      std::string reasons = formatFailureReasons(summary);
      if (!reasons.empty())
        detail += " (" + reasons + ")";
    }
    if (summary.numUntestedPairs)
      append(std::to_string(summary.numUntestedPairs) + " untested (" +
             getUntestedReason(loop).str() + ")");
    if (summary.numUnanalysed)
      append(std::to_string(summary.numUnanalysed) + " unanalysed");
    break;
  }
  return detail;
}

FunctionCounts ostrel::report::countFunction(const FunctionReport &report,
                                             const PrintOptions &options) {
  FunctionCounts counts;
  counts.accesses = report.accesses.size();
  counts.unanalysed = report.unanalysed.size();
  // Lets the printed line tell "0 ordering" from no mention at all, which is used when the report
  // has no such records or the options hide them.
  counts.countsOrdering = report.hasOrderingRecords &&
                          (options.kinds & getKindBit(RecordKind::Ordering));
  for (const MemoryAccess &access : report.accesses)
    for (const DependenceRecord &record : access.dependences)
      if (isPrinted(record, options)) {
        // The verdict's numeric value is the array slot. The filter applies to records alone; the
        // accesses above and the loops below are counted whatever the options say.
        ++counts.records[static_cast<unsigned>(record.verdict)];
        counts.orderingRecords += !record.inTable;
      }
  for (const Loop &loop : report.loops)
    ++counts.loops[static_cast<unsigned>(loop.summary.verdict)];
  return counts;
}

/// Returns "1 loop" or "N loops".
static std::string formatCount(unsigned count, StringRef singular,
                               StringRef plural) {
  // Zero takes the plural, as in "0 loops".
  return std::to_string(count) + " " + (count == 1 ? singular : plural).str();
}

std::string ostrel::report::formatFunctionCounts(const FunctionCounts &counts,
                                                 bool color) {
  std::string result = formatCount(counts.accesses, "access", "accesses");
  if (counts.unanalysed)
    result += ", " + std::to_string(counts.unanalysed) + " not analysed";

  // Ordering records are already part of this total, so the "; N ordering" text below names a
  // subset and not an addition.
  unsigned numRecords =
      counts.records[0] + counts.records[1] + counts.records[2];
  result += ", " + formatCount(numRecords, "record", "records") + " (";
  for (Verdict verdict :
       {Verdict::HasDependence, Verdict::NoDependence, Verdict::Failure}) {
    if (verdict != Verdict::HasDependence)
      result += ", ";
    result += std::to_string(counts.records[static_cast<unsigned>(verdict)]) +
              " " +
              paint(getVerdictName(verdict), getTextColor(verdict), color);
  }
  if (counts.countsOrdering)
    result += "; " + std::to_string(counts.orderingRecords) + " ordering";

  // Reduction loops are in this total although they are named separately at the end: two parallel
  // loops and one reduction loop start as "3 loops (2 ".
  unsigned numLoops =
      counts.loops[0] + counts.loops[1] + counts.loops[2] + counts.loops[3];
  result += "), " + formatCount(numLoops, "loop", "loops") + " (";
  for (LoopVerdict verdict :
       {LoopVerdict::Parallel, LoopVerdict::Sequential, LoopVerdict::Unknown}) {
    if (verdict != LoopVerdict::Parallel)
      result += ", ";
    result += std::to_string(counts.loops[static_cast<unsigned>(verdict)]) +
              " " +
              paint(getLoopVerdictName(verdict), getTextColor(verdict), color);
  }
  // Most functions have no reduction loop, and say nothing of them.
  if (unsigned numReductions =
          counts.loops[static_cast<unsigned>(LoopVerdict::Reduction)])
    result += ", " + std::to_string(numReductions) + " " +
              paint(getLoopVerdictName(LoopVerdict::Reduction),
                    getTextColor(LoopVerdict::Reduction), color);
  return result + ")";
}
