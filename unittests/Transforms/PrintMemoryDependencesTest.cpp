//===- PrintMemoryDependencesTest.cpp - The remark pass in-process --------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Runs `ostrel-print-memory-dependences` inside this process, the way a tool
// of one's own uses it: registered with registerPrintMemoryDependencesPass and
// named in a textual pipeline, or created with its options struct. (The lit
// tests run it through mlir-opt-22 and the plugin.)
//
//===----------------------------------------------------------------------===//

#include "ostrel/Transforms/Passes.h"

#include "TestIR.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Pass/PassRegistry.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <mutex>

using namespace mlir;
using namespace ostrel::test;

namespace {

constexpr const char *kModule = R"mlir(
  func.func @shift(%A: memref<10xf32>) {
    affine.for %i = 0 to 9 {
      %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
      affine.store %v, %A[%i + 1] {tag = "S"} : memref<10xf32>
    }
    return
  }
  func.func @two_reads(%B: memref<10xf32>) {
    affine.for %i = 0 to 10 {
      %a = affine.load %B[%i] {tag = "R0"} : memref<10xf32>
      %b = affine.load %B[%i] {tag = "R1"} : memref<10xf32>
    }
    return
  }
  func.func private @declaration(%A: memref<10xf32>)
)mlir";

/// Runs `pm` on the module and returns the remarks, each prefixed with the
/// tag of the operation it is attached to, sorted (functions run in
/// parallel, so their remarks interleave).
std::vector<std::string> runAndCollectRemarks(MLIRContext &context,
                                              PassManager &pm) {
  auto module = parseModule(context, kModule);
  if (!module)
    return {};
  std::mutex mutex;
  std::vector<std::string> remarks;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    std::string text = diag.str();
    std::string tag = "?";
    module->walk([&](Operation *op) {
      if (op->getLoc() == diag.getLocation() && op->hasAttr("tag"))
        tag = getTag(op).str();
    });
    std::lock_guard<std::mutex> lock(mutex);
    remarks.push_back(tag + ": " + text);
    return success();
  });
  EXPECT_TRUE(succeeded(pm.run(*module)));
  std::sort(remarks.begin(), remarks.end());
  return remarks;
}

const std::vector<std::string> kAllRemarks = {
    "L: dependence of #0 (affine.load) on #1 (affine.store) at depth 1: "
    "HasDependence, RAW, loop-carried, components: L0[1, 1]",
    "R0: dependence of #0 (affine.load) on #1 (affine.load) at depth 1: "
    "NoDependence, RAR, loop-carried, components: none",
    "R1: dependence of #1 (affine.load) on #0 (affine.load) at depth 1: "
    "HasDependence, RAR, same-iteration, components: L0[0, 0]",
    "R1: dependence of #1 (affine.load) on #0 (affine.load) at depth 1: "
    "NoDependence, RAR, loop-carried, components: none",
    "S: dependence of #1 (affine.store) on #0 (affine.load) at depth 1: "
    "NoDependence, WAR, loop-carried, components: none",
};

const std::vector<std::string> kDependenceRemarks = {kAllRemarks[0],
                                                     kAllRemarks[2]};

TEST(PrintMemoryDependencesTest, RegisteredPassRunsFromTextualPipeline) {
  ostrel::registerPrintMemoryDependencesPass();
  // Registering twice, as two plugins or tools might, is harmless.
  ostrel::registerPrintMemoryDependencesPass();

  struct Case {
    const char *pipeline;
    const std::vector<std::string> &expected;
  } cases[] = {
      {"func.func(ostrel-print-memory-dependences)", kAllRemarks},
      {"func.func(ostrel-print-memory-dependences{hide-independent=false})",
       kAllRemarks},
      {"func.func(ostrel-print-memory-dependences{hide-independent=true})",
       kDependenceRemarks},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pipeline);
    auto context = makeContext();
    PassManager pm(context.get());
    std::string errors;
    llvm::raw_string_ostream errorStream(errors);
    ASSERT_TRUE(succeeded(parsePassPipeline(c.pipeline, pm, errorStream)))
        << errors;
    EXPECT_EQ(runAndCollectRemarks(*context, pm), c.expected);
  }
}

TEST(PrintMemoryDependencesTest, CreatedWithOptions) {
  auto context = makeContext();
  PassManager pm(context.get());
  ostrel::PrintMemoryDependencesOptions options;
  options.hideIndependent = true;
  pm.addNestedPass<func::FuncOp>(ostrel::createPrintMemoryDependences(options));
  EXPECT_EQ(runAndCollectRemarks(*context, pm), kDependenceRemarks);
}

} // namespace
