// Operations with memory effects of their own and a payload region (linalg
// structured ops on memrefs, atomic updates) are not analysed: the loop
// around them is unknown, never parallel. Here each fill writes A[i] and
// A[i + 1], the next iteration's too.
// RUN: ostrel-deps %s | FileCheck %s

// CHECK-LABEL: func @fill_in_loop
// CHECK:         not analysed:
// CHECK-NEXT:      linalg.fill  write  in L0
// CHECK:           L0  affine.for %arg2  depth 1  unknown  0 HasDependence, 0 Failure, 1 unanalysed
func.func @fill_in_loop(%A: memref<10xf32>, %c: f32) {
  affine.for %i = 0 to 8 {
    %s = memref.subview %A[%i] [2] [1] : memref<10xf32> to memref<2xf32, strided<[1], offset: ?>>
    linalg.fill ins(%c : f32) outs(%s : memref<2xf32, strided<[1], offset: ?>>)
  }
  return
}

// CHECK-LABEL: func @copy_and_matmul
// CHECK:         not analysed:
// CHECK-NEXT:      linalg.copy    write  in L0
// CHECK-NEXT:      linalg.matmul  write  in L1
// CHECK:           L0  affine.for %arg3  depth 1  unknown
// CHECK:           L1  affine.for %arg3  depth 1  unknown
func.func @copy_and_matmul(%A: memref<10xf32>, %M: memref<4x4xf32>, %N: memref<4x4xf32>) {
  affine.for %i = 0 to 8 {
    %s = memref.subview %A[%i] [2] [1] : memref<10xf32> to memref<2xf32, strided<[1], offset: ?>>
    %j = affine.apply affine_map<(d0) -> (d0 + 1)>(%i)
    %t = memref.subview %A[%j] [2] [1] : memref<10xf32> to memref<2xf32, strided<[1], offset: ?>>
    linalg.copy ins(%s : memref<2xf32, strided<[1], offset: ?>>) outs(%t : memref<2xf32, strided<[1], offset: ?>>)
  }
  affine.for %i = 0 to 8 {
    linalg.matmul ins(%M, %N : memref<4x4xf32>, memref<4x4xf32>) outs(%N : memref<4x4xf32>)
  }
  return
}

// Accesses in the payload of a linalg.generic run once per point of its
// iteration space: the store of one point precedes the load of the next, so
// both orders are recorded within one iteration of %i.
// CHECK-LABEL: func @generic_payload
// CHECK:         #0  affine.load   read   %arg0[%arg2]
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    NoDependence
// CHECK-NEXT:      <- #1  RAW  depth 1  same-iteration  HasDependence  L0[0, 0]
// CHECK-NEXT:    #1  affine.store  write  %arg0[%arg2]
// CHECK-NEXT:      <- #0  WAR  depth 1  loop-carried    NoDependence
// CHECK-NEXT:      <- #0  WAR  depth 1  same-iteration  HasDependence  L0[0, 0]
// CHECK-NEXT:    not analysed:
// CHECK-NEXT:      linalg.generic  write  in L0
// CHECK:           L0  affine.for %arg2  depth 1  unknown
#id = affine_map<(d0) -> (d0)>
func.func @generic_payload(%A: memref<10xf32>, %B: memref<4xf32>) {
  affine.for %i = 0 to 8 {
    linalg.generic {indexing_maps = [#id], iterator_types = ["parallel"]} outs(%B : memref<4xf32>) {
    ^bb0(%out: f32):
      %v = affine.load %A[%i] : memref<10xf32>
      affine.store %v, %A[%i] : memref<10xf32>
      linalg.yield %v : f32
    }
  }
  return
}

// CHECK-LABEL: func @atomic_updates
// CHECK:         not analysed:
// CHECK-NEXT:      omp.atomic.update  write  in L0
// CHECK-NEXT:      acc.atomic.update  write  in L1
// CHECK:           L0  affine.for %arg1  depth 1  unknown
// CHECK:           L1  affine.for %arg1  depth 1  unknown
func.func @atomic_updates(%A: memref<10xf32>) {
  affine.for %i = 0 to 8 {
    %s = memref.subview %A[0] [1] [1] : memref<10xf32> to memref<1xf32, strided<[1]>>
    omp.atomic.update %s : memref<1xf32, strided<[1]>> {
    ^bb0(%x: f32):
      %y = arith.addf %x, %x : f32
      omp.yield(%y : f32)
    }
  }
  affine.for %i = 0 to 8 {
    %s = memref.subview %A[0] [1] [1] : memref<10xf32> to memref<1xf32, strided<[1]>>
    acc.atomic.update %s : memref<1xf32, strided<[1]>> {
    ^bb0(%x: f32):
      %y = arith.addf %x, %x : f32
      acc.yield %y : f32
    }
  }
  return
}
