#!/usr/bin/env python3
"""Writes params.AMBER99 (parm99) or params.AMBERSB (its ff99SB backbone torsions).

Usage: make_amber.py [99|SB] > data/params/params.AMBER99   (also params.AMBER98: the same as 99)
Sources (Debian bookworm):
- libghemical-data 3.0.0: /usr/share/libghemical/3.0.0/amber/parm99_frcmod_ff99SB.dat, parm99 with
  the ff99SB backbone torsions (the AMBER parameter set of Wang, Cieplak and Kollman, J. Comput.
  Chem. 21, 1049 (2000); ff99SB: Hornak et al., Proteins 65, 712 (2006)); GNU GPL v2 or later as
  packaged.
- gromacs-data 2022.5: /usr/share/gromacs/top/amber99.ff/ffbonded.itp, whose C-N-CT-C, N-CT-C-N,
  CT-CT-N-C and CT-CT-C-N torsions are parm99's (kd / 4.184 = PK with IDIVF 1).

Conversion:
- atom types -> PROP (name, mass, polarisability); MOD4 RE -> VDW (R*, epsilon); the equivalence
  lines -> VDWALIAS (written before VDW); BOND, ANGLE, DIHE, IMPROPER -> BOND, ANG, TOR, OOP;
- the type "Cl" is written "CL" (the built-in chlorine type); lines naming the lone pair LP and the
  fast-water flag are left out; angle lines are grouped by centre type (stable);
- no source gives type charges or bond increments: no CHARGE or PBCI section (every charge 0);
- SYMB and HDEF rules are written here for the types the built-in rules lack (below).
"""
import re
import sys

SOURCE = "/usr/share/libghemical/3.0.0/amber/parm99_frcmod_ff99SB.dat"
GROMACS = "/usr/share/gromacs/top/amber99.ff/ffbonded.itp"
BACKBONE = [("C", "N", "CT", "C"), ("N", "CT", "C", "N"), ("CT", "CT", "N", "C"), ("CT", "CT", "C", "N")]
RENAME = {"Cl": "CL"}

# Rules in the template form (name, type, element number, counted bonds, single count and
# partners, ...); partner words are type names or element numbers. The last fitting rule wins.
SYMB = [
    "# carbonyl carbon (the built-in C row is followed by a wider CA row that also fits it);",
    "# -999 is a partner other than hydrogen",
    "C   C   6 3 2 -999 -999 1 8",
    "C   C   6 3 2 1 -999 1 8",
    "C   C   6 3 2 1 1 1 8",
    "# amine nitrogen on an aliphatic carbon: N3, as the residue libraries type a neutral lysine's",
    "# NZ (parm99 has no NT-CT-C angle, so a free amino terminus could not run as NT)",
    "N3  N3  7 3 3 CT",
    "# thiolate sulfur: SH, as the residue libraries type a deprotonated cysteine's SG",
    "SH  SH 16 1 1",
    "# aromatic carbon bearing a hydroxyl: C, as the residue libraries type tyrosine's CZ (aromatic",
    "# and alternating bond orders)",
    "C   C   6 3 1 OH 0 0 0 2",
    "C   C   6 3 2 OH 6 1 6",
    "# amino nitrogen on an aromatic carbon",
    "N2  N2  7 3 3 CA",
    "# the double-bonded nitrogen of a guanidinium or amidinium drawn C(=NH2+)N or C(=NH+R)N",
    "N2  N2  7 3 2 1 1 1 CA",
    "N2  N2  7 3 2 1 -999 1 CA",
    "# amide nitrogen: bonded to a carbonyl carbon (after N2: an anilide's nitrogen is an amide's)",
    "N   N   7 3 3 C",
    "# carboxylate and phosphate oxygens",
    "O2  O2  8 1 1 C",
    "O2  O2  8 1 1 P",
    "# phosphate phosphorus",
    "P   P  15 4 4",
    "P   P  15 4 3 8 8 8 1 8",
]
HDEF = [
    "# hydrogens on aliphatic carbons by the carbon's electron-withdrawing neighbours (-1006: N, O,",
    "# S or a halogen): one H1, two H2, three H3; next to an ammonium nitrogen HP",
    "H1  H1  6 4 4 -1006",
    "H2  H2  6 4 4 -1006 -1006",
    "H3  H3  6 4 4 -1006 -1006 -1006",
    "HP  HP  6 4 4 N3",
    "# hydrogens on aromatic and other trigonal carbons: none of those neighbours HA (aromatic",
    "# carbons only), one H4, two H5; aromatic and alternating bond orders",
    "HA  HA  CA -1",
    "H4  H4  6 3 1 1 0 0 0 2 -1006",
    "H4  H4  6 3 2 1 -1006 1",
    "H4  H4  6 3 2 1 -999 1 -1006",
    "H5  H5  6 3 1 1 0 0 0 2 -1006 -1006",
    "H5  H5  6 3 2 1 -1006 1 -1006",
]


def clean(words):
    return [RENAME.get(w, w) for w in words]


def split_types(text, count):
    names = [t.strip() for t in text.split("-")]
    return clean(names[:count])


def blocks(lines):
    """The parm99 file's blank-line separated blocks after the title: types, the hydrophilic line
    with the bonds, angles, dihedrals, impropers, 10-12, equivalences; then the MOD4 RE rows."""
    out, cur, i = [], [], 1
    while i < len(lines) and len(out) < 7:
        if lines[i].strip() == "":
            out.append(cur)
            cur = []
        else:
            cur.append(lines[i])
        i += 1
    while i < len(lines) and not lines[i].startswith("MOD4"):
        i += 1
    vdw = []
    i += 1
    while i < len(lines) and lines[i].strip() not in ("END", ""):
        vdw.append(lines[i])
        i += 1
    types, bonds, angles, dihes, imps, _, eq = out
    return types, bonds[1:], angles, dihes, imps, eq, vdw


def num(x):
    s = "%.6f" % x
    return s.rstrip("0").rstrip(".") if "." in s else s


def backbone_parm99():
    rows = {}
    with open(GROMACS) as f:
        for line in f:
            w = line.split(";")[0].split()
            if len(w) == 8 and tuple(w[:4]) in BACKBONE and w[4] == "9":
                rows.setdefault(tuple(w[:4]), []).append((float(w[5]), float(w[6]) / 4.184, int(w[7])))
    return rows


def main():
    variant = sys.argv[1] if len(sys.argv) > 1 else "99"
    with open(SOURCE, encoding="latin-1") as f:
        lines = [l.rstrip("\n") for l in f]
    types, bonds, angles, dihes, imps, eq, vdw = blocks(lines)
    if variant == "SB":
        # The variant file holds only the ff99SB backbone torsions; read after the main file,
        # its rules override parm99's.
        out = ["# ff99SB backbone torsions (AMBER99=SB), read after params.AMBER99.",
               "# Converted by data/params/make_amber.py from Debian libghemical-data 3.0.0",
               "# (amber/parm99_frcmod_ff99SB.dat); see data/README.md.", "$BEGIN TOR"]
        for line in dihes:
            t = tuple(split_types(line[:11], 4))
            if t in BACKBONE:
                w = line[11:].split()
                out.append("%-2s-%-2s-%-2s-%-2s %d %s %s %d" % (t + (int(float(w[0])), num(float(w[1])),
                                                                     num(float(w[2])), int(float(w[3])))))
        out.append("$END")
        sys.stdout.write("\n".join(out) + "\n")
        return
    out = ["# AMBER parm99 parameters (%s torsions) for the AMBER force field." %
           ("ff99SB backbone" if variant == "SB" else "parm99"),
           "# Converted by data/params/make_amber.py from Debian libghemical-data 3.0.0",
           "# (amber/parm99_frcmod_ff99SB.dat) and gromacs-data 2022.5 (amber99.ff); see data/README.md.",
           "# No type charges: every partial charge is 0."]
    out.append("$BEGIN PROP")
    for line in types:
        w = line.split("!")[0].split()
        name = RENAME.get(w[0], w[0])
        rest = w[1:3]
        nums = []
        for x in rest:
            try:
                nums.append(float(x))
            except ValueError:
                break
        if nums:  # the title's second line is no type
            out.append("%-4s %s" % (name, " ".join(num(x) for x in nums)))
    out.append("$END")
    out.append("$BEGIN SYMB")
    out += SYMB
    out.append("$END")
    out.append("$BEGIN HDEF")
    out += HDEF
    out.append("$END")
    out.append("$BEGIN BOND")
    for line in bonds:
        t = split_types(line[:5], 2)
        if "LP" in t:
            continue
        k, r0 = line[5:].split()[:2]
        out.append("%-2s-%-2s %s %s" % (t[0], t[1], num(float(k)), num(float(r0))))
    out.append("$END")
    out.append("$BEGIN ANG")
    rows = []
    for line in angles:
        t = split_types(line[:8], 3)
        if "LP" in t:
            continue
        k, th = line[8:].split()[:2]
        rows.append((t, float(k), float(th)))
    centres = []
    for r in rows:
        if r[0][1] not in centres:
            centres.append(r[0][1])
    for c in centres:
        for t, k, th in rows:
            if t[1] == c:
                out.append("%-2s-%-2s-%-2s %s %s" % (t[0], t[1], t[2], num(k), num(th)))
    out.append("$END")
    out.append("$BEGIN TOR")
    parm99 = backbone_parm99()
    written = set()
    for line in dihes:
        t = tuple(split_types(line[:11], 4))
        if "LP" in t:
            continue
        if t in parm99:
            if t in written:
                continue
            written.add(t)
            terms = sorted(parm99[t], key=lambda x: -x[2])
            for n, (phase, pk, pn) in enumerate(terms):
                sign = -1 if n < len(terms) - 1 else 1
                out.append("%-2s-%-2s-%-2s-%-2s 1 %s %s %d" % (t + (num(pk), num(phase), sign * pn)))
            continue
        w = line[11:].split()
        idivf, pk, phase, pn = int(float(w[0])), float(w[1]), float(w[2]), int(float(w[3]))
        out.append("%-2s-%-2s-%-2s-%-2s %d %s %s %d" % (t + (idivf, num(pk), num(phase), pn)))
    out.append("$END")
    out.append("$BEGIN OOP")
    for line in imps:
        t = split_types(line[:11], 4)
        if "LP" in t:
            continue
        w = line[11:].split()
        out.append("%-2s-%-2s-%-2s-%-2s %s %s %s" % (tuple(t) + (num(float(w[0])), num(float(w[1])),
                                                                   num(float(w[2])))))
    out.append("$END")
    out.append("$BEGIN VDWALIAS")
    for line in eq:
        w = clean(line.split())
        if len(w) > 1:
            out.append(" ".join(w))
    out.append("$END")
    out.append("$BEGIN VDW")
    for line in vdw:
        w = line.split()
        name = RENAME.get(w[0], w[0])
        if name == "LP":
            continue
        out.append("%-4s %s %s" % (name, num(float(w[1])), num(float(w[2]))))
    out.append("$END")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
