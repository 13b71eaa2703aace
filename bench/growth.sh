#!/usr/bin/env bash
# Growth: the shipped database against one with ten times the papers
# (bench/make_growth_database.py), one line each:
#
#   size  NAME  image BYTES  tables BYTES
#   key   NAME  KEY  ANSWER-BYTES  instructions  floor-instructions
#   ppd   NAME  papers  instructions-per-answer  first-answer-instructions
#   lib   NAME  QUERY  instructions  floor-instructions
#
# lib: the representative queries through the exported functions of the
# library, shipped (BUILD_DIR's) and a variant built on the grown sources
# (the repository's committed tree with the grown data, built apart with the
# bench preset under the temporary folder; its table path answers as the
# shipped library's does). Without --no-variant only.
#
# The keys are asked through the engine's family query on the image
# compiled from the sources (qdb_growth, under callgrind); the PPD peer of
# each database is `qdbq export ppd` of it, asked for A4, Letter and A5 by
# the probe's peer questions.
#
#   bench/growth.sh [BUILD_DIR [RUNS [--no-variant]]]
set -euo pipefail
build=${1:-build/bench}
runs=${2:-10}
variant=${3:-}
# Every figure is a profile's total divided by RUNS: a count that is not a
# positive number would print each of them as "inf" (or 0 exchanges).
case $runs in
  '' | *[!0-9]* | 0 | 0*)
    echo "usage: bench/growth.sh [BUILD_DIR [RUNS [--no-variant]]]: RUNS is a positive count, not '$runs'" >&2
    exit 2 ;;
esac
case $variant in
  '' | --no-variant) ;;
  *) echo "usage: bench/growth.sh [BUILD_DIR [RUNS [--no-variant]]]: unknown '$variant'" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/make_growth_database.py "$work/grown" >&2
"$build/bench/qdb_growth" qdb/qdbapi/data "$work/grown" 0 | grep '^size'
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.%p" \
  "$build/bench/qdb_growth" qdb/qdbapi/data "$work/grown" "$runs" >/dev/null 2>"$work/log" ||
  { echo "qdb_growth failed under callgrind" >&2; cat "$work/log" >&2; exit 1; }
for part in "$work"/cg.*.*; do
  awk '/^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); label = $0 }
       /^(summary|totals):/ { print label "\t" $2; exit }' "$part"
done | awk -v r="$runs" -F'\t' '
  { split($1, f, " "); id = f[2] "\t" f[3] "\t" f[4]; n[id] = 1
    if (f[1] == "g") q[id] = $2; else fl[id] = $2 }
  END { for (id in n) printf "key\t%s\t%.0f\t%.0f\n", id, q[id] / r, fl[id] / r }' | sort
for name in shipped grown; do
  src=qdb/qdbapi/data
  [ "$name" = grown ] && src=$work/grown
  "$build/tools/qdbq/qdbq" export ppd "$src" --output "$work/$name.ppd" >/dev/null
  papers=$(grep -c '^\*PageSize ' "$work/$name.ppd" || true)
  valgrind --tool=callgrind --callgrind-out-file="$work/pp" --collect-atstart=no \
    --toggle-collect=qdb_probe_paper_peer "$build/bench/qdb_probe" paper peer "$runs" \
    "$work/$name.ppd" >/dev/null 2>"$work/pp.log" || { echo "peer on $name failed" >&2; exit 1; }
  per=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/pp")
  valgrind --tool=callgrind --callgrind-out-file="$work/pf" --collect-atstart=no \
    --toggle-collect=qdb_probe_first_peer "$build/bench/qdb_probe" first peer 3 \
    "$work/$name.ppd" >/dev/null 2>"$work/pf.log" || { echo "peer on $name failed" >&2; exit 1; }
  first=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/pf")
  awk -v n="$name" -v p="$papers" -v a="$per" -v r="$runs" -v f="$first" \
    'BEGIN { printf "ppd\t%s\t%s\t%.0f\t%.0f\n", n, p, a / (3 * r), f / 3 }'
done

[ "$variant" = --no-variant ] && exit 0
# The library variant on the grown sources.
tree=$work/tree
mkdir -p "$tree"
git archive HEAD | tar -x -C "$tree"
rm -rf "$tree/qdb/qdbapi/data"
cp -r "$work/grown" "$tree/qdb/qdbapi/data"
(cd "$tree" && cmake --preset bench >/dev/null &&
  cmake --build --preset bench -j"${QDB_BENCH_JOBS:-6}" --target qdb_probe >/dev/null) ||
  { echo "the library variant on the grown sources does not build" >&2; exit 1; }
count_query() { # probe query: instructions and floor instructions per exchange
  valgrind --tool=callgrind --callgrind-out-file="$work/cq" --collect-atstart=no \
    --toggle-collect=qdb_probe_run_queries "$1" run "$2" "$runs" >/dev/null 2>&1 || return 1
  valgrind --tool=callgrind --callgrind-out-file="$work/cf" --collect-atstart=no \
    --toggle-collect=qdb_probe_run_floor "$1" run-floor "$2" "$runs" >/dev/null 2>&1 || return 1
  awk -v r="$runs" '/^(summary|totals):/ { t[FILENAME] = $2 }
    END { printf "%.0f\t%.0f\n", t[ARGV[1]] / r, t[ARGV[2]] / r }' "$work/cq" "$work/cf"
}
for name in shipped grown; do
  probe=$build/bench/qdb_probe
  [ "$name" = grown ] && probe=$tree/build/bench/bench/qdb_probe
  for query in drv-1011 drv-1003 drv-1019 drv-1016; do
    if counts=$(count_query "$probe" "$query"); then
      printf 'lib\t%s\t%s\t%s\n' "$name" "$query" "$counts"
    fi
  done
done
