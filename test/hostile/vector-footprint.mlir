// Known defect: MLIR's dependence test treats a vector access as a scalar one
// at its first index. Here the store of iteration i + 1 overwrites A[i + 2]
// to A[i + 7], which the load of iteration i read: a loop-carried WAR
// dependence with distances 1 to 6, yet it is recorded as NoDependence, and
// the RAW distances (1 to 8) as [1, 1]. When the table learns vector
// footprints this test passes unexpectedly: drop the XFAIL then.
// XFAIL: *
// RUN: ostrel-deps %s | FileCheck %s

// CHECK-LABEL: func @overlapping_vectors
// CHECK:       #0  affine.vector_load   read
// CHECK-NOT:       RAW  depth 1  loop-carried  HasDependence  L0[1, 1]
// CHECK:       #1  affine.vector_store  write
// CHECK-NOT:       WAR  depth 1  loop-carried  NoDependence
// CHECK:       loops:
func.func @overlapping_vectors(%A: memref<64xf32>) {
  affine.for %i = 0 to 32 {
    %v = affine.vector_load %A[%i] : memref<64xf32>, vector<8xf32>
    affine.vector_store %v, %A[%i + 1] : memref<64xf32>, vector<8xf32>
  }
  return
}
