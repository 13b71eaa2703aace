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

PLAIN_TARGET = 6.0  # every plain key, worst context, in instructions against the floor
PLAIN_MEDIAN = 3.0  # the median plain key (each key at its worst context)
COMPOUND_TARGET = 10.0  # item lists and command sequences, worst key
PEER_RATIO = 1.0  # paper questions, library / PPD peer instructions per answer
IMAGE_LIMIT = 64 * 1024  # read-only data: image and every table
GROWTH_TABLE_LIMIT = 128 * 1024  # the answer tables of the 10x-papers database
FIRST_ANSWER_TARGET = 1000.0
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
          "An answer that is only a result code is counted against the floor of a 4-byte "
          "answer (its own floor copies nothing).\n")
    print("| Query | What | Time | Floor | Time ratio | Instructions | Floor instr. | "
          "Instr. ratio | Target | Nodes | Allocations | Stack bytes |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, what, shape, target in queries:
        q = bench.get(f"query/{name}")
        f = bench.get(f"floor/{name}")
        target = PLAIN_TARGET if shape == "plain" else COMPOUND_TARGET
        ratio = q["ns"] / f["ns"] if q and f else None
        c = counts.get(name, ["-", "-", "-", "-", "-"])
        try:
            instr_ratio = float(c[0]) / float(c[1])
        except (ValueError, ZeroDivisionError):
            instr_ratio = None
        if target > 0:
            ok = instr_ratio is not None and instr_ratio <= target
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
    tabled = {v for k, v in read_tsv(os.path.join(out, "image_size.tsv")) if k == "tabled key"}
    regions = {r[0]: r[1] for r in read_tsv(os.path.join(out, "regions.tsv")) if len(r) == 2}
    print("Every key of every family that the table holds, under each distinct context of "
          "the representative queries and under every region of the key that the query "
          "tool's region enumeration gives (`qdb_region_contexts`: the regions `qdbq coverage` "
          "and `qdbq diff` compare, command sequences entry by entry; "
          f"{regions.get('printer-regions', '?')} regions that open a printer left out, "
          f"{regions.get('inconclusive-keys', '?')} keys with classes not all found): "
          "instructions of one two-call exchange (bench/sweep-instructions.sh) against the "
          "floor's exchange of the same answer; an answer that is only a result code against "
          "the floor of a 4-byte answer. A key counts at its worst context. Plain: lookup and "
          "fetch; compound: Drv item lists, command sequences and the print-mode record. "
          "Allocations: malloc and operator new calls per exchange (callgrind's call counts).\n")
    print("| Shape | Keys | Exchanges | Median key | Worst key (ratio, context) | "
          f"Keys above {PLAIN_TARGET:g}x | Keys above {COMPOUND_TARGET:g}x | "
          "Keys that allocate |")
    print("|---|---|---|---|---|---|---|---|")
    worst_by_key = {}
    allocating = {}
    for r in sweep_rows:
        if len(r) < 5 or float(r[4]) <= 0:
            continue
        ratio = float(r[3]) / float(r[4])
        k = (r[2], r[0])
        if k not in worst_by_key or ratio > worst_by_key[k][0]:
            worst_by_key[k] = (ratio, r[1])
        if len(r) > 5 and float(r[5]) > 0:
            allocating[r[0]] = max(allocating.get(r[0], 0.0), float(r[5]))
    exchanges = {}
    for r in sweep_rows:
        exchanges[r[2]] = exchanges.get(r[2], 0) + 1
    for shape in ("plain", "compound"):
        keys = sorted((v[0], k[1], v[1]) for k, v in worst_by_key.items() if k[0] == shape)
        if not keys:
            print(f"| {shape} | not measured | | | | | | |")
            if shape == "plain":
                targets.append((f"every plain key <= {PLAIN_TARGET:g}x the floor", "not measured",
                                False))
                targets.append((f"median plain key <= {PLAIN_MEDIAN:g}x", "not measured", False))
            else:
                targets.append((f"every list and sequence key <= {COMPOUND_TARGET:g}x",
                                "not measured", False))
            continue
        worst = keys[-1]
        median = keys[len(keys) // 2][0] if len(keys) % 2 else \
            (keys[len(keys) // 2 - 1][0] + keys[len(keys) // 2][0]) / 2
        above = {t: sum(1 for k in keys if k[0] > t) for t in (PLAIN_TARGET, COMPOUND_TARGET)}
        allocs = sum(1 for k in keys if k[1] in allocating)
        print(f"| {shape} | {len(keys)} | {exchanges.get(shape, 0)} | {median:.1f}x | "
              f"{worst[0]:.1f}x ({worst[1]}, {worst[2]}) | {above[PLAIN_TARGET]} | "
              f"{above[COMPOUND_TARGET]} | {allocs} |")
        if shape == "plain":
            targets.append((f"every plain key <= {PLAIN_TARGET:g}x the floor (worst context)",
                            f"worst {worst[0]:.1f}x ({worst[1]}), {above[PLAIN_TARGET]} of "
                            f"{len(keys)} keys above", above[PLAIN_TARGET] == 0))
            targets.append((f"median plain key <= {PLAIN_MEDIAN:g}x the floor",
                            f"{median:.1f}x", median <= PLAIN_MEDIAN))
        else:
            targets.append((f"every list and sequence key <= {COMPOUND_TARGET:g}x the floor",
                            f"worst {worst[0]:.1f}x ({worst[1]}), {above[COMPOUND_TARGET]} of "
                            f"{len(keys)} keys above", above[COMPOUND_TARGET] == 0))
    print()
    worst_keys = sorted(((v[0], k[1], v[1], k[0]) for k, v in worst_by_key.items()), reverse=True)
    if worst_keys:
        print("The ten costliest keys at their worst context:\n")
        print("| Key | Shape | Context | Ratio |")
        print("|---|---|---|---|")
        for ratio, key, where, shape in worst_keys[:10]:
            print(f"| {key} | {shape} | {where} | {ratio:.1f}x |")
        print()
    if sweep_rows and tabled:
        bad = sorted(k for k in tabled if k in allocating)
        targets.append(("no heap allocation in an exchange of a key a table answers",
                        f"{len(tabled)} tabled keys, " +
                        (f"{len(bad)} allocate ({', '.join(bad[:6])})" if bad else
                         "none allocates"), not bad))
    else:
        targets.append(("no heap allocation in an exchange of a key a table answers",
                        "not measured", False))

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
    paper = {(r[0], r[1]): float(r[2]) for r in read_tsv(os.path.join(out, "counts.tsv"))
             if len(r) == 3 and r[0] in ("paper", "first")}
    if ("paper", "library") in paper and ("paper", "peer") in paper:
        li, pi = paper[("paper", "library")], paper[("paper", "peer")]
        ok = li <= PEER_RATIO * pi
        targets.append(("paper questions (A4, Letter, custom) <= the PPD peer per answer, "
                        "two-call exchanges, instructions",
                        f"{li:.0f} against {pi:.0f} ({li / pi:.2f}x)", ok))
        print(f"| instructions per answer (two-call exchanges) | {li:.0f} | {pi:.0f} | "
              f"{pi / li:.2f}x | ratio <= {PEER_RATIO:g}: {verdict(ok)} |")
    else:
        targets.append(("paper questions <= the PPD peer per answer (instructions)",
                        "not measured", False))
    if ("first", "library") in paper and ("first", "peer") in paper:
        li, pi = paper[("first", "library")], paper[("first", "peer")]
        ok = pi >= FIRST_ANSWER_TARGET * li
        targets.append(("first answer in-process >= 1000x sooner than opening and parsing the "
                        "PPD (instructions)", f"{pi / li:.0f}x ({li:.0f} against {pi:.0f})", ok))
        print(f"| first answer in-process, instructions | {li:.0f} | {pi:.0f} | {pi / li:.0f}x | "
              f">= 1000x: {verdict(ok)} |")
    else:
        targets.append(("first answer in-process >= 1000x (instructions)", "not measured",
                        False))
    lib_once = bench.get("paper/library-one-call")
    if lib and ppd and lib["items"] and ppd["items"]:
        per_lib = 1e9 / lib["items"]
        per_ppd = 1e9 / ppd["items"]
        print(f"| time per answer (two-call exchanges) | {fmt_ns(per_lib)} | {fmt_ns(per_ppd)} | "
              f"{per_ppd / per_lib:.2f}x | |")
        if lib_once and lib_once["items"]:
            per_once = 1e9 / lib_once["items"]
            print(f"| time per answer (one call per key) | {fmt_ns(per_once)} | "
                  f"{fmt_ns(per_ppd)} | {per_ppd / per_once:.2f}x | |")
    else:
        why = errors.get("paper/library", errors.get("paper/ppd", "not run"))
        print(f"| time per answer | {why} | | | |")
    fal = bench.get("first-answer/library")
    fap = bench.get("first-answer/ppd/manual_time") or bench.get("first-answer/ppd")
    if fal and fap:
        ratio = fap["ns"] / fal["ns"]
        print(f"| first answer in-process, time | {fmt_ns(fal['ns'])} | {fmt_ns(fap['ns'])} | "
              f"{ratio:.0f}x | |")
    else:
        print("| first answer in-process, time | not measured | | | |")
    if "library" in first and "ppd" in first:
        fl, fp = first["library"], first["ppd"]
        labels = ["fresh process: spawn to first answer", "fresh process: spawn to main",
                  "fresh process: library load (dlopen)",
                  "fresh process: first call to first answer"]
        for i, label in enumerate(labels):
            ratio = fp[i] / fl[i] if fl[i] else float("inf")
            print(f"| {label} | {fmt_ns(fl[i])} | {fmt_ns(fp[i])} | {ratio:.1f}x | |")
        targets.append(("first call in a fresh process (page faults and binding included), "
                        "timed: reported", f"spawn to answer {fmt_ns(fl[0])} against "
                        f"{fmt_ns(fp[0])}; first call to answer {fmt_ns(fl[3])} against "
                        f"{fmt_ns(fp[3])} (medians of the spawns, load in Machine)", True))
    else:
        print("| fresh process | not measured | | | |")
    print()

    print("## Thread scaling\n")
    threads = [(int(r[0]), float(r[1])) for r in read_tsv(os.path.join(out, "threads.tsv"))]
    load_path = os.path.join(out, "threads_load.txt")
    load = open(load_path, encoding="utf-8").read().strip() if os.path.exists(load_path) else "?"
    print("Every thread asks every representative query in turn, all at once, no locks, "
          "for a fixed window of wall-clock time; throughput (keys per second: one two-call exchange of one key each) is what all threads completed "
          f"in it (median of 5 windows of 400 ms). Load average when measured: {load}.\n")
    print("| Threads | Keys/s | Ratio to 1 thread | Per thread |")
    print("|---|---|---|---|")
    base = threads[0][1] if threads and threads[0][0] == 1 else None
    for n, rate in threads:
        if base is None:
            break
        scale = rate / base
        print(f"| {n} | {rate / 1e6:.2f} M | {scale:.2f} | {scale / n:.2f} |")
    if base is None:
        targets.append(("keys per second at 1, 2, 4 and 15 threads", "not measured", False))
        print("| - | not measured | | |")
    else:
        targets.append(("keys per second at 1, 2, 4 and 15 threads: reported",
                        ", ".join(f"{n}: {rate / 1e6:.1f} M" for n, rate in threads) +
                        f" (load {load})", True))
    print()

    print("## Growth: ten times the papers\n")
    growth = read_tsv(os.path.join(out, "growth.tsv"))
    gsize = {r[1]: (int(r[3]), int(r[5])) for r in growth if r[0] == "size"}
    gkeys = {(r[1], r[2]): (int(r[3]), float(r[4]), float(r[5])) for r in growth if r[0] == "key"}
    gppd = {r[1]: (int(r[2]), float(r[3]), float(r[4])) for r in growth if r[0] == "ppd"}
    glib = {(r[1], r[2]): (float(r[3]), float(r[4])) for r in growth if r[0] == "lib"}
    print("`bench/growth.sh`: the shipped sources against a copy with ten times the fixed "
          "papers (`bench/make_growth_database.py`: nine copies of each of the 18 under new "
          "paper codes, in the paper tree, the paper lists 0x1011 and 0x1010, the item names "
          "and the schema's media names), each compiled from its sources and asked through the "
          "engine's family query on the loaded image under the A4 context (the checked walker: "
          "answer tables serve only the built-in image), and the representative queries through "
          "the exported functions of the shipped library and of a library variant built on the "
          "grown sources (its table path). Table sizes are those qdbc builds for each image. The "
          "PPD peer of each is `qdbq export ppd` of it, asked for A4, Letter and the "
          "user-defined size per answer, and its first answer (open, parse, A4).\n")
    if gsize and gkeys:
        print("| What | Shipped | 10x papers | Growth |")
        print("|---|---|---|---|")
        for name, idx in (("image bytes", 0), ("answer table bytes", 1)):
            a, b = gsize.get("shipped", (0, 0))[idx], gsize.get("grown", (0, 0))[idx]
            print(f"| {name} | {a} | {b} | {b / a if a else 0:.2f}x |")
        for (name, key), (cb, ir, fl) in sorted(gkeys.items()):
            if name != "shipped" or ("grown", key) not in gkeys:
                continue
            cb2, ir2, fl2 = gkeys[("grown", key)]
            print(f"| {key} instructions (answer bytes) | {ir:.0f} ({cb}) | {ir2:.0f} ({cb2}) | "
                  f"{ir2 / ir:.2f}x |")
        for (name, query), (ir, fl) in sorted(glib.items()):
            if name != "shipped" or ("grown", query) not in glib:
                continue
            ir2, fl2 = glib[("grown", query)]
            print(f"| {query} through the library (instructions, floor) | {ir:.0f}, {fl:.0f} | "
                  f"{ir2:.0f}, {fl2:.0f} | {ir2 / ir:.2f}x |")
        for name in ("shipped", "grown"):
            if name in gppd:
                n, per, first = gppd[name]
                print(f"| PPD peer ({name}, {n} page sizes): per answer, first answer | "
                      f"{per:.0f}, {first:.0f} | | |")
        print()
        tables = gsize.get("grown", (0, 0))[1]
        targets.append(("answer tables of the 10x-papers database <= 128 KiB",
                        f"{tables} bytes", 0 < tables <= GROWTH_TABLE_LIMIT))
        if ("shipped", "0x1011") in gkeys and ("grown", "0x1011") in gkeys:
            cb, ir, fl = gkeys[("shipped", "0x1011")]
            cb2, ir2, fl2 = gkeys[("grown", "0x1011")]
            items = (cb2 - cb) / 20
            per_item = (ir2 - ir) / items if items else 0
            copy_item = (fl2 - fl) / items if items else 0
            walker = (f"checked walker of a loaded image {per_item:.0f} per added item "
                      f"against {copy_item:.0f} for the copy")
            if ("shipped", "drv-1011") in glib and ("grown", "drv-1011") in glib and items:
                li, lf = glib[("shipped", "drv-1011")]
                li2, lf2 = glib[("grown", "drv-1011")]
                per_lib, copy_lib = (li2 - li) / items, (lf2 - lf) / items
                targets.append(("a list's cost grows per item no more than the copy of its "
                                "records (0x1011, 10x papers, instructions)",
                                f"library variant {per_lib:.1f} per added item against "
                                f"{copy_lib:.1f} for the copy; {walker}",
                                per_lib <= copy_lib))
            else:
                targets.append(("a list's cost grows per item no more than the copy of its "
                                "records (0x1011, 10x papers, instructions)",
                                f"library variant not measured; {walker}", False))
    else:
        print("not measured\n")
        targets.append(("answer tables of the 10x-papers database <= 128 KiB", "not measured",
                        False))

    print("## Sizes\n")
    print("| What | Bytes | Target |")
    print("|---|---|---|")
    total = int(image.get("total", "0"))
    ok = 0 < total <= IMAGE_LIMIT
    dll_text = "; ".join(f"{k[4:] + ': ' if k[4:] else ''}{v}" for k, v in sizes.items()
                         if k.startswith("dll"))
    targets.append(("read-only data (image and every table) <= 64 KiB",
                    f"{total} bytes (answer tables {image.get('answer tables', '?')}, table path "
                    f"side tables {image.get('table path side tables', '?')}); "
                    f"libqdbapi.so {sizes.get('libqdbapi.so', '-')}; Windows DLL "
                    f"{dll_text or 'not measured'}", ok))
    print(f"| database read-only data (sum of the DB_IMAGE arrays, the fast path's "
          f"{image.get('fast path tables', '?')} bytes of side tables and "
          f"{image.get('answer tables', '?')} bytes of answer tables, "
          f"{image.get('table path side tables', '?')} bytes of the table path's side tables; "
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
