// A store read back one iteration later: a RAW at distance 1.
func.func @shift(%A: memref<10xf32>) {
  affine.for %i = 1 to 10 {
    %v = affine.load %A[%i - 1] : memref<10xf32>
    affine.store %v, %A[%i] : memref<10xf32>
  }
  return
}
