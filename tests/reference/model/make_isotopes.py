#!/usr/bin/python3
# Writes model/molecule/src/isotopes.inc: per element 0..103 up to nine isotope mass numbers, the
# default first. RDKit's most common isotope first, then the other natural isotopes by falling
# abundance (RDKit's abundance table); the hydrogen, carbon, oxygen and iron rows are fixed.
from rdkit import Chem

pt = Chem.GetPeriodicTable()
FIXED = {1: [1, 2, 3], 6: [12, 13, 14], 8: [16, 18, 17], 26: [56, 54, 57, 58]}
rows = ["{0, 0, 0, 0, 0, 0, 0, 0, 0}"]
for z in range(1, 104):
    if z in FIXED:
        masses = FIXED[z]
    else:
        common = pt.GetMostCommonIsotope(z)
        natural = []
        for a in range(z, 3 * z + 40):
            ab = pt.GetAbundanceForIsotope(z, a)
            if ab > 0 and a != common:
                natural.append((-ab, a))
        masses = ([common] if common > 0 else []) + [a for _, a in sorted(natural)]
    masses = (masses + [0] * 9)[:9]
    rows.append("{" + ", ".join(str(m) for m in masses) + "}")
open("model/molecule/src/isotopes.inc", "w").write(
    "// Made by tests/reference/model/make_isotopes.py (RDKit %s).\n" % Chem.rdBase.rdkitVersion +
    ",\n".join(rows) + "\n")
