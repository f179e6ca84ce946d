// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// Views of static layouts of one buffer are compared as linear positions in
// it: the store to V[i][1] (A[4 * i + 1]) and the load of A[4 * i + 5] meet
// at distance 1; the transpose's T[0][i] (A[4 * i]) and R[i] (A[4 * i + 2])
// meet neither.
func.func @static_views(%A: memref<32xf32>, %x: f32) {
  %V = memref.expand_shape %A [[0, 1]] output_shape [8, 4] : memref<32xf32> into memref<8x4xf32>
  %T = memref.transpose %V (d0, d1) -> (d1, d0) : memref<8x4xf32> to memref<4x8xf32, strided<[1, 4]>>
  %R = memref.reinterpret_cast %A to offset: [2], sizes: [8], strides: [4] : memref<32xf32> to memref<8xf32, strided<[4], offset: 2>>
  affine.for %i = 0 to 7 {
    // expected-remark@+3 {{dependence of #0 (affine.store) on #1 (affine.load) at depth 1: HasDependence, WAR, loop-carried, components: L0[1, 1]}}
    // expected-remark@+2 {{dependence of #0 (affine.store) on #2 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #0 (affine.store) on #3 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %x, %V[%i, 1] : memref<8x4xf32>
    // expected-remark@+3 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    // expected-remark@+2 {{dependence of #1 (affine.load) on #2 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.load) on #3 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    %v = affine.load %A[%i * 4 + 5] : memref<32xf32>
    // expected-remark@+3 {{dependence of #2 (affine.load) on #0 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    // expected-remark@+2 {{dependence of #2 (affine.load) on #1 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #2 (affine.load) on #3 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    %t = affine.load %T[0, %i] : memref<4x8xf32, strided<[1, 4]>>
    // expected-remark@+3 {{dependence of #3 (affine.load) on #0 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    // expected-remark@+2 {{dependence of #3 (affine.load) on #1 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #3 (affine.load) on #2 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    %r = affine.load %R[%i] : memref<8xf32, strided<[4], offset: 2>>
  }
  return
}

// -----

// Index operations of constant bases compose into the subscripts: the store
// of (i, j) writes A[j * 4 + i], and the load of the delinearized index
// reads A[i * 4 + j].
func.func @index_ops(%A: memref<16xf32>) {
  affine.for %i = 0 to 4 {
    affine.for %j = 0 to 4 {
      %l = affine.linearize_index [%j, %i] by (4, 4) : index
      %d:2 = affine.delinearize_index %l into (4, 4) : index, index
      %s = affine.apply affine_map<(d0, d1) -> (d1 * 4 + d0)>(%d#0, %d#1)
      // expected-remark@+2 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 3] L1[-3, -1]}}
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 2: NoDependence, RAW, loop-carried, components: none}}
      %v = affine.load %A[%s] : memref<16xf32>
      // expected-remark@+3 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, loop-carried, components: L0[1, 3] L1[-3, -1]}}
      // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 2: NoDependence, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 2: HasDependence, WAR, same-iteration, components: L0[0, 0] L1[0, 0]}}
      affine.store %v, %A[%l] : memref<16xf32>
    }
  }
  return
}

// -----

// A dynamic offset and a basis that is no constant stay undecided.
func.func @undecided(%A: memref<32xf32>, %o: index, %n: index) {
  %S = memref.subview %A[%o] [8] [1] : memref<32xf32> to memref<8xf32, strided<[1], offset: ?>>
  affine.for %i = 0 to 8 {
    %d:2 = affine.delinearize_index %i into (4, %n) : index, index
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
    %v = affine.load %A[%d#1] : memref<32xf32>
    // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, same-iteration, components: none}}
    affine.store %v, %S[%i] : memref<8xf32, strided<[1], offset: ?>>
  }
  return
}

// -----

// A layout whose strides overlap lets two different subscripts name one
// element: A[i][0] and A[0][i] are both B[i]. MLIR's test takes them for
// different elements; the pair compares linear positions instead, and the
// store of iteration i meets the load of iteration i + 1.
func.func @overlapping_strides(%B: memref<64xf32>) {
  %A = memref.reinterpret_cast %B to offset: [0], sizes: [8, 8], strides: [1, 1]
      : memref<64xf32> to memref<8x8xf32, strided<[1, 1]>>
  affine.for %i = 0 to 7 {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
    %v = affine.load %A[%i, 0] : memref<8x8xf32, strided<[1, 1]>>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %v, %A[0, %i + 1] : memref<8x8xf32, strided<[1, 1]>>
  }
  return
}
