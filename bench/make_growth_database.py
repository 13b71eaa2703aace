#!/usr/bin/env python3
"""Writes a copy of the shipped database sources with ten times the papers.

    bench/make_growth_database.py OUT_DIR

Every fixed paper of the paper tree (every `when CODE` branch but the
user-defined size 256) gets nine copies under new driver's own paper codes
(1000 + 100 * copy + position), each with the geometry of its original, so
that the tree, the paper list 0x1011, the item names of setting 28 and the
schema's paper names hold ten times as many papers; everything else is the
shipped database. The copies keep their original's size, so every check
qdbc makes on a paper holds for them too. The PPD peer with the same papers
is `qdbq export ppd OUT_DIR`.
"""

import os
import re
import shutil
import sys

COPIES = 9
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qdb", "qdbapi", "data")


def code_of(copy, position):
    return 1000 + 100 * copy + position


def grow_paper_tree(text):
    """The paper tree with the copies of each fixed paper's branch after it."""
    start = text.index("node paper_tree = if setting 28 {")
    branches = []  # (code, begin, end) of each top-level when branch
    depth = 0
    i = text.index("{", start) + 1
    begin = None
    while depth >= 0:
        c = text[i]
        if c == "{":
            if depth == 0:
                m = re.search(r"when\s+(\d+)\s*$", text[begin:i] if begin else "")
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                branches.append((code, begin, i + 1))
                begin = None
        elif depth == 0 and text.startswith("when", i):
            begin = i
            code = int(re.match(r"when\s+(\d+)", text[i:]).group(1))
        i += 1
    fixed = [(c, b, e) for c, b, e in branches if c != 256]
    insert_at = fixed[-1][2]
    copies = []
    for copy in range(COPIES):
        for position, (code, b, e) in enumerate(fixed):
            body = text[b:e]
            copies.append("\n    " + re.sub(r"^when\s+\d+", f"when {code_of(copy, position)}",
                                            body))
    return text[:insert_at] + "".join(copies) + text[insert_at:], [c for c, _, _ in fixed]


def main():
    out = sys.argv[1]
    if os.path.exists(out):
        shutil.rmtree(out)
    shutil.copytree(DATA, out)
    paper_path = os.path.join(out, "drv_paper.qdb")
    with open(paper_path, encoding="utf-8") as f:
        paper, fixed = grow_paper_tree(f.read())
    with open(paper_path, "w", encoding="utf-8") as f:
        f.write(paper)
    new_codes = [code_of(copy, p) for copy in range(COPIES) for p in range(len(fixed))]
    origin = {code_of(copy, p): fixed[p] for copy in range(COPIES) for p in range(len(fixed))}

    modes_path = os.path.join(out, "drv_modes.qdb")
    with open(modes_path, encoding="utf-8") as f:
        modes = f.read()
    # The paper list: the copies before the user-defined size, its last item.
    modes = re.sub(r"(key 0x1011\s*=\s*int16 \[[^\]]*?)(,\s*256\])",
                   lambda m: m.group(1) + "".join(f", {c}" for c in new_codes) + m.group(2),
                   modes, count=1)
    # The driver's paper list: the copies of its papers, before 256.
    listed = [int(c) for c in re.search(r"key 0x1010 = int16 \[([^\]]*)\]", modes).group(1)
              .split(",")]
    offered = [c for c in new_codes if origin[c] in listed]
    modes = re.sub(r"(key 0x1010 = int16 \[[^\]]*?)(,\s*256\])",
                   lambda m: m.group(1) + "".join(f", {c}" for c in offered) + m.group(2),
                   modes, count=1)
    # Item names: each copy named as its original.
    m = re.search(r"itemmap setting 28 \{([^}]*)\}", modes)
    names = dict(re.findall(r"(\d+):\s*(\d+)", m.group(1)))
    extra = ", ".join(f"{c}: {names[str(origin[c])]}" for c in new_codes if str(origin[c]) in names)
    modes = modes[:m.end(1)].rstrip() + ",\n  " + extra + "\n" + modes[m.end(1):]
    with open(modes_path, "w", encoding="utf-8") as f:
        f.write(modes)

    schema_path = os.path.join(out, "schema.qdb")
    with open(schema_path, encoding="utf-8") as f:
        schema = f.read()
    declared = dict((int(c), (n, t)) for c, n, t in
                    re.findall(r'^declare paper (\d+) "([^"]*)" "([^"]*)"', schema, re.M))
    # A media name names one paper: the copy's is a custom name with its
    # original's size.
    lines = [f'declare paper {c} "custom_p{c}_{declared[origin[c]][0].rsplit("_", 1)[1]}" '
             f'"{declared[origin[c]][1]} ({c})"' for c in new_codes if origin[c] in declared]
    with open(schema_path, "a", encoding="utf-8") as f:
        f.write("\n# Copies of the fixed papers (bench/make_growth_database.py).\n")
        f.write("\n".join(lines) + "\n")
    print(f"{len(fixed)} fixed papers, {len(new_codes)} copies: {len(fixed) + len(new_codes)} "
          "fixed papers and the user-defined size")


if __name__ == "__main__":
    main()
