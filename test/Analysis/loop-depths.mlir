// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// MLIR numbers the dimensions of affine.parallel among its loop depths: the
// record of the d-th affine.for holds MLIR's answer at the depth that names
// that loop. %k carries the RAW dependence at distance 1 (MLIR's depth 2);
// MLIR's depth 1 is %p.
func.func @for_in_parallel(%A: memref<10x10xf32>) {
  affine.parallel (%p) = (0) to (10) {
    affine.for %k = 1 to 10 {
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[0, 0] L1[1, 1]}}
      %v = affine.load %A[%p, %k - 1] : memref<10x10xf32>
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      affine.store %v, %A[%p, %k] : memref<10x10xf32>
    }
  }
  return
}

// -----

// An affine scope (gpu.launch) inside a loop: MLIR builds the iteration
// domain from every loop around the accesses, %i included, while their
// subscripts see %i as a symbol of the scope. Its answers are wrong (at its
// depth 3, for %k, it answers NoDependence to a RAW dependence of distance 1),
// so the pairs are undecided. Depths count the affine.for loops within the
// scope: depth 1 is %k.
func.func @scope_in_loop(%A: memref<6x4x8xf32>) {
  %c1 = arith.constant 1 : index
  affine.for %i = 0 to 4 {
    gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %c1)
               threads(%tx, %ty, %tz) in (%sx = %c1, %sy = %c1, %sz = %c1) {
      affine.parallel (%p) = (0) to (4) {
        affine.for %k = 1 to 8 {
          // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
          %v = affine.load %A[%i, %p, %k - 1] : memref<6x4x8xf32>
          // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
          // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, same-iteration, components: none}}
          affine.store %v, %A[%i, %p, %k] : memref<6x4x8xf32>
        }
      }
      gpu.terminator
    }
  }
  return
}

// -----

// An affine scope that is not inside a loop is analysed as usual.
func.func @scope_at_top(%A: memref<8xf32>) {
  %c1 = arith.constant 1 : index
  gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %c1)
             threads(%tx, %ty, %tz) in (%sx = %c1, %sy = %c1, %sz = %c1) {
    affine.for %k = 1 to 8 {
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
      %v = affine.load %A[%k - 1] : memref<8xf32>
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      affine.store %v, %A[%k] : memref<8xf32>
    }
    gpu.terminator
  }
  return
}
