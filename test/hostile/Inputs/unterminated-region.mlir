module {
  func.func @f(%A: memref<8xf32>) {
    affine.for %i = 0 to 8 {
      %v = affine.load %A[%i] : memref<8xf32>
