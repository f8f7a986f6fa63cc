# Geometry references for the formula functions DISTANCE, ANGLE, DIHEDRAL and DIH360, from RDKit's
# rdMolTransforms on fixed coordinates (angstrom). Run with
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 geometry_rdkit.py
from rdkit import Chem
from rdkit.Chem import rdMolTransforms as T
from rdkit.Geometry import Point3D

xyz = [(0.000, 0.000, 0.000), (1.530, 0.000, 0.000), (2.040, 1.443, 0.000),
       (3.570, 1.443, -0.610), (1.601, 2.180, 1.212), (2.100, -0.700, 0.900)]
mol = Chem.RWMol()
for _ in xyz:
    mol.AddAtom(Chem.Atom(6))
conf = Chem.Conformer(len(xyz))
for i, p in enumerate(xyz):
    conf.SetAtomPosition(i, Point3D(*p))
mol.AddConformer(conf)
c = mol.GetConformer()
def out(kind, idx, v):
    print('{"%s", {%s}, %.17g},' % (kind, ", ".join(str(i) for i in idx), v))
for idx in [(0, 1), (1, 2), (0, 3), (2, 4)]:
    out("DISTANCE", idx, T.GetBondLength(c, *idx))
for idx in [(0, 1, 2), (1, 2, 3), (3, 2, 4), (5, 1, 2)]:
    out("ANGLE", idx, T.GetAngleDeg(c, *idx))
for idx in [(0, 1, 2, 3), (0, 1, 2, 4), (5, 1, 2, 3), (5, 1, 2, 4)]:
    d = T.GetDihedralDeg(c, *idx)
    out("DIHEDRAL", idx, d)
    out("DIH360", idx, d + 360 if d < 0 else d)
