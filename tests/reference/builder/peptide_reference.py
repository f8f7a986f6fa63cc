#!/usr/bin/env python3
"""Ala-Gly-Ser as RDKit builds it from its sequence: the canonical isomeric SMILES and, from an
embedded conformer (ETKDG, seed 7), the sign of (N - CA) . ((C - CA) x (CB - CA)) at each chiral
CA. The builder's peptide test stores the printed lines. With a molfile argument (a peptide the
builder wrote), prints that file's isomeric SMILES with stereo taken from its 3D coordinates.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/builder/peptide_reference.py [file.mol]
"""
import sys

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem

if len(sys.argv) > 1:
    mol = Chem.MolFromMolFile(sys.argv[1], removeHs=False)
    Chem.AssignStereochemistryFrom3D(mol)
    print(Chem.MolToSmiles(Chem.RemoveHs(mol)))
    sys.exit(0)

mol = Chem.MolFromSequence("AGS")
print(Chem.MolToSmiles(mol))
h = Chem.AddHs(mol)
params = AllChem.ETKDGv3()
params.randomSeed = 7
AllChem.EmbedMolecule(h, params)
pos = h.GetConformer().GetPositions()
for a in h.GetAtoms():
    info = a.GetPDBResidueInfo()
    if info and info.GetName().strip() == "CA" and info.GetResidueName() != "GLY":
        byname = {}
        for n in a.GetNeighbors():
            ni = n.GetPDBResidueInfo()
            if ni:
                byname[ni.GetName().strip()] = pos[n.GetIdx()]
        ca = pos[a.GetIdx()]
        v = np.dot(byname["N"] - ca, np.cross(byname["C"] - ca, byname["CB"] - ca))
        print(info.GetResidueName(), "+1" if v > 0 else "-1")
