// With --isolate, the output is what the tool prints without it, in every
// format and with or without threads: each function is analysed in a child
// process of its own, picked by its place among the functions, so that two
// functions with the same name in different nested modules stay apart.
// RUN: ostrel-deps %s > %t.text
// RUN: ostrel-deps --isolate %s | diff %t.text -
// RUN: ostrel-deps --isolate --mlir-disable-threading %s | diff %t.text -
// RUN: ostrel-deps --format=json %s > %t.json
// RUN: ostrel-deps --isolate --format=json %s | diff %t.json -
// RUN: ostrel-deps --format=dot %s > %t.dot
// RUN: ostrel-deps --isolate --format=dot %s | diff %t.dot -
// RUN: ostrel-deps --hide-independent --function=same %s > %t.hide
// RUN: ostrel-deps --isolate --hide-independent --function=same %s | diff %t.hide -
// RUN: ostrel-deps --function-timeout=0 --function-memory=0 %s | diff %t.text -
// RUN: FileCheck %s < %t.text
//
// Standard input.
// RUN: ostrel-deps - < %s > %t.stdin
// RUN: ostrel-deps --isolate - < %s | diff %t.stdin -
// RUN: ostrel-deps --isolate < %s | FileCheck %s --check-prefix=STDIN
//
// 40 functions, more than there are threads: input order.
// RUN: %python %S/Inputs/make-functions.py 40 > %t.many.mlir
// RUN: ostrel-deps --format=json %t.many.mlir > %t.many.json
// RUN: ostrel-deps --isolate --format=json %t.many.mlir | diff %t.many.json -
//
// The budgets need isolation; --help lists them.
// RUN: not ostrel-deps --isolate=false --function-timeout=5 %s 2>&1 | FileCheck %s --check-prefix=CONFLICT
// RUN: not ostrel-deps --function-memory=100 --isolate=false %s -o %t.none 2>&1 | FileCheck %s --check-prefix=CONFLICT
// RUN: not test -e %t.none
// RUN: ostrel-deps --help | FileCheck %s --check-prefix=HELP

func.func private @declared(memref<10xf32>)

module @a {
  func.func @same(%A: memref<10xf32>) {
    affine.for %i = 1 to 10 {
      %v = affine.load %A[%i - 1] : memref<10xf32>
      affine.store %v, %A[%i] : memref<10xf32>
    }
    return
  }
}

module @b {
  func.func @same(%A: memref<10x10xf32>) {
    affine.for %i = 0 to 10 {
      affine.for %j = 0 to 10 {
        %v = affine.load %A[%i, %j] : memref<10x10xf32>
        affine.store %v, %A[%j, %i] : memref<10x10xf32>
      }
    }
    return
  }
}

func.func @no_memory(%x: index) -> index {
  return %x : index
}

// CHECK-NOT:  @declared
// CHECK:      func @same  {{.*}}isolate.mlir:36:3
// CHECK-NEXT:   #0  affine.load   read   %arg0[%arg1 - 1]  in L0
// CHECK:      func @same  {{.*}}isolate.mlir:46:3
// CHECK-NEXT:   #0  affine.load   read   %arg0[%arg1, %arg2]  in L0 L1
// CHECK:      func @no_memory
// CHECK-NEXT:   no affine memory operations

// STDIN: func @same  <stdin>:36:3
// STDIN: func @same  <stdin>:46:3

// CONFLICT: ostrel-deps: error: --function-timeout and --function-memory need --isolate

// HELP: --function-memory=<MiB>
// HELP: --function-timeout=<seconds>
// HELP: --isolate
