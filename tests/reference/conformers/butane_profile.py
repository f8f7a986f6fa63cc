#!/usr/bin/env python3
"""MMFF94 energy profile of butane's C-C-C-C dihedral, 0 to 360 degrees by 10, for the qv_conf
profile test: RDKit 2022.09.3 MMFFAddTorsionConstraint (1000 kcal/mol/deg^2, no cut-offs) at each
value from tests/e2e/conformers/butane.qmol_Fld's start geometry, minimised (forceTol 1e-8), and
the energy without the restraint. A constrained minimisation can stop in a higher methyl rotamer,
so each value is the lowest of three starts: the forward walk (the previous point's minimum turned
by 10 degrees, as the profile walks), the backward walk, and the input geometry turned to the
value. Run with /usr/bin/python3.
"""
import os

from rdkit import Chem
from rdkit.Chem import AllChem  # noqa: F401 (registers the force-field classes)
from rdkit.Chem import rdForceFieldHelpers as ffh
from rdkit.Chem import rdMolTransforms as tr
from rdkit.Geometry import Point3D

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    lines = open(os.path.join(HERE, "..", "..", "e2e", "conformers", "butane.qmol_Fld", "input")).read().splitlines()
    atoms = []
    for l in lines[3:]:
        if l.startswith("ENDCART"):
            break
        atoms.append([float(v) for v in l.split()[1:]])
    m = Chem.AddHs(Chem.MolFromSmiles("CCCC"))
    conf = Chem.Conformer(m.GetNumAtoms())
    for i, p in enumerate(atoms):
        conf.SetAtomPosition(i, Point3D(*p))
    m.AddConformer(conf, assignId=True)
    props = ffh.MMFFGetMoleculeProperties(m, mmffVariant="MMFF94")
    values = list(range(0, 361, 10))

    def relax(mol, t):
        tr.SetDihedralDeg(mol.GetConformer(), 0, 1, 2, 3, float(t))
        ff = ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0)
        ff.MMFFAddTorsionConstraint(0, 1, 2, 3, False, float(t), float(t), 1000.0)
        assert ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12) == 0
        return ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0).CalcEnergy()

    best = {t: relax(Chem.Mol(m), t) for t in values}
    for order in (values, values[::-1]):
        walker = Chem.Mol(m)
        for t in order:
            best[t] = min(best[t], relax(walker, t))
    print(", ".join("%.6f" % best[t] for t in values))


if __name__ == "__main__":
    main()
