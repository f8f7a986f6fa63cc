#!/usr/bin/python3
# MMFF94 minimum of the butane deck with its first three carbons held fixed, for the mechanics
# frozen-atom test. RDKit MMFF94, nonBondedThresh 1000, AddFixedPoint on atoms 0-2,
# Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12); energy of the whole molecule.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/frozen_butane.py
from rdkit import Chem
from rdkit.Chem import AllChem  # noqa: F401 (registers the force-field wrappers)
from rdkit.Chem import rdForceFieldHelpers as ffh

lines = open("tests/e2e/mechanics/mmff_butane.qmol_Fld/input").read().split("\n")
mol = Chem.AddHs(Chem.MolFromSmiles("CCCC"))
conf = Chem.Conformer(mol.GetNumAtoms())
for i, line in enumerate(lines[3:3 + mol.GetNumAtoms()]):
    t = line.split()
    conf.SetAtomPosition(i, [float(t[1]), float(t[2]), float(t[3])])
mol.AddConformer(conf)
props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
ff = ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0)
for a in (0, 1, 2):
    ff.AddFixedPoint(a)
ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)
print("%.8f" % ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0).CalcEnergy())
