// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{hide-independent=true}))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// With hide-independent, NoDependence records get no remark; dependences and
// undecided (Failure) records still do.

func.func @shift(%A: memref<10xf32>) {
  affine.for %i = 0 to 9 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
    %v = affine.load %A[%i] : memref<10xf32>
    affine.store %v, %A[%i + 1] : memref<10xf32>
  }
  return
}

// -----

func.func @two_reads(%A: memref<10xf32>) {
  affine.for %i = 0 to 10 {
    %a = affine.load %A[%i] : memref<10xf32>
    // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.load) at depth 1: HasDependence, RAR, same-iteration, components: L0[0, 0]}}
    %b = affine.load %A[%i] : memref<10xf32>
  }
  return
}

// -----

// The else region runs where the then region does not: the store writes no
// element that the load reads, and both records are NoDependence.
func.func @else_region(%A: memref<10xf32>) {
  affine.for %i = 0 to 10 {
    affine.if affine_set<(d0) : (d0 - 5 >= 0)>(%i) {
      %v = affine.load %A[%i] : memref<10xf32>
    } else {
      %c = arith.constant 0.0 : f32
      affine.store %c, %A[%i] : memref<10xf32>
    }
  }
  return
}

// -----

// Only independent pairs: no remark at all.
func.func @stride(%A: memref<100xf32>) {
  affine.for %i = 0 to 50 {
    %v = affine.load %A[2 * %i] : memref<100xf32>
    affine.store %v, %A[2 * %i + 1] : memref<100xf32>
  }
  return
}
