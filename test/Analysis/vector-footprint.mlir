// MLIR's dependence test treats a vector access as a scalar one at its first
// index. Here the store of iteration i + 1 overwrites A[i + 2] to A[i + 7],
// which the load of iteration i read: a loop-carried WAR dependence with
// distances 1 to 6, which MLIR calls NoDependence, and RAW distances 1 to 8,
// which it calls [1, 1]. The table covers every lane of each vector: exact
// distances, the WAR within one iteration (the store overwrites seven of the
// elements the load read), and a sequential loop.
// RUN: ostrel-deps %s | FileCheck %s

// CHECK-LABEL: func @overlapping_vectors
// CHECK:       #0  affine.vector_load   read
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    HasDependence  L0[1, 8]
// CHECK:       #1  affine.vector_store  write
// CHECK-NEXT:      <- #0  WAR  depth 1  loop-carried    HasDependence  L0[1, 6]
// CHECK-NEXT:      <- #0  WAR  depth 1  same-iteration  HasDependence  L0[0, 0]
// CHECK:       loops:
// CHECK-NEXT:    L0  affine.for %arg1  depth 1  sequential  3 HasDependence, 0 Failure, min distance 1
func.func @overlapping_vectors(%A: memref<64xf32>) {
  affine.for %i = 0 to 32 {
    %v = affine.vector_load %A[%i] : memref<64xf32>, vector<8xf32>
    affine.vector_store %v, %A[%i + 1] : memref<64xf32>, vector<8xf32>
  }
  return
}
