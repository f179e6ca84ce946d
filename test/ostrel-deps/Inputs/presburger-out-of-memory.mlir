// MLIR 22's dependence test aborts with "LLVM ERROR: out of memory" inside
// the Presburger library's Fourier-Motzkin elimination on @f_20 (while it
// computes distance bounds), within a second; @healthy beside it is fine.
#map0 = affine_map<(d0) -> (d0)>
#map1 = affine_map<(d0) -> (d0 + 1)>
#set0 = affine_set<(d0, d1)[s0] : (d0 * 2 - d1 - 6 >= 0, -d0 + d1 * 2 + 7 >= 0, -d0 + s0 - 1 >= 0)>
#set1 = affine_set<(d0) : (-d0 + 8 >= 0, -d0 + 7 >= 0)>
#set2 = affine_set<(d0) : (-d0 + 3 >= 0)>
module {
  func.func @f_20(%A: memref<24xf32>, %B: memref<24x8xf32>, %n: index) {
    %cf = arith.constant 1.5 : f32
    %ci = arith.constant 7 : i32
    affine.store %cf, %A[2] : memref<24xf32>
    affine.for %i0 = 0 to %n step 2 {
      affine.for %i1 = 0 to %n step 3 {
        %v0 = affine.load %A[%i0 * -2 + 14] : memref<24xf32>
        affine.for %i2 = #map0(%i1) to #map1(%i1) step 3 {
          affine.parallel (%p0) = (0) to (2) {
            affine.for %i3 = 1 to affine_map<(d0) -> (d0 + 4)>(%p0) {
              affine.parallel (%p1) = (1) to (2) {
                %v1 = affine.load %A[-%i3 + %i2 + 4] : memref<24xf32>
                affine.if #set0(%i2, %p0)[%n] {
                  affine.if #set1(%i2) {
                    %v2 = affine.load %B[%i1 * -2 + %p1 - %i0 + 20, (%i3 * -2 + %p0 - 2) floordiv 2 + 5] : memref<24x8xf32>
                    affine.store %v2, %A[2] : memref<24xf32>
                    affine.if affine_set<(d0) : (d0 * 2 - 2 >= 0)>(%i3) {
                      %v3 = affine.load %A[%i0 * 2 + 1] : memref<24xf32>
                      affine.store %v0, %A[%i0 * -2 + 14] : memref<24xf32>
                      affine.store %cf, %A[%i3 * 2 - %i1 * 2 + 12] : memref<24xf32>
                    }
                  }
                }
              }
            }
            affine.for %i4 = 0 to 4 {
              affine.store %v0, %B[-%i2 + (%i2 * 2 + %i0 - 2) mod 2 + 7, 4] : memref<24x8xf32>
            }
            affine.if #set2(%i0) {
              affine.store %v0, %A[(%i0) floordiv 2 + 1] : memref<24xf32>
            }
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
}
