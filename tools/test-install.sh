#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds and runs the
# example consumers against it (the C caller, and the C++17 caller of
# qdbapi.hpp), once through the CMake package and once through pkg-config.
# Checks the soname of the installed library, that the component "library"
# installs the library alone, and that the tools run from the prefix.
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
# The library alone (component "library"): no programs, no manual pages.
cmake --build "$build" --target qdbapi >/dev/null
cmake --install "$build" --prefix "$work/library-only" --component library >/dev/null
if [ -e "$work/library-only/bin" ] || [ -e "$work/library-only/share/man" ]; then
  echo "test-install: the library component installs more than the library" >&2
  exit 1
fi

# Everything the build holds: with the tools built, they and their manual
# pages (component "tools") are installed and run from the prefix.
cmake --build "$build" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
if [ -n "$(find "$build" -name qdbq -type f -perm -u+x | head -n 1)" ]; then
  for tool in qdbq qdbc; do
    [ -x "$prefix/bin/$tool" ] || { echo "test-install: $tool not installed" >&2; exit 1; }
    [ -s "$prefix/share/man/man1/$tool.1" ] || { echo "test-install: $tool.1 missing" >&2; exit 1; }
    grep -Eq '^\.TH [A-Z]+ 1 "[0-9]{4}-[0-9]{2}-[0-9]{2}"' "$prefix/share/man/man1/$tool.1" ||
      { echo "test-install: $tool.1 has no dated title line" >&2; exit 1; }
    [ -s "$prefix/share/bash-completion/completions/$tool" ] ||
      { echo "test-install: the bash completion of $tool is missing" >&2; exit 1; }
    version=$("$prefix/bin/$tool" --version)
    case "$version" in
      "$tool "[0-9]*.[0-9]*.[0-9]*) ;;
      *) echo "test-install: $tool --version says '$version'" >&2; exit 1 ;;
    esac
  done
  if command -v man >/dev/null; then
    man -l "$prefix/share/man/man1/qdbq.1" 2>/dev/null | grep -q "EXIT STATUS" ||
      { echo "test-install: qdbq.1 does not read as a manual page" >&2; exit 1; }
  fi
  "$prefix/bin/qdbq" root 0x0002 >/dev/null
fi

lib=$(find "$prefix" -name 'libqdbapi.so.*.*' -type f | head -n 1)
[ -n "$lib" ] || { echo "test-install: no versioned libqdbapi.so installed" >&2; exit 1; }
soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libqdbapi.so.1" ] || { echo "test-install: soname is '$soname'" >&2; exit 1; }
for header in qdbapi.h qdbapi_keys.h qdbapi.hpp qdbapi_keys.hpp qdbapi_decode.h; do
  [ -f "$prefix/include/$header" ] || { echo "test-install: $header missing" >&2; exit 1; }
done
[ -f "$prefix/share/doc/qdbapi/KEYS.md" ] || { echo "test-install: KEYS.md missing" >&2; exit 1; }
# The section-3 pages: one per function the header declares, and the C++
# interface's.
for page in $(sed -n 's/^QDBAPI_EXPORT .* \([A-Za-z_0-9]*\)(.*/\1/p' qdb/qdbapi/qdbapi.h) qdbapi.hpp; do
  file="$prefix/share/man/man3/$page.3"
  grep -q '^\.TH ' "$file" 2>/dev/null || { echo "test-install: $page(3) missing" >&2; exit 1; }
  if command -v man >/dev/null; then
    man -l "$file" 2>/dev/null | grep -q "SYNOPSIS" ||
      { echo "test-install: $page(3) does not read as a manual page" >&2; exit 1; }
  fi
done
# Every page is roff that groff reads without a warning.
if command -v groff >/dev/null; then
  for file in "$prefix"/share/man/man*/*; do
    warnings=$(groff -man -ww -z "$file" 2>&1)
    [ -z "$warnings" ] || { echo "test-install: $file: $warnings" >&2; exit 1; }
  done
fi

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
