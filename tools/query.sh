#!/usr/bin/env bash
# Builds the library (release) and asks the built-in database a question.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
exec build/release/examples/qdb_example "$@"
