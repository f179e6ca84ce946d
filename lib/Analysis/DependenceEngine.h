//===- DependenceEngine.h - Pair tests on reused relations ------*- C++ -*-===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//
//
// The dependence test that the table asks for every pair of memory operations
// and depth. It gives MLIR 22's `checkMemrefAccessDependence` answer (with
// read-after-read pairs), verdict and components, on MLIR's Presburger
// library, but builds each piece once:
//
//  1. the access relation of every operation (its iteration domain to the
//     elements it touches), once per operation;
//  2. the dependence set of a pair (the source iterations and destination
//     iterations that touch one element), once per pair, copied for each
//     depth; a pair whose set is empty has no dependence at any depth;
//  3. per depth, the ordering constraints, the emptiness test and the
//     distance bounds on a copy of that set.
//
// Operations whose inputs are identical (memref, composed subscripts and
// their operands, enclosing affine operations, enclosing blocks) share one
// class, and pairs of the same two classes share their answers.
//
// Not installed.
//
//===----------------------------------------------------------------------===//

#ifndef OSTREL_LIB_ANALYSIS_DEPENDENCEENGINE_H
#define OSTREL_LIB_ANALYSIS_DEPENDENCEENGINE_H

#include "ViewLayouts.h"
#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Analysis/Presburger/IntegerRelation.h"
#include "mlir/Dialect/Affine/Analysis/AffineAnalysis.h"
#include "mlir/Dialect/Affine/IR/AffineValueMap.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace analysis {
namespace detail {

/// What the test needs of one memory operation, built once from the
/// operation alone.
struct AccessRelation {
  /// The memref that the operation accesses.
  mlir::Value memref;
  /// The region in which affine analysis of the operation stops
  /// (`mlir::affine::getAffineAnalysisScope`).
  mlir::Region *analysisScope = nullptr;
  /// The blocks around the operation, its own first, up to the first block
  /// held by an operation that starts an affine scope.
  llvm::SmallVector<mlir::Block *, 4> blocks;
  /// The iteration domain to accessed elements, as
  /// `MemRefAccess::getAccessRelation` builds it; none when it fails.
  std::optional<mlir::presburger::IntegerRelation> relation;
  /// The SSA value of each variable of the relation's domain.
  llvm::SmallVector<mlir::Value, 6> domainValues;
  /// The subscripts composed with the `affine.apply` operations that feed
  /// them (`MemRefAccess::getAccessMap`).
  mlir::affine::AffineValueMap accessMap;
  /// Whether MLIR's relation is wrong for the operation (in an else region,
  /// or a vector of its memref's elements), so that `exactRelations` stand
  /// for it instead.
  bool needsExactRelation = false;
  /// For such an operation, its relation as it is: one per disjunct of its
  /// iteration domain, each covering every element it touches; none when it
  /// cannot be built, empty when the operation never runs.
  std::optional<llvm::SmallVector<mlir::presburger::IntegerRelation, 1>>
      exactRelations;
  /// The buffer that the memref is a view of (or is), with the memref's
  /// static layout in it; none where it is not static. A pair with another
  /// memref of the same buffer compares the elements' linear positions in it
  /// (linearizeRange) instead of the subscripts.
  std::optional<StaticViewLayout> viewLayout;
  /// Whether the subscripts compose index operations (composeIndexOps).
  bool composesIndexOps = false;
  /// Whether two subscripts of the memref may name one element
  /// (hasOverlappingLayout): its pairs compare linear positions too.
  bool overlappingLayout = false;
  /// Whether the operation is a vector transfer, which MLIR's test does not
  /// take: its pairs are answered by exact integer tests.
  bool isTransfer = false;
  /// Operations of one class have identical relations and pair answers.
  unsigned classId = 0;

  /// Builds the relation of the affine memory operation `op`. A later
  /// correction of the iteration domain or an extra variable (a vector lane)
  /// belongs here: everything downstream reads only `relation` and
  /// `domainValues`.
  static AccessRelation build(mlir::Operation *op);

  /// Returns the identity of everything the relation of `op` is built from,
  /// for grouping operations into classes; `access` is its state.
  static std::vector<const void *> getInputsKey(mlir::Operation *op,
                                                const AccessRelation &access);
};

/// One answer of the pair test.
struct DependenceAnswer {
  mlir::affine::DependenceResult::ResultEnum verdict =
      mlir::affine::DependenceResult::Failure;
  llvm::SmallVector<mlir::affine::DependenceComponent, 2> components;
};

/// The dependence set of one pair of disjuncts of an exact pair (see
/// PairState::disjunctSets).
struct DisjunctSet {
  mlir::presburger::IntegerPolyhedron set;
  unsigned numSourceDims = 0;
  llvm::SmallVector<mlir::Operation *, 4> commonLoops;
  /// Everything its answers are computed from, as PairState::problem, and
  /// the kind of test that answers it: disjunct sets of one problem, of any
  /// pair, share their answers.
  std::string problem;
};

/// What the engine keeps of one pair of classes while its depths are
/// asked.
struct PairState {
  /// The verdict at every depth when the pair needs no set: different
  /// memrefs, no common block, a relation that failed, or an empty set.
  std::optional<mlir::affine::DependenceResult::ResultEnum> verdict;
  /// The dependence set: source iterations, destination iterations,
  /// symbols, locals.
  std::optional<mlir::presburger::IntegerPolyhedron> dependenceSet;
  unsigned numSourceDims = 0;
  /// The loop dimensions both share, outermost first (null for a
  /// dimension of `affine.parallel`).
  llvm::SmallVector<mlir::Operation *, 4> commonLoops;
  /// The answers found, by depth from 1.
  llvm::SmallVector<std::optional<DependenceAnswer>, 4> answers;
  /// Everything the answers are computed from: the set's variables and
  /// constraints, the source's dimensions and the common loops. Pairs with
  /// the same problem (a pair of accesses and its translate, say) have the
  /// same answers. Empty when a coefficient exceeds 64 bits.
  std::string problem;
  /// Whether the two accesses are equal, as `MemRefAccess::operator==`
  /// finds, once asked.
  std::optional<bool> sameAccess;
  /// For a pair with an operation whose relation MLIR gets wrong: the sets
  /// of the pairs of disjuncts whose rational relaxation is not empty. A
  /// depth's answer merges theirs.
  llvm::SmallVector<DisjunctSet, 1> disjunctSets;
  bool exact = false;
  /// Whether the exact pair is one that MLIR cannot answer at all (two
  /// memrefs of one buffer, index operations in a subscript), answered by
  /// exact integer tests rather than MLIR's steps.
  bool integerExact = false;
};

/// The pair states of one thread of tests, usually those of one
/// destination. Dropping it frees the pairs' sets.
class PairCache {
public:
  /// Returns the number of bytes the cached sets and answers hold.
  size_t getMemoryFootprint() const;

private:
  friend class DependenceEngine;
  llvm::DenseMap<std::pair<unsigned, unsigned>, PairState> pairs;
};

/// The answers of every pair with one problem (PairState::problem).
struct SharedAnswers {
  /// Whether the set's rational relaxation is empty, once found.
  std::optional<bool> empty;
  /// The answers found, by depth from 1.
  llvm::SmallVector<std::optional<DependenceAnswer>, 4> answers;
};

/// The dependence test of one function's memory operations, on the engine or
/// on MLIR's own `checkMemrefAccessDependence` (the reference).
///
/// Per-operation state is keyed by the operation and built on demand (or all
/// at once by addOperations); forgetOperation drops it when an operation is
/// erased or changed. Tests read the per-operation state only: once every
/// operation a test names has been added, tests may run on several threads,
/// each with its own PairCache. The answers of each distinct problem are
/// shared by all threads (behind a lock, up to a bound on their memory):
/// an answer depends on the problem only, so the table is the same whatever
/// thread computes it first.
class DependenceEngine {
public:
  explicit DependenceEngine(bool useMLIRDependenceTest)
      : useMLIRDependenceTest(useMLIRDependenceTest) {}

  /// Builds the state of each of `ops` (affine memory operations) that has
  /// none, on this thread.
  void addOperations(llvm::ArrayRef<mlir::Operation *> ops);

  /// Returns the positions of `ops` grouped by class, each group in the
  /// order of `ops` and the groups in the order of their first member: the
  /// destinations that one PairCache serves best together, since they ask
  /// the same questions. Each operation alone with MLIR's test. All of `ops`
  /// must have been added.
  llvm::SmallVector<llvm::SmallVector<unsigned, 1>, 8>
  groupByClass(llvm::ArrayRef<mlir::Operation *> ops) const;

  /// Drops the state of `op`; a later test builds it anew.
  void forgetOperation(mlir::Operation *op);

  /// Returns MLIR's verdict for `source` and `destination` at MLIR's loop
  /// depth `mlirDepth` (read-after-read pairs included), with its components
  /// in `components`. `Failure` without asking when `cause` is set on entry
  /// (a pair known to be undecided) or `mlirDepth` is 0, and where MLIR's
  /// components cannot be right (a lower bound above the upper one); on a
  /// `Failure`, `cause` says why. `cache`, when given, keeps the pair's set
  /// for its other depths. Builds the state of an operation it lacks, so
  /// call it from one thread unless both operations were added.
  mlir::affine::DependenceResult::ResultEnum
  testPair(mlir::Operation *source, mlir::Operation *destination,
           unsigned mlirDepth, std::optional<FailureCause> &cause,
           llvm::SmallVector<mlir::affine::DependenceComponent, 2> &components,
           PairCache *cache = nullptr);

  /// Returns `MemRefAccess(source) == MemRefAccess(destination)`: the same
  /// memref, and subscripts whose difference MLIR simplifies to zero.
  bool isSameAccess(mlir::Operation *source, mlir::Operation *destination,
                    PairCache *cache = nullptr);

  /// Returns whether the engine asks MLIR's own test for every pair.
  bool usesMLIRDependenceTest() const { return useMLIRDependenceTest; }

  /// Returns the number of bytes the per-operation state holds.
  size_t getMemoryFootprint() const;

private:
  const AccessRelation &getOrBuild(mlir::Operation *op);
  /// Returns whether MLIR's relation of `op` is wrong, so that its pairs take
  /// the exact relations (AccessRelation::needsExactRelation).
  bool needsExact(mlir::Operation *op);
  PairState *findOrAddPair(const AccessRelation &source,
                           const AccessRelation &destination, PairCache *cache,
                           PairState &uncached);
  void initPair(const AccessRelation &source, const AccessRelation &destination,
                PairState &pair) const;
  /// Builds the disjunct sets of a pair with an exact relation.
  void initExactPair(const AccessRelation &source,
                     const AccessRelation &destination, PairState &pair) const;
  /// Merges the answers of the disjunct sets of `pair` at `depth`.
  DependenceAnswer answerExactAtDepth(const PairState &pair, unsigned depth);
  DependenceAnswer answerAtDepth(const PairState &pair, unsigned depth) const;
  /// Returns the shared answer of `problem` at `depth` (0: whether its set
  /// is empty), if known.
  std::optional<DependenceAnswer> findShared(llvm::StringRef problem,
                                             unsigned depth);
  void addShared(llvm::StringRef problem, unsigned depth,
                 const DependenceAnswer &answer);

  bool useMLIRDependenceTest;
  llvm::DenseMap<mlir::Operation *, std::unique_ptr<AccessRelation>> accesses;
  /// The class of each distinct key of inputs.
  std::map<std::vector<const void *>, unsigned> classes;
  std::mutex sharedMutex;
  /// The answers by problem, and the bytes they hold.
  llvm::StringMap<SharedAnswers> shared;
  size_t sharedBytes = 0;
};

} // namespace detail
} // namespace analysis
} // namespace ostrel

#endif // OSTREL_LIB_ANALYSIS_DEPENDENCEENGINE_H
