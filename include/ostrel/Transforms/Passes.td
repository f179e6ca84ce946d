//===- Passes.td - Passes over the memory dependence analysis -------------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_TRANSFORMS_PASSES
#define OSTREL_TRANSFORMS_PASSES

include "mlir/Pass/PassBase.td"

def PrintMemoryDependences
    : Pass<"ostrel-print-memory-dependences", "mlir::func::FuncOp"> {
  let summary = "Emit a remark for every memory dependence record";
  let description = [{
    Builds the memory dependence analysis of the function (through the
    analysis manager, so a later pass finds it cached) and emits one remark
    per record, on the destination operation, in the order of the analysis:

      dependence of #1 (affine.load) on #0 (affine.store) at depth 1:
      HasDependence, RAW, loop-carried, components: loop #0 [1, 1]

    (on one line). Memory operations are numbered from 0 in the order of the
    function's text, loops from 0 in pre-order. The sentence gives the
    destination and the source by number and operation name, the loop depth
    at which the record was made, the verdict of MLIR's dependence test,
    the dependence type (RAW, WAR, WAW or RAR), whether the record is
    loop-carried or a same-iteration record, and the distance range along
    each loop ("-inf"/"+inf" for an open bound, "none" for no component).
    The IR is left unchanged.
  }];
  let options = [
    Option<"hideIndependent", "hide-independent", "bool",
           /*default=*/"false",
           "Emit no remark for records whose verdict is NoDependence">,
  ];
}

#endif // OSTREL_TRANSFORMS_PASSES
