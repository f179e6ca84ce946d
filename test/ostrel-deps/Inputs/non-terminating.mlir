// MLIR 22's dependence test does not end on @triangular_step in any time that
// matters: mlir-opt-22 --test-memref-dependence-check is still busy after a
// minute, at about 1.8 GB. (With a step of 1 on %i2 instead of 3, it runs
// out of memory within a second: test/hostile/generated-out-of-memory.mlir.)
// @healthy beside it takes a millisecond.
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

func.func @healthy(%A: memref<10xf32>) {
  affine.for %i = 1 to 10 {
    %v = affine.load %A[%i - 1] : memref<10xf32>
    affine.store %v, %A[%i] : memref<10xf32>
  }
  return
}
