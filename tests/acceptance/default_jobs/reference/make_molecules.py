#!/usr/bin/python3
# The acceptance molecules: RDKit ETKDG geometries (seed 7, hydrogens explicit), one SD file each,
# then an MMFF94 minimisation of the embedded geometry so every job starts from a sensible structure.
# Run from tests/acceptance/default_jobs:  /usr/bin/python3 reference/make_molecules.py
import os
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem

MOLECULES = [
    ("sulfanilamide", "Nc1ccc(cc1)S(N)(=O)=O"),
    ("acetylcholine", "C[N+](C)(C)CCOC(C)=O"),
    ("salicylate", "[O-]C(=O)c1ccccc1O"),
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
    ("triethyl_phosphate", "CCOP(=O)(OCC)OCC"),
    ("nicotine", "CN1CCC[C@H]1c1cccnc1"),
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("cyclophosphamide", "ClCCN(CCCl)P1(=O)NCCCO1"),
    ("ibuprofen", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
    ("bromhexine", "CN(Cc1cc(Br)cc(Br)c1N)C1CCCCC1"),
    ("ticlopidine", "Clc1ccccc1CN1CCc2sccc2C1"),
    ("diclofenac", "OC(=O)Cc1ccccc1Nc1c(Cl)cccc1Cl"),
    ("chlorpromazine", "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"),
    ("fluoxetine", "CNCCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1"),
    ("fluconazole", "OC(Cn1cncn1)(Cn1cncn1)c1ccc(F)cc1F"),
    ("omeprazole", "COc1ccc2[nH]c(nc2c1)S(=O)Cc1ncc(C)c(OC)c1C"),
    ("sildenafil", "CCCc1nn(C)c2c1nc([nH]c2=O)-c1cc(ccc1OCC)S(=O)(=O)N1CCN(C)CC1"),
    ("imatinib", "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(n1)-c1cccnc1"),
    ("atorvastatin", "CC(C)c1n(CC[C@@H](O)C[C@@H](O)CC(O)=O)c(c2ccccc2)c(C(=O)Nc2ccccc2)c1-c1ccc(F)cc1"),
    ("rosiglitazone", "CN(CCOc1ccc(CC2SC(=O)NC2=O)cc1)c1ccccn1"),
    ("celecoxib", "Cc1ccc(cc1)-c1cc(nn1-c1ccc(cc1)S(N)(=O)=O)C(F)(F)F"),
    ("felodipine", "CCOC(=O)C1=C(C)NC(C)=C(C1c1cccc(Cl)c1Cl)C(=O)OC"),
]

os.makedirs("molecules", exist_ok=True)
for name, smiles in MOLECULES:
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = 7
    assert AllChem.EmbedMolecule(m, p) == 0, name
    AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
    m.SetProp("_Name", name)
    w = Chem.SDWriter(os.path.join("molecules", name + ".sdf"))
    w.write(m)
    w.close()
    print(name, m.GetNumHeavyAtoms(), m.GetNumAtoms(), Chem.GetFormalCharge(m))
print("RDKit", rdBase.rdkitVersion)
