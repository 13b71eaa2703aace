#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds and runs the
# example consumers against it (the C caller, and the C++17 caller of
# qdbapi.hpp), once through the CMake package and once through pkg-config. Checks the soname of the installed library.
#   tools/test-install.sh [BUILD_DIR]
# BUILD_DIR is a configured build to install from; without it a release
# build is made in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

build="${1:-}"
if [ -z "$build" ]; then
  build="$work/build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQDB_BUILD_TESTS=OFF -DQDB_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build" --target qdbapi >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$(find "$prefix" -name 'libqdbapi.so.*.*' -type f | head -n 1)
[ -n "$lib" ] || { echo "test-install: no versioned libqdbapi.so installed" >&2; exit 1; }
soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libqdbapi.so.1" ] || { echo "test-install: soname is '$soname'" >&2; exit 1; }
for header in qdbapi.h qdbapi_keys.h qdbapi.hpp; do
  [ -f "$prefix/include/$header" ] || { echo "test-install: $header missing" >&2; exit 1; }
done

# The CMake package.
cmake -S examples/consumer -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/qdb_consumer"
"$work/consumer/qdb_cpp_consumer"

# pkg-config.
if command -v pkg-config >/dev/null; then
  pc_dir=$(dirname "$(find "$prefix" -name qdbapi.pc | head -n 1)")
  flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs qdbapi)
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Werror examples/consumer/consumer.c $flags -o "$work/consumer_pc"
  LD_LIBRARY_PATH="$(dirname "$lib")" "$work/consumer_pc"
  # shellcheck disable=SC2086
  c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror examples/consumer/consumer.cpp $flags \
    -o "$work/cpp_consumer_pc"
  LD_LIBRARY_PATH="$(dirname "$lib")" "$work/cpp_consumer_pc" >/dev/null
fi
echo "test-install: OK ($soname installed under a temporary prefix)"
