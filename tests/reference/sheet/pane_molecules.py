#!/usr/bin/python3
# The structure panes' molecule and the bond lengths they show, from RDKit.
# Run: /usr/bin/python3 tests/reference/sheet/pane_molecules.py (writes beside the pane tests).
import os
import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem, rdMolTransforms

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "..", "..", "gui", "spreadsheet", "tests", "data")
SETTINGS = "ETKDGv3 randomSeed=7, MMFF94 optimisation (maxIters=2000), removeHs=False"

mol = Chem.AddHs(Chem.MolFromSmiles("CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"))
mol.SetProp("_Name", "chlorpromazine")
params = AllChem.ETKDGv3()
params.randomSeed = 7
assert AllChem.EmbedMolecule(mol, params) == 0
AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
with Chem.SDWriter(os.path.join(out, "chlorpromazine.sdf")) as w:
    w.write(mol)

conf = mol.GetConformer()
with open(os.path.join(out, "chlorpromazine_bonds.txt"), "w") as f:
    f.write("# RDKit %s rdMolTransforms.GetBondLength; %s; atom indices from 0, length in angstroms\n"
            % (rdkit.__version__, SETTINGS))
    for b in mol.GetBonds():
        a, c = b.GetBeginAtom(), b.GetEndAtom()
        if {a.GetSymbol(), c.GetSymbol()} & {"S", "Cl", "N"} and "H" not in (a.GetSymbol(), c.GetSymbol()):
            f.write("%d %d %.3f\n" % (a.GetIdx(), c.GetIdx(),
                                       rdMolTransforms.GetBondLength(conf, a.GetIdx(), c.GetIdx())))
