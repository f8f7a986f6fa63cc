#!/usr/bin/env python3
"""RDKit's canonical SMILES (aromatic form, no stereo) of every record of the stored SD sets, one
line per record in file order ("SMILES index"); our SMILES reader must read each back as the
structure of its record. Writes fixtures/rdkit/set.smi and fixtures/rdkit/cdk2.smi.

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/rdkit_smiles.py
"""
import os

from rdkit import Chem, rdBase

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, "fixtures")
print("RDKit", rdBase.rdkitVersion)
for src, out in (("obabel/set.sdf", "rdkit/set.smi"), ("rdkit-data/cdk2.sdf", "rdkit/cdk2.smi")):
    lines = []
    for i, m in enumerate(Chem.SDMolSupplier(os.path.join(FIX, src), removeHs=False)):
        smi = Chem.MolToSmiles(Chem.RemoveHs(m), isomericSmiles=False) if m else ""
        lines.append("%s %d" % (smi, i))
    with open(os.path.join(FIX, out), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(out, len(lines), "records")
