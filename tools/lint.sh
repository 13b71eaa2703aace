#!/usr/bin/env bash
# clang-format over the library, tools and tests; clang-tidy (with the Clang
# build's compile commands) and cppcheck over the library and tools.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset clang-release >/dev/null
cmake --build --preset clang-release >/dev/null
# Tidy the sources this build compiles: Windows-only files are not among them.
mapfile -t sources < <(git ls-files 'qdb/*.cpp' 'tools/*.cpp' | while read -r f; do
  grep -qF "\"$PWD/$f\"" build/clang-release/compile_commands.json && echo "$f"; done)
mapfile -t all < <(git ls-files '*.cpp' '*.h' | grep -v '^examples/.*\.c$')
clang-format --dry-run -Werror "${all[@]}"
clang-tidy -p build/clang-release --quiet "${sources[@]}"
cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr --quiet \
  --std=c++20 -I qdb/qdbapi qdb/qdbapi tools
echo "lint clean"
