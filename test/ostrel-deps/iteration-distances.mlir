// Distances stay in units of the induction variable, as MLIR's test gives
// them; along a loop whose step is not 1 (an unrolled loop, a tiled loop)
// the report also counts them in iterations: the text after each range, the
// JSON in lbIterations/ubIterations and minDistanceIterations.
// RUN: ostrel-deps %s | FileCheck %s --strict-whitespace
// RUN: ostrel-deps --summary %s | FileCheck %s --check-prefix=SUMMARY --strict-whitespace
// RUN: ostrel-deps --format=json --function=unrolled %s | FileCheck %s --check-prefix=JSON
// RUN: ostrel-deps --summary --format=json --function=unrolled %s | FileCheck %s --check-prefix=JSON-SUMMARY

// Unrolled by 16: the store of one iteration is read by the next.
func.func @unrolled(%A: memref<1024xf32>) {
  affine.for %i = 16 to 1024 step 16 {
    %v = affine.load %A[%i - 16] : memref<1024xf32>
    affine.store %v, %A[%i] : memref<1024xf32>
  }
  return
}

// MLIR's bounds need not fall on the step: along a step of 8, [13, 17]
// holds one iteration count, 2 (a lower bound rounds up, an upper one down).
// An open bound stays open; a same-iteration record is 0 iterations apart.
func.func @rounding(%A: memref<4096xf32>, %n: index) {
  affine.for %i = 0 to 1000 step 8 {
    %v = affine.load %A[%i floordiv 3] : memref<4096xf32>
    affine.store %v, %A[%i floordiv 3 + 5] : memref<4096xf32>
  }
  affine.for %i = 0 to %n step 4 {
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%j] : memref<4096xf32>
      affine.store %v, %A[%j + 1] : memref<4096xf32>
    }
  }
  return
}

// CHECK-LABEL: {{^}}func @unrolled
// CHECK:       {{^}}      <- #1  RAW  depth 1  loop-carried  HasDependence  L0[16, 16] (1 iteration){{$}}
// CHECK:       {{^}}    L0  affine.for %arg1  depth 1  sequential  1 HasDependence, 0 Failure, min distance 16 (1 iteration)  {{.*}}iteration-distances.mlir:12:3
// CHECK-LABEL: {{^}}func @rounding
// CHECK:       {{^}}      <- #1  RAW  depth 1  loop-carried  HasDependence  L0[13, 17] (2 iterations){{$}}
// CHECK:       {{^}}      <- #3  RAW  depth 1  loop-carried  HasDependence  L1[4, +inf] ([1, +inf] iterations) L2[1, 1]{{$}}
// CHECK-NEXT:  {{^}}      <- #3  RAW  depth 2  loop-carried  HasDependence  L1[0, 0] (0 iterations) L2[1, 1]{{$}}
// CHECK:       {{^}}    L0  affine.for %arg2  depth 1  sequential  1 HasDependence, 0 Failure, min distance 13 (2 iterations)  {{.*}}
// CHECK-NEXT:  {{^}}    L1  affine.for %arg2  depth 1  sequential  3 HasDependence, 0 Failure, min distance 4 (1 iteration)  {{.*}}
// CHECK-NEXT:  {{^}}    L2  affine.for %arg3  depth 2  sequential  1 HasDependence, 0 Failure, min distance 1  {{.*}}

// SUMMARY:      {{^}}  L0  affine.for %arg1  depth 1  sequential  min distance 16 (1 iteration, #0 <- #1 RAW)  {{.*}}iteration-distances.mlir:12:3
// SUMMARY:      {{^}}  L0  affine.for %arg2  depth 1  sequential  min distance 13 (2 iterations, #0 <- #1 RAW)

// JSON:              "lb": 16,
// JSON-NEXT:         "lbIterations": 1,
// JSON-NEXT:         "loop": 0,
// JSON-NEXT:         "ub": 16,
// JSON-NEXT:         "ubIterations": 1
// JSON:          "step": 16,
// JSON:            "minDistance": 16,
// JSON-NEXT:       "minDistanceIterations": 1,

// JSON-SUMMARY:    "minDistance": 16,
// JSON-SUMMARY:    "minDistanceIterations": 1,
