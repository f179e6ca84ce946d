// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// MLIR's test takes one memref value for one buffer, and two values for two
// buffers. Neither holds for views.

// A view computed in the loop names other memory in each iteration: the load
// of iteration i reads A[i + 1][i + 1], which the store of iteration i + 1
// overwrites (WAR at distance 1), where MLIR sees one subview and answers
// NoDependence. Undecided at the loop's depth.
func.func @subview_in_loop(%A: memref<10x10xf32>) {
  affine.for %i = 0 to 8 {
    %v = memref.subview %A[%i, 0] [2, 10] [1, 1] : memref<10x10xf32> to memref<2x10xf32, strided<[10, 1], offset: ?>>
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
    %x = affine.load %v[1, %i + 1] : memref<2x10xf32, strided<[10, 1], offset: ?>>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
    affine.store %x, %v[0, %i] : memref<2x10xf32, strided<[10, 1], offset: ?>>
  }
  return
}

// -----

// Memrefs swapped by iter_args: %x of one iteration is %y of the next.
func.func @swapped_iter_args(%A: memref<8xf32>, %B: memref<8xf32>) {
  %r:2 = affine.for %i = 0 to 8 iter_args(%x = %A, %y = %B) -> (memref<8xf32>, memref<8xf32>) {
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
    %v = affine.load %x[%i] : memref<8xf32>
    // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, same-iteration, components: none}}
    affine.store %v, %y[%i] : memref<8xf32>
    affine.yield %y, %x : memref<8xf32>, memref<8xf32>
  }
  return
}

// -----

// Only the loops around the view vary it: the inner loop over j keeps MLIR's
// answer (WAR at distance 1 along j), the outer one is undecided.
func.func @view_in_outer_loop(%A: memref<10x10xf32>) {
  affine.for %i = 0 to 8 {
    %v = memref.subview %A[%i, 0] [2, 10] [1, 1] : memref<10x10xf32> to memref<2x10xf32, strided<[10, 1], offset: ?>>
    affine.for %j = 0 to 9 {
      // expected-remark@+2 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 2: NoDependence, RAW, loop-carried, components: none}}
      %x = affine.load %v[0, %j + 1] : memref<2x10xf32, strided<[10, 1], offset: ?>>
      // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 2: HasDependence, WAR, loop-carried, components: L0[0, 0] L1[1, 1]}}
      affine.store %x, %v[0, %j] : memref<2x10xf32, strided<[10, 1], offset: ?>>
    }
  }
  return
}

// -----

// A buffer allocated in the loop is fresh in each iteration: MLIR's answer,
// which takes it for one buffer, errs on the safe side and stands.
func.func @allocation_in_loop(%A: memref<64xf32>) {
  affine.for %i = 0 to 63 {
    %t = memref.alloca() : memref<64xf32>
    // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
    %v = affine.load %t[%i] : memref<64xf32>
    // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %v, %t[%i + 1] : memref<64xf32>
  }
  return
}

// -----

// Two values of one buffer: a cast of A aliases A, and the two, of static
// layouts, are compared as positions in A (RAW at distance 1); a view of
// another argument does not alias (distinct arguments are assumed not to).
func.func @views(%A: memref<100xf32>, %B: memref<100xf32>) {
  %c = memref.cast %A : memref<100xf32> to memref<?xf32>
  %s = memref.subview %B[0] [50] [1] : memref<100xf32> to memref<50xf32, strided<[1]>>
  affine.for %i = 0 to 50 {
    // expected-remark@+2 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, loop-carried, components: L0[1, 1]}}
    // expected-remark@+1 {{dependence of #0 (affine.load) on #2 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    %v = affine.load %A[%i] : memref<100xf32>
    // expected-remark@+2 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.store) on #2 (affine.store) at depth 1: NoDependence, WAW, loop-carried, components: none}}
    affine.store %v, %c[%i + 1] : memref<?xf32>
    // expected-remark@+2 {{dependence of #2 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #2 (affine.store) on #1 (affine.store) at depth 1: NoDependence, WAW, loop-carried, components: none}}
    affine.store %v, %s[%i] : memref<50xf32, strided<[1]>>
  }
  return
}

// -----

// Two memref.get_global of one global alias; those of different globals do
// not. A global may be what an argument points to.
memref.global "private" @g : memref<100xf32> = uninitialized
memref.global "private" @h : memref<100xf32> = uninitialized
func.func @globals(%A: memref<100xf32>) {
  %G = memref.get_global @g : memref<100xf32>
  %G2 = memref.get_global @g : memref<100xf32>
  %H = memref.get_global @h : memref<100xf32>
  affine.for %i = 0 to 50 {
    // expected-remark@+3 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
    // expected-remark@+2 {{dependence of #0 (affine.load) on #2 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #0 (affine.load) on #3 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
    %w = affine.load %G[%i] : memref<100xf32>
    // expected-remark@+4 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
    // expected-remark@+3 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, same-iteration, components: none}}
    // expected-remark@+2 {{dependence of #1 (affine.store) on #2 (affine.store) at depth 1: NoDependence, WAW, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.store) on #3 (affine.store) at depth 1: Failure, WAW, loop-carried, components: none}}
    affine.store %w, %G2[%i + 1] : memref<100xf32>
    // expected-remark@+3 {{dependence of #2 (affine.store) on #0 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    // expected-remark@+2 {{dependence of #2 (affine.store) on #1 (affine.store) at depth 1: NoDependence, WAW, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #2 (affine.store) on #3 (affine.store) at depth 1: Failure, WAW, loop-carried, components: none}}
    affine.store %w, %H[%i + 1] : memref<100xf32>
    // expected-remark@+6 {{dependence of #3 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
    // expected-remark@+5 {{dependence of #3 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, same-iteration, components: none}}
    // expected-remark@+4 {{dependence of #3 (affine.store) on #1 (affine.store) at depth 1: Failure, WAW, loop-carried, components: none}}
    // expected-remark@+3 {{dependence of #3 (affine.store) on #1 (affine.store) at depth 1: Failure, WAW, same-iteration, components: none}}
    // expected-remark@+2 {{dependence of #3 (affine.store) on #2 (affine.store) at depth 1: Failure, WAW, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #3 (affine.store) on #2 (affine.store) at depth 1: Failure, WAW, same-iteration, components: none}}
    affine.store %w, %A[%i] : memref<100xf32>
  }
  return
}

// -----

// Memrefs that cannot name the same memory are independent wherever the
// accesses are, in an else region or as vectors: a buffer the function
// allocates is no global and no argument, and no store writes the constant
// global @K. A global and an argument may still be one buffer.
memref.global "private" @G : memref<16xf32> = uninitialized
memref.global "private" constant @K : memref<16xf32> = dense<1.0>
func.func @memrefs_apart(%A: memref<16xf32>, %n: index) {
  %g = memref.get_global @G : memref<16xf32>
  %k = memref.get_global @K : memref<16xf32>
  %t = memref.alloc() : memref<16xf32>
  affine.for %i = 0 to 8 {
    affine.if affine_set<(d0)[s0] : (d0 - s0 >= 0)>(%i)[%n] {
    } else {
      // expected-remark@+3 {{dependence of #0 (affine.vector_load) on #1 (affine.vector_store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
      // expected-remark@+2 {{dependence of #0 (affine.vector_load) on #2 (affine.load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #0 (affine.vector_load) on #3 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
      %v = affine.vector_load %t[%i] : memref<16xf32>, vector<4xf32>
      // expected-remark@+3 {{dependence of #1 (affine.vector_store) on #0 (affine.vector_load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      // expected-remark@+2 {{dependence of #1 (affine.vector_store) on #2 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.vector_store) on #3 (affine.store) at depth 1: Failure, WAW, loop-carried, components: none}}
      affine.vector_store %v, %g[%i] : memref<16xf32>, vector<4xf32>
    }
    // expected-remark@+3 {{dependence of #2 (affine.load) on #0 (affine.vector_load) at depth 1: NoDependence, RAR, loop-carried, components: none}}
    // expected-remark@+2 {{dependence of #2 (affine.load) on #1 (affine.vector_store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #2 (affine.load) on #3 (affine.store) at depth 1: NoDependence, RAW, loop-carried, components: none}}
    %x = affine.load %k[%i] : memref<16xf32>
    // expected-remark@+4 {{dependence of #3 (affine.store) on #0 (affine.vector_load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    // expected-remark@+3 {{dependence of #3 (affine.store) on #1 (affine.vector_store) at depth 1: Failure, WAW, loop-carried, components: none}}
    // expected-remark@+2 {{dependence of #3 (affine.store) on #1 (affine.vector_store) at depth 1: Failure, WAW, same-iteration, components: none}}
    // expected-remark@+1 {{dependence of #3 (affine.store) on #2 (affine.load) at depth 1: NoDependence, WAR, loop-carried, components: none}}
    affine.store %x, %A[%i] : memref<16xf32>
  }
  // expected-remark@+1 {{memory operation not analysed: write}}
  memref.dealloc %t : memref<16xf32>
  return
}
