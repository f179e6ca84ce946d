// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// The pass, run by ostrel-opt: one remark per record, on the destination,
// naming the source by number.

// A store to A[i+1] read back as A[i] one iteration later (RAW, distance 1);
// the other way round nothing is carried.
func.func @shift(%A: memref<10xf32>) {
  affine.for %i = 0 to 9 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
    %v = affine.load %A[%i] : memref<10xf32>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %v, %A[%i + 1] : memref<10xf32>
  }
  return
}

// -----

// A row-wise recurrence: nothing carried by the outer loop, distance 1 along
// the inner one; one record per depth.
func.func @inner_carried(%A: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    affine.for %j = 1 to 10 {
      // expected-remark@+2 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 2: HasDependence, RAW, loop-carried, components: L0[0, 0] L1[1, 1]}}
      %v = affine.load %A[%i, %j - 1] : memref<10x10xf32>
      // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 2: NoDependence, WAR, loop-carried, components: none}}
      affine.store %v, %A[%i, %j] : memref<10x10xf32>
    }
  }
  return
}

// -----

// Every row updates the same vector: the outer loop carries the dependence;
// the store also follows the load within one iteration (same-iteration
// record, after the loop-carried one of the same depth).
func.func @same_iteration(%A: memref<10xf32>) {
  affine.for %i = 0 to 10 {
    affine.for %j = 0 to 10 {
      // expected-remark@+2 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 9] L1[0, 0]}}
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 2: NoDependence, RAW, loop-carried, components: none}}
      %v = affine.load %A[%j] : memref<10xf32>
      // expected-remark@+3 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, loop-carried, components: L0[1, 9] L1[0, 0]}}
      // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 2: NoDependence, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 2: HasDependence, WAR, same-iteration, components: L0[0, 0] L1[0, 0]}}
      affine.store %v, %A[%j] : memref<10xf32>
    }
  }
  return
}

// -----

// Two reads of one element are tested like any other pair.
func.func @two_reads(%A: memref<10xf32>) {
  affine.for %i = 0 to 10 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    %a = affine.load %A[%i] : memref<10xf32>
    // expected-remark@+2 {{dependence of #1 (affine.load) on #0 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.load) at depth 1: HasDependence, RAR, same-iteration, components: L0[0, 0]}}
    %b = affine.load %A[%i] : memref<10xf32>
  }
  return
}

// -----

// The else region of an affine.if runs where its condition fails: the store
// (i < 5) writes no element that the load (i >= 5) reads.
func.func @else_region(%A: memref<10xf32>) {
  affine.for %i = 0 to 10 {
    affine.if affine_set<(d0) : (d0 - 5 >= 0)>(%i) {
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
      %v = affine.load %A[%i] : memref<10xf32>
    } else {
      %c = arith.constant 0.0 : f32
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      affine.store %c, %A[%i] : memref<10xf32>
    }
  }
  return
}

// -----

// Operations and loops are numbered per function, in the order of the text:
// the loop of the second nest is #1. Pairs from different nests share no loop:
// the table has no record for them, and the report adds an ordering record
// where the first nest's access may touch what the second one does (the read
// of B before the overwrite of B); accesses to different memrefs are
// independent.
func.func @two_nests(%A: memref<10xf32>, %B: memref<10xf32>) {
  affine.for %i = 0 to 10 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    %v = affine.load %B[%i] : memref<10xf32>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %v, %A[%i] : memref<10xf32>
  }
  affine.for %j = 0 to 10 {
    %c = arith.constant 1.0 : f32
    // expected-remark@+2 {{dependence of #2 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, ordering (not in the table), components: none}}
    // expected-remark@+1 {{dependence of #2 (affine.store) on #3 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %c, %B[%j] : memref<10xf32>
    // expected-remark@+2 {{dependence of #3 (affine.load) on #2 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #3 (affine.load) on #2 (affine.store) at depth 1: HasDependence, RAW, same-iteration, components: L1[0, 0]}}
    %w = affine.load %B[%j] : memref<10xf32>
  }
  return
}

func.func @numbered_again(%A: memref<10xf32>, %cst: f32) {
  affine.for %i = 0 to 10 {
    // expected-remark@+1 {{dependence of #0 (affine.store) on #1 (affine.store) at depth 1: HasDependence, WAW, loop-carried, components: L0[1, 1]}}
    affine.store %cst, %A[%i] : memref<10xf32>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.store) at depth 1: NoDependence, WAW, loop-carried, components: none}}
    affine.store %cst, %A[%i + 1] : memref<10xf32>
  }
  return
}

// -----

// Without a loop the table is empty: the loop-carried test needs a loop to
// carry. The report's ordering record still says that the store overwrites
// what the load read.
func.func @no_loops(%A: memref<10xf32>) {
  %c0 = arith.constant 0 : index
  %v = affine.load %A[%c0] : memref<10xf32>
  // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, ordering (not in the table), components: none}}
  affine.store %v, %A[%c0] : memref<10xf32>
  return
}

// -----

// No record for a single affine memory operation: memref.load is not one,
// and gets a remark of its own.
func.func @one_affine_access(%A: memref<10xf32>) {
  affine.for %i = 0 to 10 {
    // expected-remark@+1 {{memory operation not analysed: read}}
    %v = memref.load %A[%i] : memref<10xf32>
    affine.store %v, %A[%i] : memref<10xf32>
  }
  return
}

// -----

// No remark, and no failure, for a declaration.
func.func private @declaration(%A: memref<10xf32>)
