// affine.vector_load and affine.vector_store are memory operations like
// affine.load and affine.store: they are numbered, paired and reported, each
// covering every element of its vector (see vector-footprint.mlir). Here each
// access covers its own eight elements: the store of iteration i writes what
// the load of iteration i + 1 reads, and nothing that a later load reads.
// RUN: ostrel-deps %s | FileCheck %s

// CHECK-LABEL: func @vectors
// CHECK:       #0  affine.vector_load   read   %arg0[%arg1 * 8]      in L0
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried  HasDependence  L0[1, 1]
// CHECK-NEXT:  #1  affine.vector_store  write  %arg0[%arg1 * 8 + 8]  in L0
// CHECK-NEXT:      <- #0  WAR  depth 1  loop-carried  NoDependence
func.func @vectors(%A: memref<72xf32>) {
  affine.for %i = 0 to 8 {
    %v = affine.vector_load %A[%i * 8] : memref<72xf32>, vector<8xf32>
    affine.vector_store %v, %A[%i * 8 + 8] : memref<72xf32>, vector<8xf32>
  }
  return
}

// A memref of vectors holds one vector per element: an affine.load of one
// element is an ordinary scalar access, with MLIR's exact answers.
// CHECK-LABEL: func @memref_of_vectors
// CHECK:       #0  affine.load   read   %arg0[%arg1, %arg2]      in L0 L1
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried  NoDependence
// CHECK-NEXT:      <- #1  RAW  depth 2  loop-carried  HasDependence  L0[0, 0] L1[1, 1]
// CHECK:       L0  affine.for %arg1  depth 1  parallel
// CHECK-NEXT:  L1  affine.for %arg2  depth 2  sequential
func.func @memref_of_vectors(%A: memref<64x64xvector<4xf32>>) {
  affine.for %i = 0 to 64 {
    affine.for %j = 0 to 63 {
      %v = affine.load %A[%i, %j] : memref<64x64xvector<4xf32>>
      affine.store %v, %A[%i, %j + 1] : memref<64x64xvector<4xf32>>
    }
  }
  return
}
