#!/usr/bin/env python3
"""Heavy-atom RMSD after the best rigid superposition (RDKit 2022.09.3 rdMolAlign.AlignMol,
heavy-atom map, no symmetry) between pentane conformers made from the qv_conf test fixture
mechanics/conformers/tests/data/pentane.input by setting its two C-C-C-C torsions (degrees)
with SetDihedralDeg. Prints the table for conf_test.cpp.
"""
import os

from rdkit import Chem
from rdkit.Chem import rdMolAlign, rdMolTransforms
from rdkit.Geometry import Point3D

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "..", "programs", "conformers", "tests", "data", "pentane.input")
SHAPES = [(180, 180), (60, 180), (60, 60), (60, -60), (-60, 180)]


def read(path):
    lines = open(path).read().split("\n")
    atoms, i = [], 3
    while lines[i].strip() != "ENDCART":
        f = lines[i].split()
        atoms.append((int(f[0]), float(f[1]), float(f[2]), float(f[3])))
        i += 1
    i += 2
    while not lines[i].strip() or len(lines[i].split()) != 3 or lines[i].split()[2] not in "123":
        i += 1
    bonds = []
    while lines[i].strip() != "ENDHESS":
        a, b, t = map(int, lines[i].split())
        bonds.append((a - 1, b - 1))
        i += 1
    rw = Chem.RWMol()
    for z, *_ in atoms:
        rw.AddAtom(Chem.Atom(z))
    for a, b in bonds:
        rw.AddBond(a, b, Chem.BondType.SINGLE)
    mol = rw.GetMol()
    Chem.SanitizeMol(mol)
    conf = Chem.Conformer(len(atoms))
    for k, (_, x, y, z) in enumerate(atoms):
        conf.SetAtomPosition(k, Point3D(x, y, z))
    mol.AddConformer(conf)
    return mol


def main():
    base = read(FIXTURE)
    mols = []
    for t1, t2 in SHAPES:
        m = Chem.Mol(base)
        c = m.GetConformer()
        rdMolTransforms.SetDihedralDeg(c, 0, 1, 2, 3, t1)
        rdMolTransforms.SetDihedralDeg(c, 1, 2, 3, 4, t2)
        mols.append(m)
    heavy = [(k, k) for k in range(5)]
    for i in range(len(SHAPES)):
        for j in range(i + 1, len(SHAPES)):
            r = rdMolAlign.AlignMol(Chem.Mol(mols[j]), mols[i], atomMap=heavy)
            print("{%d, %d, %d, %d, %.6f}," % (SHAPES[i] + SHAPES[j] + (r,)))


if __name__ == "__main__":
    main()
