#!/usr/bin/env python3
"""RDKit reference minima of small polar molecules for the default conformer search, and the job
directories it runs on.

RDKit 2022.09.3 (/usr/bin/python3), MMFF94: ETKDGv3 with randomSeed 42, 300 embeddings, each
minimised with MMFFOptimizeMoleculeConfs (maxIters 20000); the lowest converged energy
(kcal/mol) is the molecule's global minimum. Prints the table of
tests/e2e/conformers/conformer_jobs_test.cpp and writes tests/e2e/conformers/<name>.qmol_Fld/input
(the default job's keyword line " CONFANAL MMFF", the start geometry from one ETKDG embedding,
seed 42 or the one given).

With --check DIR... it instead reads the conformers a finished job left (the molecule
directories DIR/<prefix><i>, archive geometry in bohr) and prints RDKit's MMFF94 energy and largest
gradient component (kcal/mol/A) at each of them: our minima must be RDKit's (gradient below 1e-3).
"""
import os
import sys

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Geometry import Point3D

HERE = os.path.dirname(os.path.abspath(__file__))
JOBS = os.path.join(HERE, "..", "..", "e2e", "conformers")
MOLECULES = [
    ("aminoethanol", "NCCO"),
    ("ethanediol", "OCCO"),
    ("methoxyethanol", "COCCO"),
    ("ethylenediamine", "NCCN"),
    ("propanediol", "OCCCO"),
]
# Started from the embedding of the given seed, whose secondary amine points the other way from
# the lowest conformer's (against the carbinol centre): no bond rotation turns it over. The first
# gets a Monte Carlo walk by default, the second the systematic grid.
INVERTING = [
    ("isopropylaminomethoxypropanol", "CC(C)NCC(O)COC", 4),
    ("ephedrine", "CN[C@@H](C)[C@H](O)c1ccccc1", 2),
]
# Checked too; its job directory comes from make_conformer_reference.py (same atom order).
CHECKED_ALSO = {"dimethoxyethane": "COCCOC"}
KEYWORDS = " CONFANAL MMFF"
BOHR = 0.529177249


def lowest(smiles):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = 42
    AllChem.EmbedMultipleConfs(m, 300, p)
    res = AllChem.MMFFOptimizeMoleculeConfs(m, maxIters=20000)
    return min(e for conv, e in res if conv == 0)


def write_job(name, smiles, seed=42):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(m, randomSeed=seed)
    Chem.Kekulize(m, clearAromaticFlags=True)  # the bond lines take whole orders
    d = os.path.join(JOBS, name + ".qmol_Fld")
    os.makedirs(d, exist_ok=True)
    pos = m.GetConformer().GetPositions()
    lines = [KEYWORDS, name, "0 1"]
    for a, x in zip(m.GetAtoms(), pos):
        lines.append("%d %.6f %.6f %.6f" % (a.GetAtomicNum(), x[0], x[1], x[2]))
    lines += ["ENDCART", "HESSIAN"]
    types = ["0"] * m.GetNumAtoms()
    for i in range(0, len(types), 12):
        lines.append(" ".join(types[i:i + 12]))
    for b in m.GetBonds():
        lines.append("%d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
    lines.append("ENDHESS")
    with open(os.path.join(d, "input"), "w") as f:
        f.write("\n".join(lines) + "\n")


def archive_geometry(path):
    lines = open(path).read().splitlines()
    n = int(lines[2][0:4])
    at = lines.index("GEOMETRY") + 1 if "GEOMETRY" in lines else 4
    return [[float(lines[at + i][3 + 14 * c:17 + 14 * c]) * BOHR for c in range(3)] for i in range(n)]


def check(dirs):
    for d in dirs:
        name = os.path.basename(os.path.normpath(d)).split(".")[0]
        smiles = {**dict(MOLECULES), **CHECKED_ALSO, **{n: s for n, s, _ in INVERTING}}[name]
        m = Chem.AddHs(Chem.MolFromSmiles(smiles))
        AllChem.EmbedMolecule(m, randomSeed=42)
        props = AllChem.MMFFGetMoleculeProperties(m)
        for sub in sorted(os.listdir(d)):
            arc = os.path.join(d, sub, "archive")
            if not os.path.isdir(os.path.join(d, sub)) or not os.path.exists(arc):
                continue
            conf = m.GetConformer()
            for i, x in enumerate(archive_geometry(arc)):
                conf.SetAtomPosition(i, Point3D(*x))
            ff = AllChem.MMFFGetMoleculeForceField(m, props)
            g = np.array(ff.CalcGrad())
            print("%s %s E=%.6f kcal/mol max|g|=%.2e" % (name, sub, ff.CalcEnergy(), np.abs(g).max()))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--check":
        check(sys.argv[2:])
        return
    for name, smiles in MOLECULES:
        write_job(name, smiles)
        print('{"%s", %.6f},' % (name, lowest(smiles)))
    for name, smiles, seed in INVERTING:
        write_job(name, smiles, seed)
        print('{"%s", %.6f},' % (name, lowest(smiles)))


if __name__ == "__main__":
    main()
