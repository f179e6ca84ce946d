// Found by the random program tests (seed 27173, cut down to the pair that
// fails): on these two accesses in a four-deep nest with bounds that follow
// outer loops and a step of 3, MLIR 22's dependence test aborts with "LLVM
// ERROR: out of memory" within a second, at depth 1 (mlir-opt-22
// --test-memref-dependence-check aborts the same way). The tool reports the
// function as an error and the other one in full, and exits 1.
// RUN: %limit_memory not ostrel-deps %s > %t.out 2> %t.err
// RUN: FileCheck %s --check-prefix=ERR < %t.err
// RUN: FileCheck %s < %t.out

// ERR: generated-out-of-memory.mlir:[[@LINE+4]]:1: error: analysis of @triangular_step did not complete: LLVM ERROR: out of memory
// ERR-NOT: error:
// CHECK:      func @triangular_step
// CHECK-NEXT:   analysis failed: LLVM ERROR: out of memory
func.func @triangular_step(%A: memref<32xf32>) {
  %cf = arith.constant 1.5 : f32
  affine.for %i0 = 1 to 5 {
    affine.for %i1 = 0 to 6 step 3 {
      affine.for %i2 = 2 to affine_map<(d0) -> (d0 + 3)>(%i0) {
        affine.for %i3 = 0 to affine_map<(d0) -> (d0 + 3)>(%i2) {
          affine.store %cf, %A[%i3 + %i1 * 2] : memref<32xf32>
          %v = affine.load %A[%i0 * 2 + %i2 + 3] : memref<32xf32>
        }
      }
    }
  }
  return
}

// CHECK:      func @healthy
// CHECK-NEXT:   #0  affine.load   read   %arg0[%arg1 - 1]  in L0
// CHECK-NEXT:       <- #1  RAW  depth 1  loop-carried  HasDependence  L0[1, 1]
func.func @healthy(%A: memref<10xf32>) {
  affine.for %i = 1 to 10 {
    %v = affine.load %A[%i - 1] : memref<10xf32>
    affine.store %v, %A[%i] : memref<10xf32>
  }
  return
}
