#!/usr/bin/env bash
# Builds the library and runs every test: GCC and Clang release builds, a
# debug build with AddressSanitizer and UndefinedBehaviorSanitizer, a
# ThreadSanitizer build, and the Windows builds under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
for preset in release clang-release asan tsan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "=== install ==="
tools/test-install.sh build/release
if [ -x tools/test-windows.sh ]; then
  echo "=== windows ==="
  tools/test-windows.sh
fi
