// Linalg kernels on tensors, for the pipeline corpus: bufferized with
// --one-shot-bufferize, then lowered to affine loops.

#map_id = affine_map<(d0, d1) -> (d0, d1)>
#map_col = affine_map<(d0, d1) -> (d1)>

func.func @mlp_layer(%X: tensor<32x64xf32>, %W: tensor<64x48xf32>,
                     %b: tensor<48xf32>) -> tensor<32x48xf32> {
  %zero = arith.constant 0.0 : f32
  %init = tensor.empty() : tensor<32x48xf32>
  %filled = linalg.fill ins(%zero : f32) outs(%init : tensor<32x48xf32>)
      -> tensor<32x48xf32>
  %mm = linalg.matmul ins(%X, %W : tensor<32x64xf32>, tensor<64x48xf32>)
                      outs(%filled : tensor<32x48xf32>) -> tensor<32x48xf32>
  %out = linalg.generic {indexing_maps = [#map_id, #map_col, #map_id],
                         iterator_types = ["parallel", "parallel"]}
      ins(%mm, %b : tensor<32x48xf32>, tensor<48xf32>)
      outs(%init : tensor<32x48xf32>) {
  ^bb0(%m: f32, %c: f32, %o: f32):
    %s = arith.addf %m, %c : f32
    %r = arith.maximumf %s, %zero : f32
    linalg.yield %r : f32
  } -> tensor<32x48xf32>
  return %out : tensor<32x48xf32>
}

func.func @two_matmuls(%A: tensor<40x40xf32>, %B: tensor<40x40xf32>,
                       %C: tensor<40x40xf32>) -> tensor<40x40xf32> {
  %zero = arith.constant 0.0 : f32
  %init = tensor.empty() : tensor<40x40xf32>
  %f0 = linalg.fill ins(%zero : f32) outs(%init : tensor<40x40xf32>)
      -> tensor<40x40xf32>
  %ab = linalg.matmul ins(%A, %B : tensor<40x40xf32>, tensor<40x40xf32>)
                      outs(%f0 : tensor<40x40xf32>) -> tensor<40x40xf32>
  %f1 = linalg.fill ins(%zero : f32) outs(%init : tensor<40x40xf32>)
      -> tensor<40x40xf32>
  %abc = linalg.matmul ins(%ab, %C : tensor<40x40xf32>, tensor<40x40xf32>)
                       outs(%f1 : tensor<40x40xf32>) -> tensor<40x40xf32>
  return %abc : tensor<40x40xf32>
}
