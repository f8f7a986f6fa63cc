#!/usr/bin/env python3
"""Writes params.CHARMM from the CHARMM27 tables of Debian's gromacs-data.

Usage: make_charmm.py [SOURCE_DIR] > data/params/params.CHARMM
SOURCE_DIR holds ffbonded.itp and ffnonbonded.itp (gromacs-data 2022.5:
/usr/share/gromacs/top/charmm27.ff; the CHARMM27 parameters of MacKerell et al., J. Phys. Chem. B
102, 3586 (1998), with the lipid set of Feller and MacKerell, J. Phys. Chem. B 104, 7510 (2000), as
GROMACS packages them, GNU LGPL v2.1 or later).

Conversion (only the types the built-in CHARMM rules name: lipid chains and head groups, water and
four ions; the reader refuses any other name):
- BONDS from [ bondtypes ]: Kb = kb / (2 x 4.184 x 100) (kcal/mol/A^2 of Kb (b - b0)^2), b0 x 10;
- NONBONDED from [ atomtypes ]: epsilon = -eps / 4.184 (CHARMM's sign), Rmin/2 = 10 sigma 2^(1/6) / 2;
  the 1-4 values from the type's own [ pairtypes ] row (sigma, eps of the type with itself), else
  the plain ones;
- the BONDS section has no blank line inside (a blank line ends it for the reader); angles,
  impropers and dihedrals are not written (the force field builds no such terms).
"""
import os
import sys

SOURCE = "/usr/share/gromacs/top/charmm27.ff"
TYPES = ["HL", "HCL", "HT", "HOL", "HAL1", "HAL2", "HAL3", "HEL1", "HEL2", "CL", "CTL1", "CTL2", "CTL3",
         "CTL5", "CEL1", "CEL2", "NTL", "NH3L", "OBL", "OCL", "OT", "OSL", "O2L", "OHL", "PL", "SL",
         "CLA", "SOD", "POT", "MG"]


def section(path, name):
    rows, on = [], False
    for line in open(path):
        text = line.split(";")[0].strip()
        if text.startswith("["):
            on = text.strip("[] ") == name
            continue
        if on and text and not text.startswith("#"):
            rows.append(text.split())
    return rows


def num(x):
    # four decimals as CHARMM writes them, more where the source has them (SOD's Rmin/2 1.36375)
    return "%.4f" % x if abs(round(x, 4) - x) < 1e-9 else "%.6f" % x


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    nb = os.path.join(src, "ffnonbonded.itp")
    known = set(TYPES)
    atoms = {}
    for w in section(nb, "atomtypes"):
        if w[0] in known and w[0] not in atoms:  # the first of a type's #ifdef alternatives
            atoms[w[0]] = (float(w[5]), float(w[6]))
    pairs = {w[0]: (float(w[3]), float(w[4])) for w in section(nb, "pairtypes") if w[0] == w[1] and w[0] in known}
    out = ["* CHARMM27 lipid, water and ion parameters for the CHARMM force field.",
           "* Converted by data/params/make_charmm.py from Debian gromacs-data 2022.5 (charmm27.ff);",
           "* see data/README.md.", "*", "BONDS"]
    seen = set()
    for w in section(os.path.join(src, "ffbonded.itp"), "bondtypes"):
        a, b = w[0], w[1]
        if a not in known or b not in known or w[2] != "1" or (a, b) in seen:
            continue
        seen.add((a, b))
        out.append("%-6s %-6s %9.2f %8.4f" % (a, b, float(w[4]) / (2 * 4.184 * 100), 10 * float(w[3])))
    out.append("")
    out.append("NONBONDED")
    out.append("! type  ignored  epsilon  Rmin/2  ignored  eps(1-4)  Rmin/2(1-4)")
    for t in TYPES:
        if t not in atoms:
            continue
        sigma, eps = atoms[t]
        s14, e14 = pairs.get(t, (sigma, eps))
        rmin = lambda s: 10 * s * 2 ** (1 / 6) / 2
        out.append("%-6s 0.0 %s %s 0.0 %s %s" % (t, num(-eps / 4.184), num(rmin(sigma)), num(-e14 / 4.184),
                                                 num(rmin(s14))))
    out.append("")
    # The built-in OHL row (an oxygen with a hydrogen) comes after OT's and takes water's oxygen
    # too, leaving its hydrogens HL; a generic rule gives it back OT (and so HT hydrogens).
    out.append("SYMB")
    out.append("! water oxygen: two single bonds, both to hydrogen")
    out.append("OT 62 O 2 2 H H")
    out.append("! phosphate and sulfate drawn with P=O and S=O, as their O2L oxygens are")
    out.append("PL 80 P 4 3 O O O 1 O")
    out.append("SL 85 S 4 2 O O 2 O O")
    # The built-in CEL1/CEL2 rows name no double bond. An alkene CH takes CEL1 only beside an sp3
    # carbon already typed (CTL1, CTL2, CTL3: -21, -22, -23), so a benzene drawn with alternating
    # bonds, whose CH has a trigonal neighbour, stays untyped; a terminal =CH2 is CEL2.
    out.append("! alkene carbons")
    for sp3 in (21, 22, 23):
        out.append("CEL1 25 C 3 2 H %d 1 C" % -sp3)
    out.append("CEL2 26 C 3 2 H H 1 C")
    # A charged oxygen drawn C-O-, P-O- or S-O-: OCL on a carboxyl carbon (CL, -20), O2L on
    # phosphorus and sulfur, as the residue libraries type them (the typer gives a carboxylate's
    # double-bonded oxygen its partner's OCL).
    out.append("! charged oxygens of carboxylates, phosphates and sulfates")
    out.append("OCL 61 O 1 1 -20")
    out.append("O2L 64 O 1 1 P")
    out.append("O2L 64 O 1 1 S")
    out.append("")
    # A choline's CH2 on the ammonium (NTL, -40) carries HL hydrogens, as its methyls do.
    out.append("HDEF")
    out.append("! hydrogens of a CH2 on a quaternary ammonium")
    out.append("HL 1 C 4 4 -40 H H")
    out.append("")
    out.append("END")
    sys.stdout.write("\n".join(out) + "\n")


main()
