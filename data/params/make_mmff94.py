#!/usr/bin/env python3
"""Writes params.MMFF94 from the published MMFF94 parameter files.

Usage: make_mmff94.py [SOURCE_DIR] > data/params/params.MMFF94
SOURCE_DIR holds the mmff*.par files (Debian libopenbabel7: /usr/share/openbabel/3.1.1).
Each file's notice is kept as comment lines; each file's lone "$" line is dropped.
MMFF94s: after every OOP or TOR row whose mmffs_*.par values differ, a copy with those values
tagged C94S follows.
"""
import glob
import os
import sys

SECTIONS = [  # section, file, count of leading numbers that identify and carry a row
    ("DEF", "mmffdef.par", None),
    ("PROP", "mmffprop.par", None),
    ("VDW", "mmffvdw.par", None),
    ("PBCI", "mmffpbci.par", None),
    ("BOND", "mmffbond.par", None),
    ("BNDK", "mmffbndk.par", None),
    ("ANG", "mmffang.par", None),
    ("STBN", "mmffstbn.par", None),
    ("DFSB", "mmffdfsb.par", None),
    ("OOP", "mmffoop.par", (4, 5)),
    ("TOR", "mmfftor.par", (5, 8)),
    ("CHG", "mmffchg.par", None),
]

# Formal charge of each type with a fixed charge; types whose charge depends on the neighbours
# carry a code of 100 or more and are computed by the typer.
COMPUTED = {32: 100.0, 58: 100.0, 61: 100.0, 72: 100.0, 76: 100.0, 81: 100.0}
FIXED = {34: 1.0, 35: -1.0, 49: 1.0, 51: 1.0, 54: 1.0, 55: 0.5, 56: 1.0 / 3.0, 62: -1.0,
         87: 2.0, 88: 3.0, 89: -1.0, 90: -1.0, 91: -1.0, 92: 1.0, 93: 1.0, 94: 1.0, 95: 2.0,
         96: 2.0, 97: 1.0, 98: 2.0, 99: 2.0}


def read(path):
    with open(path, encoding="latin-1") as f:
        return [line.rstrip("\r\n") for line in f]


def data_lines(lines):
    return [l for l in lines if l.strip() and not l.startswith("*") and l.strip() != "$"]


def notice(lines):
    out = []
    for l in lines:
        if not l.startswith("*"):
            break
        out.append(("#" + l[1:]).rstrip())
    return out


def numbers(line, n):
    return [float(w) for w in line.split()[:n]]


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else sorted(glob.glob("/usr/share/openbabel/3*"))[-1]
    out = ["# MMFF94 parameters for the mechanics back ends, written by data/params/make_mmff94.py",
           "# from the published MMFF94 and MMFF94s parameter files; each section keeps its notice.",
           "#"]
    for name, fname, variant in SECTIONS:
        lines = read(os.path.join(src, fname))
        rows = data_lines(lines)
        extra = {}
        if variant:
            key, width = variant
            srows = data_lines(read(os.path.join(src, fname.replace("mmff", "mmffs_"))))
            if len(srows) != len(rows):
                sys.exit(f"{fname}: the MMFF94s file has {len(srows)} rows, not {len(rows)}")
            for i, (a, b) in enumerate(zip(rows, srows)):
                if numbers(a, key) != numbers(b, key):
                    sys.exit(f"{fname}: row {i + 1} differs in its atom types")
                if numbers(a, width) != numbers(b, width):
                    extra[i] = "  ".join(b.split()[:width]) + "   C94S"
        out.extend(notice(lines))
        out.append(f"$BEGIN {name}")
        for i, row in enumerate(rows):
            if name == "PROP":
                t = int(row.split()[0])
                q = COMPUTED.get(t, FIXED.get(t, 0.0))
                row = f"{row.rstrip()}    0  {q:13.10f}"
            out.append(row.rstrip())
            if i in extra:
                out.append(extra[i])
        out.append("$END")
        out.append("#")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
