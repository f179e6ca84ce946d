//===- AnalysisManagerTest.cpp - The analysis inside a pass pipeline ------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Runs MemoryDependenceAnalysis the way an MLIR pass obtains it: through
// getAnalysis<> in a func.func pass of a real, multi-threaded PassManager
// pipeline over several functions. The records that the passes see must be
// those of an analysis built directly on the same function.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DescribeDependences.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/StringMap.h"
#include "gtest/gtest.h"

#include <mutex>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

/// Renders the record `dep` of the list of `destination` as
/// "<destination tag>: <record as describe() renders it>".
std::string describe(Operation *destination, const MemoryDependence &dep) {
  return (getTag(destination) + ": " + ostrel::test::describe(dep)).str();
}

/// The records seen by the passes, per function name, filled from several
/// threads at once.
class RecordSink {
public:
  void add(StringRef function, std::string record) {
    std::lock_guard<std::mutex> lock(mutex);
    records[function].push_back(std::move(record));
  }
  void addNote(std::string note) {
    std::lock_guard<std::mutex> lock(mutex);
    notes.push_back(std::move(note));
  }

  llvm::StringMap<std::vector<std::string>> records;
  std::vector<std::string> notes;

private:
  std::mutex mutex;
};

/// Obtains the analysis from the analysis manager and hands every record of
/// every memory operation to the sink. Preserves all analyses, so that the
/// next pass of the pipeline finds this one's analysis in the cache.
class CollectDependencesPass
    : public PassWrapper<CollectDependencesPass, OperationPass<func::FuncOp>> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(CollectDependencesPass)

  explicit CollectDependencesPass(RecordSink &sink) : sink(sink) {}
  StringRef getArgument() const override { return "test-collect-deps"; }
  void runOnOperation() override;

private:
  void record(Operation *op, const MemoryDependence &dep) {
    sink.add(getOperation().getSymName(), describe(op, dep));
  }

  RecordSink &sink;
};

// README-SNIPPET-BEGIN get-analysis
void CollectDependencesPass::runOnOperation() {
  auto &analysis = getAnalysis<ostrel::analysis::MemoryDependenceAnalysis>();
  getOperation().walk([&](mlir::Operation *op) {
    if (!mlir::isa<mlir::affine::AffineReadOpInterface,
                   mlir::affine::AffineWriteOpInterface>(op))
      return;
    for (const ostrel::analysis::MemoryDependence &dep :
         analysis.getDependences(op))
      record(op, dep); // op depends on dep.sourceOp; see dep.kind
  });
  markAllAnalysesPreserved();
}
// README-SNIPPET-END get-analysis

/// Runs after a pass that preserved the analysis: the analysis must still be
/// cached, and getAnalysis must hand out that same object instead of building
/// a new one. Preserves it in turn.
class CheckCachedAnalysisPass
    : public PassWrapper<CheckCachedAnalysisPass, OperationPass<func::FuncOp>> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(CheckCachedAnalysisPass)

  explicit CheckCachedAnalysisPass(RecordSink &sink) : sink(sink) {}
  StringRef getArgument() const override { return "test-check-cached-deps"; }

  void runOnOperation() override {
    StringRef name = getOperation().getSymName();
    auto cached = getCachedAnalysis<MemoryDependenceAnalysis>();
    if (!cached) {
      sink.addNote((name + ": analysis not cached").str());
      return;
    }
    if (&cached->get() != &getAnalysis<MemoryDependenceAnalysis>())
      sink.addNote((name + ": getAnalysis built a second analysis").str());
    markAllAnalysesPreserved();
  }

private:
  RecordSink &sink;
};

/// Replaces every affine.load by a copy tagged with a prime ("L" becomes
/// "L'"), tells the analysis with replaceOp, and keeps it: the next passes
/// must see the renamed table, not a rebuilt one.
class ReplaceLoadsPass
    : public PassWrapper<ReplaceLoadsPass, OperationPass<func::FuncOp>> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ReplaceLoadsPass)

  StringRef getArgument() const override { return "test-replace-loads"; }

  void runOnOperation() override {
    auto &analysis = getAnalysis<MemoryDependenceAnalysis>();
    getOperation().walk([&](affine::AffineLoadOp load) {
      OpBuilder builder(load);
      Operation *copy = builder.clone(*load);
      copy->setAttr("tag", builder.getStringAttr(getTag(load).str() + "'"));
      load->replaceAllUsesWith(copy);
      analysis.replaceOp(load, copy);
      load->erase();
    });
    markAnalysesPreserved<MemoryDependenceAnalysis>();
  }
};

/// Functions of several shapes; each is analysed on its own thread when the
/// thread pool has room.
constexpr const char *kModule = R"mlir(
  func.func @shift(%A: memref<10xf32>) {
    affine.for %i = 0 to 9 {
      %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
      affine.store %v, %A[%i + 1] {tag = "S"} : memref<10xf32>
    } {tag = "i"}
    return
  }
  func.func @same_iteration(%A: memref<10x10xf32>) {
    affine.for %i = 0 to 10 {
      affine.for %j = 0 to 10 {
        %v = affine.load %A[%i, %j] {tag = "L"} : memref<10x10xf32>
        affine.store %v, %A[%i, %j] {tag = "S"} : memref<10x10xf32>
      } {tag = "j"}
    } {tag = "i"}
    return
  }
  func.func @separate_nests(%A: memref<10xf32>, %B: memref<10xf32>) {
    affine.for %i = 0 to 10 {
      %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
    }
    affine.for %i = 0 to 10 {
      %c = arith.constant 0.0 : f32
      affine.store %c, %A[%i] {tag = "S"} : memref<10xf32>
    }
    return
  }
  func.func @no_loops(%A: memref<10xf32>) {
    %c0 = arith.constant 0 : index
    %v = affine.load %A[%c0] {tag = "L"} : memref<10xf32>
    affine.store %v, %A[%c0] {tag = "S"} : memref<10xf32>
    return
  }
  func.func @symbolic(%A: memref<?xf32>, %n: index) {
    affine.for %i = 0 to %n {
      %v = affine.load %A[%i] {tag = "L"} : memref<?xf32>
      affine.store %v, %A[%i + symbol(%n)] {tag = "S"} : memref<?xf32>
    } {tag = "i"}
    return
  }
  func.func private @declaration(%A: memref<10xf32>)
  func.func @triangular(%A: memref<10x10xf32>) {
    affine.for %i = 0 to 10 {
      affine.for %j = 0 to affine_map<(d0) -> (d0)>(%i) {
        %v = affine.load %A[%j, %i] {tag = "L"} : memref<10x10xf32>
        affine.store %v, %A[%i, %j] {tag = "S"} : memref<10x10xf32>
      } {tag = "j"}
    } {tag = "i"}
    return
  }
)mlir";

/// Returns the records of a directly built analysis of `func`, in the order
/// in which the pass walks them.
std::vector<std::string> directRecords(func::FuncOp func) {
  MemoryDependenceAnalysis analysis(func);
  std::vector<std::string> records;
  func.walk([&](Operation *op) {
    if (!isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(op))
      return;
    for (const MemoryDependence &dep : analysis.getDependences(op))
      records.push_back(describe(op, dep));
  });
  return records;
}

TEST(AnalysisManagerTest, ThreadedPipelineSeesTheDirectAnalysis) {
  auto context = makeContext();
  context->enableMultithreading(true);
  auto module = parseModule(*context, kModule);
  ASSERT_TRUE(module);

  RecordSink sink;
  PassManager pm(context.get());
  OpPassManager &functionPM = pm.nest<func::FuncOp>();
  functionPM.addPass(std::make_unique<CollectDependencesPass>(sink));
  functionPM.addPass(std::make_unique<CheckCachedAnalysisPass>(sink));
  ASSERT_TRUE(succeeded(pm.run(*module)));

  EXPECT_EQ(sink.notes, std::vector<std::string>());
  unsigned functionsWithBodies = 0;
  for (func::FuncOp func : module->getOps<func::FuncOp>()) {
    if (func.isDeclaration())
      continue;
    ++functionsWithBodies;
    SCOPED_TRACE(func.getSymName().str());
    std::vector<std::string> expected = directRecords(func);
    auto it = sink.records.find(func.getSymName());
    std::vector<std::string> seen =
        it == sink.records.end() ? std::vector<std::string>() : it->second;
    EXPECT_EQ(seen, expected);
  }
  EXPECT_EQ(functionsWithBodies, 6u);

  // Pin a few records down, so that equal but empty tables would not pass.
  using Records = std::vector<std::string>;
  EXPECT_EQ(sink.records["shift"], (Records{"L: S H i[1,1]", "S: L N"}));
  EXPECT_EQ(sink.records["same_iteration"],
            (Records{"L: S N", "L: S N", "S: L N", "S: L N",
                     "S: L H i[0,0] j[0,0]"}));
  EXPECT_EQ(sink.records.count("separate_nests"), 0u);
  EXPECT_EQ(sink.records.count("no_loops"), 0u);
}

TEST(AnalysisManagerTest, PreservedAcrossRewritesWithReplaceOp) {
  auto context = makeContext();
  context->enableMultithreading(true);
  auto module = parseModule(*context, kModule);
  ASSERT_TRUE(module);
  // What the passes must see: the records of the original IR, with the loads
  // renamed.
  llvm::StringMap<std::vector<std::string>> expected;
  for (func::FuncOp func : module->getOps<func::FuncOp>()) {
    for (std::string record : directRecords(func)) {
      if (record.compare(0, 3, "L: ") == 0)
        record.insert(1, "'");
      size_t source = record.find(": L ");
      if (source != std::string::npos)
        record.insert(source + 3, "'");
      expected[func.getSymName()].push_back(record);
    }
  }

  RecordSink sink;
  PassManager pm(context.get());
  OpPassManager &functionPM = pm.nest<func::FuncOp>();
  functionPM.addPass(std::make_unique<ReplaceLoadsPass>());
  functionPM.addPass(std::make_unique<CheckCachedAnalysisPass>(sink));
  functionPM.addPass(std::make_unique<CollectDependencesPass>(sink));
  ASSERT_TRUE(succeeded(pm.run(*module)));

  EXPECT_EQ(sink.notes, std::vector<std::string>());
  for (func::FuncOp func : module->getOps<func::FuncOp>()) {
    SCOPED_TRACE(func.getSymName().str());
    EXPECT_EQ(sink.records[func.getSymName()], expected[func.getSymName()]);
  }
  EXPECT_EQ(sink.records["shift"],
            (std::vector<std::string>{"L': S H i[1,1]", "S: L' N"}));
}

} // namespace
