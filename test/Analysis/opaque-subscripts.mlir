// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// MLIR composes affine.apply into the subscripts, but builds a wrong access
// relation for other valid dimensions computed inside a loop, such as the
// results of affine.delinearize_index: here the store of i = 1 writes
// A[1][1][0], which the load of i = 5 reads (RAW at distances 4, 8, 12), and
// MLIR answers NoDependence. With constant bases, the table composes them
// into the subscripts (i mod 4 here) and answers exactly.
func.func @delinearize(%A: memref<16x4x1xf32>) {
  affine.for %i = 0 to 16 {
    %r:2 = affine.delinearize_index %i into (4, 4) : index, index
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[4, 12]}}
    %v = "affine.load"(%A, %r#1) <{map = affine_map<(d0) -> (d0, d0, 0)>}> : (memref<16x4x1xf32>, index) -> f32
    // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L0[0, 0]}}
    "affine.store"(%v, %A, %i, %r#1) <{map = affine_map<(d0, d1) -> (d0, d1, 0)>}> : (f32, memref<16x4x1xf32>, index, index) -> ()
  }
  return
}

// -----

// An affine.apply of such a value does not hide it: the load reads
// A[4 * j + i + 1].
func.func @apply_of_linearize(%A: memref<64xf32>) {
  affine.for %i = 0 to 4 {
    affine.for %j = 0 to 4 {
      %l = affine.linearize_index [%j, %i] by (4, 4) : index
      %m = affine.apply affine_map<(d0) -> (d0 + 1)>(%l)
      // expected-remark@+2 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 2] L1[-3, 1]}}
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 2: HasDependence, RAW, loop-carried, components: L0[0, 0] L1[2, 2]}}
      %v = affine.load %A[%m] : memref<64xf32>
      // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, loop-carried, components: L0[1, 3] L1[-2, 0]}}
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 2: HasDependence, WAR, loop-carried, components: L0[0, 0] L1[1, 1]}}
      affine.store %v, %A[%i * 4 + %j] : memref<64xf32>
    }
  }
  return
}

// -----

// affine.apply chains of induction variables keep MLIR's exact answers, and
// so does a delinearized value computed outside the loops, a symbol there:
// RAW at distance 1 in both functions.
func.func @apply_chain(%A: memref<64xf32>) {
  affine.for %i = 0 to 31 {
    %a = affine.apply affine_map<(d0) -> (d0 * 2)>(%i)
    %b = affine.apply affine_map<(d0) -> (d0 + 2)>(%a)
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
    %v = affine.load %A[%a] : memref<64xf32>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %v, %A[%b] : memref<64xf32>
  }
  return
}

func.func @delinearize_outside(%A: memref<16x4xf32>, %n: index) {
  %r:2 = affine.delinearize_index %n into (4, 4) : index, index
  affine.for %i = 0 to 15 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
    %v = affine.load %A[%i, %r#1] : memref<16x4xf32>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %v, %A[%i + 1, %r#1] : memref<16x4xf32>
  }
  return
}
