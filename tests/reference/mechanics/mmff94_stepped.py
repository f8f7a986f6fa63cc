#!/usr/bin/python3
"""Decks and minima of the stepped-scheme tests (ritonavir, 98 atoms; oxytocin, 135 atoms): RDKit
2022.09.3, ETKDGv3 with randomSeed 0xF00D from the SMILES of bench/mmff_vs_rdkit_drugs.smi, MMFF94
with nonBondedThresh 1000, minimised from the embedding to an RMS gradient of 1e-4 kcal/mol/A.

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff94_stepped.py \
        [ritonavir|oxytocin [ARCHIVE]]
"""
import os
import sys

from rdkit import Chem
from rdkit.Chem import AllChem

HERE = os.path.dirname(os.path.abspath(__file__))
MOLECULES = {
    "ritonavir": "CC(C)c1nc(CN(C)C(=O)N[C@@H](C(C)C)C(=O)N[C@@H](Cc2ccccc2)C[C@H](O)[C@H](Cc2ccccc2)NC(=O)OCc2cncs2)"
                 "cs1",
    "oxytocin": "CC[C@H](C)[C@@H]1NC(=O)[C@H](Cc2ccc(O)cc2)NC(=O)[C@@H](N)CSSC[C@@H](C(=O)N2CCC[C@H]2C(=O)N[C@@H]"
                "(CC(C)C)C(=O)NCC(N)=O)NC(=O)[C@H](CC(N)=O)NC(=O)[C@H](CCC(N)=O)NC1=O",
}
NAME = sys.argv[1] if len(sys.argv) > 1 else "ritonavir"
SMILES = MOLECULES[NAME]

m = Chem.AddHs(Chem.MolFromSmiles(SMILES))
params = AllChem.ETKDGv3()
params.randomSeed = 0xF00D
if AllChem.EmbedMolecule(m, params) != 0:
    sys.exit("embedding failed")
kek = Chem.Mol(m)
Chem.Kekulize(kek, clearAromaticFlags=True)
conf = m.GetConformer()
lines = ["MMFF94 OPT LONGVDW TOLG=0.0001 TOLE=1.0E-12 OPTCYCLE=100000", NAME, "%d 1" % Chem.GetFormalCharge(m)]
for i, a in enumerate(m.GetAtoms()):
    p = conf.GetAtomPosition(i)
    lines.append("%s %.6f %.6f %.6f" % (a.GetSymbol(), p.x, p.y, p.z))
lines += ["END", "BONDS"]
lines += ["%d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble()))
          for b in kek.GetBonds()]
deck = os.path.join(HERE, "..", "..", "e2e", "mechanics", "mmff_%s.qmol_Fld" % NAME, "input")
os.makedirs(os.path.dirname(deck), exist_ok=True)
with open(deck, "w") as f:
    f.write("\n".join(lines + ["END"]) + "\n")
ff = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m), nonBondedThresh=1000.0)
while ff.Minimize(maxIts=1000, forceTol=1e-4, energyTol=1e-12):
    pass
print("minimum %.8f kcal/mol" % ff.CalcEnergy())

# With an archive of our run of the deck (the job folder's `archive`), the minimum it reached: RDKit's
# energy at its geometry (bohr in the archive) and after RDKit's own minimisation from there.
if len(sys.argv) > 2:
    arc = open(sys.argv[2]).read().split("\n")
    at = arc.index("GEOMETRY") + 1
    for i in range(m.GetNumAtoms()):
        x, y, z = (float(v) * 0.529177210903 for v in arc[at + i].split()[1:4])
        conf.SetAtomPosition(i, (x, y, z))
    ff = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m), nonBondedThresh=1000.0)
    start = ff.CalcEnergy()
    while ff.Minimize(maxIts=1000, forceTol=1e-4, energyTol=1e-12):
        pass
    print("at the archive's geometry %.8f kcal/mol, minimised from there %.8f kcal/mol" % (start, ff.CalcEnergy()))
