#!/usr/bin/python3
# psi4 run directly on the jobs of tests/e2e/engines (tests/e2e/engines/psi4_engine_reference.inc):
# energies, final geometries, Mulliken charges, Hessians and dipole derivatives, each in our own
# basis exported by qv_scf_basis_export (psi4's own for cc-pVDZ), at the start geometry the engine reads (the deck's
# Angstrom times our bohr factor).
# Run from the repository root after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/engines/psi4_engine_reference.py \
#       <build dir>
# (psi4's optimiser talks on standard output: the table goes to the file itself).
# Settings: bohr, nocom, noreorient, symmetry as found, scf_type pk, guess core, e_convergence 1e-10,
# d_convergence 1e-8, MP2 conventional and frozen core, optimisations g_convergence gau_tight,
# Hessians and dipole derivatives by central differences of psi4's analytic gradients and SCF
# dipoles, 0.005 bohr in each Cartesian coordinate (the frequency method the engine keeps).
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
OUT = "tests/e2e/engines/psi4_engine_reference.inc"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
BOHR = 1.8897259885789233
SYM = {1: "H", 7: "N", 8: "O"}

# Angstrom, as in the decks of the tests.
MOLS = {
    "water": (0, 1, [(8, 0.0, 0.0, 0.117790), (1, 0.0, 0.755453, -0.471161), (1, 0.0, -0.755453, -0.471161)]),
    "ammonia": (0, 1, [(7, 0.0, 0.0, 0.116489), (1, 0.0, 0.939731, -0.271808), (1, 0.813831, -0.469865, -0.271808),
                       (1, -0.813831, -0.469865, -0.271808)]),
    "amidogen": (0, 2, [(7, 0.0, 0.0, 0.142000), (1, 0.0, 0.802000, -0.497000), (1, 0.0, -0.802000, -0.497000)]),
}

# (program, words, molecule, psi4 method, reference, basis, optimise, frequencies)
CASES = [
    ("qv_kelvo", "SOPT B3LYP 6-31G*", "water", "b3lyp", "rks", "6-31G*", False, False),
    ("qv_kelvo", "OPT B3LYP 6-31G*", "ammonia", "b3lyp", "rks", "6-31G*", True, False),
    ("qv_kelvo", "OPT B3LYP 6-31G* FREQ", "water", "b3lyp", "rks", "6-31G*", True, True),
    ("qv_kelvo", "SOPT MP2 6-31G*", "water", "mp2", "rhf", "6-31G*", False, False),
    ("qv_kelvo", "SOPT HF 6-31+G* FREQ", "ammonia", "scf", "rhf", "6-31+G*", False, True),
    ("qv_kelvo", "OPT HF 3-21G FREQ", "water", "scf", "rhf", "3-21G", True, True),
    ("qv_kelvo", "SOPT UB3LYP 6-31G*", "amidogen", "b3lyp", "uks", "6-31G*", False, False),
    ("Quorvel_LDFT", "SOPT SVWN DN* SMALLMOLECULE", "water", "svwn", "rks", "6-31G*", False, False),
    ("qv_kelvo", "SOPT HF CC-PVDZ", "water", "scf", "rhf", "cc-pvdz", False, False),
]


def export(basis, zs):
    return subprocess.run([EXPORT, basis] + [str(z) for z in zs], check=True, capture_output=True, text=True).stdout


def geometry(charge, mult, atoms):
    lines = ["units bohr", "nocom", "noreorient", "%d %d" % (charge, mult)]
    for z, x, y, w in atoms:
        lines.append("%s %.12f %.12f %.12f" % (SYM[z], x * BOHR, y * BOHR, w * BOHR))
    return "\n".join(lines)


def dipole(wfn):
    psi4.oeprop(wfn, "DIPOLE")
    return np.array([psi4.core.variable("CURRENT DIPOLE " + c) for c in "XYZ"]) / psi4.constants.dipmom_au2debye


def run(case):
    program, words, name, method, reference, basis, optimise, freq = case
    charge, mult, atoms = MOLS[name]
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    mol = psi4.geometry(geometry(charge, mult, atoms))
    opts = {}
    if basis.startswith("cc-"):  # psi4's own basis, as the engine asks for it
        psi4.set_options({"basis": basis})
    else:
        block = export(basis, [a[0] for a in atoms])
        psi4.basis_helper(block, name="qvown")
        opts["puream"] = block.startswith("spherical")
    opts.update({"scf_type": "pk", "reference": reference, "guess": "core",
            "e_convergence": 1e-10, "d_convergence": 1e-8, "maxiter": 200})
    if method == "mp2":
        opts.update({"mp2_type": "conv", "freeze_core": True})
    if optimise:
        opts.update({"g_convergence": "gau_tight", "geom_maxiter": 100})
    psi4.set_options(opts)
    if optimise:
        e, wfn = psi4.optimize(method, molecule=mol, return_wfn=True)
    else:
        e, wfn = psi4.energy(method, molecule=mol, return_wfn=True)
    xyz = np.array(mol.geometry()).reshape(-1)
    psi4.oeprop(wfn, "MULLIKEN_CHARGES")
    charges = np.array(wfn.atomic_point_charges())
    hess, dd = [], []
    if freq:
        n3 = len(xyz)
        h = np.zeros((n3, n3))
        d = np.zeros((n3, 3))
        for k in range(n3):
            grads, mu = [], []
            for s in (1, -1):
                x = xyz.copy()
                x[k] += s * 0.005
                mol.set_geometry(psi4.core.Matrix.from_array(x.reshape(-1, 3)))
                mol.update_geometry()
                g, w = psi4.gradient(method, molecule=mol, return_wfn=True)
                grads.append(np.array(g).reshape(-1))
                mu.append(dipole(w))
            h[k] = (grads[0] - grads[1]) / 0.01
            d[k] = (mu[0] - mu[1]) / 0.01
        h = 0.5 * (h + h.T)
        hess = [h[i, j] for i in range(n3) for j in range(i + 1)]
        dd = d.reshape(-1).tolist()
    return e, xyz, charges, hess, dd


def values(v, fmt):
    return "{" + ", ".join(fmt % x for x in v) + "}"


psi4.core.be_quiet()
psi4.set_num_threads(4)
rows = ["// psi4 1.3.2 run directly (tests/reference/engines/psi4_engine_reference.py): our basis, pk, guess core,",
        "// e/d_convergence 1e-10/1e-8, MP2 conv frozen core, gau_tight, gradient and dipole differences 0.005 bohr."]
for case in CASES:
    e, xyz, q, hess, dd = run(case)
    rows.append('{"%s", "%s", "%s", %.10f,\n %s,\n %s,\n %s,\n %s},' % (
        case[0], case[1], case[2], e, values(xyz, "%.8f"), values(q, "%.8f"), values(hess, "%.9f"),
        values(dd, "%.9f")))
with open(OUT, "w") as f:
    f.write("\n".join(rows) + "\n")
