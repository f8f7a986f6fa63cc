#!/usr/bin/env python3
"""Reference per-atom volumes and areas for the volume tests (core/volume/tests/data).

Volumes: each atom's share of the union of spheres, the points whose power distance |x-c|^2-r^2 to
it is least, integrated along rays from its centre (Gauss-Legendre in cos(theta) x uniform phi).
Areas: Debian freesasa 2.1.2, Lee-Richards, probe 1e-9, radii from occupancy, 4000 slices.
Molecules: RDKit ETKDGv3 (seed 7) + MMFF94, coordinates rounded to 0.001 A so that the PDB the
area program reads carries the same atoms. Run with /usr/bin/python3 (numpy, RDKit).
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "..", "core", "volume", "tests", "data", "volume_reference.txt")
RADII = {"H": 1.20, "C": 1.70, "N": 1.55, "O": 1.52, "F": 1.47, "S": 1.80, "Cl": 1.75, "P": 1.80,
         "Br": 1.85}
DRUGS = [
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
    ("ibuprofen", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("nicotine", "CN1CCCC1c1cccnc1"),
    ("metformin", "CN(C)C(=N)N=C(N)N"),
    ("diazepam", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21"),
    ("fluoxetine", "CNCCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1"),
    ("naproxen", "COc1ccc2cc(ccc2c1)C(C)C(=O)O"),
    ("lidocaine", "CCN(CC)CC(=O)Nc1c(C)cccc1C"),
    ("propranolol", "CC(C)NCC(O)COc1cccc2ccccc12"),
    ("sulfamethoxazole", "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1"),
    ("metronidazole", "Cc1ncc(n1CCO)[N+](=O)[O-]"),
    ("salbutamol", "CC(C)(C)NCC(O)c1ccc(O)c(CO)c1"),
    ("atenolol", "CC(C)NCC(O)COc1ccc(CC(N)=O)cc1"),
    ("theophylline", "Cn1c2nc[nH]c2c(=O)n(C)c1=O"),
    ("phenobarbital", "CCC1(c2ccccc2)C(=O)NC(=O)NC1=O"),
    ("chlorpromazine", "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"),
    ("warfarin", "CC(=O)CC(c1ccccc1)c1c(O)c2ccccc2oc1=O"),
    ("captopril", "CC(CS)C(=O)N1CCCC1C(=O)O"),
]


def ray_volumes(c, r, nt=400, nphi=800):
    """Per-atom volumes of the least-power-distance partition of the union."""
    x, wx = np.polynomial.legendre.leggauss(nt)
    phi = (np.arange(nphi) + 0.5) * (2 * math.pi / nphi)
    ct = np.repeat(x, nphi)
    st = np.sqrt(1 - ct * ct)
    ph = np.tile(phi, nt)
    w = np.repeat(wx, nphi) * (2 * math.pi / nphi)
    om = np.stack([st * np.cos(ph), st * np.sin(ph), ct], axis=1)
    out = []
    for i in range(len(r)):
        t0 = np.zeros(len(w))
        t1 = np.full(len(w), r[i])
        for j in range(len(r)):
            if j == i:
                continue
            dv = c[j] - c[i]
            d2 = dv @ dv
            if d2 >= (r[i] + r[j]) ** 2:
                continue
            a = 2 * (om @ dv)
            b = d2 - r[j] ** 2 + r[i] ** 2
            with np.errstate(divide="ignore", invalid="ignore"):
                lim = b / a
            pos = a > 0
            neg = a < 0
            t1 = np.where(pos, np.minimum(t1, lim), t1)
            t0 = np.where(neg, np.maximum(t0, lim), t0)
            if b < 0:
                t1 = np.where(a == 0, -1.0, t1)
        seg = np.where(t1 > t0, (t1 ** 3 - t0 ** 3) / 3, 0.0)
        out.append(float(w @ seg))
    return out


def freesasa_areas(c, r):
    with tempfile.TemporaryDirectory() as tmp:
        pdb = os.path.join(tmp, "m.pdb")
        with open(pdb, "w") as f:
            for i, (p, ri) in enumerate(zip(c, r)):
                f.write("HETATM%5d  C%-2s LIG A   1    %8.3f%8.3f%8.3f%6.2f  0.00           C\n"
                        % (i + 1, (i + 1) % 100, p[0], p[1], p[2], ri))
            f.write("END\n")
        res = subprocess.run(["freesasa", "--lee-richards", "--resolution=4000",
                              "--probe-radius=0.000000001", "--radius-from-occupancy", "--hetatm",
                              "--hydrogen", "--format=json", "--depth=atom", pdb],
                             check=True, capture_output=True, text=True).stdout
    areas = []
    for chain in json.loads(res)["results"][0]["structure"][0]["chains"]:
        for resd in chain["residues"]:
            for atom in resd["atoms"]:
                areas.append(atom["area"])
    assert len(areas) == len(r)
    return areas


def tetra(s):
    return [(s, s, s), (s, -s, -s), (-s, s, -s), (-s, -s, s)]


def clusters():
    rng = np.random.default_rng(20261219)
    cases = [
        ("three", [(0, 0, 0), (1.6, 0, 0), (0.7, 1.3, 0.2)], [1.5, 1.2, 1.4]),
        ("four", [(0, 0, 0), (1.5, 0.2, 0), (0.6, 1.4, 0.1), (0.5, 0.5, 1.3)], [1.4, 1.2, 1.3, 1.5]),
        ("near_tangent", [(0, 0, 0), (2.999, 0, 0), (1.5, 1.9, 0)], [1.5, 1.5, 1.2]),
        ("collinear", [(0, 0, 0), (1.2, 0, 0), (2.4, 0, 0), (3.6, 0, 0)], [1.0, 1.1, 1.0, 1.2]),
        ("tetra_corner", [tuple(0.8 / math.sqrt(3) * np.array(p)) for p in tetra(1)], [1.0] * 4),
        ("caged", [(0, 0, 0), (1.4, 0, 0), (-1.4, 0, 0), (0, 1.4, 0), (0, -1.4, 0), (0, 0, 1.4),
                   (0, 0, -1.4)], [0.8] + [1.5] * 6),
    ]
    for k in range(3):
        n = 14
        c = rng.uniform(-2.5, 2.5, size=(n, 3))
        r = rng.uniform(1.2, 1.9, size=n)
        cases.append(("random%d" % (k + 1), [tuple(p) for p in c], list(r)))
    return cases


def drugs():
    from rdkit import Chem
    from rdkit.Chem import AllChem
    out = []
    for name, smi in DRUGS:
        m = Chem.AddHs(Chem.MolFromSmiles(smi))
        p = AllChem.ETKDGv3()
        p.randomSeed = 7
        AllChem.EmbedMolecule(m, p)
        AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
        pos = m.GetConformer().GetPositions()
        out.append((name, [tuple(x) for x in pos], [RADII[a.GetSymbol()] for a in m.GetAtoms()]))
    return out


def main():
    lines = ["# Per-atom volumes: ray integral of the least-power-distance partition (Gauss-Legendre",
             "# 400 x 800 directions); areas: freesasa 2.1.2 Lee-Richards, probe 1e-9, 4000 slices.",
             "# Made by tests/reference/volume/make_volume_reference.py. Per case: name, atom count,",
             "# then x y z radius volume area per atom."]
    for name, c, r in clusters() + drugs():
        c = np.round(np.array(c, dtype=float), 3)
        r = [round(float(v), 2) for v in r]
        vols = ray_volumes(c, np.array(r))
        areas = freesasa_areas(c, r)
        lines.append("case %s %d" % (name, len(r)))
        for p, ri, v, a in zip(c, r, vols, areas):
            lines.append("%.3f %.3f %.3f %.2f %.10f %.10f" % (p[0], p[1], p[2], ri, v, a))
        print(name, len(r), file=sys.stderr)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
