#!/usr/bin/python3
"""MOPAC's overlap matrix of its valence Slater orbitals for MNDO/d hydrogen sulfide in a geometry
without symmetry, with the orbital labels, for the test that our minimal basis puts MOPAC's
functions (s, p and the five d) in the same places with the same signs:

    /usr/bin/python3 tests/reference/semiemp/mopac_overlap.py > backend/semiemp/tests/mopac_overlap.inc
"""
import os
import subprocess
import tempfile

ATOMS = [("S", 0.0, 0.0, 0.0), ("H", 1.0, 0.6, 0.8), ("H", -0.3, 1.1, -0.7)]

with tempfile.TemporaryDirectory() as d:
    with open(os.path.join(d, "x.mop"), "w") as f:
        f.write("MNDOD 1SCF AUX(PRECISION=9) THREADS=1\nx\n\n")
        for s, x, y, z in ATOMS:
            f.write("%s %.6f 1 %.6f 1 %.6f 1\n" % (s, x, y, z))
    subprocess.run(["mopac", "x.mop"], cwd=d, check=True, stdout=subprocess.DEVNULL)
    text = open(os.path.join(d, "x.aux")).read()

entries, current, want = {}, None, 0
for line in text.splitlines():
    s = line.strip()
    if s and s[0].isupper() and "=" in s:
        head, rest = s.split("=", 1)
        current = head.split(":")[0].split("[")[0]
        want = int(head.split("[")[1].split("]")[0]) if "[" in head else -1
        entries[current] = rest.split()
    elif s and not s.startswith("#") and current and want >= 0 and len(entries[current]) < want:
        entries[current] += s.split()

print("// Written by tests/reference/semiemp/mopac_overlap.py: mopac 22.0.6 (Debian), MNDOD 1SCF,")
print("// S (0, 0, 0), H (1.0, 0.6, 0.8), H (-0.3, 1.1, -0.7) Angstrom.")
print('const char* kMopacLabels = "%s";' % " ".join(entries["ATOM_SYMTYPE"]))
print('const char* kMopacAtoms = "%s";' % " ".join(entries["AO_ATOMINDEX"]))
print("const double kMopacOverlap[] = {  // lower triangle, row by row")
vals = entries["OVERLAP_MATRIX"]
for i in range(0, len(vals), 6):
    print("    " + ", ".join(vals[i:i + 6]) + ",")
print("};")
print("const double kMopacZeta[] = {%s};" % ", ".join(entries["AO_ZETA"]))
