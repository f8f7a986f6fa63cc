#!/usr/bin/env python3
"""RDKit reference ensembles for the qv_conf job tests, and the job directories they run on.

RDKit 2022.09.3 (/usr/bin/python3): ETKDGv3 with randomSeed 42, 1000 embeddings, each minimised
with MMFF94 (MMFFOptimizeMoleculeConfs, maxIters 20000) to convergence. Pruned as qv_conf prunes:
sorted by energy, a conformer is a duplicate of a kept one when the energies differ by less than
0.01 kcal/mol and the sorted heavy-atom distances by less than 0.1 A RMS (mirror images and
renumbered copies merge); kept within the window above the lowest. Prints, per molecule, the
lowest energy and the relative energies (kcal/mol) for the table in
tests/e2e/conformers/conformer_jobs_test.cpp, and writes tests/e2e/conformers/<name>.qmol_Fld/input
from the first embedding.
"""
import os

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem

HERE = os.path.dirname(os.path.abspath(__file__))
JOBS = os.path.join(HERE, "..", "..", "e2e", "conformers")
MOLECULES = [
    ("butane", "CCCC", 10),
    ("pentane", "CCCCC", 10),
    ("dimethoxyethane", "COCCOC", 10),
    ("cyclohexane", "C1CCCCC1", 4),
    ("methylcyclohexane", "CC1CCCCC1", 4),
]
KEYWORDS = "SCONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=3 MAXCONFS=1000 WINDOW=%d CONFSEED=11"


def signature(pos, heavy):
    d = []
    for i in range(len(heavy)):
        for j in range(i + 1, len(heavy)):
            d.append(np.linalg.norm(pos[heavy[i]] - pos[heavy[j]]))
    return np.sort(np.array(d))


def ensemble(smiles, window):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = 42
    ids = list(AllChem.EmbedMultipleConfs(m, 1000, p))
    res = AllChem.MMFFOptimizeMoleculeConfs(m, maxIters=20000)
    heavy = [a.GetIdx() for a in m.GetAtoms() if a.GetAtomicNum() > 1]
    items = sorted((e, cid) for cid, (conv, e) in zip(ids, res) if conv == 0)
    kept = []
    for e, cid in items:
        sig = signature(m.GetConformer(cid).GetPositions(), heavy)
        if any(abs(e - ke) < 0.01 and np.sqrt(np.mean((sig - ks) ** 2)) < 0.1 for ke, ks in kept):
            continue
        kept.append((e, sig))
    low = kept[0][0]
    return m, ids[0], low, [e - low for e, _ in kept if e - low <= window]


def write_job(name, m, cid, window):
    d = os.path.join(JOBS, name + ".qmol_Fld")
    os.makedirs(d, exist_ok=True)
    pos = m.GetConformer(cid).GetPositions()
    lines = [KEYWORDS % window, name, "0 1"]
    for a, x in zip(m.GetAtoms(), pos):
        lines.append("%d %.6f %.6f %.6f" % (a.GetAtomicNum(), x[0], x[1], x[2]))
    lines.append("ENDCART")
    lines.append("HESSIAN")
    types = ["0"] * m.GetNumAtoms()
    for i in range(0, len(types), 12):
        lines.append(" ".join(types[i:i + 12]))
    for b in m.GetBonds():
        lines.append("%d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
    lines.append("ENDHESS")
    with open(os.path.join(d, "input"), "w") as f:
        f.write("\n".join(lines) + "\n")


# Stereocentres that a search must keep: job directories only, with their CIP labels printed.
STEREO = [
    ("ibuprofen", "CC(C)Cc1ccc(cc1)[C@H](C)C(=O)O"),
    ("methylcyclohexanol", "C[C@H]1CCCC[C@H]1O"),
]
STEREO_KEYWORDS = "CONFANAL MMFF94 LONGVDW POSTSOLVENT=NONE SAVEINPROPARC=3 SEARCHMETHOD=MC MAXITER=8 CONFSEED=4"


def main():
    for name, smi in STEREO:
        m = Chem.AddHs(Chem.MolFromSmiles(smi))
        AllChem.EmbedMolecule(m, randomSeed=42)
        Chem.AssignStereochemistryFrom3D(m)
        Chem.Kekulize(m, clearAromaticFlags=True)
        write_job(name, m, -1, 10)
        path = os.path.join(JOBS, name + ".qmol_Fld", "input")
        text = open(path).read().split("\n", 1)
        open(path, "w").write(STEREO_KEYWORDS + "\n" + text[1])
        print(name, [(a.GetIdx(), a.GetProp("_CIPCode")) for a in m.GetAtoms() if a.HasProp("_CIPCode")])
    for name, smi, window in MOLECULES:
        m, cid, low, rel = ensemble(smi, window)
        start = Chem.Mol(m)
        AllChem.EmbedMolecule(start, randomSeed=42)
        write_job(name, start, -1, window)
        print('{"%s", %.6f, {%s}},' % (name, low, ", ".join("%.6f" % r for r in rel)))


if __name__ == "__main__":
    main()
