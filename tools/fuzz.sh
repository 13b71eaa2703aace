#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz preset side by side for SECONDS each
# (default 600), starting from the seed corpora in tests/fuzz/corpus/ and
# growing working corpora in build/fuzz/corpus/. Crashes are written to
# build/fuzz/artifacts/; each target's log is build/fuzz/<target>.log.
#   tools/fuzz.sh [SECONDS] [TARGET...]     targets: entry_points engine_image compiler
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(entry_points engine_image compiler)
# The build's output goes to a log; when a step fails, its end is shown and
# the script says which step failed.
mkdir -p build
log=build/fuzz-build.log
step() {
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "fuzz.sh: '$*' failed (whole output in $log)" >&2
    exit 1
  fi
}
step cmake --preset fuzz
step cmake --build --preset fuzz
mkdir -p build/fuzz/artifacts
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="build/fuzz/artifacts/$t-")
  [ -f "tests/fuzz/$t.dict" ] && args+=(-dict="tests/fuzz/$t.dict")
  "build/fuzz/tests/fuzz/fuzz_$t" "${args[@]}" "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" \
    >"build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then result=clean; else result="FAILED (see build/fuzz/${targets[$i]}.log)"; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/${targets[$i]}.log" | grep -o '[0-9]*$' || echo "?")
  echo "${targets[$i]}: $runs runs, $result"
done
exit $status
