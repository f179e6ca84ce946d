//===- IterationDomainsTest.cpp - Domains and relations of accesses -------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The iteration domains and access relations that the exact tests build:
// MLIR's own wherever MLIR is right, and the union of disjuncts of an else
// region, point by point.
//
//===----------------------------------------------------------------------===//

#include "IterationDomains.h"

#include "PolyBenchKernels.h"
#include "RandomAffineProgram.h"
#include "TestIR.h"

#include "mlir/Dialect/Affine/Analysis/Utils.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/GPU/IR/GPUDialect.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "gtest/gtest.h"

#include <functional>

using namespace mlir;
using namespace mlir::affine;
using namespace ostrel::analysis::detail;
using namespace ostrel::test;

namespace {

/// Returns the location of `op`, as MLIR prints it.
std::string getLocationText(Operation *op) {
  std::string text;
  llvm::raw_string_ostream os(text);
  op->getLoc().print(os);
  return text;
}

/// Checks that the domain and relation of every affine memory operation of
/// `root` outside else regions are MLIR's own; returns how many it checked.
unsigned checkMatchesMLIR(Operation *root, const std::string &where) {
  unsigned checked = 0;
  root->walk([&](Operation *op) {
    if (!isa<AffineReadOpInterface, AffineWriteOpInterface>(op) ||
        isInElseRegion(op))
      return;
    MemRefAccess access(op);
    presburger::IntegerRelation expected(
        presburger::PresburgerSpace::getRelationSpace());
    if (failed(access.getAccessRelation(expected)))
      return;
    SmallVector<FlatAffineValueConstraints, 1> domains;
    ASSERT_TRUE(succeeded(getIterationDomains(op, 8, domains))) << where;
    ASSERT_EQ(domains.size(), 1u) << where;
    presburger::IntegerRelation relation(
        presburger::PresburgerSpace::getRelationSpace());
    ASSERT_TRUE(succeeded(getAccessRelation(access, domains[0], relation)));
    EXPECT_EQ(relation.getNumDomainVars(), expected.getNumDomainVars())
        << where;
    EXPECT_EQ(relation.getNumRangeVars(), expected.getNumRangeVars()) << where;
    EXPECT_TRUE(relation.isEqual(expected))
        << where << ": the relation of the access at " << getLocationText(op)
        << " is not MLIR's";
    ++checked;
  });
  return checked;
}

TEST(IterationDomainsTest, MLIRsOwnOutsideElseRegions) {
  auto context = makeKernelContext();
  unsigned checked = 0;
  for (const std::string &path :
       ostrel::support::listPolyBenchKernels(OSTREL_POLYBENCH_DIR)) {
    OwningOpRef<ModuleOp> module =
        parseSourceFile<ModuleOp>(path, ParserConfig(context.get()));
    ASSERT_TRUE(module) << path;
    checked += checkMatchesMLIR(*module, path);
  }
  auto randomContext = makeContext();
  randomContext->loadDialect<gpu::GPUDialect>();
  ostrel::test::RandomProgramOptions options;
  options.allConstructs = true;
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    RandomProgram program = generateRandomAffineProgram(seed, options);
    OwningOpRef<ModuleOp> module = parseModule(*randomContext, program.text);
    ASSERT_TRUE(module);
    checked += checkMatchesMLIR(*module, "seed " + std::to_string(seed));
  }
  EXPECT_GT(checked, 2000u);
}

// The union of an else region's disjuncts holds exactly the iterations where
// the condition fails, checked point by point over the loops' ranges.
TEST(IterationDomainsTest, ElseRegionsAreUnionsOfNegations) {
  struct Case {
    const char *name;
    const char *condition;
    /// Whether the else region runs at (i, j), both in [0, 8).
    std::function<bool(int64_t, int64_t)> runsElse;
    unsigned numDisjuncts;
  };
  const Case cases[] = {
      {"one inequality", "(d0, d1) : (d0 - 5 >= 0)",
       [](int64_t i, int64_t) { return i < 5; }, 1},
      {"an equality", "(d0, d1) : (d0 - 3 == 0)",
       [](int64_t i, int64_t) { return i != 3; }, 2},
      {"a full tile", "(d0, d1) : (-d0 + 5 >= 0, -d1 + 3 >= 0)",
       [](int64_t i, int64_t j) { return i > 5 || j > 3; }, 2},
      {"never", "(d0, d1) : (d0 >= 0)", [](int64_t, int64_t) { return false; },
       0},
      {"a local", "(d0, d1) : ((d0 + d1) mod 2 == 0)",
       // The residue is never negative: one disjunct is empty.
       [](int64_t i, int64_t j) { return (i + j) % 2 != 0; }, 1},
  };
  auto context = makeContext();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string("func.func @f(%A: memref<8xf32>) {\n"
                                   "  affine.for %i = 0 to 8 {\n"
                                   "    affine.for %j = 0 to 8 {\n"
                                   "      affine.if affine_set<") +
                       c.condition +
                       ">(%i, %j) {\n"
                       "      } else {\n"
                       "        %v = affine.load %A[%i] {tag = \"L\"} : "
                       "memref<8xf32>\n"
                       "      }\n    }\n  }\n  return\n}\n";
    OwningOpRef<ModuleOp> module = parseModule(*context, text);
    ASSERT_TRUE(module);
    Operation *load = findTagged(*module, "L");
    ASSERT_TRUE(isInElseRegion(load));
    SmallVector<FlatAffineValueConstraints, 2> domains;
    ASSERT_TRUE(succeeded(getIterationDomains(load, 8, domains)));
    EXPECT_EQ(domains.size(), c.numDisjuncts);
    for (int64_t i = 0; i < 8; ++i) {
      for (int64_t j = 0; j < 8; ++j) {
        bool inUnion = llvm::any_of(domains, [&](const auto &domain) {
          EXPECT_EQ(domain.getNumDimVars(), 2u);
          return domain.containsPointNoLocal({i, j}).has_value();
        });
        EXPECT_EQ(inUnion, c.runsElse(i, j)) << "at (" << i << ", " << j << ")";
      }
    }
  }
}

// Else regions within else regions combine their disjuncts; beyond the cap
// there is no domain.
TEST(IterationDomainsTest, NestedElseRegionsCombine) {
  auto context = makeContext();
  OwningOpRef<ModuleOp> module = parseModule(*context, R"mlir(
    func.func @f(%A: memref<8xf32>) {
      affine.for %i = 0 to 8 {
        affine.for %j = 0 to 8 {
          affine.if affine_set<(d0, d1) : (d0 - 2 >= 0, d1 - 2 >= 0)>(%i, %j) {
          } else {
            affine.if affine_set<(d0, d1) : (-d0 + 5 >= 0, -d1 + 5 >= 0)>(%i, %j) {
            } else {
              %v = affine.load %A[%i] {tag = "L"} : memref<8xf32>
            }
          }
        }
      }
      return
    })mlir");
  ASSERT_TRUE(module);
  Operation *load = findTagged(*module, "L");
  SmallVector<FlatAffineValueConstraints, 4> domains;
  ASSERT_TRUE(succeeded(getIterationDomains(load, 8, domains)));
  // (i < 2 or j < 2) and (i > 5 or j > 5): i < 2 with i > 5 is empty.
  EXPECT_EQ(domains.size(), 2u);
  for (int64_t i = 0; i < 8; ++i)
    for (int64_t j = 0; j < 8; ++j)
      EXPECT_EQ(
          llvm::any_of(domains,
                       [&](const auto &domain) {
                         return domain.containsPointNoLocal({i, j}).has_value();
                       }),
          (i < 2 || j < 2) && (i > 5 || j > 5))
          << "at (" << i << ", " << j << ")";
  EXPECT_TRUE(failed(getIterationDomains(load, 1, domains)));
}

} // namespace

namespace {

// A vector access touches a box of elements from its subscripts on: along
// the memref's last dimensions, one per dimension of the vector.
TEST(IterationDomainsTest, VectorAccessesTouchEveryLane) {
  struct Case {
    const char *name;
    const char *access;
    /// Whether the access at iteration `i` touches element (row, column);
    /// rank-1 memrefs use `column` only.
    std::function<bool(int64_t, int64_t, int64_t)> touches;
  };
  const Case cases[] = {
      {"four lanes",
       "affine.vector_load %A[%i + 1] : memref<64xf32>, "
       "vector<4xf32>",
       [](int64_t i, int64_t, int64_t c) { return c >= i + 1 && c <= i + 4; }},
      {"a 2x3 box",
       "affine.vector_load %B[%i, 2 * %i] : memref<32x32xf32>, vector<2x3xf32>",
       [](int64_t i, int64_t r, int64_t c) {
         return r >= i && r <= i + 1 && c >= 2 * i && c <= 2 * i + 2;
       }},
      {"a row of a 2-D memref",
       "affine.vector_load %B[%i, %i] : memref<32x32xf32>, vector<4xf32>",
       [](int64_t i, int64_t r, int64_t c) {
         return r == i && c >= i && c <= i + 3;
       }},
      {"an element of a memref of vectors",
       "affine.load %V[%i] : memref<16xvector<4xf32>>",
       [](int64_t i, int64_t, int64_t c) { return c == i; }},
  };
  auto context = makeContext();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text =
        std::string("func.func @f(%A: memref<64xf32>, %B: memref<32x32xf32>, "
                    "%V: memref<16xvector<4xf32>>) {\n"
                    "  affine.for %i = 0 to 8 {\n    %v = ") +
        c.access + " \n  }\n  return\n}\n";
    OwningOpRef<ModuleOp> module = parseModule(*context, text);
    ASSERT_TRUE(module);
    Operation *load = nullptr;
    module->walk([&](AffineReadOpInterface read) { load = read; });
    presburger::IntegerRelation relation(
        presburger::PresburgerSpace::getRelationSpace());
    ASSERT_TRUE(succeeded(MemRefAccess(load).getAccessRelation(relation)));
    ASSERT_TRUE(succeeded(addVectorLanes(load, relation)));
    unsigned rank = relation.getNumRangeVars();
    ASSERT_EQ(relation.getNumDomainVars(), 1u);
    for (int64_t i = 0; i < 8; ++i) {
      for (int64_t row = 0; row < (rank == 2 ? 32 : 1); ++row) {
        for (int64_t column = 0; column < 40; ++column) {
          SmallVector<int64_t, 3> point = {i};
          if (rank == 2)
            point.push_back(row);
          point.push_back(column);
          EXPECT_EQ(relation.containsPointNoLocal(point).has_value(),
                    c.touches(i, row, column))
              << "at i = " << i << ", element (" << row << ", " << column
              << ")";
        }
      }
    }
  }
}

} // namespace
