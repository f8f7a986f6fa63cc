#!/usr/bin/env python3
"""2D drawings for the 3D build of drawings: RDKit lays each SMILES out in 2D (hydrogens implicit,
Kekule bonds). Writes
- fixtures/drawings.sdf: stereo bonds wedged, with data items CIP ("atom label" pairs, 1-based) and
  EZ ("atom atom label"), the labels RDKit reads back from the drawing itself;
- fixtures/drawn_ions.sdf: charged molecules, with the data item HCOUNTS, RDKit's count of
  hydrogens on each drawn atom (GetTotalNumHs, in atom order), which a reader of the connection
  table must add.

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/drawings_3d.py
"""
import os

from rdkit import Chem, rdBase
from rdkit.Chem import AllChem

HERE = os.path.dirname(os.path.abspath(__file__))
SMILES = [
    ("bromochlorofluoromethane R", "F[C@H](Cl)Br"),
    ("bromochlorofluoromethane S", "F[C@@H](Cl)Br"),
    ("L-alanine", "C[C@H](N)C(=O)O"),
    ("D-alanine", "C[C@@H](N)C(=O)O"),
    ("3-methylcyclohexanone R", "C[C@@H]1CCCC(=O)C1"),
    ("3-methylcyclohexanone S", "C[C@H]1CCCC(=O)C1"),
    ("L-threonine", "C[C@@H](O)[C@H](N)C(=O)O"),
    ("E-difluoroethene", "F/C=C/F"),
    ("Z-difluoroethene", "F/C=C\\F"),
    ("E-crotonic acid", "C/C=C/C(=O)O"),
    ("Z-2-pentene", "C/C=C\\CC"),
]

out = Chem.SDWriter(os.path.join(HERE, "fixtures", "drawings.sdf"))
out.SetKekulize(True)
print("RDKit", rdBase.rdkitVersion)
for name, smi in SMILES:
    mol = Chem.MolFromSmiles(smi)
    AllChem.Compute2DCoords(mol)
    Chem.WedgeMolBonds(mol, mol.GetConformer())
    block = Chem.MolToMolBlock(mol)
    back = Chem.MolFromMolBlock(block)
    Chem.AssignStereochemistry(back, cleanIt=True, force=True)
    cip = ";".join("%d %s" % (a.GetIdx() + 1, a.GetProp("_CIPCode")) for a in back.GetAtoms() if a.HasProp("_CIPCode"))
    ez = ";".join("%d %d %s" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1,
                                 "E" if b.GetStereo() == Chem.BondStereo.STEREOE else "Z")
                  for b in back.GetBonds() if b.GetStereo() in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ))
    back.SetProp("_Name", name)
    back.SetProp("CIP", cip)
    back.SetProp("EZ", ez)
    print(name, smi, "CIP:", cip, "EZ:", ez)
    out.write(back)
out.close()

IONS = [
    ("metformin cation", "CN(C)C(=N)NC(N)=[NH2+]"),
    ("acetylcholine", "CC(=O)OCC[N+](C)(C)C"),
    ("fluoxetine cation", "C[NH2+]CCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1"),
    ("glycine zwitterion", "[NH3+]CC(=O)[O-]"),
    ("pyridinium", "c1cc[nH+]cc1"),
    ("phenolate", "[O-]c1ccccc1"),
    ("nitrobenzene", "c1ccc(cc1)[N+](=O)[O-]"),
    ("trimethylsulfonium", "C[S+](C)C"),
    ("tetraphenylborate", "[B-](c1ccccc1)(c1ccccc1)(c1ccccc1)c1ccccc1"),
    ("tropylium", "[cH+]1cccccc1"),
    ("cyclopentadienide", "[cH-]1cccc1"),
    ("tetramethylphosphonium", "C[P+](C)(C)C"),
    ("hydroxylammonium", "[NH3+]O"),
]

out = Chem.SDWriter(os.path.join(HERE, "fixtures", "drawn_ions.sdf"))
out.SetKekulize(True)
for name, smi in IONS:
    mol = Chem.MolFromSmiles(smi)
    AllChem.Compute2DCoords(mol)
    mol.SetProp("_Name", name)
    mol.SetProp("HCOUNTS", " ".join(str(a.GetTotalNumHs()) for a in mol.GetAtoms()))
    out.write(mol)
out.close()
