#!/usr/bin/python3
# Writes model/molecule/tests/perception_fixtures.inc: 3-D structures by RDKit (ETKDG, seed 7, then
# MMFF94) with RDKit's bond orders (aromatic as 5), for the bond-perception tests.
# Run with Debian's /usr/bin/python3 (python3-rdkit).
import sys
from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = [
    ("ethane", "CC"), ("ethylene", "C=C"), ("acetylene", "C#C"), ("benzene", "c1ccccc1"),
    ("naphthalene", "c1ccc2ccccc2c1"), ("pyridine", "c1ccncc1"), ("benzonitrile", "N#Cc1ccccc1"),
    ("acetone", "CC(=O)C"), ("bipyridine", "c1ccc(nc1)-c1ccccn1"), ("bromoform", "BrC(Br)Br"),
    ("disilane", "[SiH3][SiH3]"), ("thiophene", "c1ccsc1"), ("pyrrole", "c1cc[nH]c1"),
    ("furan", "c1ccoc1"), ("acetonitrile", "CC#N"), ("cyclohexane", "C1CCCCC1"),
    ("norbornane", "C1CC2CCC1C2"), ("cyclopropane", "C1CC1"), ("cyclodecane", "C1CCCCCCCCC1"),
    ("cyclohexadienone", "O=C1C=CCC=C1"), ("dimethylsulfoxide", "CS(=O)C"),
    ("adenine", "Nc1ncnc2[nH]cnc12"),
]

out = ["// Made by tests/reference/model/make_perception_fixtures.py (RDKit %s: ETKDG seed 7, MMFF94)."
       % Chem.rdBase.rdkitVersion]
for name, smiles in MOLECULES:
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if AllChem.EmbedMolecule(m, randomSeed=7) != 0:
        sys.exit("embedding failed for " + name)
    AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
    conf = m.GetConformer()
    atoms = ", ".join("{%d, %.5f, %.5f, %.5f}" % (a.GetAtomicNum(), *conf.GetAtomPosition(a.GetIdx()))
                      for a in m.GetAtoms())
    bonds = []
    for b in m.GetBonds():
        t = b.GetBondType()
        order = 5 if t == Chem.BondType.AROMATIC else int(b.GetBondTypeAsDouble())
        bonds.append("{%d, %d, %d}" % (b.GetBeginAtomIdx(), b.GetEndAtomIdx(), order))
    out.append('{"%s", {%s},\n {%s}},' % (name, atoms, ", ".join(bonds)))
open(sys.argv[1] if len(sys.argv) > 1 else "model/molecule/tests/perception_fixtures.inc", "w").write("\n".join(out) + "\n")
