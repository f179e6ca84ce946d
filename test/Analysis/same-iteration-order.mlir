// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// Same-iteration records speak of every ordering within one iteration of the
// destination's loops that MLIR cannot rule out, not only of equal accesses.

// The load of A[0] comes before the store to A[i], which overwrites A[0] in
// iteration 0: a WAR dependence within one iteration.
func.func @different_subscripts(%A: memref<8xf32>) {
  affine.for %i = 0 to 8 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 7]}}
    %v = affine.load %A[0] : memref<8xf32>
    // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L0[0, 0]}}
    affine.store %v, %A[%i] : memref<8xf32>
  }
  return
}

// -----

// Order is decided in the innermost block that holds both, here the scf.if.
func.func @inside_scf_if(%A: memref<8xf32>, %c: i1) {
  affine.for %i = 0 to 8 {
    scf.if %c {
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
      %v = affine.load %A[%i] : memref<8xf32>
      // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L0[0, 0]}}
      affine.store %v, %A[%i] : memref<8xf32>
    }
  }
  return
}

// -----

// Inside a loop that is not affine, each access may run before the other:
// both orders are recorded.
func.func @inside_scf_for(%A: memref<8xf32>, %n: index) {
  %c0 = arith.constant 0 : index
  %c1 = arith.constant 1 : index
  affine.for %i = 0 to 8 {
    scf.for %k = %c0 to %n step %c1 {
      // expected-remark@+2 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, same-iteration, components: L0[0, 0]}}
      %v = affine.load %A[%i] : memref<8xf32>
      // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L0[0, 0]}}
      affine.store %v, %A[%i] : memref<8xf32>
    }
  }
  return
}

// -----

// The two branches of an scf.if never run in one iteration together.
func.func @exclusive_branches(%A: memref<16xf32>, %c: i1) {
  affine.for %i = 0 to 8 {
    scf.if %c {
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
      %v = affine.load %A[%i] : memref<16xf32>
    } else {
      %cf = arith.constant 1.0 : f32
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
      affine.store %cf, %A[%i] : memref<16xf32>
    }
  }
  return
}

// -----

// Accesses that MLIR proves disjoint within an iteration get no record.
func.func @disjoint(%A: memref<16xf32>) {
  affine.for %i = 0 to 8 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    %w = affine.load %A[%i + 8] : memref<16xf32>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %w, %A[%i] : memref<16xf32>
  }
  return
}
