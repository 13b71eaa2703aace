#!/usr/bin/env bash
# Noise-free counts of every representative query, one line each:
#
#   name  instructions  floor-instructions  allocations  frees  stack-bytes
#
# instructions: callgrind, collecting only inside qdb_probe_run_queries,
#   over RUNS two-call exchanges after one unmeasured warm-up exchange
#   (which binds the exported function), divided by RUNS.
# floor-instructions: the same for the floor's exchanges of the same answer.
# allocations, frees: memcheck's heap totals of the probe with 1 and with
#   1 + RUNS exchanges; the difference divided by RUNS. Everything else the
#   program allocates is the same in both runs and cancels out.
# stack-bytes: the probe's painted-stack measurement of one exchange.
#
# A line "stack-sweep <bytes> <key>" gives the deepest stack of any key
# of every family under each representative context. The last four lines,
# "paper library|peer <instructions>" and "first library|peer
# <instructions>", give the instructions per answer of the paper questions
# (A4, Letter, the user-defined size; the library in two-call exchanges, the
# PPD peer on a file opened before) and of the first answer from nothing
# parsed (the library's A4 answer; the peer's open and parse of the PPD file
# and its A4 answer).
#
#   bench/count-instructions.sh [BUILD_DIR [RUNS]]
set -euo pipefail
build=${1:-build/bench}
runs=${2:-100}
probe=$build/bench/qdb_probe
[ -x "$probe" ] || { echo "no $probe: build the bench preset first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Total of a callgrind output file's collected instructions.
collected() {
  awk '/^(summary|totals):/ { print $2; exit }' "$1"
}

# "allocs frees" from a memcheck log's heap summary.
heap_totals() {
  sed -n 's/.*total heap usage: \([0-9,]*\) allocs, \([0-9,]*\) frees.*/\1 \2/p' "$1" | tr -d ,
}

while IFS=$'\t' read -r name _; do
  # A query that does not give its answer yet (content still missing) has
  # no counts.
  if ! "$probe" run "$name" 0 >/dev/null 2>&1; then
    printf '%s\t-\t-\t-\t-\t-\n' "$name"
    continue
  fi
  valgrind --tool=callgrind --callgrind-out-file="$work/cg" --collect-atstart=no \
    --toggle-collect=qdb_probe_run_queries "$probe" run "$name" "$runs" \
    >/dev/null 2>"$work/cg.log" || { echo "$name: probe failed under callgrind" >&2; exit 1; }
  ir=$(collected "$work/cg")
  valgrind --tool=callgrind --callgrind-out-file="$work/cgf" --collect-atstart=no \
    --toggle-collect=qdb_probe_run_floor "$probe" run-floor "$name" "$runs" \
    >/dev/null 2>"$work/cgf.log" || { echo "$name: floor probe failed" >&2; exit 1; }
  irf=$(collected "$work/cgf")

  valgrind --tool=memcheck --error-exitcode=3 "$probe" run "$name" 0 >/dev/null 2>"$work/m0.log" ||
    { echo "$name: memcheck reported errors" >&2; cat "$work/m0.log" >&2; exit 1; }
  valgrind --tool=memcheck --error-exitcode=3 --leak-check=full "$probe" run "$name" "$runs" \
    >/dev/null 2>"$work/m1.log" ||
    { echo "$name: memcheck reported errors" >&2; cat "$work/m1.log" >&2; exit 1; }
  read -r a0 f0 < <(heap_totals "$work/m0.log")
  read -r a1 f1 < <(heap_totals "$work/m1.log")

  stack=$("$probe" stack "$name")
  awk -v n="$name" -v ir="$ir" -v irf="$irf" -v r="$runs" -v a0="$a0" -v a1="$a1" -v f0="$f0" \
    -v f1="$f1" -v s="$stack" 'BEGIN { printf "%s\t%.0f\t%.0f\t%g\t%g\t%s\n", n, ir / r, irf / r,
      (a1 - a0) / r, (f1 - f0) / r, s }'
done < <("$probe" list)

read -r depth key < <("$probe" stack-sweep)
printf 'stack-sweep\t%s\t%s\n' "$depth" "$key"

# Paper questions: RUNS rounds of three answers; first answers: RUNS of them
# (fewer for the peer, whose parse is long).
for who in library peer; do
  valgrind --tool=callgrind --callgrind-out-file="$work/cgp" --collect-atstart=no \
    --toggle-collect="qdb_probe_paper_$who" "$probe" paper "$who" "$runs" \
    >/dev/null 2>"$work/cgp.log" || { echo "paper $who failed under callgrind" >&2; exit 1; }
  awk -v w="$who" -v ir="$(collected "$work/cgp")" -v r="$runs" \
    'BEGIN { printf "paper\t%s\t%.0f\n", w, ir / (3 * r) }'
done
for who in library peer; do
  n=$runs
  [ "$who" = peer ] && n=$(( runs < 10 ? runs : 10 ))
  valgrind --tool=callgrind --callgrind-out-file="$work/cgp" --collect-atstart=no \
    --toggle-collect="qdb_probe_first_$who" "$probe" first "$who" "$n" \
    >/dev/null 2>"$work/cgp.log" || { echo "first $who failed under callgrind" >&2; exit 1; }
  awk -v w="$who" -v ir="$(collected "$work/cgp")" -v r="$n" \
    'BEGIN { printf "first\t%s\t%.0f\n", w, ir / r }'
done
