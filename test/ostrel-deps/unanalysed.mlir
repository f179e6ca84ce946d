// Memory operations that the table does not model are listed in every
// format, and a loop where one may conflict with another access is unknown,
// never parallel: here the memref.store feeds the load of the next iteration
// (RAW at distance 1), which no record shows.
// RUN: ostrel-deps %s | FileCheck %s --check-prefix=TEXT
// RUN: ostrel-deps --format=json %s | FileCheck %s --check-prefix=JSON
// RUN: ostrel-deps --format=dot %s | FileCheck %s --check-prefix=DOT

// TEXT-LABEL: func @unanalysed
// TEXT:         not analysed:
// TEXT-NEXT:      memref.store       write    in L0  {{.*}}unanalysed.mlir:[[@LINE+26]]:5
// TEXT-NEXT:      affine.dma_start   write    in L1  {{.*}}unanalysed.mlir:[[@LINE+29]]:5
// TEXT-NEXT:      func.call          unknown  in L2  {{.*}}unanalysed.mlir:[[@LINE+32]]:5
// TEXT-NEXT:      memref.load        read     in L3
// TEXT-NEXT:    loops:
// TEXT-NEXT:      L0  affine.for %arg4  depth 1  unknown   0 HasDependence, 0 Failure, 1 unanalysed
// TEXT-NEXT:      L1  affine.for %arg4  depth 1  unknown   0 HasDependence, 0 Failure, 1 unanalysed
// TEXT-NEXT:      L2  affine.for %arg4  depth 1  unknown   0 HasDependence, 0 Failure, 1 unanalysed
// TEXT-NEXT:      L3  affine.for %arg4  depth 1  parallel  0 HasDependence, 0 Failure

// JSON:      "unanalysed": [
// JSON-NEXT:   {
// JSON-NEXT:     "effect": "write",
// JSON-NEXT:     "location": "{{.*}}unanalysed.mlir:{{[0-9]+}}:5",
// JSON-NEXT:     "loops": [
// JSON-NEXT:       0
// JSON-NEXT:     ],
// JSON-NEXT:     "op": "memref.store"

// DOT: u0 [label="memref.store\nnot analysed: write", tooltip="{{.*}}unanalysed.mlir:37:5", style=dashed];
func.func @unanalysed(%A: memref<100xf32>, %B: memref<100xf32>,
                      %tag: memref<1xi32>, %n: index) {
  affine.for %i = 0 to 99 {
    %v = affine.load %A[%i] : memref<100xf32>
    %c1 = arith.constant 1 : index
    %ip = arith.addi %i, %c1 : index
    memref.store %v, %A[%ip] : memref<100xf32>
  }
  %c0 = arith.constant 0 : index
  affine.for %i = 0 to 99 {
    affine.dma_start %A[%i], %B[%i], %tag[%c0], %n : memref<100xf32>, memref<100xf32>, memref<1xi32>
  }
  affine.for %i = 0 to 99 {
    %v = affine.load %A[%i] : memref<100xf32>
    func.call @opaque() : () -> ()
  }
  affine.for %i = 0 to 99 {
    %v = affine.load %A[%i] : memref<100xf32>
    %w = memref.load %B[%i] : memref<100xf32>
  }
  return
}
func.func private @opaque()
