#!/usr/bin/python3
# MMFF94 minima reached again from seeded perturbations of RDKit's own minima (no cut-offs), for
# the mechanics minimisation test. Writes tests/e2e/mechanics/mmff94_perturbed.inc: per molecule
# the deck (perturbed coordinates, six decimals, bonds in Kekule form) and RDKit's energy after
# minimising from those coordinates.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff94_perturbed.py
# Settings: EmbedMolecule(randomSeed=7), MMFF94 nonBondedThresh 1000, Minimize(maxIts=100000,
# forceTol=1e-8, energyTol=1e-12); perturbation numpy RandomState(11) uniform +-0.05 A per component (small enough that no ring atom
# leaves the 5 degree planarity window of the aromaticity test).
import os
import sys

import numpy as np
import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mmff94_decks import MOLECULES, deck_lines  # noqa: E402

SKIP = {"mmff_water", "mmff_acetonitrile", "mmff_methylammonium"}
OUT = "tests/e2e/mechanics/mmff94_perturbed.inc"


def field(mol):
    props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
    return ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0)


rng = np.random.RandomState(11)
rows = []
for name, smiles in MOLECULES:
    if name in SKIP:
        continue
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    field(mol).Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)
    conf = mol.GetConformer()
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        d = rng.uniform(-0.05, 0.05, 3)
        conf.SetAtomPosition(i, [round(p.x + d[0], 6), round(p.y + d[1], 6), round(p.z + d[2], 6)])
    lines = deck_lines(name + "_perturbed", mol)
    ff = field(mol)
    ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)
    rows.append('{"%s", "%s", %.8f},' % (name, "\\n".join(lines) + "\\n", ff.CalcEnergy()))
with open(OUT, "w") as f:
    f.write("// RDKit %s MMFF94 (tests/reference/mechanics/mmff94_perturbed.py): deck after the keyword line,\n"
            "// and the energy RDKit reaches from it.\n" % rdkit.__version__)
    f.write("\n".join(rows) + "\n")
print("wrote", OUT, len(rows))
