#!/usr/bin/python3
# Writes backend/abinitio/gradient/tests/psi4_gradients.inc (bases of s and L shells) and
# psi4_gradients_d.inc (bases with d shells): analytic SCF gradients (RHF and UHF) of the gradient
# tests' molecules, from psi4 with our own basis exported as a psi4 basis block
# (qv_scf_basis_export), and the SCF energy of each.
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/gradient/psi4_gradients.py \
#       <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, puream as our basis, scf_type pk, the guess of
# the row (the core guess puts OH in an excited state, the SAD guess in its ground state),
# e_convergence 1e-10, d_convergence 1e-10.
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/abinitio/gradient/tests/psi4_gradients.inc"
OUT_D = "backend/abinitio/gradient/tests/psi4_gradients_d.inc"

SYM = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 17: "Cl"}

# Molecules in bohr (the same coordinates as gradient_test_support.h).
MOLS = {
    "water": [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)],
    "hydroxyl": [(8, 0.0, 0.0, 0.0), (1, 0.0, 0.0, 1.8324)],
    "methylene": [(6, 0.0, 0.0, 0.1953), (1, 0.0, 1.8800, -0.5859), (1, 0.0, -1.8800, -0.5859)],
    "ethylene": [(6, 0.0, 0.0, 1.2652), (6, 0.0, 0.0, -1.2652), (1, 0.0, 1.7554, 2.3289),
                 (1, 0.0, -1.7554, 2.3289), (1, 0.0, 1.7554, -2.3289), (1, 0.0, -1.7554, -2.3289)],
    "ammonia": [(7, 0.0, 0.0, 0.2217), (1, 1.7720, 0.0, -0.4113), (1, -0.8860, 1.5345970155, -0.4113),
                (1, -0.8860, -1.5345970155, -0.4113)],
    "hcn": [(1, 0.0, 0.0, -3.0600), (6, 0.0, 0.0, -1.0440), (7, 0.0, 0.0, 1.1470)],
    "nhfcl": [(7, 0.0512, 0.1034, -0.0420), (1, 1.9012, 0.2876, 0.3150), (9, -0.8120, 2.4210, 0.1230),
              (17, -0.7020, -1.4180, 2.6710)],
    "vinyl": [(6, 0.0, 0.0, 0.0), (6, 2.4700, 0.1200, 0.0300), (1, -1.0500, 1.7400, 0.1100),
              (1, -1.1200, -1.6900, -0.2200), (1, 3.6500, -1.5300, 0.3100)],
    "formaldehyde": [(6, 0.0, 0.0, -1.0060), (8, 0.0, 0.0, 1.2730), (1, 0.0, 1.7700, -2.1030),
                     (1, 0.0, -1.7700, -2.1030)],
    "h2o2": [(8, -0.0510, 1.3690, -0.1160), (8, 0.0420, -1.3680, 0.1120), (1, 1.6200, 1.6900, 0.7500),
             (1, -1.2800, -1.6500, 1.3700)],
    "ch3cl": [(6, 0.0, 0.0, -2.1200), (17, 0.0, 0.0, 1.2400), (1, 1.9420, 0.0, -2.8000),
              (1, -0.9710, 1.6818213, -2.8000), (1, -0.9710, -1.6818213, -2.8000)],
    "nitric_oxide": [(7, 0.0, 0.0, -1.0200), (8, 0.0, 0.0, 1.1550)],
}

# (molecule, basis, charge, multiplicity, guess)
CASES = [
    ("water", "STO-3G", 0, 1, "core"),
    ("ammonia", "3-21G", 0, 1, "core"),
    ("ethylene", "6-31G", 0, 1, "core"),
    ("hcn", "3-21G", 0, 1, "core"),
    ("water", "6-311G", 0, 1, "core"),
    ("nhfcl", "6-31G", 0, 1, "core"),
    ("hydroxyl", "6-31G", 0, 2, "core"),
    ("methylene", "3-21G", 0, 3, "core"),
    ("vinyl", "3-21G", 0, 2, "core"),
    ("hydroxyl", "6-31G", 0, 2, "sad"),
    ("water", "6-31G*", 0, 1, "core"),
    ("water", "6-31G**", 0, 1, "core"),
    ("water", "6-311G**", 0, 1, "core"),
    ("ammonia", "6-31G*", 0, 1, "core"),
    ("ammonia", "6-31G**", 0, 1, "core"),
    ("ammonia", "6-311G**", 0, 1, "core"),
    ("formaldehyde", "6-31G*", 0, 1, "core"),
    ("formaldehyde", "6-31G**", 0, 1, "core"),
    ("formaldehyde", "6-311G**", 0, 1, "core"),
    ("hcn", "6-31G*", 0, 1, "core"),
    ("ethylene", "6-31G*", 0, 1, "core"),
    ("h2o2", "6-31G*", 0, 1, "core"),
    ("nhfcl", "6-31G*", 0, 1, "core"),
    ("ch3cl", "6-31G*", 0, 1, "core"),
    ("hydroxyl", "6-31G*", 0, 2, "core"),
    ("methylene", "6-31G**", 0, 3, "core"),
    ("nitric_oxide", "6-31G*", 0, 2, "core"),
    ("vinyl", "6-31G*", 0, 2, "core"),
]


def geometry(atoms, charge, mult):
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    for z, x, y, w in atoms:
        lines.append("%s %.10f %.10f %.10f" % (SYM[z], x, y, w))
    return "\n".join(lines)


def export(mol, basis):
    return subprocess.run([EXPORT, basis] + [str(a[0]) for a in MOLS[mol]], check=True,
                          capture_output=True, text=True).stdout


def run(mol, basis, charge, mult, guess):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    psi4.geometry(geometry(MOLS[mol], charge, mult))
    block = export(mol, basis)
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk",
                      "reference": "rhf" if mult == 1 else "uhf", "e_convergence": 1e-10,
                      "d_convergence": 1e-10, "guess": guess, "maxiter": 200})
    g, wfn = psi4.gradient("scf", return_wfn=True)
    return wfn.energy(), np.asarray(g).ravel()


if __name__ == "__main__":
    psi4.core.be_quiet()
    rows = {OUT: [], OUT_D: []}
    for mol, basis, charge, mult, guess in CASES:
        e, g = run(mol, basis, charge, mult, guess)
        row = '{"%s", "%s", %d, %d, "%s", %.10f, {%s}},' % (mol, basis, charge, mult, guess, e,
                                                           ", ".join("%.10f" % v for v in g))
        rows[OUT_D if "*" in basis else OUT].append(row)
        print(row, flush=True)
    for out, lines in rows.items():
        with open(out, "w") as f:
            f.write("// psi4 1.3.2 (tests/reference/gradient/psi4_gradients.py): gradient('scf'), pk, c1, our basis, 1e-10.\n")
            f.write("\n".join(lines) + "\n")
