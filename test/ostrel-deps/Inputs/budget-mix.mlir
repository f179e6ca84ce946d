// Healthy functions around two on which MLIR 22's dependence test fails in
// two ways: @triangular_step runs for minutes (as in non-terminating.mlir),
// @guarded_2d asks for more memory than any machine has within a second (as
// in test/hostile/generated-out-of-memory.mlir). The healthy functions come
// first, between and last, one of them in a nested module.
func.func @first(%A: memref<10xf32>) {
  affine.for %i = 1 to 10 {
    %v = affine.load %A[%i - 1] : memref<10xf32>
    affine.store %v, %A[%i] : memref<10xf32>
  }
  return
}

func.func @triangular_step(%A: memref<32xf32>) {
  %cf = arith.constant 1.5 : f32
  affine.for %i0 = 1 to 5 {
    affine.for %i1 = 0 to 6 step 3 {
      affine.for %i2 = 2 to affine_map<(d0) -> (d0 + 3)>(%i0) step 3 {
        affine.for %i3 = 0 to affine_map<(d0) -> (d0 + 3)>(%i2) {
          affine.store %cf, %A[%i3 + %i1 * 2] : memref<32xf32>
          %v = affine.load %A[%i0 * 2 + %i2 + 3] : memref<32xf32>
        }
      }
    }
  }
  return
}

func.func @middle(%A: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%i, %j] : memref<10x10xf32>
      affine.store %v, %A[%j, %i] : memref<10x10xf32>
    }
  }
  return
}

func.func @guarded_2d(%B: memref<16x16xf32>) {
  %cf = arith.constant 1.5 : f32
  affine.for %i0 = 0 to 4 {
    affine.for %i1 = 0 to 3 {
      affine.for %i2 = 2 to 5 {
        affine.for %i3 = 0 to 8 step 3 {
          affine.if affine_set<(d0, d1) : (d0 + d1 - 4 >= 0)>(%i3, %i2) {
            affine.store %cf, %B[%i0 - %i3 * 2 + 3, -%i0 + %i2 + 4] : memref<16x16xf32>
            affine.if affine_set<(d0) : (d0 * 2 >= 0)>(%i3) {
              %v = affine.load %B[%i1 * 2 + 4, %i0 + %i3 * 2 + 5] : memref<16x16xf32>
            }
          }
        }
      }
    }
  }
  return
}

module @nested {
  func.func @last(%A: memref<10xf32>) {
    %c = arith.constant 1.0 : f32
    affine.store %c, %A[0] : memref<10xf32>
    return
  }
}
