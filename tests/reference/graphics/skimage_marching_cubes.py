#!/usr/bin/env python3
"""Reference isosurfaces for the marching-cubes tests (backend/graphics/isosurface/tests/data).

Program: scikit-image 0.19 (Debian python3-skimage), skimage.measure.marching_cubes(volume, level,
spacing=steps, method='lorensen'), gradient_direction 'descent', allow_degenerate True.
The volume is indexed [ix, iy, iz], so vertices come out as (x, y, z) offsets from the origin.
Fields are evaluated in double at x0 + i*dx and rounded to float32, the way the tests build them;
the random field's values are stored. The promolecules are sums of one Gaussian per atom of a
chlorinated sulfonamide, of cyclophosphamide and of protonated haloperidol (RDKit ETKDGv3 seed 7 +
MMFF94, centred, rounded to 0.001 A; the atoms with their widths are stored). Writes, per field: the welded vertices, the triangle count,
the enclosed volume (divergence theorem over the oriented triangles) and the area
(skimage.measure.mesh_surface_area). Run with /usr/bin/python3.
"""
import math
import os

import numpy as np
import skimage
from skimage import measure

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "..", "backend", "graphics", "isosurface", "tests", "data")


def sphere(x, y, z):
    return np.exp(-(x * x + y * y + z * z))


def torus(x, y, z):
    rho = np.sqrt(x * x + y * y)
    return np.exp(-((rho - 1.0) ** 2 + z * z) / 0.25)


def p_orbital(x, y, z):
    return z * np.exp(-np.sqrt(x * x + y * y + z * z))


# A promolecular field of a real molecule: one Gaussian per atom, width by element (Angstrom).
WIDTH = {"H": 0.9, "C": 1.2, "N": 1.15, "O": 1.1, "F": 1.05, "P": 1.5, "S": 1.45, "Cl": 1.4}

# name, SMILES, grid step (Angstrom)
MOLECULES = [
    ("promolecule", "CC1=CC(=NO1)NS(=O)(=O)C2=CC=C(Cl)C=C2", 0.3125),
    ("promolecule_cyclophosphamide", "O=P1(NCCCO1)N(CCCl)CCCl", 0.25),
    ("promolecule_haloperidol", "OC1(CC[NH+](CCCC(=O)c2ccc(F)cc2)CC1)c1ccc(Cl)cc1", 0.25),
]


def molecule_atoms(smiles):
    from rdkit import Chem
    from rdkit.Chem import AllChem
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 7
    AllChem.EmbedMolecule(mol, params)
    AllChem.MMFFOptimizeMolecule(mol)
    pos = mol.GetConformer().GetPositions()
    pos = pos - pos.mean(axis=0)
    return [(a.GetSymbol(), [round(float(c), 3) for c in p]) for a, p in zip(mol.GetAtoms(), pos)]


def promolecule(atoms):
    def f(x, y, z):
        total = np.zeros_like(x)
        for symbol, (ax, ay, az) in atoms:
            w = WIDTH[symbol]
            total = total + np.exp(-((x - ax) ** 2 + (y - ay) ** 2 + (z - az) ** 2) / (w * w))
        return total
    return f


# name, function, iso, origin, steps, counts
FIELDS = [
    ("sphere", sphere, math.exp(-1.25 ** 2), (-1.53125, -1.5390625, -1.546875), (0.125, 0.125, 0.125),
     (25, 25, 25)),
    ("sphere_unequal", sphere, math.exp(-1.25 ** 2), (-1.53125, -1.6953125, -1.4140625),
     (0.125, 0.1875, 0.09375), (25, 19, 31)),
    ("torus", torus, math.exp(-0.45 ** 2 / 0.25), (-1.515625, -1.5078125, -0.5234375),
     (0.0625, 0.0625, 0.0625), (51, 51, 19)),
    ("p_orbital", p_orbital, 0.1, (-3.0, -3.0, -1.0), (0.25, 0.25, 0.25), (25, 25, 23)),
]


def promolecule_field(name, atoms, step):
    lo = np.min([p for _, p in atoms], axis=0) - 3.0
    hi = np.max([p for _, p in atoms], axis=0) + 3.0
    origin = tuple(float(np.floor(v / step) * step + step / 8) for v in lo)
    counts = tuple(int(np.ceil((hi[a] - origin[a]) / step)) + 1 for a in range(3))
    return (name, promolecule(atoms), 0.5, origin, (step, step, step), counts)


def grid_values(f, origin, steps, counts):
    ax = [origin[a] + np.arange(counts[a], dtype=np.float64) * steps[a] for a in range(3)]
    X, Y, Z = np.meshgrid(ax[0], ax[1], ax[2], indexing="ij")
    return f(X, Y, Z).astype(np.float32)


def write(name, vol, iso, origin, steps, stored_values=False, atoms=None):
    verts, faces, _, _ = measure.marching_cubes(vol, level=iso, spacing=steps, method="lorensen")
    verts = verts.astype(np.float64) + np.array(origin)
    tri = verts[faces]
    volume = abs(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2])).sum() / 6.0)
    area = measure.mesh_surface_area(verts, faces)
    with open(os.path.join(OUT, "skimage_%s.txt" % name), "w") as out:
        out.write("# scikit-image %s measure.marching_cubes method=lorensen spacing=steps "
                  "gradient_direction=descent; volume by divergence, area mesh_surface_area\n"
                  % skimage.__version__)
        out.write("iso %.9g\n" % iso)
        out.write("origin %.17g %.17g %.17g\n" % tuple(origin))
        out.write("steps %.17g %.17g %.17g\n" % tuple(steps))
        out.write("counts %d %d %d\n" % vol.shape)
        out.write("triangles %d\nvolume %.12g\narea %.12g\n" % (len(faces), volume, area))
        if atoms:
            out.write("atoms %d\n" % len(atoms))
            for symbol, p in atoms:
                out.write("%s %.3f %.3f %.3f %.3f\n" % (symbol, WIDTH[symbol], p[0], p[1], p[2]))
        if stored_values:
            flat = vol.transpose(2, 1, 0).ravel()  # x fastest
            out.write("values %d\n" % flat.size)
            for i in range(0, flat.size, 8):
                out.write(" ".join("%.9g" % v for v in flat[i:i + 8]) + "\n")
        out.write("vertices %d\n" % len(verts))
        for v in verts:
            out.write("%.9g %.9g %.9g\n" % tuple(v))
    print(name, len(verts), len(faces), volume, area)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, f, iso, origin, steps, counts in FIELDS:
        write(name, grid_values(f, origin, steps, counts), iso, origin, steps)
    for molecule, smiles, step in MOLECULES:
        atoms = molecule_atoms(smiles)
        name, f, iso, origin, steps, counts = promolecule_field(molecule, atoms, step)
        write(name, grid_values(f, origin, steps, counts), iso, origin, steps, atoms=atoms)
    rng = np.random.default_rng(20261229)
    vol = rng.random((16, 16, 16)).astype(np.float32)
    write("random", vol, 0.5, (0.0, 0.0, 0.0), (1.0, 1.0, 1.0), stored_values=True)


if __name__ == "__main__":
    main()
