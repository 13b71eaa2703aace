#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
#   tools/install-deps.sh              the build's and the tests' packages
#   tools/install-deps.sh PACKAGE...   those packages instead (a suite's own)
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang-format clang-tidy cppcheck valgrind graphviz libcups2-dev
          pkg-config dpkg-dev file)
[ $# -eq 0 ] || packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
