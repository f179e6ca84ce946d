#!/usr/bin/env bash
#===- make.sh - Set up a fresh Debian 12 machine, then run make -----------===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# The README's commands: `./make.sh run` and `./make.sh check`. On a minimal
# Debian 12 there is no make, compiler or MLIR yet; this installs every
# package the build and the tests need (scripts/install-deps.sh: as root it
# runs apt-get, otherwise it prints the command to run), then runs
# `make TARGET...` with the same arguments.
#
#===-----------------------------------------------------------------------===#
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
exec make "$@"
