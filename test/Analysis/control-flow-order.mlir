// RUN: ostrel-opt %s --pass-pipeline='builtin.module(func.func(ostrel-print-memory-dependences{hide-independent=true}))' \
// RUN:   -split-input-file -verify-diagnostics -o /dev/null

// Accesses in different blocks run in the order of the control-flow graph,
// not of the text. A block on a cycle of branches runs again after any
// block of the cycle, itself included: both orders are possible there.
// scf.forall runs its body once per iteration, in any order, and an
// async.execute region runs concurrently with what follows it until its
// token is awaited.

// The load's block follows the store's: a RAW dependence. MLIR's test asks
// for a common block and answers Failure for two blocks of a function body.
func.func @function_blocks(%A: memref<10xf32>, %x: f32) {
  affine.store %x, %A[0] : memref<10xf32>
  cf.br ^bb1
^bb1:
  // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
  %v = affine.load %A[0] : memref<10xf32>
  return
}

// -----

// The two branches of a diamond never both run; the join follows both.
func.func @diamond(%A: memref<10xf32>, %x: f32, %c: i1) {
  cf.cond_br %c, ^bb1, ^bb2
^bb1:
  affine.store %x, %A[0] : memref<10xf32>
  cf.br ^bb3
^bb2:
  %v = affine.load %A[0] : memref<10xf32>
  cf.br ^bb3
^bb3:
  // expected-remark@+1 {{dependence of #2 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
  %w = affine.load %A[0] : memref<10xf32>
  return
}

// -----

// The text puts the store last, but the block branches back to itself: the
// store of one trip comes before the load of the next.
func.func @self_loop_in_loop(%A: memref<10xf32>, %x: f32) {
  %c0 = arith.constant 0 : index
  %c1 = arith.constant 1 : index
  %c3 = arith.constant 3 : index
  affine.for %i = 0 to 8 {
    scf.execute_region {
      cf.br ^bb1(%c0 : index)
    ^bb1(%t: index):
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, same-iteration, components: L0[0, 0]}}
      %v = affine.load %A[%i] : memref<10xf32>
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L0[0, 0]}}
      affine.store %x, %A[%i] : memref<10xf32>
      %t1 = arith.addi %t, %c1 : index
      %b = arith.cmpi slt, %t1, %c3 : index
      cf.cond_br %b, ^bb1(%t1 : index), ^bb2
    ^bb2:
      scf.yield
    }
  }
  return
}

// -----

// A back edge from a later block closes the cycle: the store in ^bb2 runs
// before the load in ^bb1 of the next trip. The load in ^bb3, after the
// cycle, runs after both and never before them.
func.func @back_edge_in_loop(%A: memref<10xf32>, %x: f32) {
  %c0 = arith.constant 0 : index
  %c1 = arith.constant 1 : index
  %c3 = arith.constant 3 : index
  affine.for %i = 0 to 8 {
    scf.execute_region {
      cf.br ^bb1(%c0 : index)
    ^bb1(%t: index):
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, same-iteration, components: L0[0, 0]}}
      %v = affine.load %A[%i] : memref<10xf32>
      cf.br ^bb2
    ^bb2:
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L0[0, 0]}}
      affine.store %x, %A[%i] : memref<10xf32>
      %t1 = arith.addi %t, %c1 : index
      %b = arith.cmpi slt, %t1, %c3 : index
      cf.cond_br %b, ^bb1(%t1 : index), ^bb3
    ^bb3:
      // expected-remark@+2 {{dependence of #2 (affine.load) on #0 (affine.load) at depth 1: HasDependence, RAR, same-iteration, components: L0[0, 0]}}
      // expected-remark@+1 {{dependence of #2 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, same-iteration, components: L0[0, 0]}}
      %w = affine.load %A[%i] : memref<10xf32>
      scf.yield
    }
  }
  return
}

// -----

// A subscript's symbol that changes from one trip around a cycle of the
// function body to the next: A[t] and A[t + 1] meet in different trips,
// which MLIR's test, taking t for one value, cannot see.
func.func @cycle_symbol(%A: memref<10xf32>, %x: f32) {
  %c0 = arith.constant 0 : index
  %c1 = arith.constant 1 : index
  %c3 = arith.constant 3 : index
  cf.br ^bb1(%c0 : index)
^bb1(%t: index):
  // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
  %v = affine.load %A[%t + 1] : memref<10xf32>
  // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: Failure, WAR, ordering (not in the table), components: none}}
  affine.store %x, %A[%t] : memref<10xf32>
  %t1 = arith.addi %t, %c1 : index
  %b = arith.cmpi slt, %t1, %c3 : index
  cf.cond_br %b, ^bb1(%t1 : index), ^bb2
^bb2:
  return
}

// -----

// Each iteration of %i runs the scf.forall body twice: the store of one
// runs before the load of another.
func.func @forall_in_loop(%A: memref<10xf32>, %x: f32) {
  affine.for %i = 0 to 8 {
    scf.forall (%f) in (2) {
      // expected-remark@+1 {{dependence of #0 (affine.load) on #1 (affine.store) at depth 1: HasDependence, RAW, same-iteration, components: L0[0, 0]}}
      %v = affine.load %A[%i] : memref<10xf32>
      // expected-remark@+1 {{dependence of #1 (affine.store) on #0 (affine.load) at depth 1: HasDependence, WAR, same-iteration, components: L0[0, 0]}}
      affine.store %x, %A[%i] : memref<10xf32>
    }
  }
  return
}

// -----

// The load after the async.execute may run before its store, until the
// token is awaited; the load after the await runs after it.
func.func @async_region(%A: memref<10xf32>, %x: f32) {
  %t = async.execute {
    // expected-remark@+1 {{dependence of #0 (affine.store) on #1 (affine.load) at depth 1: Failure, WAR, ordering (not in the table), components: none}}
    affine.store %x, %A[0] : memref<10xf32>
    async.yield
  }
  // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
  %v = affine.load %A[0] : memref<10xf32>
  // expected-remark@+1 {{memory operation not analysed: unknown}}
  async.await %t : !async.token
  // expected-remark@+1 {{dependence of #2 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, ordering (not in the table), components: none}}
  %w = affine.load %A[0] : memref<10xf32>
  return
}

// -----

// Not awaited in the iteration, the region may still run in the next one:
// the loop carries a dependence that MLIR's test cannot order.
func.func @async_in_loop(%A: memref<10xf32>, %x: f32) {
  affine.for %i = 0 to 8 {
    %t = async.execute {
      // expected-remark@+2 {{dependence of #0 (affine.store) on #1 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #0 (affine.store) on #1 (affine.load) at depth 1: Failure, WAR, same-iteration, components: none}}
      affine.store %x, %A[%i] : memref<10xf32>
      async.yield
    }
    // expected-remark@+2 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
    // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, same-iteration, components: none}}
    %v = affine.load %A[%i + 1] : memref<10xf32>
  }
  return
}

// -----

// Both accesses in one region: MLIR would find no RAW dependence carried by
// %i (the load of A[i + 1] comes in the iteration before the store to it),
// but the region of iteration 1 may run before that of iteration 0.
func.func @async_pair_in_loop(%A: memref<10xf32>, %x: f32) {
  affine.for %i = 0 to 8 {
    %t = async.execute {
      // expected-remark@+1 {{dependence of #0 (affine.store) on #1 (affine.load) at depth 1: Failure, WAR, loop-carried, components: none}}
      affine.store %x, %A[%i] : memref<10xf32>
      // expected-remark@+2 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, loop-carried, components: none}}
      // expected-remark@+1 {{dependence of #1 (affine.load) on #0 (affine.store) at depth 1: Failure, RAW, same-iteration, components: none}}
      %v = affine.load %A[%i + 1] : memref<10xf32>
      async.yield
    }
  }
  return
}
