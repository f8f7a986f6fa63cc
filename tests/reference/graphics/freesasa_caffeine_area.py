#!/usr/bin/python3
# Writes backend/graphics/evaluate/tests/psi4_grids/caffeine_accessible_area.txt: freesasa's
# solvent-accessible area of caffeine (bench/molecules/caffeine.xyz) with our built-in radii (H 1.2,
# C 1.92, N 1.55, O 1.52 Angstrom), Lee-Richards with 1000 slices per atom, for probes 1.0 and 1.4
# Angstrom, and with probe 0 (the van der Waals area). Run from the top folder:
#   /usr/bin/python3 tests/reference/graphics/freesasa_caffeine_area.py
import freesasa

XYZ = "bench/molecules/caffeine.xyz"
OUT = "backend/graphics/evaluate/tests/psi4_grids/caffeine_accessible_area.txt"
R = {"H": 1.2, "C": 1.92, "N": 1.55, "O": 1.52}

lines = open(XYZ).read().split("\n")
atoms = [l.split() for l in lines[2:2 + int(lines[0])]]
coords = [float(c) for a in atoms for c in a[1:4]]
radii = [R[a[0]] for a in atoms]
with open(OUT, "w") as f:
    f.write("# freesasa 2.1.0 (Debian python3-freesasa) Lee-Richards n-slices 1000, radii H 1.2 C 1.92 "
            "N 1.55 O 1.52, Angstrom^2\n")
    for probe in (0.0, 1.0, 1.4):
        p = freesasa.Parameters({"algorithm": freesasa.LeeRichards, "n-slices": 1000, "probe-radius": probe})
        area = freesasa.calcCoord(coords, radii, p).totalArea()
        f.write("probe %.1f area %.4f\n" % (probe, area))
        print(probe, area)
