// Found by the random program tests, each cut down to the pair that fails:
// on these functions MLIR 22's dependence test aborts with "LLVM ERROR: out
// of memory" within a second (mlir-opt-22 --test-memref-dependence-check
// aborts the same way). Two accesses in a four-deep nest suffice, with bounds
// that follow outer loops or with affine.if guards, and a step of 3. The
// tool reports each as an error, the other functions in full, and exits 1.
// RUN: %limit_memory not ostrel-deps %s > %t.out 2> %t.err
// RUN: FileCheck %s --check-prefix=ERR < %t.err
// RUN: FileCheck %s < %t.out

// ERR: generated-out-of-memory.mlir:[[@LINE+7]]:1: error: analysis of @triangular_step did not complete: LLVM ERROR: out of memory
// ERR: generated-out-of-memory.mlir:{{[0-9]+}}:1: error: analysis of @guarded_2d did not complete: LLVM ERROR: out of memory
// ERR-NOT: error:

// Seed 27173, at depth 1.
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

// Seed 269516, at depth 1: constant bounds, two affine.if guards.
// CHECK:      func @guarded_2d
// CHECK-NEXT:   analysis failed: LLVM ERROR: out of memory
func.func @guarded_2d(%B: memref<16x16xf32>) {
  %cf = arith.constant 1.5 : f32
  affine.for %i0 = 0 to 4 {
    affine.for %i1 = 0 to 3 {
      affine.for %i2 = 2 to 5 {
        affine.for %i3 = 0 to 8 step 3 {
          affine.if affine_set<(d0, d1) : (d0 + d1 - 4 >= 0)>(%i3, %i2) {
            affine.store %cf, %B[%i0 - %i3 * 2 + 3, -%i0 + %i2 + 4] : memref<16x16xf32>
            affine.if affine_set<(d0) : (d0 * 2 >= 0)>(%i3) {
              %v = affine.load %B[%i1 * 2 + 4, %i0 + %i3 * 2 + 5] : memref<16x16xf32>
            }
          }
        }
      }
    }
  }
  return
}

// Seed 234962, at depth 1, for two loads: the pair has an else region, which
// the table answers with its own exact test, so MLIR's test, which runs out
// of memory on it, is not asked.
// CHECK:      func @parallel_else
// CHECK-NEXT:   #0  affine.load  read  %arg0[%arg5 + 3]
// CHECK-NEXT:       <- #1  RAR  depth 1  loop-carried  NoDependence
func.func @parallel_else(%A: memref<32xf32>) {
  affine.for %i1 = 0 to 4 {
    affine.for %i2 = affine_map<(d0) -> (d0)>(%i1) to affine_map<(d0) -> (d0 + 2)>(%i1) {
      affine.for %i3 = affine_map<(d0) -> (d0 + 1)>(%i1) to affine_map<(d0) -> (d0 + 1)>(%i2) step 3 {
        affine.for %i4 = affine_map<(d0) -> (d0 + 1)>(%i2) to 4 step 2 {
          affine.parallel (%p1) = (0) to (3) {
            affine.if affine_set<(d0, d1) : (d0 + d1 + 2 >= 0)>(%i2, %p1) {
              affine.if affine_set<(d0) : (d0 + 3 >= 0)>(%i2) {
                %v1 = affine.load %A[%p1 + 3] : memref<32xf32>
              } else {
                %v2 = affine.load %A[%i4 + %i3 * 2 + 1] : memref<32xf32>
              }
            }
          }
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
