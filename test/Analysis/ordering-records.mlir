// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{hide-independent=true}))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// Ordering records: the report's dependences within one iteration of the
// loops two accesses share, for the pairs that the table has no record for.
// They come after the table's records and say "not in the table".

// One nest writes what the next one reads and overwrites; the source runs
// first. Nothing goes the other way, and the disjoint read of A[i + 8] gets
// no record.
func.func @two_nests(%A: memref<16xf32>, %x: f32) {
  affine.for %i = 0 to 8 {
    affine.store %x, %A[%i] : memref<16xf32>
  }
  affine.for %i = 0 to 8 {
    // expected-remark@+2 {{dependence of #1 (affine.load) on #3 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L1[1, 7]}}
    // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: HasDependence, RAW, ordering (not in the table), components: none}}
    %v = affine.load %A[%i] : memref<16xf32>
    %w = affine.load %A[%i + 8] : memref<16xf32>
    // expected-remark@+3 {{dependence of #3 (affine.store) on #1 (affine.load) at depth 1: HasDependence, WAR, loop-carried, components: L1[1, 7]}}
    // expected-remark@+2 {{dependence of #3 (affine.store) on #1 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L1[0, 0]}}
    // expected-remark@+1 {{dependence of #3 (affine.store) on #0 (affine.store) at depth 1: HasDependence, WAW, ordering (not in the table), components: none}}
    affine.store %v, %A[7 - %i] : memref<16xf32>
  }
  return
}

// -----

// A destination nested deeper than the loop it shares with its source: in
// one iteration of %i, the store to C[i] comes before the k-loop reads it.
func.func @deeper_destination(%C: memref<8xf32>, %B: memref<8x8xf32>) {
  affine.for %i = 0 to 8 {
    %zero = arith.constant 0.0 : f32
    affine.store %zero, %C[%i] : memref<8xf32>
    affine.for %k = 0 to 8 {
      // expected-remark@+2 {{dependence of #1 (affine.load) on #3 (affine.store) at depth 2: HasDependence, RAW, loop-carried, components: L0[0, 0] L1[1, 7]}}
      // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 2: HasDependence, RAW, ordering (not in the table), components: L0[0, 0]}}
      %c = affine.load %C[%i] : memref<8xf32>
      %b = affine.load %B[%i, %k] : memref<8x8xf32>
      %s = arith.addf %c, %b : f32
      // expected-remark@+3 {{dependence of #3 (affine.store) on #1 (affine.load) at depth 2: HasDependence, WAR, loop-carried, components: L0[0, 0] L1[1, 7]}}
      // expected-remark@+2 {{dependence of #3 (affine.store) on #1 (affine.load) at depth 2: HasDependence, WAR, same-iteration, components: L0[0, 0] L1[0, 0]}}
      // expected-remark@+1 {{dependence of #3 (affine.store) on #0 (affine.store) at depth 2: HasDependence, WAW, ordering (not in the table), components: L0[0, 0]}}
      affine.store %s, %C[%i] : memref<8xf32>
    }
  }
  return
}

// -----

// Inside a loop that is not affine, the two nests repeat: each may run
// before the other, so both orders are recorded.
func.func @nests_in_scf_for(%A: memref<8xf32>, %n: index, %x: f32) {
  %c0 = arith.constant 0 : index
  %c1 = arith.constant 1 : index
  scf.for %t = %c0 to %n step %c1 {
    affine.for %i = 0 to 8 {
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, ordering (not in the table), components: none}}
      %v = affine.load %A[%i] : memref<8xf32>
    }
    affine.for %i = 0 to 8 {
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, ordering (not in the table), components: none}}
      affine.store %x, %A[%i] : memref<8xf32>
    }
  }
  return
}

// -----

// The two branches of an scf.if never run together.
func.func @exclusive_branches(%A: memref<8xf32>, %c: i1, %x: f32) {
  scf.if %c {
    affine.for %i = 0 to 8 {
      affine.store %x, %A[%i] : memref<8xf32>
    }
  } else {
    affine.for %i = 0 to 8 {
      %v = affine.load %A[%i] : memref<8xf32>
    }
  }
  return
}

// -----

// Where MLIR's answer cannot be trusted, the record is exact or undecided:
// two views of one buffer of static layouts, and a vector store (MLIR takes
// it for a store to A[0] alone), are compared exactly; a view made anew in
// each iteration of an scf.for is undecided.
func.func @undecided(%A: memref<16xf32>, %n: index, %x: f32) {
  %low = memref.subview %A[0] [8] [1] : memref<16xf32> to memref<8xf32, strided<[1]>>
  %high = memref.subview %A[4] [8] [1] : memref<16xf32> to memref<8xf32, strided<[1], offset: 4>>
  affine.for %i = 0 to 8 {
    affine.store %x, %low[%i] : memref<8xf32, strided<[1]>>
  }
  affine.for %i = 0 to 4 {
    // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: HasDependence, RAW, ordering (not in the table), components: none}}
    %v = affine.load %high[%i] : memref<8xf32, strided<[1], offset: 4>>
  }
  %c0 = arith.constant 0 : index
  %c1 = arith.constant 1 : index
  scf.for %t = %c0 to %n step %c1 {
    %view = memref.subview %A[%t] [8] [1] : memref<16xf32> to memref<8xf32, strided<[1], offset: ?>>
    // expected-remark@+3 {{dependence of #2 (affine.store) on #0 (affine.store) at depth 1: Failure, WAW, ordering (not in the table), components: none}}
    // expected-remark@+2 {{dependence of #2 (affine.store) on #1 (affine.load) at depth 1: Failure, WAR, ordering (not in the table), components: none}}
    // expected-remark@+1 {{dependence of #2 (affine.store) on #3 (affine.load) at depth 1: Failure, WAR, ordering (not in the table), components: none}}
    affine.store %x, %view[0] : memref<8xf32, strided<[1], offset: ?>>
    // expected-remark@+2 {{dependence of #3 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
    // expected-remark@+1 {{dependence of #3 (affine.load) on #2 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
    %w = affine.load %view[1] : memref<8xf32, strided<[1], offset: ?>>
  }
  %vec = vector.broadcast %x : f32 to vector<4xf32>
  // expected-remark@+3 {{dependence of #4 (affine.vector_store) on #0 (affine.store) at depth 1: HasDependence, WAW, ordering (not in the table), components: none}}
  // expected-remark@+2 {{dependence of #4 (affine.vector_store) on #2 (affine.store) at depth 1: Failure, WAW, ordering (not in the table), components: none}}
  // expected-remark@+1 {{dependence of #4 (affine.vector_store) on #3 (affine.load) at depth 1: Failure, WAR, ordering (not in the table), components: none}}
  affine.vector_store %vec, %A[0] : memref<16xf32>, vector<4xf32>
  // expected-remark@+3 {{dependence of #5 (affine.load) on #0 (affine.store) at depth 1: HasDependence, RAW, ordering (not in the table), components: none}}
  // expected-remark@+2 {{dependence of #5 (affine.load) on #2 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
  // expected-remark@+1 {{dependence of #5 (affine.load) on #4 (affine.vector_store) at depth 1: HasDependence, RAW, ordering (not in the table), components: none}}
  %y = affine.load %A[3] : memref<16xf32>
  return
}
