#!/usr/bin/env bash
# Builds the library and its query tool (release) and asks the built-in
# database a question:
#   tools/query.sh drv 0x1019 --set 4=1 --set 9=0 --set 5=1 --set 8=2 --set 6=1 --set 28=9
# takes the arguments of qdbq (tools/query.sh --help shows them all). Without
# arguments it shows a few answers.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
qdbq=build/release/tools/qdbq/qdbq
if [ $# -gt 0 ]; then
  exec "$qdbq" "$@"
fi

demo() {
  echo "\$ qdbq $*"
  "$qdbq" "$@" || true
  echo
}
# Mode settings of the examples: mode 1, colour mode 0, plain paper (media
# type 1), level 2, setting 6 = 1, no borderless printing, A4 (paper code 9).
mode=(--set 4=1 --set 9=0 --set 5=1 --set 8=2 --set 6=1 --set 81=0)
demo root 0x0002
demo drv 0x1019 "${mode[@]}" --set 28=9
demo drv 0x1010 "${mode[@]}"
demo drv 0x1016 "${mode[@]}"
demo sm 0x6001 --set 5=28 --strings 6
demo drv 0x1007 --set 4=1 --set 9=2 --explain
