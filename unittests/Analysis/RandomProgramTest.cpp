//===- RandomProgramTest.cpp - Random programs against an oracle ----------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Generates random affine functions from consecutive seeds, builds the
// dependence table of each, and checks it twice:
//
//  - its shape: for every destination, the sources, depths and same-iteration
//    records that the construction rules predict, in their order; pairs with
//    an operation in an `affine.if` else region, and pairs whose loop at the
//    record's depth lies inside an `affine.parallel`, carry `Failure`;
//  - its meaning, against a brute-force run of the program (symbolic programs
//    run with several values of %n): no real loop-carried dependence gets
//    `NoDependence`, every real distance lies in the range of its component,
//    and every same-iteration record has its source run first in some
//    iteration. `HasDependence` records without a real dependence behind them
//    are counted, not failed: MLIR's test may be conservative.
//
// Environment variables widen the run for soak testing:
//   OSTREL_RANDOM_PROGRAMS  number of programs (default 3000)
//   OSTREL_RANDOM_SEED      first seed (default 1)
//   OSTREL_RANDOM_ISOLATE   1: check each program in a child process, so that
//                           a crash or hang inside MLIR is reported with its
//                           seed and the run goes on
//   OSTREL_RANDOM_TIMEOUT   seconds per isolated program (default 60)
//   OSTREL_RANDOM_MEMORY    address space of an isolated program, in MiB
//                           (default 4096; ignored under AddressSanitizer),
//                           so that MLIR fails an allocation instead of
//                           filling the machine's memory
//   OSTREL_RANDOM_PRINT     1: print every program
// Any failure prints the seed and the program.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "AffineInterpreter.h"
#include "RandomAffineProgram.h"
#include "Support/DescribeDependences.h"
#include "Support/TestIR.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace mlir;
using namespace ostrel::analysis;
using namespace ostrel::test;
using affine::DependenceResult;

namespace {

/// What the checks found, summed over programs.
struct Findings {
  int64_t programs = 0;
  int64_t programsWithElse = 0;
  int64_t programsRun = 0;
  int64_t programsTooLong = 0;
  int64_t records = 0;
  int64_t loopCarriedChecked = 0;
  int64_t realDependences = 0;
  int64_t exactNoDependence = 0;
  int64_t spuriousHasDependence = 0;
  int64_t failureVerdicts = 0;
  int64_t sameIterationRecords = 0;
  int64_t spuriousSameIteration = 0;
  /// One line per problem found, each naming its seed.
  std::vector<std::string> problems;
  /// The seeds of the programs with problems.
  std::vector<uint64_t> failedSeeds;

  void add(const Findings &other) {
    programs += other.programs;
    programsWithElse += other.programsWithElse;
    programsRun += other.programsRun;
    programsTooLong += other.programsTooLong;
    records += other.records;
    loopCarriedChecked += other.loopCarriedChecked;
    realDependences += other.realDependences;
    exactNoDependence += other.exactNoDependence;
    spuriousHasDependence += other.spuriousHasDependence;
    failureVerdicts += other.failureVerdicts;
    sameIterationRecords += other.sameIterationRecords;
    spuriousSameIteration += other.spuriousSameIteration;
    problems.insert(problems.end(), other.problems.begin(),
                    other.problems.end());
    failedSeeds.insert(failedSeeds.end(), other.failedSeeds.begin(),
                       other.failedSeeds.end());
  }

  /// Flattens the findings into lines for a pipe: counters first, then one
  /// problem per line.
  std::string serialize() const {
    std::string result;
    llvm::raw_string_ostream os(result);
    os << programs << " " << programsWithElse << " " << programsRun << " "
       << programsTooLong << " " << records << " " << loopCarriedChecked << " "
       << realDependences << " " << exactNoDependence << " "
       << spuriousHasDependence << " " << failureVerdicts << " "
       << sameIterationRecords << " " << spuriousSameIteration << "\n";
    for (const std::string &problem : problems) {
      std::string line = problem;
      std::replace(line.begin(), line.end(), '\n', ' ');
      os << line << "\n";
    }
    return result;
  }

  static Findings deserialize(StringRef text, uint64_t seed) {
    Findings findings;
    auto [counters, rest] = text.split('\n');
    SmallVector<StringRef, 12> fields;
    counters.split(fields, ' ');
    int64_t *targets[] = {&findings.programs,
                          &findings.programsWithElse,
                          &findings.programsRun,
                          &findings.programsTooLong,
                          &findings.records,
                          &findings.loopCarriedChecked,
                          &findings.realDependences,
                          &findings.exactNoDependence,
                          &findings.spuriousHasDependence,
                          &findings.failureVerdicts,
                          &findings.sameIterationRecords,
                          &findings.spuriousSameIteration};
    if (fields.size() != std::size(targets)) {
      findings.programs = 1;
      findings.problems.push_back("seed " + std::to_string(seed) +
                                  ": the checking process sent no result");
      findings.failedSeeds.push_back(seed);
      return findings;
    }
    for (auto [field, target] : llvm::zip(fields, targets))
      field.getAsInteger(10, *target);
    SmallVector<StringRef, 4> lines;
    rest.split(lines, '\n', -1, /*KeepEmpty=*/false);
    for (StringRef line : lines)
      findings.problems.push_back(line.str());
    if (!findings.problems.empty())
      findings.failedSeeds.push_back(seed);
    return findings;
  }
};

/// The `affine.for` operations around `op`, outermost first.
SmallVector<Operation *, 6> getEnclosingForOps(Operation *op) {
  SmallVector<Operation *, 6> loops;
  for (Operation *parent = op->getParentOp(); parent;
       parent = parent->getParentOp())
    if (isa<affine::AffineForOp>(parent))
      loops.push_back(parent);
  std::reverse(loops.begin(), loops.end());
  return loops;
}

/// The number of leading elements that `lhs` and `rhs` have in common.
template <typename Range>
unsigned getCommonPrefixLength(const Range &lhs, const Range &rhs) {
  unsigned length = 0;
  while (length < lhs.size() && length < rhs.size() &&
         lhs[length] == rhs[length])
    ++length;
  return length;
}

/// Whether an `affine.parallel` encloses `op`.
bool isInsideParallel(Operation *op) {
  return op->getParentOfType<affine::AffineParallelOp>() != nullptr;
}

/// Whether `op` lies, at any depth, in the else region of an `affine.if`.
bool isInElseRegion(Operation *op) {
  for (Operation *parent = op->getParentOp(); parent;
       op = parent, parent = parent->getParentOp())
    if (auto ifOp = dyn_cast<affine::AffineIfOp>(parent))
      if (op->getParentRegion() == &ifOp.getElseRegion())
        return true;
  return false;
}

/// Whether a same-iteration record of `source` is due in the list of
/// `destination` at `depth`: equal accesses, exactly `depth` loops around the
/// destination that all surround the source, and the source first within
/// the innermost affine operation around both.
bool isSameIterationDue(Operation *source, Operation *destination,
                        unsigned depth) {
  if (!(affine::MemRefAccess(source) == affine::MemRefAccess(destination)))
    return false;
  SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);
  if (destLoops.size() != depth ||
      getCommonPrefixLength(getEnclosingForOps(source), destLoops) != depth)
    return false;
  Operation *common = nullptr;
  for (Operation *parent = source->getParentOp(); parent && !common;
       parent = parent->getParentOp())
    if (isa<affine::AffineForOp, affine::AffineIfOp, affine::AffineParallelOp>(
            parent) &&
        parent->isProperAncestor(destination))
      common = parent;
  if (!common)
    return false;
  for (Region &region : common->getRegions()) {
    if (!region.isAncestor(source->getParentRegion()) ||
        !region.isAncestor(destination->getParentRegion()))
      continue;
    Operation *sourceAncestor = region.front().findAncestorOpInBlock(*source);
    Operation *destAncestor =
        region.front().findAncestorOpInBlock(*destination);
    return sourceAncestor && destAncestor && sourceAncestor != destAncestor &&
           sourceAncestor->isBeforeInBlock(destAncestor);
  }
  return false;
}

/// Renders `record` as "#<source> <verdict letter> [lb,ub]...", naming the
/// source by its position in `memoryOps` (generated programs have no tags).
std::string describeRecord(const MemoryDependence &record,
                           ArrayRef<Operation *> memoryOps) {
  std::string result;
  llvm::raw_string_ostream os(result);
  os << "#" << llvm::find(memoryOps, record.sourceOp) - memoryOps.begin() << " "
     << getVerdictLetter(record.kind);
  for (const affine::DependenceComponent &component : record.components) {
    os << " ";
    printBounds(os, component);
  }
  return result;
}

/// A record of the table, with what its position says about it.
struct PlacedRecord {
  MemoryDependence record;
  unsigned depth;
  bool sameIteration;
};

/// The checks of one program.
class ProgramChecker {
public:
  ProgramChecker(const RandomProgram &program, MLIRContext &context,
                 Findings &findings)
      : program(program), context(context), findings(findings) {}

  void check();

private:
  bool checkShape(func::FuncOp func);
  void checkMeaning(func::FuncOp func);
  void checkRun(const ExecutionTrace &trace);
  void problem(const Twine &message) {
    findings.problems.push_back("seed " + std::to_string(program.seed) + ": " +
                                message.str());
  }

  const RandomProgram &program;
  MLIRContext &context;
  Findings &findings;

  SmallVector<Operation *, 16> memoryOps;
  /// Per destination, its records as placed.
  std::vector<std::vector<PlacedRecord>> placed;
  /// (source, destination, depth) -> its loop-carried record.
  std::map<std::tuple<unsigned, unsigned, unsigned>, const PlacedRecord *>
      loopCarried;
  /// Loop-carried records with a real dependence behind them.
  std::set<const PlacedRecord *> realLoopCarried;
  /// Loop-carried records already reported as wrong.
  std::set<const PlacedRecord *> reported;
  /// Same-iteration records: real ones, and ones whose source ran only
  /// after the destination.
  std::set<const PlacedRecord *> realSameIteration;
  std::set<const PlacedRecord *> reversedSameIteration;
};

} // namespace

void ProgramChecker::check() {
  ++findings.programs;
  std::string diagnostics;
  OwningOpRef<ModuleOp> module =
      tryParseModule(context, program.text, diagnostics);
  if (!module) {
    problem("the generated program does not parse: " + diagnostics);
    return;
  }
  func::FuncOp func = getFirstFunction(*module);
  func->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(op))
      memoryOps.push_back(op);
  });
  if (llvm::any_of(memoryOps, isInElseRegion))
    ++findings.programsWithElse;
  if (checkShape(func))
    checkMeaning(func);
}

bool ProgramChecker::checkShape(func::FuncOp func) {
  unsigned numLoopLevels = 0;
  func->walk([&](affine::AffineForOp loop) {
    numLoopLevels =
        std::max<unsigned>(numLoopLevels, getEnclosingForOps(loop).size() + 1);
  });

  MemoryDependenceAnalysis analysis(func);
  placed.resize(memoryOps.size());
  bool ok = true;
  for (auto [dstIndex, destination] : llvm::enumerate(memoryOps)) {
    ArrayRef<MemoryDependence> records = analysis.getDependences(destination);
    findings.records += records.size();
    SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);

    // The records that the construction rules predict, in order.
    std::vector<PlacedRecord> &expected = placed[dstIndex];
    for (unsigned depth = 1; depth <= numLoopLevels; ++depth) {
      for (Operation *source : memoryOps) {
        if (source == destination ||
            getCommonPrefixLength(getEnclosingForOps(source), destLoops) <
                depth)
          continue;
        expected.push_back(
            {{source, DependenceResult::Failure, {}}, depth, false});
        if (isSameIterationDue(source, destination, depth))
          expected.push_back(
              {{source, DependenceResult::HasDependence, {}}, depth, true});
      }
    }

    auto mismatch = [&](const Twine &what) {
      std::string listed;
      for (const MemoryDependence &record : records)
        listed += "\n    " + describeRecord(record, memoryOps);
      problem("list of #" + Twine(dstIndex) + ": " + what + "; it holds" +
              listed);
      ok = false;
    };
    if (records.size() != expected.size()) {
      mismatch(Twine(expected.size()) + " records expected");
      continue;
    }
    bool destInElse = isInElseRegion(destination);
    for (auto [record, slot] : llvm::zip(records, expected)) {
      if (record.sourceOp != slot.record.sourceOp) {
        mismatch("a record has the wrong source");
        break;
      }
      if (slot.sameIteration) {
        bool zeroOnDestLoops = record.kind == DependenceResult::HasDependence &&
                               record.components.size() == destLoops.size();
        for (auto [component, loop] : llvm::zip(record.components, destLoops))
          zeroOnDestLoops &=
              component.op == loop && component.lb == 0 && component.ub == 0;
        if (!zeroOnDestLoops) {
          mismatch("a same-iteration record is not HasDependence with [0, 0] "
                   "on each loop of the destination");
          break;
        }
      } else if ((destInElse || isInElseRegion(record.sourceOp) ||
                  isInsideParallel(destLoops[slot.depth - 1])) &&
                 (record.kind != DependenceResult::Failure ||
                  !record.components.empty())) {
        mismatch("a pair with an operation in an else region, or whose "
                 "loop at the record's depth lies inside an affine.parallel, "
                 "is not Failure without components");
        break;
      }
      slot.record = record;
    }
  }
  if (!ok)
    return false;

  for (auto [dstIndex, records] : llvm::enumerate(placed)) {
    for (const PlacedRecord &slot : records) {
      unsigned srcIndex =
          llvm::find(memoryOps, slot.record.sourceOp) - memoryOps.begin();
      if (slot.sameIteration) {
        ++findings.sameIterationRecords;
        continue;
      }
      loopCarried[{srcIndex, unsigned(dstIndex), slot.depth}] = &slot;
      findings.failureVerdicts += slot.record.kind == DependenceResult::Failure;
    }
  }
  return true;
}

void ProgramChecker::checkMeaning(func::FuncOp func) {
  // Symbolic programs run with several sizes; a dependence real for one of
  // them must be in the table.
  SmallVector<int64_t, 3> sizes = {3};
  if (program.features.symbolic)
    sizes = {1, 2, 4};
  for (int64_t size : sizes) {
    ExecutionTrace trace;
    std::string error;
    if (!interpretAffineFunction(func, {size}, /*maxInstances=*/20000, trace,
                                 error)) {
      if (StringRef(error).starts_with("too many")) {
        ++findings.programsTooLong;
      } else {
        problem("the program cannot be run: " + error);
      }
      return;
    }
    checkRun(trace);
  }
  ++findings.programsRun;

  findings.loopCarriedChecked += loopCarried.size();
  for (auto [key, slot] : loopCarried) {
    if (realLoopCarried.count(slot)) {
      ++findings.realDependences;
    } else if (slot->record.kind == DependenceResult::NoDependence) {
      ++findings.exactNoDependence;
    } else if (slot->record.kind == DependenceResult::HasDependence &&
               !program.features.symbolic) {
      ++findings.spuriousHasDependence;
    }
  }
  for (const std::vector<PlacedRecord> &records : placed) {
    for (const PlacedRecord &slot : records) {
      if (!slot.sameIteration || realSameIteration.count(&slot))
        continue;
      if (reversedSameIteration.count(&slot)) {
        unsigned dstIndex = &records - placed.data();
        problem("same-iteration record " +
                describeRecord(slot.record, memoryOps) + " of #" +
                Twine(dstIndex) +
                ": within an iteration the source touches the element only "
                "after the destination");
      } else if (!program.features.symbolic) {
        ++findings.spuriousSameIteration;
      }
    }
  }
}

void ProgramChecker::checkRun(const ExecutionTrace &trace) {
  // The instances of each operation, by the element they touch.
  using ElementKey = std::vector<int64_t>;
  std::vector<std::map<ElementKey, std::vector<unsigned>>> byElement(
      memoryOps.size());
  SmallVector<Value, 16> memrefs;
  for (auto [index, op] : llvm::enumerate(memoryOps)) {
    memrefs.push_back(affine::MemRefAccess(op).memref);
    for (auto [instance, access] : llvm::enumerate(trace.instances[index]))
      byElement[index][ElementKey(access.element.begin(), access.element.end())]
          .push_back(instance);
  }

  for (unsigned srcIndex = 0; srcIndex < memoryOps.size(); ++srcIndex) {
    for (unsigned dstIndex = 0; dstIndex < memoryOps.size(); ++dstIndex) {
      if (srcIndex == dstIndex || memrefs[srcIndex] != memrefs[dstIndex])
        continue;
      Operation *source = memoryOps[srcIndex];
      Operation *destination = memoryOps[dstIndex];
      SmallVector<Value, 6> sourceIVs = getEnclosingInductionVariables(source);
      unsigned numCommonIVs = getCommonPrefixLength(
          sourceIVs, getEnclosingInductionVariables(destination));
      SmallVector<bool, 6> commonIVIsFor;
      for (Value iv : ArrayRef<Value>(sourceIVs).take_front(numCommonIVs))
        commonIVIsFor.push_back(affine::isAffineForInductionVar(iv));
      // Positions, in the destination's induction variables, of its
      // `affine.for` loops: one iteration of them is what a same-iteration
      // record speaks of.
      SmallVector<unsigned, 6> destForPositions;
      for (auto [position, iv] :
           llvm::enumerate(getEnclosingInductionVariables(destination)))
        if (affine::isAffineForInductionVar(iv))
          destForPositions.push_back(position);
      const PlacedRecord *sameIteration = nullptr;
      for (const PlacedRecord &slot : placed[dstIndex])
        if (slot.sameIteration && slot.record.sourceOp == source)
          sameIteration = &slot;

      for (const auto &[element, sourceInstances] : byElement[srcIndex]) {
        auto it = byElement[dstIndex].find(element);
        if (it == byElement[dstIndex].end())
          continue;
        for (unsigned s : sourceInstances) {
          const AccessInstance &src = trace.instances[srcIndex][s];
          for (unsigned t : it->second) {
            const AccessInstance &dst = trace.instances[dstIndex][t];
            if (sameIteration &&
                llvm::all_of(destForPositions, [&](unsigned position) {
                  return src.iterations[position] == dst.iterations[position];
                })) {
              if (src.time < dst.time)
                realSameIteration.insert(sameIteration);
              else
                reversedSameIteration.insert(sameIteration);
            }

            // The loop that carries this pair of executions: the first
            // common loop on which their iterations differ, when the
            // destination's iteration is the later one. Its depth is its
            // number among the `affine.for` loops; a dependence carried by a
            // parallel dimension has none.
            unsigned carrier = 0;
            while (carrier < numCommonIVs &&
                   src.iterations[carrier] == dst.iterations[carrier])
              ++carrier;
            if (carrier == numCommonIVs ||
                dst.iterations[carrier] < src.iterations[carrier] ||
                !commonIVIsFor[carrier])
              continue;
            unsigned depth = llvm::count(
                ArrayRef<bool>(commonIVIsFor).take_front(carrier + 1), true);
            auto found = loopCarried.find({srcIndex, dstIndex, depth});
            if (found == loopCarried.end())
              continue;
            const PlacedRecord *slot = found->second;
            realLoopCarried.insert(slot);
            if (reported.count(slot))
              continue;

            std::string instance;
            llvm::raw_string_ostream os(instance);
            os << "#" << srcIndex << " at (";
            llvm::interleaveComma(src.iterations, os);
            os << ") and #" << dstIndex << " at (";
            llvm::interleaveComma(dst.iterations, os);
            os << ") touch (";
            llvm::interleaveComma(element, os);
            os << ")";
            const MemoryDependence &record = slot->record;
            if (record.kind == DependenceResult::NoDependence) {
              problem("missed dependence at depth " + Twine(depth) + ": " +
                      instance + ", the record says " +
                      describeRecord(record, memoryOps));
              reported.insert(slot);
              continue;
            }
            if (record.kind != DependenceResult::HasDependence)
              continue;
            if (record.components.size() > numCommonIVs) {
              problem("record at depth " + Twine(depth) + " of #" +
                      Twine(dstIndex) +
                      " has more components than common "
                      "loops: " +
                      describeRecord(record, memoryOps));
              reported.insert(slot);
              continue;
            }
            for (auto [position, component] :
                 llvm::enumerate(record.components)) {
              int64_t distance =
                  dst.iterations[position] - src.iterations[position];
              if ((component.lb && distance < *component.lb) ||
                  (component.ub && distance > *component.ub)) {
                problem("distance " + Twine(distance) + " on common loop " +
                        Twine(position) + " outside its component at depth " +
                        Twine(depth) + ": " + instance + ", the record says " +
                        describeRecord(record, memoryOps));
                reported.insert(slot);
                break;
              }
            }
          }
        }
      }
    }
  }
}

namespace {

/// The integer value of the environment variable `name`, or `defaultValue`.
int64_t getEnvInteger(const char *name, int64_t defaultValue) {
  const char *text = std::getenv(name);
  int64_t value;
  if (!text || StringRef(text).getAsInteger(10, value))
    return defaultValue;
  return value;
}

/// Checks the program of `seed` in this process.
Findings checkSeed(uint64_t seed, MLIRContext &context, bool print) {
  RandomProgram program = generateRandomAffineProgram(seed);
  if (print) {
    llvm::outs() << "// seed " << seed << "\n" << program.text;
    llvm::outs().flush();
  }
  Findings findings;
  ProgramChecker(program, context, findings).check();
  if (!findings.problems.empty())
    findings.failedSeeds.push_back(seed);
  return findings;
}

/// Checks the program of `seed` in a child process that gets `timeout`
/// seconds; a crash or a timeout is a problem of its own.
Findings checkSeedIsolated(uint64_t seed, MLIRContext &context, int64_t timeout,
                           int64_t memoryLimit) {
  int fds[2];
  if (pipe(fds) != 0)
    return checkSeed(seed, context, false);
  llvm::outs().flush();
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (memoryLimit > 0) {
      rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(memoryLimit) << 20;
      setrlimit(RLIMIT_AS, &limit);
    }
    std::string result = checkSeed(seed, context, false).serialize();
    for (size_t written = 0; written < result.size();) {
      ssize_t n =
          ::write(fds[1], result.data() + written, result.size() - written);
      if (n <= 0)
        break;
      written += n;
    }
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  bool timedOut = false;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd pfd = {fds[0], POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char buffer[4096];
    ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0)
      break;
    result.append(buffer, n);
  }
  close(fds[0]);
  if (timedOut)
    kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);

  Findings findings;
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    findings.programs = 1;
    findings.failedSeeds.push_back(seed);
    findings.problems.push_back(
        "seed " + std::to_string(seed) + ": " +
        (timedOut ? "no answer within " + std::to_string(timeout) + " s"
         : WIFSIGNALED(status)
             ? "the check died of signal " + std::to_string(WTERMSIG(status))
             : "the check exited with status " +
                   std::to_string(WEXITSTATUS(status))));
    return findings;
  }
  return Findings::deserialize(result, seed);
}

TEST(RandomProgramTest, TableMatchesShapeAndBruteForceOracle) {
  int64_t numPrograms = getEnvInteger("OSTREL_RANDOM_PROGRAMS", 3000);
  int64_t firstSeed = getEnvInteger("OSTREL_RANDOM_SEED", 1);
  bool isolate = getEnvInteger("OSTREL_RANDOM_ISOLATE", 0) != 0;
  int64_t timeout = getEnvInteger("OSTREL_RANDOM_TIMEOUT", 60);
  int64_t memoryLimit = getEnvInteger("OSTREL_RANDOM_MEMORY", 4096);
#if defined(__SANITIZE_ADDRESS__)
  memoryLimit = 0; // The sanitizer reserves terabytes of address space.
#endif
  bool print = getEnvInteger("OSTREL_RANDOM_PRINT", 0) != 0;

  auto context = makeContext();
  context->disableMultithreading();
  Findings total;
  for (int64_t i = 0; i < numPrograms; ++i) {
    uint64_t seed = firstSeed + i;
    total.add(isolate ? checkSeedIsolated(seed, *context, timeout, memoryLimit)
                      : checkSeed(seed, *context, print));
  }

  llvm::outs() << "random programs: " << total.programs << " generated ("
               << total.programsWithElse << " with else regions), "
               << total.programsRun << " run against the oracle, "
               << total.programsTooLong << " too long to run\n"
               << "records: " << total.records << ", loop-carried checked "
               << total.loopCarriedChecked << " (" << total.realDependences
               << " real dependences, " << total.exactNoDependence
               << " confirmed NoDependence, " << total.failureVerdicts
               << " Failure, " << total.spuriousHasDependence
               << " HasDependence without a real dependence in constant "
                  "programs); same-iteration "
               << total.sameIterationRecords << " ("
               << total.spuriousSameIteration
               << " whose source never runs in the destination's "
                  "iteration)\n";
  llvm::outs().flush();

  constexpr size_t kMaxReported = 10;
  for (size_t i = 0; i < total.problems.size() && i < kMaxReported; ++i)
    ADD_FAILURE() << total.problems[i];
  llvm::SmallVector<uint64_t> seeds(total.failedSeeds.begin(),
                                    total.failedSeeds.end());
  llvm::sort(seeds);
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
  for (size_t i = 0; i < seeds.size() && i < 3; ++i)
    ADD_FAILURE() << "program of seed " << seeds[i]
                  << " (replay with OSTREL_RANDOM_SEED=" << seeds[i]
                  << " OSTREL_RANDOM_PROGRAMS=1 OSTREL_RANDOM_PRINT=1):\n"
                  << generateRandomAffineProgram(seeds[i]).text;
  EXPECT_TRUE(total.problems.empty())
      << total.problems.size() << " problems in " << seeds.size()
      << " programs";
}

} // namespace
