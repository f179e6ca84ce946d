// Linalg kernels on memrefs, for the pipeline corpus: each is lowered to
// affine loops by --convert-linalg-to-affine-loops before the affine passes.

#map_id = affine_map<(d0, d1) -> (d0, d1)>
#map_t = affine_map<(d0, d1) -> (d1, d0)>
#map_row = affine_map<(d0, d1) -> (d0)>

func.func @matmul(%A: memref<64x48xf32>, %B: memref<48x80xf32>,
                  %C: memref<64x80xf32>) {
  linalg.matmul ins(%A, %B : memref<64x48xf32>, memref<48x80xf32>)
                outs(%C : memref<64x80xf32>)
  return
}

func.func @conv2d(%I: memref<1x34x34x8xf32>, %K: memref<3x3x8x16xf32>,
                  %O: memref<1x32x32x16xf32>) {
  linalg.conv_2d_nhwc_hwcf {dilations = dense<1> : tensor<2xi64>,
                            strides = dense<1> : tensor<2xi64>}
    ins(%I, %K : memref<1x34x34x8xf32>, memref<3x3x8x16xf32>)
    outs(%O : memref<1x32x32x16xf32>)
  return
}

func.func @transpose_add(%A: memref<96x96xf32>, %B: memref<96x96xf32>) {
  linalg.generic {indexing_maps = [#map_t, #map_id],
                  iterator_types = ["parallel", "parallel"]}
    ins(%A : memref<96x96xf32>) outs(%B : memref<96x96xf32>) {
  ^bb0(%a: f32, %b: f32):
    %s = arith.addf %a, %b : f32
    linalg.yield %s : f32
  }
  return
}

func.func @row_sum(%A: memref<128x64xf32>, %S: memref<128xf32>) {
  %zero = arith.constant 0.0 : f32
  linalg.fill ins(%zero : f32) outs(%S : memref<128xf32>)
  linalg.generic {indexing_maps = [#map_id, #map_row],
                  iterator_types = ["parallel", "reduction"]}
    ins(%A : memref<128x64xf32>) outs(%S : memref<128xf32>) {
  ^bb0(%a: f32, %s: f32):
    %t = arith.addf %a, %s : f32
    linalg.yield %t : f32
  }
  return
}

func.func @in_place_scale(%A: memref<200x100xf32>, %f: f32) {
  linalg.generic {indexing_maps = [#map_id],
                  iterator_types = ["parallel", "parallel"]}
    outs(%A : memref<200x100xf32>) {
  ^bb0(%a: f32):
    %m = arith.mulf %a, %f : f32
    linalg.yield %m : f32
  }
  return
}

func.func @batch_matmul(%A: memref<4x32x24xf32>, %B: memref<4x24x40xf32>,
                        %C: memref<4x32x40xf32>) {
  linalg.batch_matmul ins(%A, %B : memref<4x32x24xf32>, memref<4x24x40xf32>)
                      outs(%C : memref<4x32x40xf32>)
  return
}
