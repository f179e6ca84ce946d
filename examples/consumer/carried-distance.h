//===- carried-distance.h - The distance a loop carries ---------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The question that innermost-distances.cpp asks of the installed package,
// from getPlacedDependences alone. The project's unit tests include this
// header too (unittests/Analysis/InnermostDistanceTest.cpp), and check its
// answers against the report's on the PolyBench kernels.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_EXAMPLES_CONSUMER_CARRIEDDISTANCE_H
#define OSTREL_EXAMPLES_CONSUMER_CARRIEDDISTANCE_H

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"

#include <cstdint>
#include <limits>
#include <optional>

/// Returns the smallest distance of a dependence that `loop` carries, or
/// nothing when it carries none; read-after-read pairs are left out.
inline std::optional<int64_t> getSmallestCarriedDistance(
    const ostrel::analysis::MemoryDependenceAnalysis &analysis,
    mlir::affine::AffineForOp loop) {
  std::optional<int64_t> smallest;
  loop.walk([&](mlir::Operation *op) {
    bool writes = mlir::isa<mlir::affine::AffineWriteOpInterface>(op);
    for (const ostrel::analysis::PlacedDependence &placed :
         analysis.getPlacedDependences(op)) {
      const ostrel::analysis::MemoryDependence &dep = *placed.record;
      if (placed.loop != loop ||
          dep.kind != mlir::affine::DependenceResult::HasDependence ||
          (!writes &&
           !mlir::isa<mlir::affine::AffineWriteOpInterface>(dep.sourceOp)))
        continue;
      for (const mlir::affine::DependenceComponent &component : dep.components)
        if (component.op == loop && component.lb &&
            *component.lb != std::numeric_limits<int64_t>::min() &&
            (!smallest || *component.lb < *smallest))
          smallest = component.lb;
    }
  });
  return smallest;
}

#endif // OSTREL_EXAMPLES_CONSUMER_CARRIEDDISTANCE_H
