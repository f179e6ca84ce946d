//===- RandomProgramTest.cpp - Random programs against an oracle ----------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Generates random affine functions from consecutive seeds, builds the
// dependence table of each, and checks it twice:
//
//  - its shape: for every destination, the sources and depths that the
//    construction rules predict, in their order; pairs with an operation in
//    an `affine.if` else region carry `Failure`; equal accesses whose source
//    comes first have a same-iteration record `HasDependence` with [0, 0] on
//    each loop of the destination, other same-iteration records have their
//    source first in the innermost block around both and are `HasDependence`
//    with [0, 0] or `Failure` (always so, and always present, when an
//    operation lies in an else region);
//  - its meaning, with the dependence oracle (DependenceOracle.h) on
//    brute-force runs of the program (symbolic programs run with several
//    values of %n): no real loop-carried dependence gets `NoDependence`,
//    every real distance lies in the range of its component, every
//    same-iteration record has its source run first in some iteration, and
//    a dependence within one iteration has its same-iteration record.
//    `HasDependence` records without a real dependence behind them are
//    counted, not failed: MLIR's test may be conservative.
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
#include "DependenceOracle.h"
#include "RandomAffineProgram.h"
#include "Support/TestIR.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

/// Whether `op` lies, at any depth, in the else region of an `affine.if`.
bool isInElseRegion(Operation *op) {
  for (Operation *parent = op->getParentOp(); parent;
       op = parent, parent = parent->getParentOp())
    if (auto ifOp = dyn_cast<affine::AffineIfOp>(parent))
      if (op->getParentRegion() == &ifOp.getElseRegion())
        return true;
  return false;
}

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
  /// Adds the oracle's problems from the `from`-th on to the findings.
  void addOracleProblems(const DependenceOracle &oracle, size_t &from);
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
  memoryOps = collectMemoryOps(func);
  if (llvm::any_of(memoryOps, isInElseRegion))
    ++findings.programsWithElse;
  if (checkShape(func))
    checkMeaning(func);
}

bool ProgramChecker::checkShape(func::FuncOp func) {
  unsigned numLoopLevels = getLoopNestDepth(func);
  MemoryDependenceAnalysis analysis(func);
  placed.resize(memoryOps.size());
  bool ok = true;
  for (auto [dstIndex, destination] : llvm::enumerate(memoryOps)) {
    ArrayRef<MemoryDependence> records = analysis.getDependences(destination);
    findings.records += records.size();
    SmallVector<Operation *, 6> destLoops = getEnclosingForOps(destination);

    auto mismatch = [&](const Twine &what) {
      std::string listed;
      for (const MemoryDependence &record : records)
        listed += "\n    " + describeRecord(record, memoryOps);
      problem("list of #" + Twine(dstIndex) + ": " + what + "; it holds" +
              listed);
      ok = false;
    };
    // The depth and kind of each record, from its position.
    std::vector<PlacedRecord> &slots = placed[dstIndex];
    std::string what;
    if (!placeRecords(memoryOps, destination, numLoopLevels, records, slots,
                      what) ||
        !matchesAnalysisPlacement(analysis, destination, slots, what)) {
      mismatch(what);
      continue;
    }
    bool destInElse = isInElseRegion(destination);
    for (auto [index, slot] : llvm::enumerate(slots)) {
      const MemoryDependence &record = slot.record;
      Operation *source = record.sourceOp;
      bool inElse = destInElse || isInElseRegion(source);
      bool equalAccesses = isSameIterationDue(source, destination, slot.depth);
      if (!slot.sameIteration) {
        if (inElse && (record.kind != DependenceResult::Failure ||
                       !record.components.empty())) {
          mismatch("a pair with an operation in an else region is not "
                   "Failure without components");
          break;
        }
        // Equal accesses always have a same-iteration record; a pair that
        // MLIR's test cannot decide has one wherever the source may run
        // first.
        bool followed =
            index + 1 < slots.size() && slots[index + 1].sameIteration;
        if (!followed && slot.depth == destLoops.size() &&
            (equalAccesses ||
             (inElse && mayRunFirstInIteration(source, destination)))) {
          mismatch("a same-iteration record of #" +
                   Twine(llvm::find(memoryOps, source) - memoryOps.begin()) +
                   " is missing");
          break;
        }
        continue;
      }
      if (!equalAccesses && !mayRunFirstInIteration(source, destination)) {
        mismatch("a same-iteration record whose source never runs first in "
                 "an iteration");
        break;
      }
      bool zeroOnDestLoops = record.components.size() == destLoops.size();
      for (auto [component, loop] : llvm::zip(record.components, destLoops))
        zeroOnDestLoops &=
            component.op == loop && component.lb == 0 && component.ub == 0;
      bool hasZeros =
          record.kind == DependenceResult::HasDependence && zeroOnDestLoops;
      bool undecided =
          record.kind == DependenceResult::Failure && record.components.empty();
      if (equalAccesses ? !hasZeros
          : inElse      ? !undecided
                        : !hasZeros && !undecided) {
        mismatch("a same-iteration record is not HasDependence with [0, 0] "
                 "on each loop of the destination (for equal accesses "
                 "always), or Failure without components (with an "
                 "operation in an else region always)");
        break;
      }
    }
  }
  if (!ok)
    return false;

  for (const std::vector<PlacedRecord> &records : placed) {
    for (const PlacedRecord &slot : records) {
      if (slot.sameIteration)
        ++findings.sameIterationRecords;
      else
        findings.failureVerdicts +=
            slot.record.kind == DependenceResult::Failure;
    }
  }
  return true;
}

void ProgramChecker::addOracleProblems(const DependenceOracle &oracle,
                                       size_t &from) {
  ArrayRef<std::string> problems = oracle.getProblems();
  for (; from < problems.size(); ++from)
    problem(problems[from]);
}

void ProgramChecker::checkMeaning(func::FuncOp func) {
  // Symbolic programs run with several sizes; a dependence real for one of
  // them must be in the table.
  SmallVector<int64_t, 3> sizes = {3};
  if (program.features.symbolic)
    sizes = {1, 2, 4};
  DependenceOracle oracle(memoryOps, placed);
  size_t reportedProblems = 0;
  for (int64_t size : sizes) {
    ExecutionTrace trace;
    std::string error;
    if (!interpretAffineFunction(func, {size}, /*maxInstances=*/20000, trace,
                                 error)) {
      addOracleProblems(oracle, reportedProblems);
      if (StringRef(error).starts_with("too many")) {
        ++findings.programsTooLong;
      } else {
        problem("the program cannot be run: " + error);
      }
      return;
    }
    oracle.checkTrace(trace);
  }
  ++findings.programsRun;

  OracleCounts counts = oracle.finish();
  addOracleProblems(oracle, reportedProblems);
  findings.loopCarriedChecked += counts.loopCarried;
  findings.realDependences += counts.realDependences;
  findings.exactNoDependence += counts.exactNoDependence;
  // A symbolic program runs with a few sizes only: a dependence that none
  // of them shows may still be real.
  if (!program.features.symbolic) {
    findings.spuriousHasDependence += counts.conservativeHasDependence;
    findings.spuriousSameIteration +=
        counts.conservativeSameIteration + counts.undecidedSameIteration;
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
