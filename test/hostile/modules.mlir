// Functions are found at any depth of nested modules and inside other
// operations' regions; declarations are skipped, also when a module holds
// nothing else.
// RUN: ostrel-deps --allow-unregistered-dialect %s | FileCheck %s
// RUN: printf 'module {\n  module @m {\n    func.func private @f(memref<8xf32>)\n  }\n}\n' | ostrel-deps | count 0

// CHECK-NOT:   func @declared
// CHECK:       func @deepest
// CHECK-NEXT:    #0  affine.load  read  %arg0[%arg1]  in L0
// CHECK:       func @in_container
// CHECK-NEXT:    no affine memory operations
// CHECK-NOT:   func @
module @a {
  func.func private @declared(memref<8xf32>)
  module @b {
    module @c {
      func.func private @declared_too()
      func.func @deepest(%A: memref<8xf32>) {
        affine.for %i = 0 to 8 {
          %v = affine.load %A[%i] : memref<8xf32>
        }
        return
      }
    }
  }
}
"foo.container"() ({
  func.func @in_container() {
    return
  }
}) : () -> ()
