//===- DependenceAnalysisBench.cpp - Benchmarks of the analysis -----------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// Google Benchmark measurements of MemoryDependenceAnalysis:
//
//  - BM_Construction/N/D and BM_CorpusConstruction/<kernel>/unroll:F time
//    the constructor, and in the same iterations the floor (the bare MLIR
//    calls of every pair step, DependenceFloor.h); the counter `ratio` is
//    construction time over floor time, `engine_ratio` the same pair steps
//    on the analysis' engine (runEngineFloor) over floor time;
//  - BM_GetDependencesHit/N/E: queries of every operation of a table of E
//    entries (those of an N-operation stencil, then empty ones), against a
//    bare llvm::DenseMap::find on the same keys;
//  - BM_GetDependencesInsert/K: K queries of operations without an entry,
//    against a bare DenseMap insertion of the same keys;
//  - BM_ReplaceOp/N/E: replaceOp on the table of an N-operation stencil with
//    E further empty entries; `per_item` is the time per entry + record;
//  - BM_HeapPerRecord/N/D: heap bytes held per stored record, measured by
//    counting every allocation (test-support/HeapCounter.h), against the size
//    of a record and its spilled components.
//
// Times of the two sides of a ratio are taken in the same iterations, one
// right after the other, so that drifts of the machine hit both alike.
//
//===----------------------------------------------------------------------===//

#include "BenchIR.h"
#include "DependenceFloor.h"
#include "HeapCounter.h"
#include "PolyBenchKernels.h"

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Threading.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/ThreadPool.h"
#include "llvm/Support/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::bench;
using namespace ostrel::support;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// A parsed input and the memory operations of each of its functions.
struct BenchInput {
  std::unique_ptr<MLIRContext> context;
  OwningOpRef<ModuleOp> module;
  SmallVector<func::FuncOp> functions;
  SmallVector<MemoryOpSet> memoryOpSets;

  bool parse(llvm::StringRef source) {
    context = makeBenchContext();
    module = parseBenchModule(*context, source);
    return collect();
  }

  bool parseFile(llvm::StringRef path, unsigned unrollFactor) {
    context = makeBenchContext();
    module = parseBenchFile(*context, path);
    if (module && unrollFactor > 1 &&
        !unrollInnermostLoops(*module, unrollFactor))
      return false;
    return collect();
  }

  bool collect() {
    if (!module)
      return false;
    functions = getDefinedFunctions(*module);
    for (func::FuncOp function : functions)
      memoryOpSets.push_back(collectMemoryOps(function));
    return true;
  }

  /// The pair steps of one construction of every function.
  int64_t getNumPairSteps() const {
    int64_t steps = 0;
    for (const MemoryOpSet &set : memoryOpSets)
      steps += int64_t(set.numLoopLevels) * set.memoryOps.size() *
               (set.memoryOps.size() - 1);
    return steps;
  }

  int64_t getNumMemoryOps() const {
    int64_t count = 0;
    for (const MemoryOpSet &set : memoryOpSets)
      count += set.memoryOps.size();
    return count;
  }
};

/// Counts the records filed under the memory operations of `set`.
int64_t countRecords(MemoryDependenceAnalysis &analysis,
                     const MemoryOpSet &set) {
  int64_t records = 0;
  for (Operation *op : set.memoryOps)
    records += analysis.getDependences(op).size();
  return records;
}

/// Times construction (and, apart, destruction) of the analysis of every
/// function of `input` against the floor of the same functions.
void measureConstructionAgainstFloor(benchmark::State &state,
                                     const BenchInput &input) {
  double constructionSeconds = 0, floorSeconds = 0, destructionSeconds = 0;
  double engineFloorSeconds = 0;
  int64_t records = 0;
  bool firstIteration = true;
  bool floorFirst = false;
  for (auto _ : state) {
    double iterationSeconds = 0;
    for (auto [function, set] :
         llvm::zip_equal(input.functions, input.memoryOpSets)) {
      auto runFloor = [&, &set = set] {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(
            runDependenceFloor(set.memoryOps, set.numLoopLevels));
        floorSeconds += secondsSince(start);
      };
      // The floor goes first in every other iteration, so that neither side
      // always finds the allocator and the caches as the other left them.
      if (floorFirst)
        runFloor();
      std::optional<MemoryDependenceAnalysis> analysis;
      Clock::time_point start = Clock::now();
      analysis.emplace(function);
      iterationSeconds += secondsSince(start);
      benchmark::DoNotOptimize(*analysis);
      if (firstIteration)
        records += countRecords(*analysis, set);
      start = Clock::now();
      analysis.reset();
      destructionSeconds += secondsSince(start);
      if (!floorFirst)
        runFloor();
      start = Clock::now();
      benchmark::DoNotOptimize(
          runEngineFloor(set.memoryOps, set.numLoopLevels));
      engineFloorSeconds += secondsSince(start);
    }
    constructionSeconds += iterationSeconds;
    state.SetIterationTime(iterationSeconds);
    firstIteration = false;
    floorFirst = !floorFirst;
  }
  state.counters["ratio"] = constructionSeconds / floorSeconds;
  state.counters["floor"] =
      benchmark::Counter(floorSeconds, benchmark::Counter::kAvgIterations);
  state.counters["engine_ratio"] = engineFloorSeconds / floorSeconds;
  state.counters["dtor"] = benchmark::Counter(
      destructionSeconds, benchmark::Counter::kAvgIterations);
  state.counters["pairs"] = input.getNumPairSteps();
  state.counters["records"] = records;
}

void BM_Construction(benchmark::State &state) {
  BenchInput input;
  if (!input.parse(makeStencilSource(state.range(0), state.range(1)))) {
    state.SkipWithError("the generated stencil does not parse");
    return;
  }
  measureConstructionAgainstFloor(state, input);
}
BENCHMARK(BM_Construction)
    ->ArgNames({"N", "D"})
    ->ArgsProduct({{8, 32, 128, 512}, {1, 2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// Construction on a thread pool of T threads (T = 0: one per hardware
/// thread) against the floor on one thread: counter `speedup` = floor /
/// construction, to set against T; `over_ideal` = construction / (floor / T).
/// The floor's own calls spread over the same T threads, destination by
/// destination, give `floor_speedup` (the floor on one thread over the floor
/// on T) and `over_parallel_floor` = construction / that spread floor: what
/// the threads of this machine can give the bare MLIR calls, and what the
/// analysis adds on top.
void BM_ParallelConstruction(benchmark::State &state) {
  BenchInput input;
  if (!input.parse(makeStencilSource(state.range(0), state.range(1)))) {
    state.SkipWithError("the generated stencil does not parse");
    return;
  }
  unsigned threads = state.range(2);
  llvm::DefaultThreadPool pool(llvm::hardware_concurrency(threads));
  input.context->setThreadPool(pool);
  threads = input.context->getNumThreads();

  double constructionSeconds = 0, floorSeconds = 0, parallelFloorSeconds = 0;
  for (auto _ : state) {
    double iterationSeconds = 0;
    for (auto [function, set] :
         llvm::zip_equal(input.functions, input.memoryOpSets)) {
      Clock::time_point start = Clock::now();
      std::optional<MemoryDependenceAnalysis> analysis(std::in_place, function);
      iterationSeconds += secondsSince(start);
      benchmark::DoNotOptimize(*analysis);
      analysis.reset();
      start = Clock::now();
      benchmark::DoNotOptimize(
          runDependenceFloor(set.memoryOps, set.numLoopLevels));
      floorSeconds += secondsSince(start);
      start = Clock::now();
      std::atomic<uint64_t> checksum(0);
      parallelFor(input.context.get(), 0, set.memoryOps.size(),
                  [&](size_t dstIndex) {
                    checksum += runDependenceFloorOf(
                        set.memoryOps, set.numLoopLevels, dstIndex);
                  });
      benchmark::DoNotOptimize(checksum.load());
      parallelFloorSeconds += secondsSince(start);
    }
    constructionSeconds += iterationSeconds;
    state.SetIterationTime(iterationSeconds);
  }
  state.counters["T"] = threads;
  state.counters["speedup"] = floorSeconds / constructionSeconds;
  state.counters["over_ideal"] = constructionSeconds / (floorSeconds / threads);
  state.counters["floor_speedup"] = floorSeconds / parallelFloorSeconds;
  state.counters["over_parallel_floor"] =
      constructionSeconds / parallelFloorSeconds;
}
BENCHMARK(BM_ParallelConstruction)
    ->ArgNames({"N", "D", "T"})
    ->ArgsProduct({{256, 512}, {1, 3}, {1, 2, 4, 8, 0}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_CorpusConstruction(benchmark::State &state, std::string path,
                           unsigned unrollFactor) {
  BenchInput input;
  if (!input.parseFile(path, unrollFactor)) {
    state.SkipWithError("the kernel does not parse or unroll");
    return;
  }
  state.counters["N"] = input.getNumMemoryOps();
  measureConstructionAgainstFloor(state, input);
}

/// A function holding `count` operations, to serve as keys that are not
/// memory operations of any analysed function.
struct KeyOps {
  OwningOpRef<ModuleOp> module;
  SmallVector<Operation *> ops;

  KeyOps(MLIRContext &context, unsigned count) {
    OpBuilder builder(&context);
    module = ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
    for (unsigned i = 0; i < count; ++i)
      ops.push_back(
          arith::ConstantIndexOp::create(builder, builder.getUnknownLoc(), i));
  }
};

/// Returns the operations of `ops` in a fixed random order.
SmallVector<Operation *> shuffled(ArrayRef<Operation *> ops) {
  SmallVector<Operation *> order(ops.begin(), ops.end());
  std::mt19937 generator(7);
  std::shuffle(order.begin(), order.end(), generator);
  return order;
}

void BM_GetDependencesHit(benchmark::State &state) {
  BenchInput input;
  input.parse(makeStencilSource(state.range(0), 1));
  KeyOps keys(*input.context, state.range(1) - state.range(0));
  MemoryDependenceAnalysis analysis(input.functions.front());
  llvm::DenseMap<Operation *, DependenceList> bareMap;
  SmallVector<Operation *> allKeys(input.memoryOpSets.front().memoryOps);
  allKeys.append(keys.ops.begin(), keys.ops.end());
  for (Operation *key : allKeys) {
    (void)analysis.getDependences(key);
    bareMap[key];
  }
  SmallVector<Operation *> order = shuffled(allKeys);

  double querySeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (Operation *key : order)
      benchmark::DoNotOptimize(analysis.getDependences(key).size());
    double seconds = secondsSince(start);
    querySeconds += seconds;
    state.SetIterationTime(seconds);

    start = Clock::now();
    for (Operation *key : order)
      benchmark::DoNotOptimize(bareMap.find(key)->second.size());
    bareSeconds += secondsSince(start);
  }
  state.SetItemsProcessed(state.iterations() * order.size());
  state.counters["ratio"] = querySeconds / bareSeconds;
  state.counters["bare_find"] =
      benchmark::Counter(bareSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetDependencesHit)
    ->ArgNames({"N", "entries"})
    ->Args({8, 1000})
    ->Args({8, 10000})
    ->Args({8, 100000})
    ->Args({512, 512})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_GetDependencesInsert(benchmark::State &state) {
  BenchInput input;
  input.parse(makeStencilSource(8, 1));
  KeyOps keys(*input.context, state.range(0));
  ArrayRef<Operation *> memoryOps = input.memoryOpSets.front().memoryOps;
  SmallVector<Operation *> order = shuffled(keys.ops);

  double insertSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    std::optional<MemoryDependenceAnalysis> analysis;
    analysis.emplace(input.functions.front());
    Clock::time_point start = Clock::now();
    for (Operation *key : order)
      benchmark::DoNotOptimize(analysis->getDependences(key).size());
    double seconds = secondsSince(start);
    insertSeconds += seconds;
    state.SetIterationTime(seconds);
    analysis.reset();

    std::optional<llvm::DenseMap<Operation *, DependenceList>> bareMap;
    bareMap.emplace();
    for (Operation *op : memoryOps)
      (*bareMap)[op];
    start = Clock::now();
    for (Operation *key : order)
      benchmark::DoNotOptimize((*bareMap)[key].size());
    bareSeconds += secondsSince(start);
  }
  state.SetItemsProcessed(state.iterations() * order.size());
  state.counters["ratio"] = insertSeconds / bareSeconds;
  state.counters["bare_insert"] =
      benchmark::Counter(bareSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GetDependencesInsert)
    ->ArgName("inserts")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ReplaceOp(benchmark::State &state) {
  BenchInput input;
  input.parse(makeStencilSource(state.range(0), 1));
  KeyOps keys(*input.context, state.range(1) + 1);
  const MemoryOpSet &set = input.memoryOpSets.front();
  MemoryDependenceAnalysis analysis(input.functions.front());
  int64_t records = countRecords(analysis, set);
  for (Operation *key : ArrayRef(keys.ops).drop_front())
    (void)analysis.getDependences(key);
  int64_t entries = set.memoryOps.size() + state.range(1);

  // Each iteration moves the first operation's list to a fresh operation and
  // back, so every iteration sees the same table.
  Operation *oldOp = set.memoryOps.front();
  Operation *newOp = keys.ops.front();
  for (auto _ : state) {
    analysis.replaceOp(oldOp, newOp);
    analysis.replaceOp(newOp, oldOp);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["entries"] = entries;
  state.counters["records"] = records;
  state.counters["per_item"] =
      benchmark::Counter(2.0 * double(entries + records),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplaceOp)
    ->ArgNames({"N", "extra"})
    ->ArgsProduct({{8, 32, 128, 512}, {0, 100000}})
    ->Unit(benchmark::kMicrosecond);

void BM_HeapPerRecord(benchmark::State &state) {
  BenchInput input;
  input.parse(makeStencilSource(state.range(0), state.range(1)));
  func::FuncOp function = input.functions.front();
  const MemoryOpSet &set = input.memoryOpSets.front();
  // One construction first, so that whatever MLIR creates once and keeps in
  // the context (uniqued maps and sets) is not charged to the table.
  {
    MemoryDependenceAnalysis warmUp(function);
  }

  HeapUsage usage;
  int64_t records = 0;
  int64_t idealBytes = 0;
  for (auto _ : state) {
    startHeapCounting();
    MemoryDependenceAnalysis analysis(function);
    usage = stopHeapCounting();

    records = 0;
    idealBytes = 0;
    for (Operation *op : set.memoryOps) {
      for (const MemoryDependence &record : analysis.getDependences(op)) {
        ++records;
        idealBytes += sizeof(MemoryDependence);
        if (record.components.size() > 1)
          idealBytes +=
              record.components.size() * sizeof(affine::DependenceComponent);
      }
    }
    // The analysis is destroyed here, with counting off.
  }
  state.counters["records"] = records;
  state.counters["ideal_B"] = double(idealBytes) / records;
  state.counters["retained_B"] = double(usage.liveBytes) / records;
  state.counters["peak_B"] = double(usage.peakBytes) / records;
  state.counters["peak_over_ideal"] = double(usage.peakBytes) / idealBytes;
  state.counters["retained_over_ideal"] = double(usage.liveBytes) / idealBytes;
}
BENCHMARK(BM_HeapPerRecord)
    ->ArgNames({"N", "D"})
    ->ArgsProduct({{8, 32, 128, 512}, {1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// Registers BM_CorpusConstruction for every corpus kernel, as it is and
/// unrolled by 4 and by 8.
void registerCorpusBenchmarks() {
  for (const std::string &path : listPolyBenchKernels(getPolyBenchDir())) {
    llvm::StringRef kernel = llvm::sys::path::stem(path);
    for (unsigned factor : {1u, 4u, 8u}) {
      std::string name =
          ("BM_CorpusConstruction/" + kernel + "/unroll:" + llvm::Twine(factor))
              .str();
      benchmark::RegisterBenchmark(name.c_str(), BM_CorpusConstruction, path,
                                   factor)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  registerCorpusBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
