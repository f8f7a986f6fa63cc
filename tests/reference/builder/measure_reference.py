#!/usr/bin/env python3
"""Distances, angles and dihedrals of the first records of cdk2.sdf (RDKit's rdkit-data, stored in
tests/reference/formats/fixtures/rdkit-data/), as RDKit's rdMolTransforms gives them, printed with
the builder's digits (%.3f distances, %.1f angles and dihedrals). The builder's measurement test
stores the lines.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/builder/measure_reference.py
"""
import os

from rdkit import Chem
from rdkit.Chem import rdMolTransforms as T

here = os.path.dirname(os.path.abspath(__file__))
sdf = os.path.join(here, "..", "formats", "fixtures", "rdkit-data", "cdk2.sdf")
supplier = Chem.SDMolSupplier(sdf, removeHs=False, sanitize=False)
for record, mol in enumerate(supplier):
    if record >= 3:
        break
    conf = mol.GetConformer()
    n = mol.GetNumAtoms()
    # a bonded chain a-b-c-d, and spread-out atoms for the unbonded measures
    chain = None
    for b in mol.GetBonds():
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        a = [x.GetIdx() for x in mol.GetAtomWithIdx(i).GetNeighbors() if x.GetIdx() != j]
        d = [x.GetIdx() for x in mol.GetAtomWithIdx(j).GetNeighbors() if x.GetIdx() != i]
        if a and d:
            chain = (a[0], i, j, d[0])
            break
    spread = (0, n // 3, (2 * n) // 3, n - 1)
    for q in (chain, spread):
        print("{%d, %d, %d, %d, %d, %.3f, %.1f, %.1f}," % (
            record, q[0], q[1], q[2], q[3], T.GetBondLength(conf, q[0], q[1]),
            T.GetAngleDeg(conf, q[0], q[1], q[2]), T.GetDihedralDeg(conf, q[0], q[1], q[2], q[3])))
