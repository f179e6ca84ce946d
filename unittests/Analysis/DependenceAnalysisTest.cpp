//===- DependenceAnalysisTest.cpp - Dependence table construction ---------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "Support/TestIR.h"
#include "gtest/gtest.h"

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

TEST(DependenceAnalysisTest, LoadStoreInOneLoop) {
  auto context = makeContext();
  auto module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<10xf32>) {
      affine.for %i = 0 to 9 {
        %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
        affine.store %v, %A[%i + 1] {tag = "S"} : memref<10xf32>
      }
      return
    })mlir");
  ASSERT_TRUE(module);
  MemoryDependenceAnalysis analysis(getFirstFunction(*module));
  Operation *load = findTagged(*module, "L");
  Operation *store = findTagged(*module, "S");
  ArrayRef<MemoryDependence> loadDeps = analysis.getDependences(load);
  ASSERT_EQ(loadDeps.size(), 1u);
  EXPECT_EQ(loadDeps[0].sourceOp, store);
  EXPECT_EQ(loadDeps[0].kind, affine::DependenceResult::HasDependence);
  ASSERT_EQ(loadDeps[0].components.size(), 1u);
  EXPECT_EQ(loadDeps[0].components[0].lb, 1);
  EXPECT_EQ(loadDeps[0].components[0].ub, 1);
}

} // namespace
