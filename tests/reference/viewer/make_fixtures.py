#!/usr/bin/python3
# Makes the viewer's stored molecules once (CI runs no peer program):
#   benzene.sdf  RDKit 2022.09 EmbedMolecule(randomSeed=7) + MMFFOptimizeMolecule (MMFF94)
#   protein.sdf  residues 1-12 (ACE cap and hydrogens as in the file) of rdkit-data's
#                aurka_protein_2c6e.pdb, read with RDKit's PDB reader (bonds by proximity)
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/viewer/make_fixtures.py
import os
import sys
from rdkit import Chem
from rdkit.Chem import AllChem

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                   "gui", "viewer", "tests", "data")
pdb = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/aurka_protein_2c6e.pdb"

benzene = Chem.AddHs(Chem.MolFromSmiles("c1ccccc1"))
AllChem.EmbedMolecule(benzene, randomSeed=7)
AllChem.MMFFOptimizeMolecule(benzene)
Chem.Kekulize(benzene, clearAromaticFlags=True)
benzene.SetProp("_Name", "benzene")
with open(os.path.join(out, "benzene.sdf"), "w") as f:
    f.write(Chem.MolToMolBlock(benzene) + "$$$$\n")

lines = []
with open(pdb) as f:
    for line in f:
        if line.startswith(("ATOM", "HETATM")) and int(line[22:26]) <= 12:
            lines.append(line)
block = "".join(lines) + "END\n"
protein = Chem.MolFromPDBBlock(block, removeHs=False, sanitize=False, proximityBonding=True)
if protein is None:
    sys.exit("could not read the fragment")
protein.UpdatePropertyCache(strict=False)
protein.SetProp("_Name", "aurka 1-12")
if protein.GetNumAtoms() != 188:
    sys.exit("expected 188 atoms, got %d" % protein.GetNumAtoms())
with open(os.path.join(out, "protein.sdf"), "w") as f:
    f.write(Chem.MolToMolBlock(protein, kekulize=False) + "$$$$\n")
print("benzene", benzene.GetNumAtoms(), "protein", protein.GetNumAtoms(), protein.GetNumBonds())
