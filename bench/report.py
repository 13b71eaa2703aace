#!/usr/bin/env python3
"""Turns the measurements of bench/run.sh into one Markdown report.

    bench/report.py RESULTS_DIR

RESULTS_DIR holds benchmark.json (the suite's JSON output, median
aggregates), counts.tsv (bench/count-instructions.sh), first_answer.tsv
(qdb_first_answer), threads.tsv (qdb_thread_scaling), image_size.tsv
(qdb_image_size), walks.tsv (qdb_walk_count), queries.tsv (qdb_probe list),
sizes.tsv and machine.tsv (bench/run.sh). Every speed and size target is
checked here; the report opens with the table of targets and how many were
met. Exit status 0 whatever the outcome: the report, not the exit code,
carries the verdict.
"""

import io
import json
import os
import sys

PLAIN_TARGET = 6.0  # every plain key's exchange, in instructions against the floor
PLAIN_MEDIAN = 3.0  # the median plain exchange
PLAIN_CAP = 10.0  # and none above this
COMPOUND_TARGET = 10.0  # item lists and command sequences
PEER_TWO_CALL = 1.5  # two-call exchanges against the PPD peer, per answer
IMAGE_LIMIT = 64 * 1024  # the image, the fast path's side tables and the answer tables
FIRST_ANSWER_TARGET = 1000.0
SCALING_TARGET = 0.8
WHOLE_DIFF_LIMIT_S = 10.0  # qdbq diff of the shipped database, one core


def read_tsv(path):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                rows.append(line.split("\t"))
    return rows


def read_benchmarks(path):
    """Median real time (ns) and items per second by run name."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    results = {}
    errors = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        results[name] = {
            "ns": b["real_time"] * scale,
            "items": b.get("items_per_second"),
        }
    return data.get("context", {}), results, errors


def read_whole_diff(path):
    """Real time (ns) and counters of each whole-database comparison run."""
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    runs = {}
    for b in data.get("benchmarks", []):
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        runs[b["name"]] = {
            "ns": None if b.get("error_occurred") else b["real_time"] * scale,
            "counters": b,
        }
    return runs


def fmt_ns(ns):
    if ns is None:
        return "-"
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns"


def value_floor(floors):
    """The floor of the smallest answer that is a value, not a bare result
    code: the least floor at least twice the least of all (a bare code's
    floor copies nothing). A bare code's ratio is counted against it, since
    its own floor leaves no room for a call at all."""
    floors = [f for f in floors if f > 0]
    if not floors:
        return None
    bare = min(floors)
    values = [f for f in floors if f >= 2 * bare]
    return min(values) if values else None


def counted_floor(floor, floor_of_value):
    return floor_of_value if floor_of_value and floor < floor_of_value / 2 else floor


def verdict(ok):
    return "met" if ok else "**missed**"


def main():
    out = sys.argv[1]
    context, bench, errors = read_benchmarks(os.path.join(out, "benchmark.json"))
    counts = {r[0]: r[1:] for r in read_tsv(os.path.join(out, "counts.tsv"))}
    first = {r[0]: [int(x) for x in r[1:]] for r in read_tsv(os.path.join(out, "first_answer.tsv"))}
    image = {r[0]: r[1] for r in read_tsv(os.path.join(out, "image_size.tsv"))}
    sizes = {r[0]: r[1] for r in read_tsv(os.path.join(out, "sizes.tsv"))}
    machine = read_tsv(os.path.join(out, "machine.tsv"))
    queries = read_tsv(os.path.join(out, "queries.tsv"))
    walks = {r[0]: r[1] for r in read_tsv(os.path.join(out, "walks.tsv"))}
    targets = []  # (what, measured, met)
    # The details are printed after the targets table they feed.
    real_stdout = sys.stdout
    sys.stdout = io.StringIO()

    print("## Machine\n")
    for key, value in machine:
        print(f"- {key}: {value}")
    if "load_avg" in context:
        print("- load average at the start of the benchmark suite: " +
              ", ".join(f"{x:.2f}" for x in context["load_avg"]))
    for phase, value in read_tsv(os.path.join(out, "load.tsv")):
        print(f"- load average {phase}: {value}")
    print()

    print("## Queries: two-call exchange through the exported functions\n")
    print("Time is the median real time of one size call plus one filling call; the floor "
          "copies the same answer bytes from a precomputed buffer behind a shared-library call "
          "of the same shape. Instructions (callgrind), allocations (memcheck) and stack "
          "(painted stack) are per exchange; the targets are checked on the instruction "
          "ratio, which does not move with the machine's load (the time ratio beside it does). "
          "Nodes: nodes a plain query's walk enters, leaves included, cases scanned not "
          "counted (each exchange walks twice); for a key that a table answers, the walk "
          "its table was built from, which the query no longer makes. "
          "An answer that is only a result code is counted against the floor of the "
          "smallest value answer (its own floor copies nothing).\n")
    print("| Query | What | Time | Floor | Time ratio | Instructions | Floor instr. | "
          "Instr. ratio | Target | Nodes | Allocations | Stack bytes |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    query_floors = []
    for c in counts.values():
        try:
            query_floors.append(float(c[1]))
        except (ValueError, IndexError):
            pass
    query_value_floor = value_floor(query_floors)
    for name, what, shape, target in queries:
        q = bench.get(f"query/{name}")
        f = bench.get(f"floor/{name}")
        target = float(target)
        ratio = q["ns"] / f["ns"] if q and f else None
        c = counts.get(name, ["-", "-", "-", "-", "-"])
        try:
            instr_ratio = float(c[0]) / counted_floor(float(c[1]), query_value_floor)
        except (ValueError, ZeroDivisionError):
            instr_ratio = None
        if target > 0:
            ok = instr_ratio is not None and instr_ratio <= target
            targets.append((f"{name} within {target:g}x the floor (instructions)",
                            f"{instr_ratio:.1f}x" if instr_ratio is not None else "not measured",
                            ok))
            target_text = f"≤ {target:g}x: {verdict(ok)}"
        else:
            target_text = "none"
        if q is None:
            why = errors.get(f"query/{name}", "not run")
            print(f"| {name} | {what} | {why} | | | | | | {target_text} | | | |")
            continue
        allocs = c[2] if c[2] == c[3] else f"{c[2]} (frees {c[3]})"
        instr_text = f"{instr_ratio:.1f}x" if instr_ratio is not None else "-"
        print(f"| {name} | {what} | {fmt_ns(q['ns'])} | {fmt_ns(f['ns'] if f else None)} | "
              f"{ratio:.1f}x | {c[0]} | {c[1]} | {instr_text} | {target_text} | "
              f"{walks.get(name, '-')} | {allocs} | {c[4]} |")
    print()

    print("## Every key: instructions against the floor\n")
    sweep_rows = read_tsv(os.path.join(out, "key_sweep.tsv"))
    print("Every key of every family that the table holds, under each distinct context of "
          "the representative queries: instructions of one two-call exchange "
          "(bench/sweep-instructions.sh) against the floor's exchange of the same answer. "
          "Plain: lookup and fetch; compound: Drv item lists, command sequences and the "
          "print-mode record.\n")
    # The compound target is the plain cap: one column serves both.
    thresholds = sorted({PLAIN_TARGET, PLAIN_CAP, COMPOUND_TARGET})
    print("| Shape | Exchanges | Median ratio | Worst ratio (key, context) | " +
          " | ".join(f"Above {t:g}x" for t in thresholds) + " |")
    print("|---|---|---|---|" + "---|" * len(thresholds))
    sweep_value_floor = value_floor([float(r[4]) for r in sweep_rows])
    for shape in ("plain", "compound"):
        rows = [(float(r[3]) / counted_floor(float(r[4]), sweep_value_floor), r[0], r[1])
                for r in sweep_rows if r[2] == shape and float(r[4]) > 0]
        if not rows:
            print(f"| {shape} | not measured | | |" + " |" * len(thresholds))
            if shape == "plain":
                targets.append(("every plain key within 6x the floor (instructions)",
                                "not measured", False))
            continue
        rows.sort()
        worst = rows[-1]
        median = rows[len(rows) // 2][0]
        above = {t: sum(1 for r in rows if r[0] > t) for t in thresholds}
        print(f"| {shape} | {len(rows)} | {median:.1f}x | {worst[0]:.1f}x ({worst[1]}, "
              f"{worst[2]}) | " + " | ".join(str(above[t]) for t in thresholds) + " |")
        measured = f"worst {worst[0]:.1f}x ({worst[1]}), {above[PLAIN_TARGET]} of {len(rows)} above"
        if shape == "plain":
            targets.append((f"every plain key within {PLAIN_TARGET:g}x the floor (instructions)",
                            measured, above[PLAIN_TARGET] == 0))
            targets.append((f"median plain key within {PLAIN_MEDIAN:g}x the floor (instructions)",
                            f"{median:.1f}x", median <= PLAIN_MEDIAN))
            targets.append((f"no plain key above {PLAIN_CAP:g}x the floor (instructions)",
                            f"worst {worst[0]:.1f}x ({worst[1]}), {above[PLAIN_CAP]} above",
                            above[PLAIN_CAP] == 0))
        else:
            targets.append((f"every list and sequence key within {COMPOUND_TARGET:g}x "
                            "(instructions)",
                            f"worst {worst[0]:.1f}x ({worst[1]}), {above[COMPOUND_TARGET]} of "
                            f"{len(rows)} above", above[COMPOUND_TARGET] == 0))
    print()

    print("## Paper questions against the PPD peer\n")
    lib = bench.get("paper/library")
    ppd = bench.get("paper/ppd")
    print("Size and printable area of A4, Letter and a user-defined 100 x 150 mm size. "
          "Library: paper size, printable size and margins of a fixed paper (three queries), "
          "the printable-area record of the user-defined size (one query), each a two-call "
          "exchange, or one call with a buffer of the known size; PPD peer: ppdPageSize on a "
          "file opened once.\n")
    print("Time to first answer, from nothing loaded or parsed to A4's size and printable "
          "area, two ways: in-process (the library's A4 answer, which needs no open or parse "
          "step, against ppdOpenFile plus ppdPageSize on the PPD file, close not timed; "
          "process and library already loaded and warm; this is the row the target is checked "
          "on); and in fresh processes spawned once per approach and run (medians): spawn to "
          "answer covers process creation, dynamic loading of the approach's library, its "
          "first-touch page faults and the parse; the last row is first call to answer after "
          "the library is loaded.\n")
    print("| Measure | Library | PPD peer | Peer / library | Target |")
    print("|---|---|---|---|---|")
    lib_once = bench.get("paper/library-one-call")
    if lib and ppd and lib["items"] and ppd["items"]:
        per_lib = 1e9 / lib["items"]
        per_ppd = 1e9 / ppd["items"]
        ok = per_lib <= PEER_TWO_CALL * per_ppd
        targets.append((f"two-call exchanges within {PEER_TWO_CALL:g}x the PPD peer per answer",
                        f"{fmt_ns(per_lib)} against {fmt_ns(per_ppd)}", ok))
        print(f"| time per answer (two-call exchanges) | {fmt_ns(per_lib)} | {fmt_ns(per_ppd)} | "
              f"{per_ppd / per_lib:.2f}x | within {PEER_TWO_CALL:g}x: {verdict(ok)} |")
        if lib_once and lib_once["items"]:
            per_once = 1e9 / lib_once["items"]
            ok = per_once < per_ppd
            targets.append(("faster than the PPD peer per answer, one call per key",
                            f"{fmt_ns(per_once)} against {fmt_ns(per_ppd)}", ok))
            print(f"| time per answer (one call per key) | {fmt_ns(per_once)} | "
                  f"{fmt_ns(per_ppd)} | {per_ppd / per_once:.2f}x | faster: {verdict(ok)} |")
    else:
        why = errors.get("paper/library", errors.get("paper/ppd", "not run"))
        targets.append(("faster than the PPD peer per answer", "not measured", False))
        print(f"| time per answer | {why} | | | **not measured** |")
    fal = bench.get("first-answer/library")
    fap = bench.get("first-answer/ppd/manual_time") or bench.get("first-answer/ppd")
    if fal and fap:
        ratio = fap["ns"] / fal["ns"]
        ok = ratio > FIRST_ANSWER_TARGET
        targets.append(("over 1000x faster to first answer (in-process)", f"{ratio:.0f}x", ok))
        print(f"| first answer in-process | {fmt_ns(fal['ns'])} | {fmt_ns(fap['ns'])} | "
              f"{ratio:.0f}x | > 1000x: {verdict(ok)} |")
    else:
        targets.append(("over 1000x faster to first answer (in-process)", "not measured",
                        False))
        print("| first answer in-process | not measured | | | **not measured** |")
    if "library" in first and "ppd" in first:
        fl, fp = first["library"], first["ppd"]
        labels = ["fresh process: spawn to first answer", "fresh process: spawn to main",
                  "fresh process: library load (dlopen)",
                  "fresh process: first call to first answer"]
        for i, label in enumerate(labels):
            ratio = fp[i] / fl[i] if fl[i] else float("inf")
            print(f"| {label} | {fmt_ns(fl[i])} | {fmt_ns(fp[i])} | {ratio:.1f}x | |")
    else:
        print("| fresh process | not measured | | | |")
    print()

    print("## Thread scaling\n")
    threads = [(int(r[0]), float(r[1])) for r in read_tsv(os.path.join(out, "threads.tsv"))]
    load_path = os.path.join(out, "threads_load.txt")
    load = open(load_path, encoding="utf-8").read().strip() if os.path.exists(load_path) else "?"
    print("Every thread asks every representative query in turn, all at once, no locks, "
          "for a fixed window of wall-clock time; throughput is what all threads completed "
          f"in it (median of 5 windows of 400 ms). Load average when measured: {load}.\n")
    print("| Threads | Queries/s | Ratio to 1 thread | Per thread | Target |")
    print("|---|---|---|---|---|")
    base = threads[0][1] if threads and threads[0][0] == 1 else None
    for n, rate in threads:
        if base is None:
            break
        scale = rate / base
        ok = scale >= SCALING_TARGET * n
        if n > 1:
            targets.append((f"scaling at {n} threads >= {SCALING_TARGET * n:g}", f"{scale:.2f}",
                            ok))
        target_text = f"≥ {SCALING_TARGET * n:g}: {verdict(ok)}" if n > 1 else ""
        print(f"| {n} | {rate / 1e6:.2f} M | {scale:.2f} | {scale / n:.2f} | {target_text} |")
    if base is None:
        targets.append(("thread scaling", "not measured", False))
        print("| - | not measured | | | |")
    print()

    print("## Sizes\n")
    print("| What | Bytes | Target |")
    print("|---|---|---|")
    total = int(image.get("total", "0"))
    ok = 0 < total <= IMAGE_LIMIT
    targets.append(("image with the fast path's side tables and the answer tables <= 64 KiB",
                    f"{total} bytes", ok))
    print(f"| database image (sum of the DB_IMAGE arrays, the fast path's "
          f"{image.get('fast path tables', '?')} bytes of side tables and "
          f"{image.get('answer tables', '?')} bytes of answer tables for "
          f"{image.get('tabled keys', '?')} keys; "
          f"{image.get('key count', '?')} keys, "
          f"{image.get('node count', '?')} nodes; key search by "
          f"{image.get('key search', '?')}) | {total} | ≤ {IMAGE_LIMIT}: {verdict(ok)} |")
    print(f"| libqdbapi.so, stripped | {sizes.get('libqdbapi.so', '-')} | |")
    dlls = [(k, v) for k, v in sizes.items() if k.startswith("dll")]
    for key, value in dlls or [("dll", "-")]:
        where = key[4:] if len(key) > 4 else ""
        print(f"| Windows DLL{' ' + where if where else ''}, stripped | {value} | |")
    sweep = counts.get("stack-sweep")
    if sweep:
        print(f"| deepest stack of any key under the representative contexts (key {sweep[1]}) | "
              f"{sweep[0]} | |")
    print()

    print("## Differential answer check\n")
    diff_path = os.path.join(out, "diffcheck.txt")
    diff_lines = open(diff_path).read().splitlines() if os.path.exists(diff_path) else []
    same = bool(diff_lines) and diff_lines[-1].startswith("same answers")
    targets.append(("answers identical to the release before (every key, every context)",
                    diff_lines[-1] if diff_lines else "not run", same))
    print("`qdb_diffcheck check tests/diffcheck/reference.txt`: every key 0x0000 to 0x6FFF "
          "of every entry point, size, filling and one-byte-short calls, against the listing "
          "of the release before.\n")
    print("```")
    for line in diff_lines[-20:] or ["not run"]:
        print(line)
    print("```\n")

    print("## Whole-database comparison\n")
    whole = read_whole_diff(os.path.join(out, "whole_diff.json"))
    print("`qdbq diff` without context options on one core (`qdb_whole_diff`); target "
          f"{WHOLE_DIFF_LIMIT_S:g} s each.\n")
    print("| Comparison | Time | Keys walked | Regions | Target |")
    print("|---|---|---|---|---|")
    for name, what in [("BM_WholeDiffShippedAgainstItself", "shipped against itself, every key walked"),
                       ("BM_WholeDiffOneLeafChanged", "shipped against a one-leaf change"),
                       ("BM_WholeDiffOneLeafChangedWalkAll",
                        "shipped against a one-leaf change, every key walked")]:
        r = whole.get(name)
        if r is None or r["ns"] is None:
            targets.append((f"whole-database diff, {what}, <= {WHOLE_DIFF_LIMIT_S:g} s",
                            "not measured", False))
            print(f"| {what} | not measured | | | |")
            continue
        ok = r["ns"] <= WHOLE_DIFF_LIMIT_S * 1e9
        c = r["counters"]
        targets.append((f"whole-database diff, {what}, <= {WHOLE_DIFF_LIMIT_S:g} s",
                        fmt_ns(r["ns"]), ok))
        print(f"| {what} | {fmt_ns(r['ns'])} | {c.get('walked_keys', 0):.0f} | "
              f"{c.get('regions', 0):.0f} | ≤ {WHOLE_DIFF_LIMIT_S:g} s: {verdict(ok)} |")
    print()

    details = sys.stdout.getvalue()
    sys.stdout = real_stdout
    print("## Targets\n")
    print("| Target | Measured | Verdict |")
    print("|---|---|---|")
    for what, measured, met in targets:
        print(f"| {what} | {measured} | {verdict(met)} |")
    met = sum(1 for _, _, m in targets if m)
    print(f"\n{met} of {len(targets)} targets met.\n")
    print(details, end="")


if __name__ == "__main__":
    main()
