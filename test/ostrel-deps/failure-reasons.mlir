// Every Failure record says why, with what the reason is about: one function
// per reason of the closed list, in the text listing, in JSON and in the
// summary, whose hints name the standard pass that removes the cause. Each
// hint is checked: after the pass, the function has no Failure left.
// RUN: ostrel-deps %s | FileCheck %s
// RUN: ostrel-deps --format=json %s | %python %S/Inputs/check-failure-reasons.py
// RUN: ostrel-deps --summary %s | FileCheck %s --check-prefix=SUMMARY
// RUN: ostrel-opt --affine-fold-memref-alias-ops %s | ostrel-deps --summary --function=views --function=row_views | FileCheck %s --check-prefix=FOLDED
// FOLDED-NOT: Failure (
// FOLDED-NOT: hint:

// Else regions are exact up to 64 disjuncts of their domain; these nested
// ones have 9 x 8.
// CHECK-LABEL: func @else_region
// CHECK:       <- #0  WAR  depth 1  loop-carried    Failure  else-region: in the else region of the affine.if at {{.*}}failure-reasons.mlir:[[@LINE+6]]:9
func.func @else_region(%A: memref<16xf32>) {
  affine.for %i = 0 to 8 {
    affine.for %j = 0 to 8 {
      affine.if affine_set<(d0) : (d0 - 1 >= 0, d0 - 2 >= 0, d0 - 3 >= 0, d0 - 4 >= 0, d0 - 5 >= 0, d0 - 6 >= 0, d0 - 7 >= 0, d0 - 8 >= 0, d0 - 9 >= 0)>(%i) {
      } else {
        affine.if affine_set<(d0) : (d0 - 1 >= 0, d0 - 2 >= 0, d0 - 3 >= 0, d0 - 4 >= 0, d0 - 5 >= 0, d0 - 6 >= 0, d0 - 7 >= 0, d0 - 8 >= 0)>(%j) {
        } else {
          %v = affine.load %A[%i] : memref<16xf32>
          affine.store %v, %A[%i + 1] : memref<16xf32>
        }
      }
    }
  }
  return
}

// CHECK-LABEL: func @vector
// CHECK:       <- #1  RAW  depth 1  loop-carried    Failure  vector-access: #1 (affine.vector_store) accesses a vector of elements
func.func @vector(%A: memref<64xf32>) {
  affine.for %i = 0 to 60 {
    %v = affine.vector_load %A[%i] : memref<64xf32>, vector<2x4xf32>
    affine.vector_store %v, %A[%i + 1] : memref<64xf32>, vector<2x4xf32>
  }
  return
}

// A basis that is no constant: no division of an affine map. (With constant
// bases, the subscripts are exact.) No standard pass makes it affine.
// CHECK-LABEL: func @delinearize
// CHECK:       <- #1  RAW  depth 1  loop-carried    Failure  opaque-subscript: a subscript of #0 (affine.load) uses %0#1, defined by affine.delinearize_index at {{.*}}failure-reasons.mlir:[[@LINE+3]]:12
func.func @delinearize(%A: memref<64xf32>, %n: index) {
  affine.for %i = 0 to 63 {
    %q:2 = affine.delinearize_index %i into (8, %n) : index, index
    %v = affine.load %A[%q#1] : memref<64xf32>
    affine.store %v, %A[%i + 1] : memref<64xf32>
  }
  return
}

// CHECK-LABEL: func @scope_in_loop
// CHECK:       <- #1  RAW  depth 1  loop-carried    Failure  nested-affine-scope: in the affine scope of the gpu.launch at {{.*}}failure-reasons.mlir:[[@LINE+4]]:5, inside a loop
func.func @scope_in_loop(%A: memref<4x8xf32>) {
  %c1 = arith.constant 1 : index
  affine.for %i = 0 to 4 {
    gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %c1)
               threads(%tx, %ty, %tz) in (%sx = %c1, %sy = %c1, %sz = %c1) {
      affine.for %k = 1 to 8 {
        %v = affine.load %A[%i, %k - 1] : memref<4x8xf32>
        affine.store %v, %A[%i, %k] : memref<4x8xf32>
      }
      gpu.terminator
    }
  }
  return
}

// CHECK-LABEL: func @wide_loop
// CHECK:       <- #1  WAR  depth 1  loop-carried    Failure  unrepresentable-span: L0 at {{.*}}failure-reasons.mlir:[[@LINE+3]]:3 spans more than INT64_MAX or has a step below 1
func.func @wide_loop(%A: memref<?xf32>) {
  %cf = arith.constant 1.0 : f32
  affine.for %i = -9223372036854775807 to 9223372036854775807 {
    affine.store %cf, %A[%i] : memref<?xf32>
    %v = affine.load %A[-%i] : memref<?xf32>
  }
  return
}

// A row view made from the induction variable names another row in each
// iteration of the outer loop.
// CHECK-LABEL: func @row_views
// CHECK:       <- #1  RAW  depth 1  loop-carried  Failure        varying-memref: %subview, defined by memref.subview at {{.*}}failure-reasons.mlir:[[@LINE+3]]:12, the memref of #1 (affine.store), may name different memory in different iterations of L0
func.func @row_views(%A: memref<8x8xf32>) {
  affine.for %i = 0 to 8 {
    %row = memref.subview %A[%i, 0] [1, 8] [1, 1] : memref<8x8xf32> to memref<8xf32, strided<[1], offset: ?>>
    affine.for %j = 0 to 7 {
      %v = affine.load %row[%j] : memref<8xf32, strided<[1], offset: ?>>
      affine.store %v, %row[%j + 1] : memref<8xf32, strided<[1], offset: ?>>
    }
  }
  return
}

// Two buffers swapped in iter_args.
// CHECK-LABEL: func @swapped
// CHECK:       <- #1  RAW  depth 1  loop-carried    Failure  varying-memref: %arg4, an argument of affine.for at {{.*}}failure-reasons.mlir:[[@LINE+2]]:10, the memref of #1 (affine.store), may name different memory in different iterations of L0
func.func @swapped(%A: memref<8xf32>, %B: memref<8xf32>) {
  %r:2 = affine.for %i = 0 to 8 iter_args(%x = %A, %y = %B) -> (memref<8xf32>, memref<8xf32>) {
    %v = affine.load %x[%i] : memref<8xf32>
    affine.store %v, %y[%i] : memref<8xf32>
    affine.yield %y, %x : memref<8xf32>, memref<8xf32>
  }
  return
}

// Views of one buffer, one of a dynamic offset. (With static layouts, their
// pairs are exact.)
// CHECK-LABEL: func @views
// CHECK:       <- #1  RAW  depth 1  loop-carried    Failure  may-alias: %subview_0 (of #1) and %subview (of #0) may name the same memory: views of %arg0
func.func @views(%A: memref<100xf32>, %o: index) {
  %s0 = memref.subview %A[0] [50] [1] : memref<100xf32> to memref<50xf32, strided<[1]>>
  %s1 = memref.subview %A[%o] [50] [1] : memref<100xf32> to memref<50xf32, strided<[1], offset: ?>>
  affine.for %i = 0 to 50 {
    %v = affine.load %s0[%i] : memref<50xf32, strided<[1]>>
    affine.store %v, %s1[%i] : memref<50xf32, strided<[1], offset: ?>>
  }
  return
}

// Bounds that follow the outer loop: two iterations of %j lie more than
// INT64_MAX apart, which the bound over the domain finds before MLIR's 64-bit
// distance bounds would wrap around.
// CHECK-LABEL: func @wrapped
// CHECK:       <- #1  WAR  depth 1  loop-carried    Failure{{ +}}unrepresentable-span: L1 at {{.*}}failure-reasons.mlir:132:5 spans more than INT64_MAX or has a step below 1
func.func @wrapped(%A: memref<?xf32>) {
  %cf = arith.constant 1.0 : f32
  affine.for %i = 0 to 3 {
    affine.for %j = affine_map<(d0) -> (d0 * -4611686018427387904)>(%i)
        to affine_map<(d0) -> (d0 * 4611686018427387904)>(%i) {
      affine.store %cf, %A[%j] : memref<?xf32>
      %v = affine.load %A[-%j] : memref<?xf32>
    }
  }
  return
}

// A semi-affine subscript, which MLIR's test does not decide.
// CHECK-LABEL: func @semi_affine
// CHECK:       <- #1  RAW  depth 1  loop-carried    Failure  mlir-undecided: MLIR's test could not decide
func.func @semi_affine(%A: memref<?xf32>, %n: index) {
  affine.for %i = 0 to 10 {
    %v = affine.load %A[%i * symbol(%n)] : memref<?xf32>
    affine.store %v, %A[%i] : memref<?xf32>
  }
  return
}

// SUMMARY-LABEL: func @else_region
// SUMMARY:       L0  affine.for %arg1  depth 1  unknown  {{[0-9]+}} Failure ({{[0-9]+}} else-region)
// SUMMARY-NOT:   hint:
// SUMMARY-LABEL: func @vector
// SUMMARY:       3 Failure (3 vector-access)
// SUMMARY-LABEL: func @delinearize
// SUMMARY:       L0  affine.for %arg2  depth 1  unknown  2 Failure (2 opaque-subscript)
// SUMMARY-NOT:   hint:
// SUMMARY-LABEL: func @scope_in_loop
// SUMMARY:       L0  affine.for %arg1   depth 1  unknown  1 Failure (1 nested-affine-scope), 2 untested (around an affine scope)
// SUMMARY:       L1  affine.for %arg14  depth 2  unknown  3 Failure (3 nested-affine-scope)
// SUMMARY-LABEL: func @wide_loop
// SUMMARY:       3 Failure (3 unrepresentable-span)
// SUMMARY-LABEL: func @row_views
// SUMMARY:       L0  affine.for %arg1  depth 1  unknown     3 Failure (3 varying-memref)
// SUMMARY:       hint: --affine-fold-memref-alias-ops folds memref.subview into the affine accesses: it removes the cause of 2 Failure records (varying-memref)
// SUMMARY-LABEL: func @swapped
// SUMMARY:       L0  affine.for %arg2  depth 1  sequential  carries %arg3
// SUMMARY-NOT:   hint:
// SUMMARY-LABEL: func @views
// SUMMARY:       2 Failure (2 may-alias)
// SUMMARY:       hint: --affine-fold-memref-alias-ops folds memref.subview into the affine accesses: it removes the cause of 3 Failure records (may-alias)
// SUMMARY-LABEL: func @wrapped
// SUMMARY:       3 Failure (3 unrepresentable-span)
// SUMMARY-LABEL: func @semi_affine
// SUMMARY:       2 Failure (2 mlir-undecided)
