//===- ReplaceOpRandomTest.cpp - Random chains of replacements ------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Drives replaceOp with random sequences of replacements on the tables of
// random programs and compares every view with a plain model of the table:
// one list per operation, where a replacement appends the old operation's
// list to the new one's, empties the old one and renames the old operation to
// the new one wherever it is a source. Replacements use operations that have
// lists, operations that are only sources, loops named by components (which
// must keep naming them), fresh operations and the operation itself.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "RandomAffineProgram.h"
#include "TestIR.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;

namespace {

/// The model of the table: every operation's records, absent meaning empty.
using TableModel = llvm::DenseMap<Operation *, std::vector<MemoryDependence>>;

void replaceInModel(TableModel &model, Operation *oldOp, Operation *newOp) {
  if (oldOp == newOp)
    return;
  auto it = model.find(oldOp);
  if (it != model.end()) {
    std::vector<MemoryDependence> moved = std::move(it->second);
    model.erase(it);
    std::vector<MemoryDependence> &target = model[newOp];
    target.insert(target.end(), moved.begin(), moved.end());
  }
  for (auto &entry : model)
    for (MemoryDependence &record : entry.second)
      if (record.sourceOp == oldOp)
        record.sourceOp = newOp;
}

bool isSameComponent(const affine::DependenceComponent &lhs,
                     const affine::DependenceComponent &rhs) {
  return lhs.op == rhs.op && lhs.lb == rhs.lb && lhs.ub == rhs.ub;
}

bool isSameRecord(const MemoryDependence &lhs, const MemoryDependence &rhs) {
  return lhs.sourceOp == rhs.sourceOp && lhs.kind == rhs.kind &&
         lhs.components.size() == rhs.components.size() &&
         std::equal(lhs.components.begin(), lhs.components.end(),
                    rhs.components.begin(), isSameComponent);
}

/// Compares the analysis with the model for every operation of `universe`;
/// returns a description of the first difference, or an empty string.
std::string compareWithModel(MemoryDependenceAnalysis &analysis,
                             const TableModel &model,
                             ArrayRef<Operation *> universe,
                             const llvm::DenseMap<Operation *, unsigned> &ids) {
  for (Operation *op : universe) {
    ArrayRef<MemoryDependence> actual = analysis.getDependences(op);
    auto it = model.find(op);
    ArrayRef<MemoryDependence> expected;
    if (it != model.end())
      expected = it->second;
    if (actual.size() == expected.size() &&
        llvm::all_of(llvm::zip(actual, expected), [](auto pair) {
          return isSameRecord(std::get<0>(pair), std::get<1>(pair));
        }))
      continue;
    std::string message;
    llvm::raw_string_ostream os(message);
    auto print = [&](ArrayRef<MemoryDependence> records) {
      for (const MemoryDependence &record : records)
        os << " <-op" << ids.lookup(record.sourceOp) << "/" << record.kind
           << "/" << record.components.size();
    };
    os << "op" << ids.lookup(op) << " holds";
    print(actual);
    os << "; the model says";
    print(expected);
    return message;
  }
  return "";
}

TEST(ReplaceOpRandomTest, ReplacementChainsMatchModel) {
  auto context = makeContext();
  context->disableMultithreading();
  unsigned numSequences = 0, numReplacements = 0;
  for (uint64_t seed = 1; numSequences < 600 && seed < 5000; ++seed) {
    RandomProgram program = generateRandomAffineProgram(seed);
    auto module = parseModule(*context, program.text);
    ASSERT_TRUE(module);
    func::FuncOp func = getFirstFunction(*module);

    // The operations that replacements draw from: memory operations, loops,
    // and a few fresh operations that nothing knows of.
    SmallVector<Operation *, 32> memoryOps, loops, universe;
    func->walk([&](Operation *op) {
      if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(
              op))
        memoryOps.push_back(op);
      else if (isa<affine::AffineForOp>(op))
        loops.push_back(op);
    });
    if (memoryOps.size() < 3 || loops.empty())
      continue;
    OpBuilder builder = OpBuilder::atBlockBegin(&func.getBody().front());
    for (int64_t value = 0; value < 4; ++value)
      universe.push_back(
          arith::ConstantIndexOp::create(builder, func.getLoc(), value));
    universe.append(memoryOps.begin(), memoryOps.end());
    universe.append(loops.begin(), loops.end());
    llvm::DenseMap<Operation *, unsigned> ids;
    for (auto [id, op] : llvm::enumerate(universe))
      ids[op] = id;

    SeededRandom rng(seed * 7919);
    for (unsigned sequence = 0; sequence < 3; ++sequence, ++numSequences) {
      MemoryDependenceAnalysis analysis(func);
      TableModel model;
      for (Operation *op : memoryOps) {
        ArrayRef<MemoryDependence> records = analysis.getDependences(op);
        if (!records.empty())
          model[op].assign(records.begin(), records.end());
      }
      // Half of the sequences are only looked at when they end, so that no
      // query inserts an empty entry on the way.
      bool checkEachStep = rng.chance(50);
      int64_t length = rng.range(1, 24);
      std::string steps;
      for (int64_t step = 0; step < length; ++step, ++numReplacements) {
        Operation *oldOp = universe[rng.range(0, universe.size() - 1)];
        Operation *newOp = rng.chance(10)
                               ? oldOp
                               : universe[rng.range(0, universe.size() - 1)];
        steps += " op" + std::to_string(ids[oldOp]) + "->op" +
                 std::to_string(ids[newOp]);
        analysis.replaceOp(oldOp, newOp);
        replaceInModel(model, oldOp, newOp);
        if (!checkEachStep && step + 1 < length)
          continue;
        std::string difference =
            compareWithModel(analysis, model, universe, ids);
        ASSERT_TRUE(difference.empty())
            << "seed " << seed << ", sequence " << sequence << ", after"
            << steps << ": " << difference << "\n"
            << program.text;
      }
    }
  }
  EXPECT_GE(numSequences, 600u);
  RecordProperty("replacements", numReplacements);
}

} // namespace
