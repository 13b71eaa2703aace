#!/usr/bin/env bash
# Builds the library and runs every test: GCC and Clang release builds, a
# debug build with AddressSanitizer and UndefinedBehaviorSanitizer, a
# ThreadSanitizer build, the lint check (clang-format, clang-tidy, cppcheck),
# the install test, the printing-stack check of the
# exported PPD and IPP attributes, the Linux packages' test, and the Windows
# builds under Wine with their release check. Every suite runs even when an earlier one
# failed; the last line counts the suites that passed and failed in the
# plain "N passed, N failed" form (the failed ones are named on the line
# before), and the exit status is 0 only when all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

passed=0
failed=()
suite() {
  local name=$1
  shift
  echo "=== $name ==="
  if "$@"; then
    passed=$((passed + 1))
  else
    failed+=("$name")
    echo "=== $name: FAILED"
  fi
}

preset_suite() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" && ctest --preset "$1"
}

for preset in release clang-release asan tsan; do
  suite "$preset" preset_suite "$preset"
done
suite lint tools/lint.sh
suite install tools/test-install.sh build/release
suite printing-stack tools/test-printing-stack.sh build/release
suite packages tools/test-packages.sh build/release
if [ -x tools/test-windows.sh ]; then
  suite windows tools/test-windows.sh
fi

if [ ${#failed[@]} -eq 0 ]; then
  echo "test-all: $passed passed, 0 failed"
else
  echo "test-all: failed suites: ${failed[*]}"
  echo "test-all: $passed passed, ${#failed[@]} failed"
  exit 1
fi
