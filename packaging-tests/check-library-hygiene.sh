#!/usr/bin/env bash
#===- check-library-hygiene.sh - Exports, constructors, dependencies ------===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# check-library-hygiene.sh [--exports REGEX] [--require SYMBOL]
#                          [--needed REGEX] [--soname NAME]
#                          LIBRARY [OBJECT...]
#
# Checks the shared library LIBRARY, built from the object files OBJECT...:
#
#  1. Exports. Every symbol that it defines in its dynamic symbol table
#     (`nm -D --defined-only -C`) either matches REGEX (default: the namespace
#     ostrel::analysis), or has vague linkage (nm types W, V and u: weak, weak
#     object, unique global). Vague linkage is what the compiler gives the
#     code that it must emit in every object that uses it: instantiations of
#     templates (llvm::SmallVector of our records), vtables of classes without
#     a key function (mlir::affine::FlatAffineValueConstraints), and the
#     function-local statics of inline functions (MLIR's TypeID resolvers,
#     which must stay exported so that every module agrees on one TypeID).
#     Any other strong symbol, e.g. a copy of an MLIR or LLVM function, is a
#     leak. The demangled SYMBOL (default: members of
#     ostrel::analysis::MemoryDependenceAnalysis) must be among the exports.
#  2. No static constructors of its own: no object has an .init_array or
#     .ctors section, and the library has no _GLOBAL__sub_I_ function. (The
#     library's own .init_array entry, frame_dummy, comes from the C runtime's
#     crtbegin.o, not from our objects.)
#  3. Dependencies: the library loads the MLIR dylib, directly or through
#     another of our libraries (so that a tool that loads it shares its one
#     copy of MLIR), and every NEEDED entry is MLIR, LLVM, the C/C++ runtime,
#     or matches the extra REGEX of --needed.
#  4. With --soname, the library's SONAME is NAME (the versioned name that
#     clients record, e.g. libOSTRELDependenceAnalysis.so.0).
#
#===-----------------------------------------------------------------------===#
set -euo pipefail

exports_regex='^ostrel::analysis::'
required='ostrel::analysis::MemoryDependenceAnalysis::'
needed_regex='^$'
soname=
while [ $# -gt 0 ]; do
  case $1 in
  --exports) exports_regex=$2; shift 2 ;;
  --require) required=$2; shift 2 ;;
  --needed) needed_regex=$2; shift 2 ;;
  --soname) soname=$2; shift 2 ;;
  *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [--exports REGEX] [--require SYMBOL] [--needed REGEX]" \
    "[--soname NAME] LIBRARY [OBJECT...]" >&2
  exit 2
fi
library=$1
shift
status=0

fail() {
  echo "FAIL: $*" >&2
  status=1
}

# 1. Exports.
exports=$(nm -D --defined-only -C "$library")
if ! grep -qF " $required" <<<"$exports"; then
  fail "$library does not export $required"
fi
leaks=$(awk -v allowed="$exports_regex" \
  '$2 !~ /^[WVu]$/ && $3 !~ allowed' <<<"$exports")
if [ -n "$leaks" ]; then
  fail "$library exports strong symbols that do not match $exports_regex:"
  echo "$leaks" >&2
fi

# 2. Static constructors.
for object in "$@"; do
  sections=$(readelf -SW "$object" | grep -E ' \.(init_array|ctors)' || true)
  if [ -n "$sections" ]; then
    fail "$object has a static constructor section:"
    echo "$sections" >&2
  fi
done
constructors=$(nm "$library" | grep '_GLOBAL__sub_I_' || true)
if [ -n "$constructors" ]; then
  fail "$library has static constructors:"
  echo "$constructors" >&2
fi

# 3. Dependencies.
needed=$(readelf -dW "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
loaded=$(ldd "$library")
if ! grep -q '^[[:space:]]*libMLIR\.so' <<<"$loaded"; then
  fail "$library does not load the MLIR dylib"
fi
unexpected=$(grep -vE '^(libMLIR|libLLVM|libstdc\+\+|libgcc_s|libm|libc|ld-linux[-a-z0-9_]*)\.so' \
  <<<"$needed" | grep -vE "$needed_regex" || true)
if [ -n "$unexpected" ]; then
  fail "$library needs libraries beyond MLIR, LLVM and the C/C++ runtime:"
  echo "$unexpected" >&2
fi

# 4. SONAME.
if [ -n "$soname" ]; then
  actual=$(readelf -dW "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  if [ "$actual" != "$soname" ]; then
    fail "$library has SONAME '$actual' instead of '$soname'"
  fi
fi

if [ $status -eq 0 ]; then
  echo "$library: exports, static constructors, dependencies and SONAME are clean"
fi
exit $status
