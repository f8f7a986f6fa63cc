#!/usr/bin/python3
# Writes the benchmark's package: a 100-atom molecule (RDKit ETKDG seed 11, MMFF94) with a density
# surface and the potential mapped, in the graphics back end's surface file. The density is a
# promolecule (a Slater-like exp(-2r/r_vdw) a heavy atom) cut at 0.002 by scikit-image
# marching_cubes on a 0.2 Angstrom grid; values are the Coulomb potential of the Gasteiger charges
# (kcal/mol). Usage: make_package.py OUT_FOLDER QV_MOLCONV
import os
import struct
import subprocess
import sys

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from skimage import measure

out, molconv = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
# 100 atoms: a peptide-like chain with S, halogens and a charge.
smiles = "CCC(C)CC(NC(=O)C(Cc1ccc(Cl)cc1)NC(=O)C(CCSC)NC(=O)C(N)Cc1ccc(F)cc1)C(=O)NC(CCC(=O)[O-])C(=O)OC"
mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
AllChem.EmbedMolecule(mol, randomSeed=11)
AllChem.MMFFOptimizeMolecule(mol)
AllChem.ComputeGasteigerCharges(mol)
n = mol.GetNumAtoms()
pos = mol.GetConformer().GetPositions()
z = np.array([a.GetAtomicNum() for a in mol.GetAtoms()])
q = np.array([float(a.GetProp("_GasteigerCharge")) for a in mol.GetAtoms()])
sdf = os.path.join(out, "molecule.sdf")
Chem.MolToMolFile(mol, sdf)
rvdw = {1: 1.1, 6: 1.7, 7: 1.55, 8: 1.52, 9: 1.47, 16: 1.8, 17: 1.75}
step = 0.2
lo, hi = pos.min(axis=0) - 4, pos.max(axis=0) + 4
axes = [np.arange(lo[k], hi[k], step) for k in range(3)]
X, Y, Z = np.meshgrid(*axes, indexing="ij")
rho = np.zeros(X.shape)
for (x, y, zz), zi in zip(pos, z):
    r = np.sqrt((X - x) ** 2 + (Y - y) ** 2 + (Z - zz) ** 2)
    rho += zi * np.exp(-2.0 * r / rvdw[int(zi)]) / 8.0
verts, faces, normals, _ = measure.marching_cubes(rho, 0.002, spacing=(step,) * 3)
verts += lo
d = np.linalg.norm(verts[:, None, :] - pos[None, :, :], axis=2)
values = 332.06 * (q[None, :] / np.maximum(d, 0.3)).sum(axis=1)

def be_i(*v): return struct.pack(">%di" % len(v), *v)
def be_f(a): return np.asarray(a, dtype=">f4").ravel().tobytes()

data = b"su_march".ljust(30, b"\0") + b"promolecule 0.002 bench".ljust(30, b" ")
data += be_i(n) + be_i(*z.tolist()) + be_f(pos)
# The back end's indexed strips: each triangle its length 3 and its three vertex numbers.
field = np.concatenate([np.full((len(faces), 1), 3), faces], axis=1).ravel().tolist()
data += be_i(len(field)) + be_i(*field) + be_i(len(verts)) + be_f(verts) + be_f(-normals) + be_f(values)
with open(os.path.join(out, "gr_request.1"), "wb") as f:
    f.write(data)
pkg = os.path.join(out, "molecule")
subprocess.run([molconv, "--keywords", "HF 3-21G", "--out", "QINP", sdf, pkg], check=True)
os.replace(os.path.join(out, "gr_request.1"), os.path.join(pkg, "gr_request.1"))
with open(os.path.join(pkg, "info"), "w") as f:
    f.write("surface=density property=potential value=0.002 resolution=Medium completed\ngr_request.1\n")
print(pkg, n, "atoms", len(faces), "triangles")
