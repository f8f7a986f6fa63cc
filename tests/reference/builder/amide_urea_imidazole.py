#!/usr/bin/python3
"""Drugs with amide, urea and imidazole rings for the interactive minimiser.

RDKit 2022.09: ETKDG geometry (random seed 7, explicit hydrogens) written as an SD file, then
the minimum (kcal/mol) reached from that geometry with the MMFF94s variant, which the minimiser's
"MMFF" keyword chooses (MMFFGetMoleculeProperties(mmffVariant="MMFF94s"),
Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)).
Run from the repository's top: python3 tests/reference/builder/amide_urea_imidazole.py
"""
from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = [("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
             ("theophylline", "Cn1c2nc[nH]c2c(=O)n(C)c1=O"),
             ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
             ("phenylurea", "O=C(N)Nc1ccccc1"),
             ("theobromine", "Cn1cnc2c1c(=O)[nH]c(=O)n2C"),
             ("metronidazole", "Cc1ncc([N+](=O)[O-])n1CCO"),
             ("allopurinol", "O=c1[nH]cnc2[nH]ncc12")]

w = Chem.SDWriter("gui/builder/tests/data/amide_urea_imidazole.sdf")
for name, smiles in MOLECULES:
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(m, randomSeed=7)
    m.SetProp("_Name", name)
    w.write(m)
    ff = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m, mmffVariant="MMFF94s"))
    ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)
    print('{"%s", %.6f},' % (name, ff.CalcEnergy()))
w.close()
