#!/usr/bin/env bash
#===- install-deps.sh - Install the Debian packages the build needs -------===#
#
# SPDX-License-Identifier: Apache-2.0 WITH LLVM-exception
#
# Installs every Debian 12 package that building and testing the project
# needs, when any is missing. As root it runs apt-get itself; otherwise it
# prints the exact command to run and stops with status 1.
#
#===-----------------------------------------------------------------------===#
set -euo pipefail

packages=(
  cmake ninja-build g++ make python3
  libmlir-22-dev mlir-22-tools llvm-22-dev llvm-22-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzstd-dev libedit-dev libcurl4-openssl-dev libxml2-dev
  libffi-dev libncurses-dev binutils clang-format-22 git
)
if [ -n "${OSTREL_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$OSTREL_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run as root: apt-get update && $cmd" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
$cmd
