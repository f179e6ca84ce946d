// Input of the install-consumer test: the installed package's consumer
// counts the records and the dependences of each function.
func.func @shift(%A: memref<10xf32>) {
  affine.for %i = 0 to 9 {
    %v = affine.load %A[%i] : memref<10xf32>
    affine.store %v, %A[%i + 1] : memref<10xf32>
  }
  return
}

func.func @same_iteration(%A: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%i, %j] : memref<10x10xf32>
      affine.store %v, %A[%i, %j] : memref<10x10xf32>
    }
  }
  return
}

func.func @no_loops(%A: memref<10xf32>) {
  %c0 = arith.constant 0 : index
  %v = affine.load %A[%c0] : memref<10xf32>
  affine.store %v, %A[%c0] : memref<10xf32>
  return
}
