#!/usr/bin/env bash
# Builds the bench preset, runs the benchmark suite, the noise-free counts,
# the first-answer comparison and the size measurements, and prints one
# report (also left in build/bench/results/report.md).
#
#   bench/run.sh            full run (a few minutes)
#   bench/run.sh --quick    shorter benchmark runs, fewer first-answer spawns
#
# Windows DLLs are looked for under build/ (a Windows build of this tree)
# and, when set, under QDB_BENCH_WINDOWS_DIR (another tree's build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=5 min_time=0.2 spawns=40 runs=100 window_ms=400
if [ "${1:-}" = "--quick" ]; then
  repetitions=3 min_time=0.05 spawns=10 runs=20 window_ms=100
fi

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build=build/bench
bin=$build/bench
out=$build/results
rm -rf "$out"
mkdir -p "$out"

# The load average at the start of each phase: times move with it, counts
# do not.
note_load() { printf '%s\t%s\n' "$1" "$(cut -d' ' -f1-3 /proc/loadavg)" >> "$out/load.tsv"; }
note_load "at the start of the run"

"$bin/qdb_probe" list > "$out/queries.tsv"

# The differential answer check, in full: every key of every entry point
# under every context against the listing of the release before (the test
# suite checks a sample of it). Built in the release tree, with the tests.
echo "differential answer check..." >&2
cmake --preset release >/dev/null
cmake --build --preset release --target qdb_diffcheck >/dev/null
build/release/tests/qdb_diffcheck check tests/diffcheck/reference.txt > "$out/diffcheck.txt" || true

echo "benchmark suite..." >&2
note_load "before the benchmark suite"
"$bin/qdb_bench" --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/benchmark.json" --benchmark_out_format=json >"$out/benchmark.txt"

echo "thread scaling..." >&2
cut -d' ' -f1-3 /proc/loadavg > "$out/threads_load.txt"
"$bin/qdb_thread_scaling" "$window_ms" > "$out/threads.tsv"

echo "instruction, allocation and stack counts..." >&2
bench/count-instructions.sh "$build" "$runs" > "$out/counts.tsv"
bench/sweep-instructions.sh "$build" 10 "$out/regions.tsv" > "$out/key_sweep.tsv"

echo "time to first answer..." >&2
note_load "before the first-answer spawns"
"$bin/qdb_first_answer" "$spawns" > "$out/first_answer.tsv" || true

echo "whole-database comparison..." >&2
if [ -x "$bin/qdb_whole_diff" ]; then
  taskset -c 0 "$bin/qdb_whole_diff" --benchmark_out="$out/whole_diff.json" \
    --benchmark_out_format=json >"$out/whole_diff.txt" || true
fi

echo "growth: ten times the papers..." >&2
if [ -x "$bin/qdb_growth" ]; then
  bench/growth.sh "$build" 10 > "$out/growth.tsv" || true
fi

"$bin/qdb_image_size" > "$out/image_size.tsv"
"$bin/qdb_walk_count" > "$out/walks.tsv"

# Stripped sizes of the shared library and, where a Windows build exists,
# of the DLL.
stripped_size() {
  local tool=$1 file=$2 status=0
  "$tool" --strip-all -o "$out/stripped" "$file" 2>/dev/null && stat -c %s "$out/stripped" ||
    status=1
  rm -f "$out/stripped"
  return $status
}
{
  lib=$(readlink -f "$build/qdb/qdbapi/libqdbapi.so")
  printf 'libqdbapi.so\t%s\n' "$(stripped_size strip "$lib")"
  found=0
  while IFS= read -r dll; do
    found=1
    size=""
    for tool in i686-w64-mingw32-strip x86_64-w64-mingw32-strip strip; do
      command -v "$tool" >/dev/null || continue
      size=$(stripped_size "$tool" "$dll") && break
    done
    printf 'dll %s (built %s)\t%s\n' "${dll#build/}" "$(date -u -r "$dll" '+%F %H:%M UTC')" \
      "${size:-$(stat -c %s "$dll") (not stripped)}"
  done < <(find build ${QDB_BENCH_WINDOWS_DIR:+"$QDB_BENCH_WINDOWS_DIR"} -path "$build" -prune \
             -o -path '*/_CPack_Packages' -prune -o -path '*/release-check' -prune \
             -o -iname 'qdbapi*.dll' -print 2>/dev/null | sort)
  [ "$found" = 1 ] || printf 'dll\tnot measured (no Windows build directory in this tree)\n'
} > "$out/sizes.tsv"

{
  printf 'CPU\t%s\n' "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  printf 'cores\t%s\n' "$(nproc)"
  printf 'compiler\t%s\n' "$(c++ --version | head -n 1)"
  printf 'kernel\t%s\n' "$(uname -sr)"
  printf 'build\tbench preset (Release, -O3)\n'
  printf 'runs\ttimes: medians of %s repetitions of the benchmark suite (at least %s s each), of %s first-answer spawns per approach, of 5 thread windows of %s ms; counts: %s exchanges per query, 10 per key and region\n' \
    "$repetitions" "$min_time" "$spawns" "$window_ms" "$runs"
} > "$out/machine.tsv"

note_load "at the end of the run"
python3 bench/report.py "$out" | tee "$out/report.md"
