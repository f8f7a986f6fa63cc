#!/usr/bin/python3
# Writes backend/abinitio/scf/engine/tests/psi4_scf_energies.inc: RHF and UHF energies (and
# <S**2> of the UHF cases) of a table of small molecules, from psi4, each with psi4's published
# basis and with our own basis exported as a psi4 basis block (qv_scf_basis_export).
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/scf/psi4_scf_energies.py \
#       <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, puream as our basis (pure d in the 6-311G family), scf_type pk, no density fitting
# guess, e_convergence 1e-12, d_convergence 1e-10.
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/abinitio/scf/engine/tests/psi4_scf_energies.inc"

SCFTYPE = "pk"
SYM = {1: "H", 6: "C", 7: "N", 8: "O"}

# Molecules in bohr (the same coordinates as the test's table).
MOLS = {
    "water": [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)],
    "hydroxyl": [(8, 0.0, 0.0, 0.0), (1, 0.0, 0.0, 1.8324)],
    "amidogen": [(7, 0.0, 0.0, 0.2837), (1, 0.0, 1.5193, -0.9849), (1, 0.0, -1.5193, -0.9849)],
    "methylene": [(6, 0.0, 0.0, 0.1953), (1, 0.0, 1.8800, -0.5859), (1, 0.0, -1.8800, -0.5859)],
    "ethylene": [(6, 0.0, 0.0, 1.2652), (6, 0.0, 0.0, -1.2652), (1, 0.0, 1.7554, 2.3289),
                 (1, 0.0, -1.7554, 2.3289), (1, 0.0, 1.7554, -2.3289), (1, 0.0, -1.7554, -2.3289)],
    # bench/molecules/glycine.xyz in bohr: a rough geometry whose core guess is hard to converge.
    "glycine": [(7, -1.2472, 0.5858, -2.4188), (6, -0.9638, -1.0960, -0.2268), (6, 1.4173, -0.5102, 1.2661),
                (8, 2.7023, -2.0220, 2.4566), (8, 1.9842, 1.9842, 1.3228), (1, -3.0614, 0.5291, -3.0425),
                (1, -0.9449, 2.4000, -1.8141), (1, -2.5889, -0.8882, 1.0393), (1, -0.8693, -3.0425, -0.9071),
                (1, 3.5527, 2.0598, 2.3244)],
}

# (molecule, basis, charge, multiplicity)
CASES = [
    ("water", "STO-3G", 0, 1),
    ("water", "3-21G", 0, 1),
    ("water", "6-31G*", 0, 1),
    ("water", "6-31G**", 0, 1),
    ("water", "6-311G**", 0, 1),
    ("ethylene", "6-31G*", 0, 1),
    ("hydroxyl", "STO-3G", 0, 2),
    ("hydroxyl", "6-31G*", 0, 2),
    ("amidogen", "3-21G", 0, 2),
    ("methylene", "6-31G**", 0, 3),
    ("hydroxyl", "6-311G**", 0, 2),
    ("glycine", "3-21G", 0, 1),
]


def geometry(atoms, charge, mult):
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    for z, x, y, w in atoms:
        lines.append("%s %.10f %.10f %.10f" % (SYM[z], x, y, w))
    return "\n".join(lines)


def export(mol, basis):
    return subprocess.run([EXPORT, basis] + [str(a[0]) for a in MOLS[mol]], check=True,
                          capture_output=True, text=True).stdout


def run(mol, basis, charge, mult, own):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    atoms = MOLS[mol]
    psi4.geometry(geometry(atoms, charge, mult))
    if own:
        psi4.basis_helper(export(mol, basis), name="qvown")
    else:
        psi4.set_options({"basis": basis.lower()})
    psi4.set_options({"puream": export(mol, basis).startswith("spherical"), "scf_type": SCFTYPE, "reference": "rhf" if mult == 1 else "uhf",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "guess": "core",
                      "maxiter": 200})
    e, wfn = psi4.energy("scf", return_wfn=True)
    s2 = 0.0
    if mult > 1:
        S = np.asarray(wfn.S())
        na, nb = wfn.nalpha(), wfn.nbeta()
        Ca = np.asarray(wfn.Ca())[:, :na]
        Cb = np.asarray(wfn.Cb())[:, :nb]
        sz = (na - nb) / 2.0
        s2 = sz * (sz + 1) + nb - np.sum((Ca.T @ S @ Cb) ** 2)
    return e, s2


psi4.core.be_quiet()
rows = []
for mol, basis, charge, mult in CASES:
    pub, _ = run(mol, basis, charge, mult, False)
    own, s2 = run(mol, basis, charge, mult, True)
    rows.append('{"%s", "%s", %d, %d, %.12f, %.12f, %.8f},' % (mol, basis, charge, mult, pub, own, s2))
    print(rows[-1], flush=True)
with open(OUT, "w") as f:
    f.write("// psi4 1.3.2 (tests/reference/scf/psi4_scf_energies.py): pk, puream as our basis, c1, tight.\n")
    f.write("\n".join(rows) + "\n")
