// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{per-loop=true}))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null
// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{per-loop=true hide-independent=true}))' \
// RUN:   -split-input-file -o /dev/null 2>&1 | FileCheck %s --check-prefix=HIDE

// With per-loop, one remark per loop dimension, on its operation, with what
// `ostrel-deps --summary` says of it, and one on the function with its counts;
// no remark per record. hide-independent leaves the NoDependence records out
// of the counts, never out of the loops' summaries.

// expected-remark@+1 {{summary of @shift: 2 accesses, 2 records (1 HasDependence, 1 NoDependence, 0 Failure; 0 ordering), 1 loop (0 parallel, 1 sequential, 0 unknown)}}
func.func @shift(%A: memref<10xf32>) {
  // expected-remark@+1 {{summary of L0 (affine.for %arg1, depth 1): sequential, min distance 1 (#0 <- #1 RAW)}}
  affine.for %i = 0 to 9 {
    %v = affine.load %A[%i] : memref<10xf32>
    affine.store %v, %A[%i + 1] : memref<10xf32>
  }
  return
}
// HIDE: remark: summary of @shift: 2 accesses, 1 record (1 HasDependence, 0 NoDependence, 0 Failure; 0 ordering), 1 loop (0 parallel, 1 sequential, 0 unknown)

// -----

// A write that stores to one element in every iteration of the outer loop
// sets its smallest distance: the write paired with itself.
// expected-remark@+1 {{summary of @self_pair: 3 accesses, 6 records (1 HasDependence, 5 NoDependence, 0 Failure; 0 ordering), 2 loops (1 parallel, 1 sequential, 0 unknown)}}
func.func @self_pair(%A: memref<10xf32>, %B: memref<20xf32>, %c: f32) {
  // expected-remark@+1 {{summary of L0 (affine.for %arg3, depth 1): sequential, min distance 1 (#2 <- #2 WAW)}}
  affine.for %i = 0 to 10 {
    %v = affine.load %B[%i] : memref<20xf32>
    affine.store %v, %B[%i + 2] : memref<20xf32>
    // expected-remark@+1 {{summary of L1 (affine.for %arg4, depth 2): parallel}}
    affine.for %j = 0 to 10 {
      affine.store %c, %A[%j] : memref<10xf32>
    }
  }
  return
}

// -----

// Unknown loops say why; each dimension of an affine.parallel gets a remark
// of its own on the operation; an operation that the analysis does not model
// is counted. The else region runs where the then region does not (L0).
// expected-remark@+1 {{summary of @undecided: 5 accesses, 1 not analysed, 3 records (1 HasDependence, 2 NoDependence, 0 Failure; 1 ordering), 4 loops (1 parallel, 2 sequential, 1 unknown)}}
func.func @undecided(%A: memref<100xf32>, %B: memref<100xf32>) {
  // expected-remark@+1 {{summary of L0 (affine.for %arg2, depth 1): parallel}}
  affine.for %i = 0 to 10 {
    affine.if affine_set<(d0) : (d0 - 5 >= 0)>(%i) {
      %v = affine.load %A[%i] : memref<100xf32>
    } else {
      %c = arith.constant 0.0 : f32
      affine.store %c, %A[%i] : memref<100xf32>
    }
  }
  // expected-remark@+2 {{summary of L1 (affine.parallel %arg2, depth 1): sequential, min distance 1 (#3 <- #2 WAR)}}
  // expected-remark@+1 {{summary of L2 (affine.parallel %arg3, depth 2): sequential, min distance 1 (#2 <- #3 RAW)}}
  affine.parallel (%i, %j) = (0, 0) to (10, 10) {
    %v = affine.load %B[%i + %j] : memref<100xf32>
    affine.store %v, %B[%i + %j + 1] : memref<100xf32>
  }
  // expected-remark@+1 {{summary of L3 (affine.for %arg2, depth 1): unknown, 1 unanalysed}}
  affine.for %i = 0 to 99 {
    %v = affine.load %A[%i] : memref<100xf32>
    %c1 = arith.constant 1 : index
    %ip = arith.addi %i, %c1 : index
    memref.store %v, %A[%ip] : memref<100xf32>
  }
  return
}

// -----

// Without loops, the function's remark only.
// expected-remark@+1 {{summary of @no_loops: 2 accesses, 0 records (0 HasDependence, 0 NoDependence, 0 Failure; 0 ordering), 0 loops (0 parallel, 0 sequential, 0 unknown)}}
func.func @no_loops(%A: memref<10xf32>) {
  %v = affine.load %A[0] : memref<10xf32>
  affine.store %v, %A[1] : memref<10xf32>
  return
}

// -----

// No remark for a declaration.
func.func private @declaration(%A: memref<10xf32>)

// -----

// The dimensions of an affine.parallel get verdicts of their own from MLIR's
// test of each pair across them, as after --affine-parallelize: the rows and
// columns of C are parallel, the reduction over k is not.
// expected-remark@+1 {{summary of @matmul_parallel: 4 accesses, 13 records (3 HasDependence, 10 NoDependence, 0 Failure; 0 ordering), 3 loops (2 parallel, 1 sequential, 0 unknown)}}
func.func @matmul_parallel(%A: memref<16x16xf32>, %B: memref<16x16xf32>, %C: memref<16x16xf32>) {
  // expected-remark@+2 {{summary of L0 (affine.parallel %arg3, depth 1): parallel}}
  // expected-remark@+1 {{summary of L1 (affine.parallel %arg4, depth 2): parallel}}
  affine.parallel (%i, %j) = (0, 0) to (16, 16) {
    // expected-remark@+1 {{summary of L2 (affine.for %arg5, depth 3): sequential, min distance 1 (#2 <- #3 RAW)}}
    affine.for %k = 0 to 16 {
      %a = affine.load %A[%i, %k] : memref<16x16xf32>
      %b = affine.load %B[%k, %j] : memref<16x16xf32>
      %c = affine.load %C[%i, %j] : memref<16x16xf32>
      %p = arith.mulf %a, %b : f32
      %s = arith.addf %c, %p : f32
      affine.store %s, %C[%i, %j] : memref<16x16xf32>
    }
  }
  return
}
