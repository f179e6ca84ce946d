//===- PrinterSupport.cpp - What the report printers share ----------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "PrinterSupport.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace ostrel;
using namespace ostrel::report;

// Turns distances, verdicts, failure counts and carried values of a finished report into the short
// strings and colours that the printers place in their lines. Small formatters feed larger ones: a
// missing bound becomes the caller's infinity text here, ranges in iterations build on that, and a
// whole component joins both. The summary helpers at the end read what summarizeLoops stored in
// each loop, so they need it to have run first. Nothing here changes the report or keeps state
// between calls.
std::string ostrel::report::formatBound(std::optional<int64_t> bound,
                                        llvm::StringRef open) {
  if (!bound)
    return open.str();
  return std::to_string(*bound);
}

/// Returns "1 iteration" or "N iterations".
static std::string formatIterationCount(int64_t count) {
  // Distances can be negative, so -1 is singular too: "-1 iteration", but "0 iterations".
  return std::to_string(count) +
         (count == 1 || count == -1 ? " iteration" : " iterations");
}

std::string ostrel::report::formatIterations(const Loop &loop,
                                             std::optional<int64_t> lb,
                                             std::optional<int64_t> ub) {
  if (loop.step == 1 || loop.step <= 0)
    return "";
  // The flag tells getIterationBound which end of the range it converts. An empty bound can stay
  // empty and is then printed as infinity.
  std::optional<int64_t> first = getIterationBound(loop, lb, /*isLower=*/true);
  std::optional<int64_t> last = getIterationBound(loop, ub, /*isLower=*/false);
  // Both ends must be known before they are compared as numbers: two empty bounds are an unlimited
  // range, not a single distance. With step 16, [16, 16] becomes "1 iteration".
  if (first && last && *first == *last)
    return formatIterationCount(*first);
  return "[" + formatBound(first, "-inf") + ", " + formatBound(last, "+inf") +
         "] iterations";
}

std::string ostrel::report::formatMinIterations(const Loop &loop,
                                                int64_t minDistance) {
  if (loop.step == 1 || loop.step <= 0)
    return "";
  // The dereference relies on getIterationBound giving a value whenever the bound passed in is
  // known, as it is here.
  return formatIterationCount(
      *getIterationBound(loop, minDistance, /*isLower=*/true));
}

std::string ostrel::report::formatComponent(const Component &component,
                                            llvm::ArrayRef<Loop> loops) {
  std::string result = formatLoopName(component.loop) + "[" +
                       formatBound(component.lb, "-inf") + ", " +
                       formatBound(component.ub, "+inf") + "]";
  // The component's loop number is used as an index, so `loops` must be the full list in number
  // order, not a subset.
  std::string iterations =
      formatIterations(loops[component.loop], component.lb, component.ub);
  // An empty string means that iterations add nothing to the range, so the parentheses are left
  // out as well.
  if (!iterations.empty())
    result += " (" + iterations + ")";
  return result;
}

StringRef ostrel::report::getUntestedReason(const Loop &loop) {
  if (loop.opName == "affine.parallel")
    return "affine.parallel dimension";
  return "around an affine scope";
}

std::string ostrel::report::formatFailureReasons(const LoopSummary &summary) {
  SmallVector<unsigned, numFailureReasons> order;
  for (unsigned reason = 0; reason < numFailureReasons; ++reason)
    if (summary.failureReasons[reason])
      order.push_back(reason);
  // Reasons were collected in enum order, and the stable sort keeps that order among equal counts.
  // Counts 1, 0, 2, 1 for reasons 0 to 3 collect 0, 2, 3 and sort to 2, 0, 3.
  llvm::stable_sort(order, [&](unsigned lhs, unsigned rhs) {
    return summary.failureReasons[lhs] > summary.failureReasons[rhs];
  });
  std::string result;
  for (unsigned reason : order) {
    if (!result.empty())
      result += ", ";
    result += std::to_string(summary.failureReasons[reason]) + " " +
              getFailureReasonName(FailureReason(reason)).str();
  }
  return result;
}

llvm::raw_ostream::Colors ostrel::report::getTextColor(Verdict verdict) {
  // There is no default case, so the compiler can warn here when a new verdict is added without a
  // colour.
  switch (verdict) {
  case Verdict::HasDependence:
    return llvm::raw_ostream::YELLOW;
  case Verdict::NoDependence:
    return llvm::raw_ostream::GREEN;
  case Verdict::Failure:
    return llvm::raw_ostream::MAGENTA;
  }
  llvm_unreachable("unknown dependence verdict");
}

// The first three verdicts reuse the colours of their record counterparts; a reduction gets cyan,
// as no record verdict matches it.
llvm::raw_ostream::Colors ostrel::report::getTextColor(LoopVerdict verdict) {
  switch (verdict) {
  case LoopVerdict::Sequential:
    return llvm::raw_ostream::YELLOW;
  case LoopVerdict::Parallel:
    return llvm::raw_ostream::GREEN;
  case LoopVerdict::Unknown:
    return llvm::raw_ostream::MAGENTA;
  case LoopVerdict::Reduction:
    return llvm::raw_ostream::CYAN;
  }
  llvm_unreachable("unknown loop verdict");
}

llvm::raw_ostream::Colors ostrel::report::getTextColor(DependenceType type) {
  switch (type) {
  case DependenceType::RAW:
    return llvm::raw_ostream::RED;
  case DependenceType::WAR:
    return llvm::raw_ostream::BLUE;
  case DependenceType::WAW:
    return llvm::raw_ostream::GREEN;
  case DependenceType::RAR:
    return llvm::raw_ostream::BRIGHT_BLACK;
  }
  llvm_unreachable("unknown dependence type");
}

std::string ostrel::report::colorize(StringRef text,
                                     llvm::raw_ostream::Colors color) {
  std::string result;
  llvm::raw_string_ostream os(result);
  // A string stream is no terminal and starts with colours off; without this call changeColor and
  // resetColor would write nothing.
  os.enable_colors(true);
  os.changeColor(color);
  os << text;
  os.resetColor();
  return result;
}

std::string ostrel::report::paint(StringRef text,
                                  llvm::raw_ostream::Colors color,
                                  bool enabled) {
  return enabled ? colorize(text, color) : text.str();
}

//===----------------------------------------------------------------------===//
// Summaries
//===----------------------------------------------------------------------===//

SmallVector<unsigned>
ostrel::report::getSummaryAccesses(const FunctionReport &report) {
  SmallVector<unsigned> numbers;
  for (const Loop &loop : report.loops) {
    if (const std::optional<DistanceDependence> &setter =
            loop.summary.minDistanceDependence) {
      numbers.push_back(setter->source);
      numbers.push_back(setter->destination);
    }
  }
  // Sorting must come first, since unique drops only adjacent repeats. A write paired with itself
  // adds its number twice, and loops may share accesses: 5, 4, 4, 4 becomes 4, 5.
  llvm::sort(numbers);
  numbers.erase(llvm::unique(numbers), numbers.end());
  return numbers;
}

std::string ostrel::report::formatAccessText(const MemoryAccess &access) {
  // An access without subscripts still gets its brackets, as in "%arg0[]".
  return access.memref + "[" + llvm::join(access.subscripts, ", ") + "]";
}

std::string
ostrel::report::formatDistanceDependence(const DistanceDependence &dependence,
                                         bool color) {
  return "#" + std::to_string(dependence.destination) + " <- #" +
         std::to_string(dependence.source) + " " +
         paint(getDependenceTypeName(dependence.type),
               getTextColor(dependence.type), color);
}

std::string ostrel::report::formatCarriedValues(const Loop &loop) {
  // The index was set by summarizeLoops to the first value without a reduction kind. When it is
  // empty, each carried value has a kind, which the unchecked dereference in the loop below
  // depends on.
  if (loop.summary.nonReduction)
    return "carries " + loop.carriedValues[*loop.summary.nonReduction].name;
  std::string result;
  for (const CarriedValue &value : loop.carriedValues) {
    if (!result.empty())
      result += ", ";
    result += *value.reduction + " " + value.name;
  }
  return result;
}
