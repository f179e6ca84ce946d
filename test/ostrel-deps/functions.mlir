// Every func.func with a body is reported, nested modules included, in input
// order whether or not the analyses run in parallel; declarations are skipped.
// RUN: ostrel-deps %s > %t.threads
// RUN: ostrel-deps --mlir-disable-threading %s > %t.serial
// RUN: diff %t.threads %t.serial
// RUN: FileCheck %s --check-prefix=ALL < %t.threads
// RUN: ostrel-deps --format=json %s | FileCheck %s --check-prefix=JSON
//
// --function selects functions (repeatable), keeping the input order.
// RUN: ostrel-deps --function=inner --function=first %s | FileCheck %s --check-prefix=SELECT
// RUN: not ostrel-deps --function=nothing --function=first %s -o %t.none 2>&1 | FileCheck %s --check-prefix=UNKNOWN
// RUN: not test -e %t.none
// RUN: not ostrel-deps --function=declared %s 2>&1 | FileCheck %s --check-prefix=DECLARED
//
// --hide-independent drops the NoDependence records only.
// RUN: ostrel-deps --hide-independent --function=first %s | FileCheck %s --check-prefix=HIDE

func.func private @declared(memref<10xf32>)

func.func @first(%A: memref<10xf32>) {
  affine.for %i = 1 to 10 {
    %v = affine.load %A[%i - 1] : memref<10xf32>
    affine.store %v, %A[%i] : memref<10xf32>
  }
  return
}

func.func @no_memory(%x: index) -> index {
  return %x : index
}

module @nested {
  func.func @inner(%A: memref<10xf32>) {
    %c = arith.constant 1.0 : f32
    affine.store %c, %A[0] : memref<10xf32>
    return
  }
}

func.func @last(%A: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%i, %j] : memref<10x10xf32>
      affine.store %v, %A[%j, %i] : memref<10x10xf32>
    }
  }
  return
}
// 30 more functions, so that the thread pool has work to reorder.
// RUN: %python %S/Inputs/make-functions.py 30 > %t.many.mlir
// RUN: ostrel-deps %t.many.mlir > %t.many.threads
// RUN: ostrel-deps --mlir-disable-threading %t.many.mlir > %t.many.serial
// RUN: diff %t.many.threads %t.many.serial
// RUN: grep '^func' %t.many.threads | FileCheck %s --check-prefix=MANY

// ALL-NOT:   @declared
// ALL:       func @first
// ALL:       func @no_memory
// ALL-NEXT:    no affine memory operations
// ALL-EMPTY:
// ALL-NEXT:  func @inner
// ALL-NEXT:    #0  affine.store  write  %arg0[0]  no loops
// ALL-EMPTY:
// ALL-NEXT:  func @last
// ALL:           L0  affine.for %arg1  depth 1  sequential
// ALL-NEXT:      L1  affine.for %arg2  depth 2  parallel

// JSON:      "name": "first"
// JSON:      "name": "no_memory"
// JSON:      "name": "inner"
// JSON:      "name": "last"

// SELECT-NOT:  @last
// SELECT:      func @first
// SELECT:      func @inner
// SELECT-NOT:  {{^}}func @

// UNKNOWN: ostrel-deps: error: no function with a body named 'nothing'

// DECLARED: ostrel-deps: error: no function with a body named 'declared'

// HIDE:      #0  affine.load
// HIDE-NEXT:     <- #1  RAW  depth 1  loop-carried  HasDependence  L0[1, 1]
// HIDE-NEXT: #1  affine.store
// HIDE-NEXT: loops:

// MANY:      func @f0
// MANY-NEXT: func @f1
// MANY-NEXT: func @f2
// MANY:      func @f29
