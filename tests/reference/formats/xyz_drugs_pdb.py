#!/usr/bin/env python3
"""fixtures/round_trip/xyz_drugs/*.pdb: three of the XYZ drug molecules as PDB files without CONECT
records, for formats/tests/round_trip_test.cpp (the PDB reader's bonding by distance).

Each NAME.PEER.xyz (xyz_drugs.py) is written as NAME.PEER.pdb by RDKit 2022.09.3's MolToPDBBlock
(the SMILES's molecule with all hydrogens, the XYZ file's coordinates; HETATM records of residue
UNL with the formal charges in columns 79-80), its CONECT lines dropped.

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/xyz_drugs_pdb.py
"""
import os

from rdkit import Chem, RDLogger
from rdkit.Geometry import Point3D

import xyz_drugs

RDLogger.DisableLog("rdApp.*")
NAMES = ["penicillin_G", "penicillin_G_potassium", "tiotropium"]


def main():
    smiles = dict(xyz_drugs.MOLECULES)
    for name in NAMES:
        for peer in ("rdkit", "obabel"):
            base = os.path.join(xyz_drugs.OUT, "%s.%s" % (name, peer))
            with open(base + ".xyz") as f:
                rows = [ln.split() for ln in f.read().splitlines()[2:] if ln.strip()]
            m = Chem.AddHs(Chem.MolFromSmiles(smiles[name]))
            assert [a.GetSymbol() for a in m.GetAtoms()] == [r[0] for r in rows], (name, peer)
            conf = Chem.Conformer(m.GetNumAtoms())
            for i, r in enumerate(rows):
                conf.SetAtomPosition(i, Point3D(*map(float, r[1:4])))
            m.AddConformer(conf, assignId=True)
            lines = [ln for ln in Chem.MolToPDBBlock(m).splitlines() if not ln.startswith("CONECT")]
            with open(base + ".pdb", "w") as f:
                f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
