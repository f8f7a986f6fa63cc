#!/usr/bin/python3
"""Aspirin for the property program's mechanics-archive test: RDKit 2022.09.3 ETKDG (seed 7), then
its MMFF94 minimisation (MMFFOptimizeMolecule, maxIters 20000); prints the mechanics deck lines
(element, Angstrom to six decimals, then the bonds) as the text of one C++ string literal, and
RDKit's MMFF94 energy (kcal/mol) at those rounded coordinates, for
backend/property/tests/property_program_test.cpp.

    /usr/bin/python3 tests/reference/property/mmff_aspirin_reference.py
"""
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Geometry import Point3D

m = Chem.AddHs(Chem.MolFromSmiles("CC(=O)Oc1ccccc1C(=O)O"))
AllChem.EmbedMolecule(m, randomSeed=7)
AllChem.MMFFOptimizeMolecule(m, maxIters=20000)
Chem.Kekulize(m, clearAromaticFlags=True)
conf = m.GetConformer()
lines = []
for a in m.GetAtoms():
    p = conf.GetAtomPosition(a.GetIdx())
    x = [float("%.6f" % v) for v in (p.x, p.y, p.z)]
    conf.SetAtomPosition(a.GetIdx(), Point3D(*x))
    lines.append("%s %.6f %.6f %.6f" % (a.GetSymbol(), *x))
lines.append("END")
lines.append("BONDS")
for b in m.GetBonds():
    lines.append("%d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
lines.append("END")
print("\\n".join(lines))
ff = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m))
print("energy %.6f kcal/mol" % ff.CalcEnergy())
