#!/usr/bin/python3
# Writes backend/graphics/evaluate/tests/psi4_grids/caffeine_probe_volume.txt: the volume of
# caffeine inside the surface a probe of 1.4 Angstrom traces over its van der Waals spheres (our
# built-in radii: H 1.2, C 1.92, N 1.55, O 1.52), as the points of a 0.04 Angstrom grid farther
# than the probe from every allowed probe centre (a grid point no closer to any atom than its
# radius plus the probe), by scipy's Euclidean distance transform. Run from the top folder:
#   /usr/bin/python3 tests/reference/graphics/scipy_probe_volume.py
import numpy as np
import scipy
from scipy import ndimage

XYZ = "bench/molecules/caffeine.xyz"
OUT = "backend/graphics/evaluate/tests/psi4_grids/caffeine_probe_volume.txt"
R = {"H": 1.2, "C": 1.92, "N": 1.55, "O": 1.52}
PROBE, H = 1.4, 0.04

lines = open(XYZ).read().split("\n")
atoms = [(w[0], float(w[1]), float(w[2]), float(w[3])) for w in (l.split() for l in lines[2:2 + int(lines[0])])]
c = np.array([a[1:] for a in atoms])
r = np.array([R[a[0]] for a in atoms])
pad = r.max() + 2 * PROBE + 0.5
axes = [np.arange(c[:, k].min() - pad, c[:, k].max() + pad + H / 2, H) for k in range(3)]
X, Y, Z = np.meshgrid(*axes, indexing="ij")
allowed = np.ones(X.shape, dtype=bool)
for (x, y, z), ri in zip(c, r):
    allowed &= (X - x) ** 2 + (Y - y) ** 2 + (Z - z) ** 2 >= (ri + PROBE) ** 2
distance = ndimage.distance_transform_edt(~allowed, sampling=H)
inside = (~allowed) & (distance > PROBE)
volume = inside.sum() * H ** 3
with open(OUT, "w") as f:
    f.write("# scipy %s ndimage.distance_transform_edt, grid %.2f Angstrom, probe %.1f Angstrom, radii H 1.2 C 1.92 "
            "N 1.55 O 1.52\n" % (scipy.__version__, H, PROBE))
    f.write("volume %.4f\n" % volume)
    f.write("atoms %d\n" % len(atoms))
    for a in atoms:
        f.write("%s %.4f %.4f %.4f\n" % a)
print("volume", volume)
