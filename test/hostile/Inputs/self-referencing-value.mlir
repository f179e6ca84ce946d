func.func @f(%A: memref<64xf32>) {
  affine.for %i = 0 to 31 {
    %a = affine.apply affine_map<(d0) -> (d0 * 2)>(%a)
    %v = affine.load %A[%a] : memref<64xf32>
  }
  return
}
func.func @g() {
  return
}
