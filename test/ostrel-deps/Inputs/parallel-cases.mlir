// Loops in the style of MLIR's parallelization tests, for the comparison of
// the report's loop verdicts with MLIR's isLoopMemoryParallel. The comments
// say what the iterations really do.

// A memref.store feeds the load of the next iteration: RAW at distance 1.
func.func @memref_store(%A: memref<100xf32>) {
  affine.for %i = 0 to 99 {
    %v = affine.load %A[%i] : memref<100xf32>
    %c1 = arith.constant 1 : index
    %ip = arith.addi %i, %c1 : index
    memref.store %v, %A[%ip] : memref<100xf32>
  }
  return
}

// Every iteration stores to A[2]: WAW carried by the loop.
func.func @same_element(%A: memref<100xf32>, %x: f32) {
  affine.for %i = 0 to 10 {
    affine.store %x, %A[(%i + 1) * 2 - %i * 2] : memref<100xf32>
  }
  return
}

// Four lanes at A[i]: the next iteration overwrites three of them.
func.func @vector_lanes(%A: memref<100xf32>, %x: f32) {
  %v = vector.broadcast %x : f32 to vector<4xf32>
  affine.for %i = 0 to 10 {
    affine.vector_store %v, %A[%i] : memref<100xf32>, vector<4xf32>
  }
  return
}

// A subscript through affine.apply, and a loop of one iteration: parallel.
func.func @apply_and_one_iteration(%A: memref<100xf32>, %x: f32) {
  affine.for %i = 0 to 10 {
    %k = affine.apply affine_map<(d0) -> (d0 * 3 + 1)>(%i)
    affine.store %x, %A[%k] : memref<100xf32>
  }
  affine.for %i = 0 to 1 {
    affine.store %x, %A[0] : memref<100xf32>
  }
  return
}

// The store in the else region runs for i < 5 and writes A[5..9], which the
// then region reads for i >= 5: RAW at distance 5. MLIR builds the domain of
// the else region from the condition itself and finds no dependence.
func.func @else_region(%A: memref<20xf32>, %x: f32) {
  affine.for %i = 0 to 10 {
    affine.if affine_set<(d0) : (d0 - 5 >= 0)>(%i) {
      %v = affine.load %A[%i] : memref<20xf32>
    } else {
      affine.store %x, %A[%i + 5] : memref<20xf32>
    }
  }
  return
}

// An affine scope in a loop: %i carries RAW (1, -1); %q runs once and %j
// carries nothing.
func.func @scope_in_loop(%a: memref<6x4xf32>) {
  %c1 = arith.constant 1 : index
  affine.for %q = 0 to 1 {
    gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %c1)
               threads(%tx, %ty, %tz) in (%sx = %c1, %sy = %c1, %sz = %c1) {
      affine.for %i = 1 to 5 {
        affine.for %j = 0 to 3 {
          %v = affine.load %a[%i - 1, %j + 1] : memref<6x4xf32>
          affine.store %v, %a[%i, %j] : memref<6x4xf32>
        }
      }
      gpu.terminator
    }
  }
  return
}

// A reduction into memory, and one into a value: the first is carried
// through memory, the second through iter_args only.
func.func @reductions(%A: memref<100xf32>, %sum: memref<f32>) -> f32 {
  affine.for %i = 0 to 100 {
    %a = affine.load %A[%i] : memref<100xf32>
    %s = affine.load %sum[] : memref<f32>
    %t = arith.addf %a, %s : f32
    affine.store %t, %sum[] : memref<f32>
  }
  %zero = arith.constant 0.0 : f32
  %r = affine.for %i = 0 to 100 iter_args(%acc = %zero) -> f32 {
    %a = affine.load %A[%i] : memref<100xf32>
    %n = arith.addf %acc, %a : f32
    affine.yield %n : f32
  }
  return %r : f32
}

// A buffer allocated in each iteration of %i is fresh there: %i carries
// nothing through it; %j carries nothing either.
func.func @local_buffer(%A: memref<10x10xf32>, %B: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    %local = memref.alloc() : memref<10xf32>
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%i, %j] : memref<10x10xf32>
      affine.store %v, %local[%j] : memref<10xf32>
    }
    affine.for %j = 0 to 10 {
      %v = affine.load %local[%j] : memref<10xf32>
      affine.store %v, %B[%i, %j] : memref<10x10xf32>
    }
    memref.dealloc %local : memref<10xf32>
  }
  return
}

// The same with a buffer on the stack of each iteration, and no dealloc.
func.func @local_alloca(%A: memref<10x10xf32>, %B: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    %local = memref.alloca() : memref<10xf32>
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%i, %j] : memref<10x10xf32>
      affine.store %v, %local[%j] : memref<10xf32>
    }
    affine.for %j = 0 to 10 {
      %v = affine.load %local[%j] : memref<10xf32>
      affine.store %v, %B[%i, %j] : memref<10x10xf32>
    }
  }
  return
}

// A call of unknown effects in the loop.
func.func @unknown_call(%A: memref<100xf32>) {
  affine.for %i = 0 to 100 {
    %v = affine.load %A[%i] : memref<100xf32>
    func.call @opaque(%A) : (memref<100xf32>) -> ()
  }
  return
}
func.func private @opaque(memref<100xf32>)

// A transposing copy: parallel in %i and %j.
func.func @transpose(%A: memref<10x10xf32>, %B: memref<10x10xf32>) {
  affine.for %i = 0 to 10 {
    affine.for %j = 0 to 10 {
      %v = affine.load %A[%j, %i] : memref<10x10xf32>
      affine.store %v, %B[%i, %j] : memref<10x10xf32>
    }
  }
  return
}

// A buffer allocated in each iteration and handed to the next one through
// iter_args: the next iteration reads what this one stored, under another
// name. Neither calls the loop parallel.
func.func @passed_buffer() {
  %init = memref.alloc() : memref<f32>
  %r = affine.for %i = 0 to 4 iter_args(%prev = %init) -> (memref<f32>) {
    %next = memref.alloc() : memref<f32>
    %v = affine.load %prev[] : memref<f32>
    memref.store %v, %next[] : memref<f32>
    affine.yield %next : memref<f32>
  }
  return
}
