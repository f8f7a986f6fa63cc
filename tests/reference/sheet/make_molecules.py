#!/usr/bin/env python3
"""Writes six_molecules.sdf: water, methanol, ethanol, formaldehyde, ammonia, acetic acid with
hydrogens, RDKit ETKDG (seed 7) then MMFF94-minimised, for the spreadsheet's end-to-end list."""
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem

MOLECULES = [("water", "O"), ("methanol", "CO"), ("ethanol", "CCO"), ("formaldehyde", "C=O"),
             ("ammonia", "N"), ("acetic acid", "CC(=O)O")]

w = Chem.SDWriter("six_molecules.sdf")
for name, smiles in MOLECULES:
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(m, randomSeed=7)
    AllChem.MMFFOptimizeMolecule(m)
    m.SetProp("_Name", name)
    m.SetProp("source", "RDKit %s ETKDG seed 7, MMFF94" % rdBase.rdkitVersion)
    w.write(m)
w.close()
