// affine.vector_load and affine.vector_store are memory operations like
// affine.load and affine.store: they are numbered, paired and reported. MLIR's
// dependence test ignores their footprint (see vector-footprint.mlir), so
// their pairs are undecided even where, as here, each access covers its own
// eight elements.
// RUN: ostrel-deps %s | FileCheck %s

// CHECK-LABEL: func @vectors
// CHECK:       #0  affine.vector_load   read   %arg0[%arg1 * 8]      in L0
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried  Failure
// CHECK-NEXT:  #1  affine.vector_store  write  %arg0[%arg1 * 8 + 8]  in L0
// CHECK-NEXT:      <- #0  WAR  depth 1  loop-carried  Failure
func.func @vectors(%A: memref<72xf32>) {
  affine.for %i = 0 to 8 {
    %v = affine.vector_load %A[%i * 8] : memref<72xf32>, vector<8xf32>
    affine.vector_store %v, %A[%i * 8 + 8] : memref<72xf32>, vector<8xf32>
  }
  return
}
