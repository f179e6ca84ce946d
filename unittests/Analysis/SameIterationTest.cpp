//===- SameIterationTest.cpp - Same-iteration ordering records ------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "DependenceTestSupport.h"
#include "gtest/gtest.h"

using namespace ostrel::test;

namespace {

TEST(SameIterationTest, InLoopBodies) {
  checkTables({
      // The record follows the pair's loop-carried record; the store gets
      // none for the load, which does not come first.
      {"store then load of one element",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.store %c, %A[%i] {tag = "S"} : memref<10xf32>
           %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S H i[0,0]"}, {"S", "L N"}}},

      {"unequal subscripts",
       R"mlir(
       func.func @f(%A: memref<11xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.store %c, %A[%i] {tag = "S"} : memref<11xf32>
           %v = affine.load %A[%i + 1] {tag = "L"} : memref<11xf32>
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N"}, {"S", "L H i[1,1]"}}},

      // Reads qualify too; each record sits right after the loop-carried
      // record of its own source.
      {"three loads of one element",
       R"mlir(
       func.func @f(%A: memref<10xf32>) {
         affine.for %i = 0 to 9 {
           %a = affine.load %A[%i] {tag = "L1"} : memref<10xf32>
           %b = affine.load %A[%i] {tag = "L2"} : memref<10xf32>
           %c = affine.load %A[%i] {tag = "L3"} : memref<10xf32>
         } {tag = "i"}
         return
       })mlir",
       {{"L1", "L2 N; L3 N"},
        {"L2", "L1 N; L1 H i[0,0]; L3 N"},
        {"L3", "L1 N; L1 H i[0,0]; L2 N; L2 H i[0,0]"}}},

      // Made at depth 2 only, with the outer loop's component first.
      {"two-deep nest",
       R"mlir(
       func.func @f(%A: memref<10x10xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.for %j = 0 to 9 {
             affine.store %c, %A[%i, %j] {tag = "S"} : memref<10x10xf32>
             %v = affine.load %A[%i, %j] {tag = "L"} : memref<10x10xf32>
           } {tag = "j"}
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S N; S H i[0,0] j[0,0]"}, {"S", "L N; L N"}}},

      // The store's ancestor in the i loop's block is the inner loop. The
      // store as destination has two loops, so the reverse pair gets none.
      {"store in an inner loop, load after it",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.for %j = 0 to 9 {
             affine.store %c, %A[%i] {tag = "S"} : memref<10xf32>
           } {tag = "j"}
           %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S H i[0,0]"}, {"S", "L N"}}},

      // The loops under an affine.if count, so both components are made.
      {"inner loop under an affine.if",
       R"mlir(
       func.func @f(%A: memref<10x10xf32>, %n: index, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.if affine_set<(d0) : (d0 - 1 >= 0)>(%n) {
             affine.for %j = 0 to 9 {
               affine.store %c, %A[%i, %j] {tag = "S"} : memref<10x10xf32>
               %v = affine.load %A[%i, %j] {tag = "L"} : memref<10x10xf32>
             } {tag = "j"}
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S N; S H i[0,0] j[0,0]"}, {"S", "L N; L N"}}},
  });
}

TEST(SameIterationTest, CommonParentRegions) {
  checkTables({
      // Each region of the affine.if holds only one of the two: no
      // same-iteration record. The store writes A[i] for i >= 4 only, where
      // the load reads none.
      {"then region and else region",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.if affine_set<(d0) : (d0 - 4 >= 0)>(%i) {
             affine.store %c, %A[%i] {tag = "S"} : memref<10xf32>
           } else {
             %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N"}, {"S", "L N"}}},

      // The components name the affine.for loops, not the affine.if.
      {"one then region, with an else region",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.if affine_set<(d0) : (d0 - 4 >= 0)>(%i) {
             affine.store %c, %A[%i] {tag = "S"} : memref<10xf32>
             %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
           } else {
             %z = arith.addf %c, %c : f32
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S H i[0,0]"}, {"S", "L N"}}},

      {"one then region, no else region",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           affine.if affine_set<(d0) : (d0 - 4 >= 0)>(%i) {
             affine.store %c, %A[%i] {tag = "S"} : memref<10xf32>
             %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S H i[0,0]"}, {"S", "L N"}}},

      // The innermost block that holds both is the execute_region's: the
      // store comes first there, whatever operation stands around the two.
      {"inside one non-affine operation",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %c: f32) {
         affine.for %i = 0 to 9 {
           scf.execute_region {
             affine.store %c, %A[%i] {tag = "S"} : memref<10xf32>
             %v = affine.load %A[%i] {tag = "L"} : memref<10xf32>
             scf.yield
           }
         } {tag = "i"}
         return
       })mlir",
       {{"L", "S N; S H i[0,0]"}, {"S", "L N"}}},

      // affine.parallel is no affine.for: the two share no loop at all, even
      // with a loop elsewhere in the function.
      {"only under affine.parallel",
       R"mlir(
       func.func @f(%A: memref<10xf32>, %B: memref<10xf32>, %c: f32) {
         affine.parallel (%p) = (0) to (9) {
           affine.store %c, %A[%p] {tag = "S"} : memref<10xf32>
           %v = affine.load %A[%p] {tag = "L"} : memref<10xf32>
         }
         affine.for %i = 0 to 9 {
           affine.store %c, %B[%i] : memref<10xf32>
         }
         return
       })mlir",
       {{"L", ""}, {"S", ""}}},
  });
}

} // namespace
