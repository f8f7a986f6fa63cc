#!/usr/bin/env python3
"""Rotatable-bond counts for the qv_conf rotor tests: RDKit 2022.09.3
rdMolDescriptors.CalcNumRotatableBonds(mol, strict=True) on the hydrogen-suppressed molecule,
and the ring bonds of RingInfo. Writes mechanics/conformers/tests/data/<name>.input (one ETKDGv3
embedding, seed 3, bond orders from Kekule form) and prints the table for conf_test.cpp.
"""
import os

from rdkit import Chem
from rdkit.Chem import AllChem, rdMolDescriptors

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "..", "mechanics", "conformers", "tests", "data")
MOLECULES = [
    ("butane", "CCCC"), ("pentane", "CCCCC"), ("dimethoxyethane", "COCCOC"),
    ("cyclohexane", "C1CCCCC1"), ("methylcyclohexane", "CC1CCCCC1"), ("undecane", "CCCCCCCCCCC"),
    ("ibuprofen", "CC(C)Cc1ccc(cc1)[C@H](C)C(=O)O"), ("propionitrile", "CCC#N"),
    ("butylbenzene", "CCCCc1ccccc1"), ("ethanol", "CCO"), ("biphenyl", "c1ccc(cc1)-c1ccccc1"),
    ("methylacetamide", "CNC(C)=O"), ("methylacetate", "COC(C)=O"), ("tertbutylbenzene", "CC(C)(C)c1ccccc1"),
    ("toluene", "Cc1ccccc1"), ("cyclopentane", "C1CCCC1"), ("benzene", "c1ccccc1"),
    ("ethylamine", "CCN"), ("nitroethane", "CC[N+](=O)[O-]"),
]
# Fixtures only (no rotor counts): amines whose nitrogen may or may not be inverted by the search.
NITROGENS = [
    ("methylethylamine", "CCNC"), ("dimethylethylamine", "CCN(C)C"), ("methylpiperidine", "CN1CCCCC1"),
    ("quinuclidine", "C1CN2CCC1CC2"), ("methylaziridine", "CN1CC1"),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, smi in MOLECULES + NITROGENS:
        plain = Chem.MolFromSmiles(smi)
        rot = rdMolDescriptors.CalcNumRotatableBonds(plain, strict=True)
        ring = sum(1 for b in plain.GetBonds() if b.IsInRing())
        m = Chem.AddHs(plain)
        p = AllChem.ETKDGv3()
        p.randomSeed = 3
        AllChem.EmbedMolecule(m, p)
        Chem.Kekulize(m, clearAromaticFlags=True)
        lines = ["MMFF94", name, "0 1"]
        for a, x in zip(m.GetAtoms(), m.GetConformer().GetPositions()):
            lines.append("%d %.6f %.6f %.6f" % (a.GetAtomicNum(), x[0], x[1], x[2]))
        lines += ["ENDCART", "HESSIAN"]
        types = ["0"] * m.GetNumAtoms()
        for i in range(0, len(types), 12):
            lines.append(" ".join(types[i:i + 12]))
        for b in m.GetBonds():
            lines.append("%d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1,
                                       int(b.GetBondTypeAsDouble())))
        lines.append("ENDHESS")
        with open(os.path.join(OUT, name + ".input"), "w") as f:
            f.write("\n".join(lines) + "\n")
        if (name, smi) in MOLECULES:
            print('{"%s", %d, %d},' % (name, rot, ring))


if __name__ == "__main__":
    main()
