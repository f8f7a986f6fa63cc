#!/usr/bin/python3
"""Order of the hydrogens RDKit adds to a SMILES (RDKit 2022.09.3, Chem.AddHs on MolFromSmiles):
for each hydrogen in atom order, the 0-based index of its heavy neighbour. Prints the rows of
kHydrogenOrder in formats/tests/smiles_geometry_test.cpp.

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/smiles_hydrogen_order.py
"""
from rdkit import Chem

SMILES = ["OCC(=O)N", "c1ccccc1O", "C[C@H](N)C(=O)O", "[CH3]C=CC#N", "C1CC12CC2", "[NH4+].[Cl-]",
          "CC(C)(C)c1ccncc1", "O=C1C=CC(=O)C=C1", "F/C=C/C", "c1ccc2[nH]ccc2c1", "C1=CC=CC1", "CS(=O)(=O)N"]

for s in SMILES:
    m = Chem.AddHs(Chem.MolFromSmiles(s))
    parents = [a.GetNeighbors()[0].GetIdx() for a in m.GetAtoms() if a.GetAtomicNum() == 1]
    print('    {"%s", {%s}},' % (s, ", ".join(map(str, parents))))
