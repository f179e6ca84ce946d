//===- Passes.td - Passes over the memory dependence analysis -------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TRANSFORMS_PASSES
#define OSTREL_TRANSFORMS_PASSES

include "mlir/Pass/PassBase.td"

def PrintMemoryDependences
    : Pass<"ostrel-print-memory-dependences", "mlir::func::FuncOp"> {
  let summary = "Emit a remark for every memory dependence record, or for "
                "every loop";
  let description = [{
    Builds the memory dependence analysis of the function (through the
    analysis manager, so a later pass finds it cached, unless
    `mlir-dependence-test` asks for MLIR's own test) and emits one remark
    per record, on the destination operation, in the order of the analysis:

      dependence of #1 (affine.load) on #0 (affine.store) at depth 1:
      HasDependence, RAW, loop-carried, components: L0[1, 1]

    (on one line). Memory operations are numbered from 0 in the order of the
    function's text, loops from 0 in pre-order. The sentence gives the
    destination and the source by number and operation name, the loop depth
    at which the record was made, the verdict of MLIR's dependence test,
    the dependence type (RAW, WAR, WAW or RAR), whether the record is
    loop-carried, a same-iteration record or an ordering record (one that
    the report adds, marked "not in the table", for two operations that
    share no loop or a destination nested deeper than the loops the two
    share; `table-only` leaves them out), and the distance range along
    each loop, as `L0[lb, ub]` ("-inf"/"+inf" for an open bound, "none" for
    no component). Memory operations that the analysis does not model get a
    remark of their own.

    With `per-loop`, the pass emits instead one remark per loop dimension, on
    its `affine.for` or `affine.parallel`, with the loop's summary as
    `ostrel-deps --summary` prints it, and one on the function with its
    counts:

      summary of L2 (affine.for %arg6, depth 2): sequential, min distance 1
      (#4 <- #5 RAW)
      summary of @kernel_gemm: 6 accesses, 61 records (7 HasDependence, 54
      NoDependence, 0 Failure; 3 ordering), 4 loops (3 parallel, 1
      sequential, 0 unknown)

    (each on one line): the verdict, for a sequential loop the smallest
    distance that it carries and the dependence that sets it (destination
    <- source, type; a write paired with itself across the loop's iterations
    shows as `#5 <- #5 WAW`), for an unknown loop what leaves it undecided,
    for a loop that carries values through `iter_args` the one that is no
    reduction (`sequential, carries %arg5`) or each reduction with its kind
    (`reduction, addf %arg5`).
    The IR is left unchanged.
  }];
  let options = [
    Option<"hideIndependent", "hide-independent", "bool",
           /*default=*/"false",
           "Emit no remark for records whose verdict is NoDependence (and, "
           "with per-loop, leave them out of the function's counts)">,
    Option<"tableOnly", "table-only", "bool", /*default=*/"false",
           "Emit remarks for the analysis' table alone, without the "
           "ordering records that the report adds for pairs beyond it">,
    Option<"perLoop", "per-loop", "bool", /*default=*/"false",
           "Emit one remark per loop with its summary, and one on the "
           "function with its counts, instead of one per record">,
    Option<"assumeDistinctArguments", "assume-distinct-arguments", "bool",
           /*default=*/"true",
           "Take distinct memref arguments for memory that does not "
           "overlap; when false, arguments of one element type may alias">,
    Option<"vectorTransfers", "vector-transfers", "bool",
           /*default=*/"false",
           "Also analyse vector.transfer_read and vector.transfer_write "
           "whose indices are affine in the loops (the analysis is then "
           "built for the pass alone, not cached)">,
    Option<"mlirDependenceTest", "mlir-dependence-test", "bool",
           /*default=*/"false",
           "Ask MLIR's own checkMemrefAccessDependence for every pair "
           "instead of the analysis' engine (the same remarks, slower; the "
           "analysis is then built for the pass alone, not cached)">,
  ];
}

#endif // OSTREL_TRANSFORMS_PASSES
