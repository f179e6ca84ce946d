// Distinct memref arguments are taken for memory that does not overlap,
// unless told otherwise: with --assume-distinct-arguments=false, a caller may
// pass one buffer as %A and %B, so that the store to B[i] feeds the load of
// A[i + 1] in the next iteration, and the loop is no longer parallel.
// Arguments of different element types (%C) still never overlap.
// RUN: ostrel-deps %s --hide-independent | FileCheck %s --check-prefix=DISTINCT
// RUN: ostrel-deps %s --hide-independent --assume-distinct-arguments=false \
// RUN:   | FileCheck %s --check-prefix=MAYALIAS
// RUN: ostrel-opt %s -o /dev/null --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{assume-distinct-arguments=false per-loop}))' 2>&1 \
// RUN:   | FileCheck %s --check-prefix=PASS

// DISTINCT:      #0  affine.load   read   %arg0[%arg3 + 1]
// DISTINCT-NEXT: #1  affine.store  write  %arg1[%arg3]
// DISTINCT-NEXT: #2  affine.load
// DISTINCT-NEXT: #3  affine.store
// DISTINCT-NEXT:   <- #2  WAR  depth 1  same-iteration  HasDependence  L0[0, 0]
// DISTINCT:      L0  affine.for %arg3  depth 1  parallel

// MAYALIAS:      #0  affine.load   read   %arg0[%arg3 + 1]
// MAYALIAS-NEXT:   <- #1  RAW  depth 1  loop-carried    Failure
// MAYALIAS-NEXT: #1  affine.store  write  %arg1[%arg3]
// MAYALIAS-NEXT:   <- #0  WAR  depth 1  loop-carried    Failure
// MAYALIAS-NEXT:   <- #0  WAR  depth 1  same-iteration  Failure
// MAYALIAS-NEXT: #2  affine.load
// MAYALIAS-NEXT: #3  affine.store
// MAYALIAS-NEXT:   <- #2  WAR  depth 1  same-iteration  HasDependence  L0[0, 0]
// MAYALIAS:      L0  affine.for %arg3  depth 1  unknown   0 HasDependence, 2 Failure

// PASS: remark: summary of L0 (affine.for %arg3, depth 1): unknown, 2 Failure
func.func @args(%A: memref<8xf32>, %B: memref<8xf32>, %C: memref<8xi32>) {
  affine.for %i = 0 to 7 {
    %v = affine.load %A[%i + 1] : memref<8xf32>
    affine.store %v, %B[%i] : memref<8xf32>
    %w = affine.load %C[%i] : memref<8xi32>
    affine.store %w, %C[%i] : memref<8xi32>
  }
  return
}
