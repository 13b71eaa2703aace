#!/usr/bin/env bash
# clang-format over the library, tools, tests and examples; clang-tidy (with
# the Clang build's compile commands, headers of the library and tools
# included) and cppcheck over the library and tools. Exits non-zero on any
# finding. LINT_JOBS caps the parallel clang-tidy and cppcheck runs (default:
# every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${LINT_JOBS:-$(nproc)}
cmake --preset clang-release >/dev/null
cmake --build --preset clang-release -- -j"$jobs" >/dev/null
# Tidy the sources this build compiles: Windows-only files are not among them.
mapfile -t sources < <(git ls-files 'qdb/*.cpp' 'tools/*.cpp' | while read -r f; do
  grep -qF "\"$PWD/$f\"" build/clang-release/compile_commands.json && echo "$f"; done)
mapfile -t all < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
echo "lint: clang-format (${#all[@]} files)"
clang-format --dry-run -Werror "${all[@]}"
echo "lint: clang-tidy (${#sources[@]} files)"
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy -p build/clang-release --quiet 2>&1 |
  sed '/^[0-9]* warnings\? generated\.$/d' # the count of suppressed ones
echo "lint: cppcheck"
cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr --quiet \
  -j "$jobs" --std=c++20 -I qdb/qdbapi qdb/qdbapi tools
echo "lint clean"
