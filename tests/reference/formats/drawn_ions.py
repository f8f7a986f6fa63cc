#!/usr/bin/env python3
"""Charged molecules drawn in 2D (hydrogens implicit, Kekule bonds) for the 3D build of drawings:
RDKit lays each SMILES out in 2D; the data item HCOUNTS holds RDKit's count of hydrogens on each
drawn atom (GetTotalNumHs, in atom order), which a reader of the connection table must add.
Writes fixtures/drawn_ions.sdf.

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/drawn_ions.py
"""
import os

from rdkit import Chem, rdBase
from rdkit.Chem import AllChem

HERE = os.path.dirname(os.path.abspath(__file__))
SMILES = [
    ("metformin cation", "CN(C)C(=N)NC(N)=[NH2+]"),
    ("acetylcholine", "CC(=O)OCC[N+](C)(C)C"),
    ("fluoxetine cation", "C[NH2+]CCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1"),
    ("glycine zwitterion", "[NH3+]CC(=O)[O-]"),
    ("pyridinium", "c1cc[nH+]cc1"),
    ("phenolate", "[O-]c1ccccc1"),
    ("nitrobenzene", "c1ccc(cc1)[N+](=O)[O-]"),
    ("trimethylsulfonium", "C[S+](C)C"),
    ("tetraphenylborate", "[B-](c1ccccc1)(c1ccccc1)(c1ccccc1)c1ccccc1"),
    ("tropylium", "[cH+]1cccccc1"),
    ("cyclopentadienide", "[cH-]1cccc1"),
    ("tetramethylphosphonium", "C[P+](C)(C)C"),
    ("hydroxylammonium", "[NH3+]O"),
]

out = Chem.SDWriter(os.path.join(HERE, "fixtures", "drawn_ions.sdf"))
out.SetKekulize(True)
print("RDKit", rdBase.rdkitVersion)
for name, smi in SMILES:
    mol = Chem.MolFromSmiles(smi)
    AllChem.Compute2DCoords(mol)
    mol.SetProp("_Name", name)
    mol.SetProp("HCOUNTS", " ".join(str(a.GetTotalNumHs()) for a in mol.GetAtoms()))
    out.write(mol)
out.close()
