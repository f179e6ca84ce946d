// vector.transfer_read and vector.transfer_write on a memref, with indices
// affine in the loops, are memory operations like affine loads and stores:
// each covers the elements its lanes touch, along the memref dimensions its
// permutation map names, within the memref's static bounds. One that is not
// expressible stays an unanalysed operation, and so do all of them with
// --vector-transfers=false.
// RUN: ostrel-deps %s | FileCheck %s
// RUN: ostrel-deps %s --vector-transfers=false --summary \
// RUN:   | FileCheck %s --check-prefix=OFF
// The pass analyses them when asked (vector-transfers), as the tool does.
// RUN: ostrel-opt %s -o /dev/null --mlir-print-op-on-diagnostic=false \
// RUN:   --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{per-loop=true vector-transfers=true}))' \
// RUN:   2>&1 | FileCheck %s --check-prefix=PASS
// RUN: ostrel-opt %s -o /dev/null --mlir-print-op-on-diagnostic=false \
// RUN:   --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{per-loop=true}))' \
// RUN:   2>&1 | FileCheck %s --check-prefix=PASS-OFF

// Lanes 4 apart: what iteration j writes, iteration j + 8 reads.
// CHECK-LABEL: func @shifted
// CHECK:       #0  vector.transfer_read   read   %arg0[%arg1, %arg2]  in L0 L1
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    NoDependence
// CHECK-NEXT:      <- #1  RAW  depth 2  loop-carried    HasDependence  L0[0, 0] L1[8, 8]
// CHECK:       #1  vector.transfer_write  write  %arg0[%arg1, %1]     in L0 L1
// CHECK:       L0  affine.for %arg1  depth 1  parallel
// CHECK-NEXT:  L1  affine.for %arg2  depth 2  sequential  1 HasDependence, 0 Failure, min distance 8
// OFF-LABEL:   func @shifted
// OFF:         L0  affine.for %arg1  depth 1  unknown  2 unanalysed
// PASS:        remark: summary of L0 (affine.for %arg1, depth 1): parallel
// PASS:        remark: summary of L1 (affine.for %arg2, depth 2): sequential
// PASS-OFF:    remark: summary of L0 (affine.for %arg1, depth 1): unknown
func.func @shifted(%A: memref<16x128xf32>) {
  %pad = arith.constant 0.0 : f32
  affine.for %i = 0 to 16 {
    affine.for %j = 0 to 120 step 8 {
      %v = vector.transfer_read %A[%i, %j], %pad : memref<16x128xf32>, vector<8xf32>
      %k = affine.apply affine_map<(d0) -> (d0 + 4)>(%j)
      vector.transfer_write %v, %A[%i, %k] : vector<8xf32>, memref<16x128xf32>
    }
  }
  return
}

// A column of four along dimension 0 (permutation map (d0, d1) -> (d0)):
// rows i to i + 3 of column j, which iteration j - 1 wrote; the rows of two
// iterations of L0 never meet. The broadcast read of A[i..i+3][0] meets no
// write of columns 1 and beyond.
// CHECK-LABEL: func @columns
// CHECK:       #0  vector.transfer_read   read   %arg0[%arg1, %arg2]  in L0 L1
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    NoDependence
// CHECK:           <- #1  RAW  depth 2  loop-carried    HasDependence  L0[0, 0] (0 iterations) L1[1, 1]
// CHECK:       #2  vector.transfer_read   read   %arg0[%arg1, %c0]    in L0 L1
// CHECK-NOT:       RAW{{.*}}HasDependence
// CHECK:       L0  affine.for %arg1  depth 1  parallel
// CHECK-NEXT:  L1  affine.for %arg2  depth 2  sequential  1 HasDependence, 0 Failure, min distance 1
func.func @columns(%A: memref<64x64xf32>) {
  %pad = arith.constant 0.0 : f32
  %c0 = arith.constant 0 : index
  affine.for %i = 0 to 60 step 4 {
    affine.for %j = 0 to 63 {
      %v = vector.transfer_read %A[%i, %j], %pad
          {permutation_map = affine_map<(d0, d1) -> (d0)>}
          : memref<64x64xf32>, vector<4xf32>
      %k = affine.apply affine_map<(d0) -> (d0 + 1)>(%j)
      vector.transfer_write %v, %A[%i, %k]
          {permutation_map = affine_map<(d0, d1) -> (d0)>}
          : vector<4xf32>, memref<64x64xf32>
      %b = vector.transfer_read %A[%i, %c0], %pad
          {in_bounds = [true, false],
           permutation_map = affine_map<(d0, d1) -> (0, d0)>}
          : memref<64x64xf32>, vector<8x4xf32>
    }
  }
  return
}

// Lanes beyond the memref's static bounds touch nothing: the last vector of
// a row does not reach into the next row.
// CHECK-LABEL: func @bounded
// CHECK:       L0  affine.for %arg1  depth 1  parallel
func.func @bounded(%A: memref<8x10xf32>) {
  %pad = arith.constant 0.0 : f32
  affine.for %i = 0 to 8 {
    affine.for %j = 0 to 10 step 8 {
      %v = vector.transfer_read %A[%i, %j], %pad : memref<8x10xf32>, vector<8xf32>
      vector.transfer_write %v, %A[%i, %j] : vector<8xf32>, memref<8x10xf32>
    }
  }
  return
}

// An index computed by arith from the induction variable is not affine: the
// transfer stays unanalysed, and no loop around it is parallel.
// CHECK-LABEL: func @opaque_index
// CHECK:       #0  affine.store
// CHECK:       not analysed:
// CHECK-NEXT:    vector.transfer_write  write  in L0
// CHECK:       L0  affine.for %arg2  depth 1  unknown  0 HasDependence, 0 Failure, 1 unanalysed
func.func @opaque_index(%A: memref<128xf32>, %v: vector<4xf32>) {
  %c2 = arith.constant 2 : index
  %f = arith.constant 1.0 : f32
  affine.for %i = 0 to 32 {
    %k = arith.muli %i, %c2 : index
    vector.transfer_write %v, %A[%k] : vector<4xf32>, memref<128xf32>
    affine.store %f, %A[%i] : memref<128xf32>
  }
  return
}
