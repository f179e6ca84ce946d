//===- ostrel-deps.cpp - Print the memory dependences of a module ---------===//
//
// Part of the OSTREL project.
//
//===----------------------------------------------------------------------===//
//
// Parses an MLIR file, builds the memory dependence analysis of every
// function with a body and prints the records of each memory operation.
//
//===----------------------------------------------------------------------===//

#include "ostrel/Analysis/DependenceAnalysis.h"

#include "mlir/Dialect/Affine/IR/AffineOps.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/InitAllDialects.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace ostrel::analysis;

static llvm::cl::opt<std::string> inputFilename(llvm::cl::Positional,
                                                llvm::cl::desc("<input file>"),
                                                llvm::cl::init("-"));

static const char *getVerdictName(affine::DependenceResult::ResultEnum kind) {
  switch (kind) {
  case affine::DependenceResult::HasDependence:
    return "HasDependence";
  case affine::DependenceResult::NoDependence:
    return "NoDependence";
  case affine::DependenceResult::Failure:
    return "Failure";
  }
  return "?";
}

static void printBound(llvm::raw_ostream &os, std::optional<int64_t> bound,
                       const char *open) {
  if (bound)
    os << *bound;
  else
    os << open;
}

static void printFunction(func::FuncOp func, llvm::raw_ostream &os) {
  llvm::DenseMap<Operation *, unsigned> numbers;
  llvm::DenseMap<Operation *, unsigned> loopNumbers;
  SmallVector<Operation *> memoryOps;
  func->walk([&](Operation *op) {
    if (isa<affine::AffineReadOpInterface, affine::AffineWriteOpInterface>(
            op)) {
      numbers[op] = memoryOps.size();
      memoryOps.push_back(op);
    }
  });
  func->walk<WalkOrder::PreOrder>([&](affine::AffineForOp loop) {
    unsigned number = loopNumbers.size();
    loopNumbers[loop] = number;
  });

  MemoryDependenceAnalysis analysis(func);
  os << "func @" << func.getSymName() << "\n";
  for (auto [index, op] : llvm::enumerate(memoryOps)) {
    os << "  #" << index << " " << op->getName() << " " << op->getLoc() << "\n";
    for (const MemoryDependence &record : analysis.getDependences(op)) {
      os << "    <- #" << numbers.lookup(record.sourceOp) << " "
         << getVerdictName(record.kind);
      for (const affine::DependenceComponent &component : record.components) {
        os << " loop" << loopNumbers.lookup(component.op) << "[";
        printBound(os, component.lb, "-inf");
        os << ", ";
        printBound(os, component.ub, "+inf");
        os << "]";
      }
      os << "\n";
    }
  }
}

int main(int argc, char **argv) {
  llvm::InitLLVM initLLVM(argc, argv);
  llvm::cl::ParseCommandLineOptions(argc, argv,
                                    "ostrel memory dependence report\n");

  DialectRegistry registry;
  registerAllDialects(registry);
  MLIRContext context(registry);

  std::string errorMessage;
  auto file = openInputFile(inputFilename, &errorMessage);
  if (!file) {
    llvm::errs() << "ostrel-deps: " << errorMessage << "\n";
    return 1;
  }
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(std::move(file), llvm::SMLoc());
  SourceMgrDiagnosticHandler diagHandler(sourceMgr, &context);
  OwningOpRef<ModuleOp> module = parseSourceFile<ModuleOp>(sourceMgr, &context);
  if (!module)
    return 1;

  module->walk([&](func::FuncOp func) {
    if (!func.isExternal())
      printFunction(func, llvm::outs());
  });
  return 0;
}
