// Valid but unusual programs get a full report: rank-0 and dynamic, strided
// memrefs in another memory space, a memref allocated in the loop, loops that
// never run, loop-carried values, parallel reductions, and constants near the
// limits of 64 bits.
// RUN: ostrel-deps %s | FileCheck %s

// Every iteration touches the one element.
// CHECK-LABEL: func @rank0
// CHECK:       #0  affine.load   read   %arg0[]  in L0
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    HasDependence  L0[1, 7]
// CHECK-NEXT:  #1  affine.store  write  %arg0[]  in L0
// CHECK-NEXT:      <- #0  WAR  depth 1  loop-carried    HasDependence  L0[1, 7]
// CHECK-NEXT:      <- #0  WAR  depth 1  same-iteration  HasDependence  L0[0, 0]
func.func @rank0(%A: memref<f32>, %cf: f32) {
  affine.for %i = 0 to 8 {
    %v = affine.load %A[] : memref<f32>
    affine.store %cf, %A[] : memref<f32>
  }
  return
}

// (i + 1, i) is never (j, j).
// CHECK-LABEL: func @dynamic_strided
// CHECK:       <- #1  RAW  depth 1  loop-carried  NoDependence
// CHECK:       <- #0  WAR  depth 1  loop-carried  NoDependence
func.func @dynamic_strided(%A: memref<?x?xf32, strided<[?, 1], offset: ?>, 1>, %n: index, %cf: f32) {
  affine.for %i = 0 to %n {
    %v = affine.load %A[%i, %i] : memref<?x?xf32, strided<[?, 1], offset: ?>, 1>
    affine.store %cf, %A[%i + 1, %i] : memref<?x?xf32, strided<[?, 1], offset: ?>, 1>
  }
  return
}

// CHECK-LABEL: func @allocated_in_loop
// CHECK:       #1  affine.load   read   %alloc[%arg1]  in L0
// CHECK-NEXT:      <- #0  RAW  depth 1  loop-carried    NoDependence
// CHECK-NEXT:      <- #0  RAW  depth 1  same-iteration  HasDependence  L0[0, 0]
func.func @allocated_in_loop(%cf: f32) {
  affine.for %i = 0 to 8 {
    %B = memref.alloc() : memref<8xf32>
    affine.store %cf, %B[%i] : memref<8xf32>
    %v = affine.load %B[%i] : memref<8xf32>
  }
  return
}

// CHECK-LABEL: func @never_run
// CHECK:       #1  affine.load   read   %arg0[%arg2]      in L1
// CHECK-NEXT:      <- #2  RAW  depth 1  loop-carried  NoDependence
// CHECK:       #2  affine.store  write  %arg0[%arg2 + 1]  in L1
// CHECK-NEXT:      <- #1  WAR  depth 1  loop-carried  NoDependence
func.func @never_run(%A: memref<8xf32>, %cf: f32) {
  affine.for %i = 0 to 0 {
    affine.store %cf, %A[%i] : memref<8xf32>
  }
  affine.for %i = 5 to 2 {
    %v = affine.load %A[%i] : memref<8xf32>
    affine.store %v, %A[%i + 1] : memref<8xf32>
  }
  return
}

// CHECK-LABEL: func @iter_args
// CHECK:       <- #1  RAW  depth 1  loop-carried  HasDependence  L0[1, 1]
// CHECK:       <- #0  WAR  depth 1  loop-carried  NoDependence
func.func @iter_args(%A: memref<8xf32>, %cf: f32) -> f32 {
  %r = affine.for %i = 0 to 8 iter_args(%acc = %cf) -> (f32) {
    %v = affine.load %A[%i] : memref<8xf32>
    %s = arith.addf %acc, %v : f32
    affine.store %s, %A[%i + 1] : memref<8xf32>
    affine.yield %s : f32
  }
  return %r : f32
}

// The affine.for lies inside the affine.parallel: its records hold MLIR's
// answer at MLIR's depth 3, which names it.
// CHECK-LABEL: func @parallel_reduction
// CHECK:       <- #1  RAW  depth 1  loop-carried  HasDependence  L0[0, 0] L1[0, 0] L2[1, 1]
// CHECK:       <- #0  WAR  depth 1  loop-carried  NoDependence
// CHECK:       L2  affine.for %arg3       depth 3  sequential
func.func @parallel_reduction(%A: memref<8x8xf32>) -> f32 {
  %r = affine.parallel (%i, %j) = (0, 0) to (8, 8) reduce ("addf") -> f32 {
    affine.for %k = 0 to 4 {
      %v = affine.load %A[%i, %k] : memref<8x8xf32>
      affine.store %v, %A[%j, %k + 1] : memref<8x8xf32>
    }
    %w = affine.load %A[%i, %j] : memref<8x8xf32>
    affine.yield %w : f32
  }
  return %r : f32
}

// The two iterations touch (in integers) 2^63 - 1 and 2^124 + 2^63 - 1, and
// their negations.
// CHECK-LABEL: func @huge_constants
// CHECK:       <- #1  RAW  depth 1  loop-carried  NoDependence
// CHECK:       <- #0  WAR  depth 1  loop-carried  NoDependence
func.func @huge_constants(%A: memref<?xf32>, %cf: f32) {
  affine.for %i = 0 to 9223372036854775807 step 4611686018427387904 {
    %v = affine.load %A[%i * 4611686018427387904 + 9223372036854775807] : memref<?xf32>
    affine.store %cf, %A[%i * -4611686018427387904 - 9223372036854775807] : memref<?xf32>
  }
  return
}
