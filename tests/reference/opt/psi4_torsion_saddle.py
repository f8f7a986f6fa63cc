#!/usr/bin/python3
# The saddle of propene's methyl turn from psi4 (optking, opt_type ts from its own Hessian), with
# our own basis exported as a psi4 basis block (qv_scf_basis_export), and its harmonic wavenumbers
# there (imaginary ones negative), for the torsional saddle searches of the frequency tests.
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/opt/psi4_torsion_saddle.py <build dir>
# Settings: the start of tests/e2e/abinitio/ts_propene_plane.qmol_Fld in Angstrom, nocom,
# noreorient, symmetry c1, scf_type pk, e/d_convergence 1e-10, g_convergence gau_verytight,
# full_hess_every 0; wavenumbers from psi4's Hessian at the end, masses of the most common isotopes.
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
DECK = "tests/e2e/abinitio/ts_propene_plane.qmol_Fld/input"
Z = {"H": 1, "C": 6}
MASS = {"H": 1.00782503, "C": 12.0}

with open(DECK) as f:
    rows = [l.split() for l in f.read().splitlines()[3:]]
atoms = [(r[0], float(r[1]), float(r[2]), float(r[3])) for r in rows[:rows.index(["ENDCART"])]]

psi4.core.be_quiet()
psi4.set_memory("1 GB")
m = psi4.geometry("\n".join(["units angstrom", "nocom", "noreorient", "symmetry c1", "0 1"] +
                            ["%s %.6f %.6f %.6f" % a for a in atoms]))
block = subprocess.run([EXPORT, "3-21G"] + [str(Z[a[0]]) for a in atoms], check=True, capture_output=True,
                       text=True).stdout
psi4.basis_helper(block, name="qvown")
psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "e_convergence": 1e-10,
                  "d_convergence": 1e-10, "g_convergence": "gau_verytight", "geom_maxiter": 100,
                  "opt_type": "ts", "full_hess_every": 0})
e = psi4.optimize("scf", molecule=m)
x = np.asarray(m.geometry())
h = np.asarray(psi4.hessian("scf", molecule=m))
w = np.sqrt(np.repeat([MASS[a[0]] for a in atoms], 3))
n = len(atoms)
# Translations and rotations projected out of the mass-weighted Hessian.
masses = w[::3] ** 2
centre = (x * masses[:, None]).sum(0) / masses.sum()
d = []
for k in range(3):
    t = np.zeros((n, 3))
    t[:, k] = 1.0
    d.append((t * w.reshape(n, 3)).ravel())
    e_k = np.zeros(3)
    e_k[k] = 1.0
    d.append((np.cross(e_k, x - centre) * w.reshape(n, 3)).ravel())
q, s, _ = np.linalg.svd(np.array(d).T, full_matrices=False)
p = np.eye(3 * n) - q @ q.T
values = np.linalg.eigvalsh(p @ (h / np.outer(w, w)) @ p)
waves = sorted(np.sign(v) * np.sqrt(abs(v)) * 5140.48714 for v in values if abs(v) > 1e-6)
print("// propene methyl-turn saddle, RHF/3-21G: energy, wavenumbers (cm-1, imaginary negative)")
print("%.10f" % e)
print(", ".join("%.2f" % v for v in waves))
