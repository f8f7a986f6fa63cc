#!/usr/bin/python3
"""A two-chain peptide written by RDKit as a PDB file without SEQRES, with HELIX, SHEET and TURN
records put before its atoms, as files of modelling programs and old entries have them.

RDKit 2022.09 (MolFromSequence, chain B renamed, explicit hydrogens in their residues, ETKDGv3 random seed 7,
MolToPDBBlock). Both chains number their residues from 1, so only the chain tells two residues of
the same number apart. Run from the top folder:
PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/pdb_secondary.py
Read by formats/tests/foreign_test.cpp.
"""
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem

OUT = "tests/reference/formats/fixtures/secondary/two_chains_no_seqres.pdb"

a = Chem.MolFromSequence("AEAAKAGSV")   # chain A
b = Chem.MolFromSequence("KVTVGDS")     # chain B
for atom in b.GetAtoms():
    info = atom.GetPDBResidueInfo()
    info.SetChainId("B")
peptide = Chem.AddHs(Chem.CombineMols(a, b), addCoords=False, addResidueInfo=True)
params = AllChem.ETKDGv3()
params.randomSeed = 7
assert AllChem.EmbedMolecule(peptide, params) == 0


def record(name, fields):
    """A record line from (first column, text) pairs, columns counted from 1."""
    line = [" "] * 80
    line[0:6] = name.ljust(6)
    for col, text in fields:
        line[col - 1:col - 1 + len(text)] = text
    return "".join(line).rstrip()


def helix(serial, res1, chain, seq1, res2, seq2):
    return record("HELIX", [(8, "%3d" % serial), (12, "%3d" % serial), (16, res1), (20, chain), (22, "%4d" % seq1),
                            (28, res2), (32, chain), (34, "%4d" % seq2), (39, " 1"), (72, "%5d" % (seq2 - seq1 + 1))])


def strand(serial, count, res1, chain, seq1, res2, seq2, sense):
    return record("SHEET", [(8, "%3d" % serial), (12, "  S"), (15, "%2d" % count), (18, res1), (22, chain),
                            (23, "%4d" % seq1), (29, res2), (33, chain), (34, "%4d" % seq2), (39, "%2d" % sense)])


def turn(serial, res1, chain, seq1, res2, seq2):
    return record("TURN", [(8, "%3d" % serial), (12, " T1"), (16, res1), (20, chain), (21, "%4d" % seq1),
                           (27, res2), (31, chain), (32, "%4d" % seq2)])


records = [helix(1, "ALA", "A", 1, "LYS", 5),
           strand(1, 2, "SER", "A", 8, "VAL", 9, 0),
           strand(2, 2, "LYS", "B", 1, "VAL", 4, -1),
           turn(1, "GLY", "B", 5, "SER", 7)]
block = Chem.MolToPDBBlock(peptide)
assert "SEQRES" not in block
with open(OUT, "w") as f:
    f.write("REMARK   1 RDKIT %s MOLFROMSEQUENCE ETKDGV3 SEED 7; SECONDARY STRUCTURE RECORDS ADDED\n"
            % rdBase.rdkitVersion)
    for r in records:
        f.write(r + "\n")
    f.write(block)
print(OUT)
