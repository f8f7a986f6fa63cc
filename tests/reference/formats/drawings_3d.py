#!/usr/bin/env python3
"""2D drawings with wedges for the 3D build of drawings: RDKit lays each SMILES out in 2D and wedges
its stereo bonds (hydrogens implicit); the CIP labels of the centres and the E/Z labels of the
double bonds are those RDKit reads back from the drawing itself. Writes
fixtures/drawings.sdf with data items CIP ("atom label" pairs, 1-based) and EZ ("atom atom label").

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
