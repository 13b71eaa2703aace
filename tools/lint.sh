#!/usr/bin/env bash
# clang-format and clang-tidy over the library, tools and tests (uses the
# Clang build's compile commands).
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
echo "lint clean"
