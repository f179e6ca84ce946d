// A symbol name may hold any byte; in DOT, Graphviz ends a string at a NUL
// and rejects other control characters, so they show as their code.
// RUN: ostrel-deps --format=dot %s | FileCheck %s
// CHECK: digraph "a\\x00b\\x07" {
// CHECK-NEXT: label="@a\\x00b\\x07  {{.*}}dot-control-characters.mlir:6:1";
func.func @"a\00b\07"(%A: memref<8xf32>) {
  affine.for %i = 0 to 8 {
    %v = affine.load %A[%i] : memref<8xf32>
  }
  return
}
