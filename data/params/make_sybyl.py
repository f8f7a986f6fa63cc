#!/usr/bin/env python3
"""Writes params.SYB from the Tripos 5.2 parameter tables of Debian's libghemical-data.

Usage: make_sybyl.py [SOURCE_DIR] > data/params/params.SYB
SOURCE_DIR holds param_mm/tripos52/parameters1..4.txt (Debian libghemical-data 3.0.0:
/usr/share/libghemical/3.0.0/param_mm/tripos52). Those tables are Copyright (C) 1998-2008 Tommi
Hassinen and others, GNU General Public License version 2 or later (the package's copyright file).

Conversion:
- type ids to SYBYL type numbers (below), the wildcard 0xFFFF to 0; rows with ids that have no
  SYBYL type (the disabled small-ring carbons) are left out;
- bond types S, D, T, C to the orders 1, 2, 3, 5 (the torsion's middle bond);
- the source takes the first fitting row, the reader the last: every block is written in
  reverse order;
- the source's energies are k (r - r0)^2, k (theta - theta0)^2 and k (1 + cos(s phi)); the file's
  forms are (k/2)(r - r0)^2, (k/2)(theta - theta0)^2 and (V/2)(1 +- cos(|n| phi)): stretch and bend
  constants and torsion barriers are doubled, the periodicity is s;
- N.pl3 rows are copies of the amide nitrogen's;
- van der Waals: exactly 32 lines by type number. Types the source lacks are authored: Li, Na,
  K, Si from Bondi's radii (J. Phys. Chem. 68, 441 (1964)), Ca and Al from Mantina et al.
  (J. Phys. Chem. A 113, 5806 (2009)), their well depths from the UFF table (Rappe et al., J. Am.
  Chem. Soc. 114, 10024 (1992)); lone pairs, dummies and type 32 carry no term (radius 0, depth 0).
"""
import os
import sys

SOURCE = "/usr/share/libghemical/3.0.0/param_mm/tripos52"

SYBYL = {
    0x0100: 13, 0x0600: 1, 0x0601: 2, 0x0602: 4, 0x0603: 3,
    0x0700: 5, 0x0701: 6, 0x0702: 7, 0x0703: 11, 0x0704: 31, 0x0705: 28,
    0x0800: 8, 0x0801: 9, 0x0900: 16, 0x0F00: 12,
    0x1000: 10, 0x1001: 18, 0x1002: 29, 0x1003: 30,
    0x1100: 15, 0x2300: 14, 0x3500: 17,
    0xFFFF: 0,
}
AMIDE_N, PLANAR_N = 28, 19
ORDER = {"S": 1, "D": 2, "T": 3, "C": 5}
AUTHORED_VDW = {  # type: (radius, depth)
    24: (1.82, 0.025),  # Li
    21: (2.27, 0.030),  # Na
    22: (2.75, 0.035),  # K
    23: (2.31, 0.238),  # Ca
    25: (1.84, 0.505),  # Al
    27: (2.10, 0.402),  # Si
}
MNEMONIC = ["", "C.3", "C.2", "C.ar", "C.1", "N.3", "N.2", "N.1", "O.3", "O.2", "S.3", "N.ar", "P.3", "H",
            "Br", "Cl", "F", "I", "S.2", "N.pl3", "LP", "Na", "K", "Ca", "Li", "Al", "Du", "Si", "N.am",
            "S.O", "S.O2", "N.4", "none"]


def rows(path):
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("#end"):
                break
            if line.startswith("0x"):
                yield line.split()


def types(words):
    ids = [int(w, 16) for w in words]
    if any(i not in SYBYL for i in ids):
        return None
    return [SYBYL[i] for i in ids]


def with_planar_copies(entries, positions):
    """Each entry with the amide nitrogen in a typed position, again with N.pl3 there."""
    out = []
    for e in entries:
        out.append(e)
        if any(e[0][p] == AMIDE_N for p in positions):
            t = list(e[0])
            for p in positions:
                if t[p] == AMIDE_N:
                    t[p] = PLANAR_N
            out.append((t,) + tuple(e[1:]))
    return out


def num(x):
    return ("%.4f" % x).rstrip("0").rstrip(".") if "." in "%.4f" % x else "%g" % x


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    out = ["# Tripos 5.2 force-field parameters for the SYBYL force field.",
           "# Converted by data/params/make_sybyl.py from Debian libghemical-data 3.0.0",
           "# (param_mm/tripos52, Copyright (C) 1998-2008 Tommi Hassinen and others, GNU GPL v2 or later).",
           "# Types are SYBYL type numbers, 0 a wildcard; orders 1, 2, 3, 5 (aromatic).",
           "# The last fitting row of a block is used."]

    stretch = []
    for w in rows(os.path.join(src, "parameters1.txt")):
        t = types(w[0:2])
        if t is None:
            continue
        stretch.append((t, ORDER[w[2][0]], float(w[3]), 2 * float(w[4])))
    stretch = with_planar_copies(stretch, (0, 1))
    out.append("STRETCH")
    out.append("# type type order r0(A) k(kcal/mol/A^2): (k/2)(r - r0)^2")
    for t, order, r0, k in reversed(stretch):
        out.append("%d %d %d %s %s" % (t[0], t[1], order, num(r0), num(k)))
    out.append("ENDSTRETCH")

    vdw = {}
    for w in rows(os.path.join(src, "parameters4.txt")):
        t = types(w[0:1])
        if t is not None and t[0] not in vdw:
            vdw[t[0]] = (float(w[1]), float(w[2]))
    vdw[PLANAR_N] = vdw[AMIDE_N]
    vdw.update(AUTHORED_VDW)
    out.append("VDW")
    for t in range(1, 33):
        r, e = vdw.get(t, (0.0, 0.0))
        out.append("%d %s %s %s" % (t, num(r), num(e), MNEMONIC[t]))

    bends = []
    for w in rows(os.path.join(src, "parameters2.txt")):
        t = types(w[0:3])
        if t is None:
            continue
        if t[2] == 0 and t[0] != 0:  # the reader's wildcard is the first end
            t = [t[2], t[1], t[0]]
        bends.append((t, float(w[4]), 2 * float(w[5])))
    bends = with_planar_copies(bends, (0, 1, 2))
    out.append("BEND")
    out.append("# end centre end theta0(deg) k(kcal/mol/deg^2): (k/2)(theta - theta0)^2")
    for t, theta0, k in reversed(bends):
        out.append("%d %d %d %s %s" % (t[0], t[1], t[2], num(theta0), num(k)))
    out.append("ENDBEND")

    torsions = []
    for w in rows(os.path.join(src, "parameters3.txt")):
        t = types(w[0:4])
        if t is None:
            continue
        torsions.append((t, ORDER[w[4][1]], 2 * float(w[5]), int(round(float(w[6])))))
    torsions = with_planar_copies(torsions, (0, 1, 2, 3))
    out.append("TORSION")
    out.append("# i j k l order(j-k) V(kcal/mol) n: (V/2)(1 + cos(n phi)), n < 0: (V/2)(1 - cos(|n| phi))")
    for t, order, v, n in reversed(torsions):
        out.append("%d %d %d %d %d %s %d" % (t[0], t[1], t[2], t[3], order, num(v), n))
    out.append("ENDTORSION")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
