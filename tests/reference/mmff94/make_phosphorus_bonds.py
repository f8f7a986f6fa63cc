#!/usr/bin/env python3
"""Writes mechanics/typing/tests/fixtures/phosphorus_bonds.txt: carbon-phosphorus single bonds with
no BOND row (a three-ring carbon, an alkyne carbon), whose length comes from the empirical stretch
rule, in fosfomycin (anion and acid) and small phosphines and phosphonic acids, with RDKit 2022.09
MMFF94 references: hydrogens and 3-D coordinates by RDKit (AddHs, ETKDG seed 42, rounded to 4
decimals), per atom RDKit's MMFF94 type and partial charge, and at those coordinates
  E  RDKit MMFF94 per-term energies (stretch bend stretch-bend oop torsion), no cut-offs
  S  the same with mmffVariant MMFF94s
  N  RDKit MMFF94 van der Waals, electrostatic and total energies (no cut-offs), 0
Same line format as the suite fixtures.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mmff94/make_phosphorus_bonds.py \
      > mechanics/typing/tests/fixtures/phosphorus_bonds.txt
"""
from make_ring_sulfoxides import write_molecule

MOLECULES = [
    ("fosfomycin-anion", "C[C@@H]1O[C@@H]1P(=O)(O)[O-]"),
    ("fosfomycin", "C[C@@H]1O[C@@H]1P(=O)(O)O"),
    ("cyclopropylphosphonic-acid", "C1CC1P(=O)(O)O"),
    ("cyclopropyldimethylphosphine", "C1CC1P(C)C"),
    ("ethynyldimethylphosphine", "C#CP(C)C"),
    ("vinylphosphonic-acid", "C=CP(=O)(O)O"),
]


def main():
    print("# carbon-phosphorus empirical bonds; made by tests/reference/mmff94/make_phosphorus_bonds.py (RDKit 2022.09 MMFF94)")
    for name, smiles in MOLECULES:
        write_molecule(name, smiles)


if __name__ == "__main__":
    main()
