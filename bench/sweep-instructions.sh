#!/usr/bin/env bash
# Instructions per two-call exchange of every key of every family under each
# distinct representative context, and of the floor's exchange of the same
# answer, one line each:
#
#   key  context  shape  instructions  floor-instructions
#
# shape: plain (lookup and fetch) or compound (Drv item list, command
# sequence, print-mode record). callgrind runs `qdb_probe instr-sweep RUNS`
# once; the probe dumps each block of RUNS exchanges as a part of its own.
#
#   bench/sweep-instructions.sh [BUILD_DIR [RUNS]]
set -euo pipefail
build=${1:-build/bench}
runs=${2:-20}
probe=$build/bench/qdb_probe
[ -x "$probe" ] || { echo "no $probe: build the bench preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.%p" \
  "$probe" instr-sweep "$runs" >/dev/null 2>"$work/log" ||
  { echo "instr-sweep failed under callgrind" >&2; cat "$work/log" >&2; exit 1; }
for part in "$work"/cg.*.*; do
  awk '/^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); label = $0 }
       /^(summary|totals):/ { print label "\t" $2; exit }' "$part"
done | awk -v r="$runs" -F'\t' '
  { split($1, f, " "); id = f[2] "\t" f[3] "\t" f[4]; n[id] = 1
    if (f[1] == "q") q[id] = $2; else fl[id] = $2 }
  END { for (id in n) printf "%s\t%.0f\t%.0f\n", id, q[id] / r, fl[id] / r }' | sort
