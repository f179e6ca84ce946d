// Two functions: a transposition, carried by the outer loop only, and a
// function without memory operations.
func.func @transpose(%A: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%i, %j] : memref<10x10xf32>
      affine.store %v, %A[%j, %i] : memref<10x10xf32>
    }
  }
  return
}

func.func @no_memory(%x: index) -> index {
  return %x : index
}
