#!/usr/bin/env bash
# Instructions per two-call exchange of every key of every family under each
# distinct representative context and under every region of the key that
# the query tool's region enumeration gives (qdb_region_contexts), and of
# the floor's exchange of the same answer (a 4-byte answer's for an answer
# that is only a result code), one line each:
#
#   key  context  shape  instructions  floor-instructions  allocations
#
# context: the representative context's number, or rN for the Nth region
# context. shape: plain (lookup and fetch) or compound (Drv item list,
# command sequence, print-mode record). allocations: calls of malloc,
# calloc, realloc and operator new per exchange. callgrind runs
# `qdb_probe instr-sweep RUNS REGIONS` once; the probe dumps each block of
# RUNS exchanges as a part of its own.
#
#   bench/sweep-instructions.sh [BUILD_DIR [RUNS [REGIONS_OUT]]]
set -euo pipefail
build=${1:-build/bench}
runs=${2:-10}
probe=$build/bench/qdb_probe
[ -x "$probe" ] || { echo "no $probe: build the bench preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
regions=${3:-$work/regions.tsv}
if [ -x "$build/bench/qdb_region_contexts" ]; then
  "$build/bench/qdb_region_contexts" > "$regions"
  set -- "$regions"
else
  echo "no qdb_region_contexts: the sweep asks the representative contexts only" >&2
  set --
fi
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.%p" \
  "$probe" instr-sweep "$runs" "$@" >/dev/null 2>"$work/log" ||
  { echo "instr-sweep failed under callgrind" >&2; cat "$work/log" >&2; exit 1; }
python3 - "$runs" "$work" <<'PY'
import glob, re, sys
runs = int(sys.argv[1])
alloc = re.compile(r"^(malloc|calloc|realloc|aligned_alloc|posix_memalign|operator new.*)$")
rows = {}
for path in glob.glob(sys.argv[2] + "/cg.*.*"):
    names, label, total, allocs, current = {}, None, 0, 0, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("desc: Trigger: Client Request: "):
                label = line[len("desc: Trigger: Client Request: "):].strip()
            elif line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
            elif line.startswith("cfn="):
                m = re.match(r"cfn=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
                if m.group(2) is not None:
                    names[m.group(1)] = m.group(2)
                current = names.get(m.group(1), "")
            elif line.startswith("fn="):
                m = re.match(r"fn=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
                if m and m.group(2) is not None:
                    names[m.group(1)] = m.group(2)
            elif line.startswith("calls=") and current is not None:
                if alloc.match(current):
                    allocs += int(line.split("=")[1].split()[0])
                current = None
    if label is None:
        continue
    side, key, where, shape = label.split()
    r = rows.setdefault((key, where, shape), {})
    r[side] = total
    if side == "q":
        r["a"] = allocs
for (key, where, shape), r in sorted(rows.items()):
    print(f"{key}\t{where}\t{shape}\t{r.get('q', 0) / runs:.0f}\t{r.get('f', 0) / runs:.0f}\t"
          f"{r.get('a', 0) / runs:g}")
PY
