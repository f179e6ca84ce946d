// Memory operations inside non-affine region operations (scf.if with an else
// region, scf.execute_region, an unregistered operation) are found and paired
// like any other. MLIR's test decides the pairs within one scf.if region;
// pairs that reach into the else region or the scf.execute_region are
// undecided. Same-iteration records follow the order of the region operations
// in the loop body; one for a pair that MLIR cannot decide within an
// iteration is undecided too. Inside an operation of unknown control flow,
// either access may run first.
// RUN: ostrel-deps --allow-unregistered-dialect %s | FileCheck %s
// RUN: ostrel-deps --allow-unregistered-dialect --format=json %s | %python -c "import json, sys; json.load(sys.stdin)"

// CHECK-LABEL: func @regions
// CHECK:       #0  affine.load   read   %arg0[%arg3]      in L0
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    HasDependence  L0[1, 1]
// CHECK-NEXT:      <- #2  RAW  depth 1  loop-carried    Failure
// CHECK-NEXT:      <- #3  RAR  depth 1  loop-carried    Failure
// CHECK:       #3  affine.load   read   %arg0[%arg3]      in L0
// CHECK-NEXT:      <- #0  RAR  depth 1  loop-carried    Failure
// CHECK-NEXT:      <- #0  RAR  depth 1  same-iteration  HasDependence  L0[0, 0]
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried    Failure
// CHECK-NEXT:      <- #1  RAW  depth 1  same-iteration  Failure
// CHECK-NEXT:      <- #2  RAW  depth 1  loop-carried    Failure
// CHECK-NEXT:      <- #2  RAW  depth 1  same-iteration  HasDependence  L0[0, 0]
// CHECK:       L0  affine.for %arg3  depth 1  sequential
func.func @regions(%A: memref<16xf32>, %c: i1, %cst: f32) {
  affine.for %i = 0 to 8 {
    scf.if %c {
      %v = affine.load %A[%i] : memref<16xf32>
      affine.store %v, %A[%i + 1] : memref<16xf32>
    } else {
      affine.store %cst, %A[%i] : memref<16xf32>
    }
    scf.execute_region {
      %w = affine.load %A[%i] : memref<16xf32>
      scf.yield
    }
  }
  return
}

// CHECK-LABEL: func @inside_unknown
// CHECK:       #0  affine.load   read   %arg0[%arg1]      in L0
// CHECK-NEXT:      <- #1  RAW  depth 1  loop-carried  HasDependence  L0[1, 1]
func.func @inside_unknown(%A: memref<16xf32>) {
  affine.for %i = 0 to 8 {
    "foo.region"() ({
      %v = affine.load %A[%i] : memref<16xf32>
      affine.store %v, %A[%i + 1] : memref<16xf32>
      "foo.end"() : () -> ()
    }) : () -> ()
  }
  return
}
