#!/usr/bin/python3
"""Molecule files the application opens from File > Open, the command line and drag and drop.

RDKit 2022.09 (ETKDG, random seed 7, explicit hydrogens) writes the SD file of five drugs, the
PDB peptide and the XYZ file; Open Babel 3 (`obabel -isdf -omol2`) writes the mol2 file from the
RDKit caffeine record. Run from the repository's top: python3 tests/reference/shell/make_open_fixtures.py
"""
import subprocess
from rdkit import Chem
from rdkit.Chem import AllChem

OUT = "gui/shell/tests/data/"
DRUGS = [("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
         ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
         ("metronidazole", "Cc1ncc([N+](=O)[O-])n1CCO"),
         ("chlorpromazine", "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"),
         ("ibuprofen", "CC(C)Cc1ccc(C(C)C(=O)O)cc1")]


def embedded(smiles, name):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(m, randomSeed=7)
    m.SetProp("_Name", name)
    return m


w = Chem.SDWriter(OUT + "five_drugs.sdf")
for name, smi in DRUGS:
    w.write(embedded(smi, name))
w.close()
caffeine = embedded(DRUGS[0][1], "caffeine")
Chem.MolToMolFile(caffeine, OUT + "caffeine.mol")
with open(OUT + "caffeine.xyz", "w") as f:
    f.write(Chem.MolToXYZBlock(caffeine))
subprocess.run(["obabel", "-isdf", OUT + "five_drugs.sdf", "-l", "1", "-omol2", "-O", OUT + "caffeine.mol2"],
               check=True)
peptide = Chem.AddHs(Chem.MolFromSequence("GAVLF"), addCoords=False)
AllChem.EmbedMolecule(peptide, randomSeed=7)
with open(OUT + "peptide.pdb", "w") as f:
    f.write(Chem.MolToPDBBlock(peptide))
