#!/usr/bin/env python3
"""Bonds RDKit finds between heavy atoms of standard amino-acid residues in the CalcLigRMSD
protein of rdkit-data (tests/reference/formats/fixtures/rdkit-data/aurka_protein_2c6e.pdb), and
how many of the backbone C-O bonds its residue templates make double. The numbers are stored in
formats/tests/pdb_completion_test.cpp.

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/pdb_residue_bonds.py
"""
import os

from rdkit import Chem, rdBase

HERE = os.path.dirname(os.path.abspath(__file__))
STANDARD = set("ALA ARG ASN ASP CYS GLU GLN GLY ILE LEU LYS MET PHE PRO SER THR TRP TYR VAL".split())

mol = Chem.MolFromPDBFile(os.path.join(HERE, "fixtures", "rdkit-data", "aurka_protein_2c6e.pdb"),
                          removeHs=False, sanitize=False)
heavy = backbone_co = backbone_double = 0
for b in mol.GetBonds():
    a1, a2 = b.GetBeginAtom(), b.GetEndAtom()
    r1, r2 = a1.GetPDBResidueInfo(), a2.GetPDBResidueInfo()
    if a1.GetAtomicNum() == 1 or a2.GetAtomicNum() == 1:
        continue
    if r1.GetResidueName() not in STANDARD or r2.GetResidueName() not in STANDARD:
        continue
    heavy += 1
    names = {r1.GetName().strip(), r2.GetName().strip()}
    if names == {"C", "O"} and r1.GetResidueNumber() == r2.GetResidueNumber():
        backbone_co += 1
        backbone_double += b.GetBondTypeAsDouble() == 2
print("RDKit", rdBase.rdkitVersion)
print("heavy-atom bonds within and between standard residues:", heavy)
print("backbone C-O bonds:", backbone_co, "double:", backbone_double)
