#!/usr/bin/python3
# Writes backend/graphics/evaluate/tests/psi4_grids/accessible_drugs.txt: five drugs and a
# peptide (RDKit ETKDGv3 seed 42, MMFF94 optimised, all hydrogens; Angstrom), each with freesasa's
# solvent-accessible area at our built-in radii (core/chem/src/vdw_radii.cpp), Lee-Richards with
# 1000 slices per atom, probe 1.4 Angstrom, and the volume the same spheres enclose (rows of
# exact chord unions on a 0.01 Angstrom square mesh, numpy). Run from the top folder:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/freesasa_accessible_drugs.py
import re

import freesasa
import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem

OUT = "backend/graphics/evaluate/tests/psi4_grids/accessible_drugs.txt"
PROBE = 1.4
MOLECULES = [
    ("cyclophosphamide", "ClCCN(CCCl)P1(=O)NCCCO1"),
    ("haloperidol_cation", "OC1(CC[NH+](CCCC(=O)c2ccc(F)cc2)CC1)c1ccc(Cl)cc1"),
    ("bromazepam", "Brc1ccc2NC(=O)CN=C(c3ccccn3)c2c1"),
    ("thyroxine_zwitterion", "[NH3+][C@@H](Cc1cc(I)c(Oc2cc(I)c(O)c(I)c2)c(I)c1)C(=O)[O-]"),
    ("sulfamethoxazole_anion", "Cc1cc([N-]S(=O)(=O)c2ccc(N)cc2)no1"),
    ("leu_enkephalin", "[NH3+][C@@H](Cc1ccc(O)cc1)C(=O)NCC(=O)NCC(=O)N[C@@H](Cc1ccccc1)C(=O)N[C@@H](CC(C)C)C(=O)[O-]"),
]

text = open("core/chem/src/vdw_radii.cpp").read()
table = [float(v) for v in re.findall(r"[0-9]+\.[0-9]+", text.split("kBuiltinVdwRadii[104] = {")[1].split("};")[0])]


def union_volume(xyz, radii, h=0.01):
    lo = (xyz - radii[:, None]).min(axis=0)
    hi = (xyz + radii[:, None]).max(axis=0)
    ys = np.arange(lo[1] + h / 2, hi[1], h)
    total = 0.0
    for z in np.arange(lo[2] + h / 2, hi[2], h):
        dz2 = radii**2 - (z - xyz[:, 2]) ** 2
        on = dz2 > 0
        if not on.any():
            continue
        c, r2 = xyz[on], dz2[on]
        half2 = r2[None, :] - (ys[:, None] - c[None, :, 1]) ** 2
        half = np.sqrt(np.clip(half2, 0, None))
        start = np.where(half2 > 0, c[None, :, 0] - half, np.inf)
        end = np.where(half2 > 0, c[None, :, 0] + half, -np.inf)
        order = np.argsort(start, axis=1)
        start = np.take_along_axis(start, order, axis=1)
        end = np.take_along_axis(end, order, axis=1)
        reach = np.maximum.accumulate(end, axis=1)
        before = np.concatenate([np.full((len(ys), 1), -np.inf), reach[:, :-1]], axis=1)
        piece = end - np.maximum(start, before)
        total += np.where(np.isfinite(piece) & (piece > 0), piece, 0).sum() * h * h
    return total


with open(OUT, "w") as f:
    f.write("# freesasa 2.1.0 (Debian python3-freesasa) Lee-Richards n-slices 1000, probe 1.4, built-in radii; "
            "volume: union of the probe-enlarged spheres, numpy chord rows at 0.01 A; "
            "RDKit 2022.09.3 ETKDGv3 seed 42 + MMFF94 geometry, Angstrom\n")
    for name, smiles in MOLECULES:
        m = Chem.AddHs(Chem.MolFromSmiles(smiles))
        p = AllChem.ETKDGv3()
        p.randomSeed = 42
        assert AllChem.EmbedMolecule(m, p) == 0
        AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
        conf = m.GetConformer()
        atoms = [(a.GetSymbol(), a.GetAtomicNum(), conf.GetAtomPosition(a.GetIdx())) for a in m.GetAtoms()]
        coords = [c for _, _, q in atoms for c in (round(q.x, 4), round(q.y, 4), round(q.z, 4))]
        radii = [table[z] for _, z, _ in atoms]
        params = freesasa.Parameters({"algorithm": freesasa.LeeRichards, "n-slices": 1000, "probe-radius": PROBE})
        area = freesasa.calcCoord(coords, radii, params).totalArea()
        volume = union_volume(np.array(coords).reshape(-1, 3), np.array(radii) + PROBE)
        f.write("molecule %s %s\n" % (name, smiles))
        f.write("area %.4f\n" % area)
        f.write("volume %.4f\n" % volume)
        f.write("atoms %d\n" % len(atoms))
        for i, (s, _, _) in enumerate(atoms):
            f.write("%s %.4f %.4f %.4f\n" % (s, coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]))
        print(name, len(atoms), area, volume, flush=True)
