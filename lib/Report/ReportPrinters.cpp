//===- ReportPrinters.cpp - Helpers shared by the report printers ---------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Report/ReportPrinters.h"

using namespace ostrel::report;

bool ostrel::report::isPrinted(const DependenceRecord &record,
                               const PrintOptions &options) {
  return !(options.hideIndependent && record.verdict == Verdict::NoDependence);
}

std::string ostrel::report::formatBound(std::optional<int64_t> bound,
                                        llvm::StringRef open) {
  if (!bound)
    return open.str();
  return std::to_string(*bound);
}
