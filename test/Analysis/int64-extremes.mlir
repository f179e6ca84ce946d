// Constants at the ends of int64_t. Subscripts print exactly, INT64_MIN
// included, and distances that do not fit in 64 bits never show as bounds:
// MLIR's distance bounds are int64_t and wrap around on loops whose bounds
// are further apart than INT64_MAX, so such pairs are undecided.
// RUN: ostrel-deps %s | FileCheck %s

// CHECK-LABEL: func @subscripts
// CHECK:       #0  affine.load  read  %arg0[%arg2 - 9223372036854775808]
// CHECK:       #1  affine.load  read  %arg0[%arg3 - %arg2 * 9223372036854775808]
// CHECK:       #2  affine.load  read  %arg0[%arg3 + %arg2 * 9223372036854775807 - 3]
// CHECK:       #3  affine.load  read  %arg0[-9223372036854775808]
func.func @subscripts(%A: memref<?xf32>, %n: index) {
  affine.for %i = 0 to 4 {
    affine.for %j = 0 to 4 {
      %v = affine.load %A[%i - 9223372036854775807 - 1] : memref<?xf32>
      %w = affine.load %A[%j + %i * (-9223372036854775807 - 1)] : memref<?xf32>
      %x = affine.load %A[%j + %i * 9223372036854775807 - 3] : memref<?xf32>
      %y = affine.load %A[-9223372036854775807 - 1] : memref<?xf32>
    }
  }
  return
}

// The store of iteration i and the load of iteration -i touch one element,
// at distances 2 * i up to nearly 2^64. MLIR answers [2, -4].
// CHECK-LABEL: func @wide_loop
// CHECK:       #0  affine.store
// CHECK-NEXT:      <- #1  WAR  depth 1  loop-carried  Failure  unrepresentable-span: L0 at {{.*}}int64-extremes.mlir:34:3 spans more than INT64_MAX or has a step below 1{{$}}
// CHECK:       #1  affine.load
// CHECK-NEXT:      <- #0  RAW  depth 1  loop-carried  Failure  unrepresentable-span: L0 at {{.*}}int64-extremes.mlir:34:3 spans more than INT64_MAX or has a step below 1{{$}}
// CHECK:       L0  affine.for %arg1  depth 1  unknown
func.func @wide_loop(%A: memref<?xf32>) {
  %cf = arith.constant 1.0 : f32
  affine.for %i = -9223372036854775807 to 9223372036854775807 {
    affine.store %cf, %A[%i] : memref<?xf32>
    %v = affine.load %A[-%i] : memref<?xf32>
  }
  return
}

// Two loops of huge steps. In the first, iterations 0 and 2 lie 2^63 apart,
// beyond int64_t: undecided. In the second, two iterations lie 2^62 apart:
// MLIR's exact answer stands.
// CHECK-LABEL: func @huge_steps
// CHECK:       #0  affine.store
// CHECK-NEXT:      <- #1  WAR  depth 1  loop-carried  Failure  unrepresentable-span: L0 at {{.*}}int64-extremes.mlir:55:3 spans more than INT64_MAX or has a step below 1{{$}}
// CHECK:       #1  affine.load
// CHECK-NEXT:      <- #0  RAW  depth 1  loop-carried  Failure  unrepresentable-span: L0 at {{.*}}int64-extremes.mlir:55:3 spans more than INT64_MAX or has a step below 1{{$}}
// CHECK:       #2  affine.store
// CHECK-NEXT:      <- #3  WAR  depth 1  loop-carried  HasDependence  L1[4611686018427387904, 4611686018427387904]
// CHECK:       #3  affine.load
// CHECK-NEXT:      <- #2  RAW  depth 1  loop-carried  NoDependence
func.func @huge_steps(%A: memref<?xf32>) {
  %cf = arith.constant 1.0 : f32
  affine.for %i = -9223372036854775807 to 4611686018427387904 step 4611686018427387904 {
    affine.store %cf, %A[%i] : memref<?xf32>
    %v = affine.load %A[%i + 4611686018427387904] : memref<?xf32>
  }
  affine.for %i = -4611686018427387904 to 4611686018427387904 step 4611686018427387904 {
    affine.store %cf, %A[%i] : memref<?xf32>
    %v = affine.load %A[%i + 4611686018427387904] : memref<?xf32>
  }
  return
}

// Bounds that follow the outer loop: the span rule does not apply, and MLIR
// answers [-9223372036854775806, -9223372036854775808] at depth 1 and [2, -2]
// at depth 2, which no distance satisfies.
// CHECK-LABEL: func @impossible_components
// CHECK:       #0  affine.store
// CHECK-NEXT:      <- #1  WAR  depth 1  loop-carried  Failure  wrapped-distance: MLIR's 64-bit distance bounds wrapped around{{$}}
// CHECK-NEXT:      <- #1  WAR  depth 2  loop-carried  Failure  wrapped-distance: MLIR's 64-bit distance bounds wrapped around{{$}}
func.func @impossible_components(%A: memref<?xf32>) {
  %cf = arith.constant 1.0 : f32
  affine.for %i = 0 to 3 {
    affine.for %j = affine_map<(d0) -> (d0 * -4611686018427387904)>(%i)
        to affine_map<(d0) -> (d0 * 4611686018427387904)>(%i) {
      affine.store %cf, %A[%j] : memref<?xf32>
      %v = affine.load %A[-%j] : memref<?xf32>
    }
  }
  return
}

// MLIR's verifier lets a step of 0 through, and its dependence test divides
// by the step: such a loop's pairs are undecided, and the analysis completes.
// CHECK-LABEL: func @zero_step
// CHECK:       #0  affine.load
// CHECK-NEXT:      <- #1  RAR  depth 1  loop-carried    Failure  unrepresentable-span: L0 at {{.*}}int64-extremes.mlir:91:3 spans more than INT64_MAX or has a step below 1{{$}}
func.func @zero_step(%A: memref<8xf32>) {
  affine.for %i = 0 to 8 step 0 {
    %v = affine.load %A[%i] : memref<8xf32>
    %w = affine.load %A[%i] : memref<8xf32>
  }
  return
}
