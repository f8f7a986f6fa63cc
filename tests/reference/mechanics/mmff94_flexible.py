# MMFF94 reference for a flexible drug-like deck (ethyl ester, aryl ether, tertiary amine;
# 8 rotatable bonds): RDKit ETKDG embedding (seed 42), MMFF94 without cut-offs.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff94_flexible.py OUTDIR
# Writes OUTDIR/mmff_flexible.qmol_Fld/input and prints the energy at the deck's coordinates and at
# RDKit's minimum from there.
import os
import sys

import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mmff94_decks import deck_lines  # noqa: E402


def main(out):
    print("RDKit", rdkit.__version__)
    mol = Chem.AddHs(Chem.MolFromSmiles("CCOC(=O)CCc1ccc(OCCN(C)C)cc1"))
    AllChem.EmbedMolecule(mol, randomSeed=42)
    conf = mol.GetConformer()
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        conf.SetAtomPosition(i, [round(p.x, 6), round(p.y, 6), round(p.z, 6)])
    d = os.path.join(out, "mmff_flexible.qmol_Fld")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "input"), "w") as f:
        f.write("\n".join(["MMFF94 LONGVDW"] + deck_lines("mmff_flexible", mol)) + "\n")
    ff = ffh.MMFFGetMoleculeForceField(mol, ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94"),
                                       nonBondedThresh=1000.0)
    e0 = ff.CalcEnergy()
    ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)
    print("mmff_flexible %.8f %.8f" % (e0, ff.CalcEnergy()))


if __name__ == "__main__":
    main(sys.argv[1])
