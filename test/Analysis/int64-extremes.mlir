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

// Bounds that follow the outer loop, far apart in one execution of %j: MLIR
// answers [-9223372036854775806, -9223372036854775808] at depth 1 and [2, -2]
// at depth 2, which no distance satisfies. The span of %j over the loop's
// domain is beyond int64_t: undecided, before MLIR's bounds are read.
// CHECK-LABEL: func @impossible_components
// CHECK:       #0  affine.store
// CHECK-NEXT:      <- #1  WAR  depth 1  loop-carried    Failure  unrepresentable-span: L1 at {{.*}}int64-extremes.mlir:77:5 spans more than INT64_MAX or has a step below 1{{$}}
// CHECK-NEXT:      <- #1  WAR  depth 2  loop-carried    Failure  unrepresentable-span: L1 at {{.*}}int64-extremes.mlir:77:5 spans more than INT64_MAX or has a step below 1{{$}}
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
// CHECK-NEXT:      <- #1  RAR  depth 1  loop-carried    Failure  unrepresentable-span: L0 at {{.*}}int64-extremes.mlir:92:3 spans more than INT64_MAX or has a step below 1{{$}}
func.func @zero_step(%A: memref<8xf32>) {
  affine.for %i = 0 to 8 step 0 {
    %v = affine.load %A[%i] : memref<8xf32>
    %w = affine.load %A[%i] : memref<8xf32>
  }
  return
}

// An inner loop whose bounds follow the outer induction variable runs from
// -2^63 + 1 + i to 2^63 - 3 + i in one execution, every value in 64 bits.
// MLIR answers HasDependence with a negative distance on %j's own record
// ([-5, -5] at depth 2 from the store to the load); the span of %j over the
// loop's domain is beyond int64_t: undecided.
// CHECK-LABEL: func @inner_domain_span
// CHECK:       #0  affine.load
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    Failure{{ +}}unrepresentable-span: {{.*}}{{$}}
// CHECK-NEXT:      <- #1  RAW  depth 2  loop-carried    Failure{{ +}}unrepresentable-span: {{.*}}{{$}}
// CHECK:       L1  affine.for %arg2  depth 2  unknown
func.func @inner_domain_span(%A: memref<?xf32>) {
  affine.for %i = 0 to 2 {
    affine.for %j = affine_map<(d0) -> (d0 - 9223372036854775807)>(%i)
        to affine_map<(d0) -> (d0 + 9223372036854775805)>(%i) {
      %v = affine.load %A[%j + 8] : memref<?xf32>
      affine.store %v, %A[%j + 3] : memref<?xf32>
    }
  }
  return
}

// Inner executions of %j lie K apart, short each: two iterations of %j are at
// most 2K + 2 apart. With K = 3 * 2^61 that is beyond int64_t (undecided);
// with K = 2^62 - 4 it fits, and MLIR's answers stand.
// CHECK-LABEL: func @inner_executions_apart
// CHECK:       #0  affine.load
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    Failure{{ +}}unrepresentable-span: {{.*}}{{$}}
// CHECK-NEXT:      <- #1  RAW  depth 2  loop-carried    Failure{{ +}}unrepresentable-span: {{.*}}{{$}}
// CHECK:       #2  affine.load
// CHECK-NEXT:      <- #3  RAW  depth 1  loop-carried  NoDependence
// CHECK-NEXT:      <- #3  RAW  depth 2  loop-carried  HasDependence  L2[0, 0] L3[1, 1]
func.func @inner_executions_apart(%A: memref<?xf32>) {
  affine.for %i = -1 to 2 {
    affine.for %j = affine_map<(d0) -> (d0 * 6917529027641081856)>(%i)
        to affine_map<(d0) -> (d0 * 6917529027641081856 + 3)>(%i) {
      %v = affine.load %A[%j] : memref<?xf32>
      affine.store %v, %A[%j + 1] : memref<?xf32>
    }
  }
  affine.for %i = -1 to 2 {
    affine.for %j = affine_map<(d0) -> (d0 * 4611686018427387900)>(%i)
        to affine_map<(d0) -> (d0 * 4611686018427387900 + 3)>(%i) {
      %v = affine.load %A[%j] : memref<?xf32>
      affine.store %v, %A[%j + 1] : memref<?xf32>
    }
  }
  return
}

// A dimension of affine.parallel whose iterations lie more than INT64_MAX
// apart: undecided (MLIR answers HasDependence with [0, 0] on it).
// CHECK-LABEL: func @parallel_span
// CHECK:       #0  affine.load
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    Failure{{ +}}unrepresentable-span: {{.*}}{{$}}
// CHECK:       L0  affine.parallel %arg1  depth 1  unknown
func.func @parallel_span(%A: memref<?xf32>) {
  affine.parallel (%p) = (-9223372036854775807) to (9223372036854775807)
      step (6148914691236517205) {
    affine.for %j = 0 to 4 {
      %v = affine.load %A[%p + %j] : memref<?xf32>
      affine.store %v, %A[%p + %j + 1] : memref<?xf32>
    }
  }
  return
}

// Bounds of symbols keep MLIR's answers: every value of %n is a 64-bit
// index, and %j never runs further than INT64_MAX.
// CHECK-LABEL: func @symbolic_span
// CHECK:       #0  affine.load
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried  HasDependence  L0[1, +inf] L1[1, 1]
// CHECK-NEXT:      <- #1  RAW  depth 2  loop-carried  HasDependence  L0[0, 0] L1[1, 1]
func.func @symbolic_span(%A: memref<?xf32>, %n: index) {
  affine.for %i = 0 to %n {
    affine.for %j = affine_map<(d0) -> (d0)>(%i) to %n {
      %v = affine.load %A[%j] : memref<?xf32>
      affine.store %v, %A[%j + 1] : memref<?xf32>
    }
  }
  return
}

// A parallel dimension whose bounds follow an outer loop by 2^62: the load of
// A[j] at j = -2^62 meets the store of A[-j] at j = 2^62, 2^63 apart. MLIR
// gives %j the component [-inf, -9223372036854775808] in the record carried
// by %i; the span of %j over the domain is beyond int64_t: undecided.
// CHECK-LABEL: func @parallel_domain_span
// CHECK:       #0  affine.load
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    Failure{{ +}}unrepresentable-span: {{.*}}{{$}}
// CHECK-NEXT:      <- #1  RAW  depth 2  loop-carried    Failure{{ +}}unrepresentable-span: {{.*}}{{$}}
// CHECK:       L0  affine.for %arg1  depth 1  unknown
func.func @parallel_domain_span(%A: memref<?xf32>) {
  %cf = arith.constant 1.0 : f32
  affine.for %i = 0 to 4 {
    affine.for %h = -1 to 2 {
      affine.parallel (%j) = (%h * 4611686018427387904)
          to (%h * 4611686018427387904 + 3) {
        %v = affine.load %A[%j] : memref<?xf32>
        affine.store %cf, %A[-%j] : memref<?xf32>
      }
    }
  }
  return
}
