# Weighted superposition reference: RDKit rdAlignment.GetAlignmentTransform(template, molecule,
# weights = w/(0.6 r)^2, reflect=False); the objective sum w/(0.6 r)^2 |template - T molecule|^2 is
# evaluated with RDKit's transform. Points from numpy's default_rng(11).
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 kabsch_rdkit.py
import numpy as np
from rdkit.Geometry import Point3D
from rdkit.Numerics import rdAlignment

rng = np.random.default_rng(11)
n = 6
mol = rng.uniform(-3, 3, (n, 3))
a, b, c = 0.7, -1.1, 2.3
Rx = np.array([[1, 0, 0], [0, np.cos(a), -np.sin(a)], [0, np.sin(a), np.cos(a)]])
Ry = np.array([[np.cos(b), 0, np.sin(b)], [0, 1, 0], [-np.sin(b), 0, np.cos(b)]])
Rz = np.array([[np.cos(c), -np.sin(c), 0], [np.sin(c), np.cos(c), 0], [0, 0, 1]])
tpl = (Rx @ Ry @ Rz @ mol.T).T + np.array([1.5, -2.0, 0.5]) + rng.normal(0, 0.06, (n, 3))
radius = rng.uniform(1.0, 1.5, n)
weight = rng.uniform(0.5, 2.0, n)
w = weight / (0.6 * radius) ** 2
ref = [Point3D(*p) for p in tpl]
prb = [Point3D(*p) for p in mol]
rms, T = rdAlignment.GetAlignmentTransform(ref, prb, weights=list(w), reflect=False)
T = np.array(T)
moved = (T[:3, :3] @ mol.T).T + T[:3, 3]
d2 = ((tpl - moved) ** 2).sum(axis=1)
f = (w * d2).sum()
o = (0.6 * radius) ** 2
print("max t/o", (d2 / o).max())
def arr(name, v):
    print("const double %s[] = {%s};" % (name, ", ".join("%.17g" % x for x in np.ravel(v))))
arr("kMol", mol); arr("kTemplate", tpl); arr("kRadius", radius); arr("kWeight", weight)
arr("kRdkitTransform", T)  # row-major
print("// RDKit value %.17g; sum w d^2 / sum w = %.17g" % (rms, np.sqrt(f / w.sum())))
arr("kRdkitObjective", [f])
