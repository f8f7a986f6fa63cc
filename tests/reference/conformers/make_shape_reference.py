#!/usr/bin/env python3
"""Reference molecular volumes and areas for qv_conf's conformer shape (built-in radii by element).

Volumes: ray integral of the least-power-distance partition (tests/reference/volume).
Areas: Debian freesasa 2.1.2, Lee-Richards, probe 1e-9, 4000 slices, radii from occupancy (4 decimals).
Polar area: N, O and hydrogens bonded to them. Molecules: RDKit ETKDGv3 (seed 7) + MMFF94,
coordinates rounded to 0.001 A. Run with /usr/bin/python3 (numpy, RDKit).
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "volume"))
from make_volume_reference import ray_volumes  # noqa: E402

OUT = os.path.join(HERE, "..", "..", "..", "programs", "conformers", "tests", "data", "shape_reference.txt")
# qv's built-in van der Waals radii for these elements (core/chem/src/vdw_radii.cpp).
RADII = {1: 1.2, 6: 1.92, 7: 1.55, 8: 1.52, 9: 1.5138, 15: 1.8657, 16: 1.8153, 17: 1.782, 35: 1.8855}
MOLECULES = [
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("diazepam", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21"),
    ("fluoxetine", "CNCCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1"),
    ("sulfamethoxazole", "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1"),
    ("metronidazole", "Cc1ncc(n1CCO)[N+](=O)[O-]"),
    ("chlorpromazine", "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"),
    ("captopril", "CC(CS)C(=O)N1CCCC1C(=O)O"),
    ("bromazepam", "O=C1CN=C(c2ccccn2)c2cc(Br)ccc2N1"),
    ("trimethylphosphate", "COP(=O)(OC)OC"),
]


def freesasa_areas(c, r):
    with tempfile.TemporaryDirectory() as tmp:
        pdb = os.path.join(tmp, "m.pdb")
        with open(pdb, "w") as f:
            for i, (p, ri) in enumerate(zip(c, r)):
                f.write("HETATM%5d  C%-2s LIG A   1    %8.3f%8.3f%8.3f%6.4f  0.00           C\n"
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


def main():
    from rdkit import Chem
    from rdkit.Chem import AllChem
    lines = ["# Conformer shape with qv's built-in radii: volume (ray integral), area (freesasa 2.1.2",
             "# Lee-Richards, probe 1e-9, 4000 slices), polar area (N, O, their H).",
             "# Made by tests/reference/conformers/make_shape_reference.py. Per molecule:",
             "# name atoms bonds volume area polar; then element x y z per atom; then a b (0-based) per bond."]
    for name, smi in MOLECULES:
        m = Chem.AddHs(Chem.MolFromSmiles(smi))
        p = AllChem.ETKDGv3()
        p.randomSeed = 7
        AllChem.EmbedMolecule(m, p)
        AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
        c = np.round(m.GetConformer().GetPositions(), 3)
        z = [a.GetAtomicNum() for a in m.GetAtoms()]
        r = [RADII[k] for k in z]
        vols = ray_volumes(c, np.array(r))
        areas = freesasa_areas(c, r)
        polar = 0.0
        for a in m.GetAtoms():
            i = a.GetIdx()
            if z[i] in (7, 8) or (z[i] == 1 and a.GetNeighbors()[0].GetAtomicNum() in (7, 8)):
                polar += areas[i]
        bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in m.GetBonds()]
        lines.append("%s %d %d %.6f %.6f %.6f" % (name, len(z), len(bonds), sum(vols), sum(areas), polar))
        for k, p3 in zip(z, c):
            lines.append("%d %.3f %.3f %.3f" % (k, p3[0], p3[1], p3[2]))
        for a, b in bonds:
            lines.append("%d %d" % (a, b))
        print(name, len(z), sum(vols), sum(areas), file=sys.stderr)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
