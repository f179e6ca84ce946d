// A loop that carries a value through iter_args is never parallel, however
// independent its memory accesses: each iteration needs the previous one's
// value. It is a reduction when every carried value is one that MLIR
// recognises (named by its kind), sequential otherwise, with the value that
// is none. Every rendering shows it.
// RUN: ostrel-deps %s | FileCheck %s --check-prefix=TEXT
// RUN: ostrel-deps %s --summary | FileCheck %s --check-prefix=SUMMARY
// RUN: ostrel-deps %s --format=json | FileCheck %s --check-prefix=JSON
// RUN: ostrel-deps %s --format=dot | FileCheck %s --check-prefix=DOT
// RUN: ostrel-opt %s -o /dev/null --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{per-loop}))' 2>&1 \
// RUN:   | FileCheck %s --check-prefix=REMARK

// TEXT:      L0  affine.for %arg3       depth 1  reduction   0 HasDependence, 0 Failure, addf %arg4, maxnumf %arg5
// TEXT-NEXT: L1  affine.for %arg3       depth 1  sequential  0 HasDependence, 0 Failure, carries %arg4
// TEXT-NEXT: L2  affine.for %arg3       depth 1  sequential  0 HasDependence, 0 Failure, carries %arg4
// TEXT-NEXT: L3  affine.parallel %arg3  depth 1  reduction   0 HasDependence, 0 Failure, maximumf %3
// TEXT-NEXT: L4  affine.for %arg3       depth 1  sequential  2 HasDependence, 0 Failure, min distance 1, addi %arg4

// SUMMARY:      L0  affine.for %arg3       depth 1  reduction   addf %arg4, maxnumf %arg5
// SUMMARY-NEXT: L1  affine.for %arg3       depth 1  sequential  carries %arg4
// SUMMARY-NEXT: L2  affine.for %arg3       depth 1  sequential  carries %arg4
// SUMMARY-NEXT: L3  affine.parallel %arg3  depth 1  reduction   maximumf %3
// SUMMARY-NEXT: L4  affine.for %arg3       depth 1  sequential  min distance 1 (#7 <- #6 WAR)
// SUMMARY-NEXT: #6  affine.load   read   %arg2[%arg3]
// SUMMARY-NEXT: #7  affine.store  write  %arg2[0]
// SUMMARY-NEXT: 8 accesses, {{.*}}, 5 loops (0 parallel, 3 sequential, 0 unknown, 2 reduction)

// JSON:      "carriedValues": [
// JSON-NEXT:   {
// JSON-NEXT:     "name": "%arg4",
// JSON-NEXT:     "reduction": "addf"
// JSON-NEXT:   },
// JSON-NEXT:   {
// JSON-NEXT:     "name": "%arg5",
// JSON-NEXT:     "reduction": "maxnumf"
// JSON-NEXT:   }
// JSON-NEXT: ],
// JSON:        "nonReduction": null,
// JSON:        "verdict": "reduction"
// JSON:      "carriedValues": [
// JSON-NEXT:   {
// JSON-NEXT:     "name": "%arg4",
// JSON-NEXT:     "reduction": null
// JSON-NEXT:   }
// JSON-NEXT: ],
// JSON:        "nonReduction": 0,
// JSON:        "verdict": "sequential"

// DOT: label="L0 affine.for %arg3: reduction\naddf %arg4, maxnumf %arg5";
// DOT: label="L1 affine.for %arg3: sequential\ncarries %arg4";

// REMARK: remark: summary of L0 (affine.for %arg3, depth 1): reduction, addf %arg4, maxnumf %arg5
// REMARK: remark: summary of L1 (affine.for %arg3, depth 1): sequential, carries %arg4
// REMARK: remark: summary of L2 (affine.for %arg3, depth 1): sequential, carries %arg4
// REMARK: remark: summary of L3 (affine.parallel %arg3, depth 1): reduction, maximumf %3
// REMARK: remark: summary of L4 (affine.for %arg3, depth 1): sequential, min distance 1 (#7 <- #6 WAR)
func.func @carried(%A: memref<8xf32>, %B: memref<8xf32>, %C: memref<8xi32>) {
  %zero = arith.constant 0.0 : f32
  // Two reductions.
  %sum:2 = affine.for %i = 0 to 8 iter_args(%acc = %zero, %max = %zero) -> (f32, f32) {
    %v = affine.load %A[%i] : memref<8xf32>
    %s = arith.addf %acc, %v : f32
    %m = arith.maxnumf %v, %max : f32
    affine.yield %s, %m : f32, f32
  }
  // A recurrence: subtraction is no reduction.
  %last = affine.for %i = 0 to 8 iter_args(%prev = %zero) -> (f32) {
    %v = affine.load %A[%i] : memref<8xf32>
    %next = arith.subf %v, %prev : f32
    affine.store %next, %B[%i] : memref<8xf32>
    affine.yield %next : f32
  }
  // The previous iteration's value, handed on as it is.
  %shifted = affine.for %i = 0 to 8 iter_args(%prev = %zero) -> (f32) {
    %v = affine.load %A[%i] : memref<8xf32>
    affine.store %prev, %B[%i] : memref<8xf32>
    affine.yield %v : f32
  }
  %r = affine.parallel (%i) = (0) to (8) reduce ("maximumf") -> (f32) {
    %v = affine.load %A[%i] : memref<8xf32>
    affine.yield %v : f32
  }
  // A reduction in a loop that memory makes sequential anyway.
  %c0 = arith.constant 0 : i32
  %count = affine.for %i = 0 to 8 iter_args(%n = %c0) -> (i32) {
    %w = affine.load %C[%i] : memref<8xi32>
    %n1 = arith.addi %n, %w : i32
    affine.store %w, %C[0] : memref<8xi32>
    affine.yield %n1 : i32
  }
  return
}
