//===- InputFile.cpp - One input of ostrel-deps, parsed -------------------===//
//
// Part of the OSTREL project, under the Apache License v2.0 with LLVM
// Exceptions. See the LICENSE file for license information.
// SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
//
//===----------------------------------------------------------------------===//

#include "InputFile.h"

#include "CrashRecovery.h"
#include "PrintableText.h"
#include "ToolMessages.h"

#include "ostrel/Report/DependenceReport.h"

#include "mlir/Parser/Parser.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace ostrel;
using namespace ostrel::deps;

llvm::Error ostrel::deps::loadInputFile(llvm::StringRef filename,
                                        const DialectRegistry &registry,
                                        bool allowUnregisteredDialects,
                                        llvm::ThreadPoolInterface *threadPool,
                                        InputFile &file) {
  file.name = filename == "-" ? "<stdin>" : filename.str();
  std::string errorMessage;
  std::unique_ptr<llvm::MemoryBuffer> buffer =
      openInputFile(filename, &errorMessage);
  if (!buffer) {
    printError() << errorMessage << "\n";
    return createToolError(errorMessage);
  }
  file.context =
      std::make_unique<MLIRContext>(registry, MLIRContext::Threading::DISABLED);
  file.context->allowUnregisteredDialects(allowUnregisteredDialects);
  file.sourceMgr = std::make_unique<llvm::SourceMgr>();
  file.sourceMgr->AddNewSourceBuffer(std::move(buffer), llvm::SMLoc());
  file.diagHandler = std::make_unique<SourceMgrDiagnosticHandler>(
      *file.sourceMgr, file.context.get());
  file.binaryLineHandler =
      handleBinaryLines(*file.sourceMgr, file.context.get());
  std::string firstError;
  {
    // The first error says why the file has no report (with several
    // files); every diagnostic still reaches the handler above.
    ScopedDiagnosticHandler firstErrorHandler(
        file.context.get(), [&](Diagnostic &diag) {
          if (diag.getSeverity() == DiagnosticSeverity::Error &&
              firstError.empty())
            firstError = report::formatLocation(diag.getLocation()) + ": " +
                         makePrintable(diag.str());
          return failure();
        });
    // MLIR's bytecode reader can crash on a corrupt file (a double free, in
    // MLIR 22). The heap may be damaged then: say so and leave at once,
    // without running destructors.
    CrashRecoveryScope recovery;
    runCrashHandlersOnAlternateStack();
    std::string crash;
    if (!runRecoverably(
            [&] {
              file.module = parseSourceFile<ModuleOp>(
                  *file.sourceMgr, ParserConfig(file.context.get()));
            },
            crash)) {
      printError() << "MLIR's parser failed on '" << filename << "': " << crash
                   << "\n";
      llvm::errs().flush();
      llvm::sys::Process::Exit(1, /*NoCleanup=*/true);
    }
  }
  // MLIR's verifier, which runs within the parser, must not go onto other
  // threads, where a crash (it can overflow the stack on a value that uses
  // itself) would escape the recovery above: the pool joins afterwards.
  if (threadPool)
    file.context->setThreadPool(*threadPool);
  if (!file.module)
    return createToolError(firstError.empty() ? "cannot parse the file"
                                              : firstError);
  return llvm::Error::success();
}
