// Shapes in the style of MLIR's parallelization tests, for the comparison
// with MLIR's own dependence checker.

// A reduction into a scalar buffer, read back after the loop.
func.func @reduction(%A: memref<100xf32>, %sum: memref<f32>) {
  %zero = arith.constant 0.0 : f32
  affine.store %zero, %sum[] : memref<f32>
  affine.for %i = 0 to 100 {
    %a = affine.load %A[%i] : memref<100xf32>
    %s = affine.load %sum[] : memref<f32>
    %t = arith.addf %a, %s : f32
    affine.store %t, %sum[] : memref<f32>
  }
  %r = affine.load %sum[] : memref<f32>
  affine.store %r, %A[0] : memref<100xf32>
  return
}

// A local buffer per iteration, and one shared by two nests.
func.func @local_buffers(%A: memref<10x10xf32>) {
  %shared = memref.alloc() : memref<10xf32>
  affine.for %i = 0 to 10 {
    %local = memref.alloc() : memref<10xf32>
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%i, %j] : memref<10x10xf32>
      affine.store %v, %local[%j] : memref<10xf32>
    }
    affine.for %j = 0 to 10 {
      %v = affine.load %local[%j] : memref<10xf32>
      affine.store %v, %shared[%j] : memref<10xf32>
    }
  }
  affine.for %j = 0 to 10 {
    %v = affine.load %shared[%j] : memref<10xf32>
    affine.store %v, %A[0, %j] : memref<10x10xf32>
  }
  return
}

#map_ub = affine_map<(d0) -> (d0 + 1)>

// A destination nested deeper than the loop it shares with its source, and
// a triangular nest.
func.func @deeper(%C: memref<20x20xf32>, %beta: f32) {
  affine.for %i = 0 to 20 {
    affine.for %j = 0 to #map_ub(%i) {
      %c = affine.load %C[%i, %j] : memref<20x20xf32>
      %m = arith.mulf %c, %beta : f32
      affine.store %m, %C[%i, %j] : memref<20x20xf32>
    }
    affine.for %k = 0 to 20 {
      affine.for %j = 0 to #map_ub(%i) {
        %c = affine.load %C[%i, %j] : memref<20x20xf32>
        %d = affine.load %C[%k, %j] : memref<20x20xf32>
        %s = arith.addf %c, %d : f32
        affine.store %s, %C[%i, %j] : memref<20x20xf32>
      }
    }
  }
  return
}

// Loop-carried values and an unknown operation between accesses.
func.func @iter_args_and_calls(%A: memref<100xf32>) -> f32 {
  %zero = arith.constant 0.0 : f32
  %r = affine.for %i = 0 to 99 iter_args(%acc = %zero) -> f32 {
    %a = affine.load %A[%i] : memref<100xf32>
    func.call @opaque(%A) : (memref<100xf32>) -> ()
    affine.store %acc, %A[%i + 1] : memref<100xf32>
    %n = arith.addf %acc, %a : f32
    affine.yield %n : f32
  }
  affine.store %r, %A[99] : memref<100xf32>
  return %r : f32
}
func.func private @opaque(memref<100xf32>)

// Control flow between the accesses: an scf.for and an scf.if inside a loop,
// an affine.if around a load, and accesses outside every loop.
func.func @control_flow(%A: memref<100xf32>, %n: index, %p: i1) {
  %c0 = arith.constant 0 : index
  %c1 = arith.constant 1 : index
  %c4 = arith.constant 4 : index
  %x = affine.load %A[0] : memref<100xf32>
  affine.for %i = 0 to 50 {
    scf.for %k = %c0 to %c4 step %c1 {
      %v = affine.load %A[%i] : memref<100xf32>
      affine.store %v, %A[%i + 50] : memref<100xf32>
    }
    scf.if %p {
      affine.store %x, %A[%i] : memref<100xf32>
    }
    affine.if affine_set<(d0) : (d0 - 10 >= 0)>(%i) {
      %w = affine.load %A[%i + 50] : memref<100xf32>
      affine.store %w, %A[%i - 10] : memref<100xf32>
    }
  }
  affine.store %x, %A[99] : memref<100xf32>
  return
}

// Parallel dimensions, with an affine.for inside.
func.func @parallel_dims(%A: memref<10x10xf32>, %B: memref<10xf32>) {
  affine.parallel (%i, %j) = (0, 0) to (10, 9) {
    %v = affine.load %A[%i, %j] : memref<10x10xf32>
    affine.store %v, %A[%i, %j + 1] : memref<10x10xf32>
    affine.for %k = 0 to 10 {
      %w = affine.load %B[%k] : memref<10xf32>
      affine.store %w, %A[%i, %k] : memref<10x10xf32>
    }
  }
  %u = affine.load %A[3, 4] : memref<10x10xf32>
  affine.store %u, %B[0] : memref<10xf32>
  return
}

// No loop at all.
func.func @straight_line(%A: memref<4xf32>, %x: f32) {
  affine.store %x, %A[1] : memref<4xf32>
  %v = affine.load %A[1] : memref<4xf32>
  %w = affine.load %A[2] : memref<4xf32>
  affine.store %v, %A[2] : memref<4xf32>
  affine.store %w, %A[1] : memref<4xf32>
  return
}
