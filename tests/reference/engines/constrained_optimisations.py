#!/usr/bin/python3
# psi4 run directly on the constrained optimisations of tests/e2e/engines (kelvo_jobs_test.cpp):
# psi4's optimiser driving the deck's constraint to its value and holding it (fixed_distance,
# fixed_bend, fixed_dihedral: Angstrom, degrees; H2O2 B3LYP/6-31G*, ethane HF/3-21G), in our own basis exported by
# qv_scf_basis_export, from the start geometry the engine reads (the deck's Angstrom times our
# bohr factor). Writes tests/e2e/engines/constrained_optimisations.inc: the final energy and
# geometry (bohr).
# Run from the repository root after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/engines/constrained_optimisations.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry as found, scf_type pk, guess core, e_convergence 1e-10,
# d_convergence 1e-8, psi4's default DFT grid, g_convergence gau_tight, geom_maxiter 100.
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
OUT = "tests/e2e/engines/constrained_optimisations.inc"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
BOHR = 1.8897259885789233
SYM = {1: "H", 6: "C", 8: "O"}

# Angstrom, as in the decks of the tests.
MOLS = {
    "hydrogen peroxide": [(8, 0.0, 0.70, -0.05), (8, 0.0, -0.70, -0.05), (1, 0.85, 0.90, 0.40), (1, -0.30, -0.90, 0.85)],
    "ethane": [(6, 0.0, 0.0, 0.77), (6, 0.0, 0.0, -0.77), (1, 1.02, 0.0, 1.16), (1, -0.51, 0.883, 1.16),
               (1, -0.51, -0.883, 1.16), (1, -1.02, 0.0, -1.16), (1, 0.51, 0.883, -1.16), (1, 0.51, -0.883, -1.16)],
}

# (words, molecule, constraint line of the deck, psi4 option and its value, method, reference, basis)
CASES = [
    ("OPT B3LYP 6-31G* CONSTRAIN", "hydrogen peroxide", "TORS 3 1 2 4 90.0", "fixed_dihedral", "3 1 2 4 90.0",
     "b3lyp", "rks", "6-31G*"),
    ("OPT HF 3-21G CONSTRAIN", "ethane", "DIST 1 2 1.60", "fixed_distance", "1 2 1.60", "scf", "rhf", "3-21G"),
]


def export(basis, zs):
    return subprocess.run([EXPORT, basis] + [str(z) for z in zs], check=True, capture_output=True, text=True).stdout


psi4.core.be_quiet()
psi4.set_num_threads(4)
rows = ["// psi4 1.3.2 run directly (tests/reference/engines/constrained_optimisations.py): our basis, pk,",
        "// guess core, e/d_convergence 1e-10/1e-8, gau_tight, the constraint as fixed_distance/bend/dihedral."]
for words, name, line, option, value, method, reference, basis in CASES:
    atoms = MOLS[name]
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.core.clean_variables()
    psi4.set_memory("1 GB")
    text = ["units bohr", "nocom", "noreorient", "0 1"]
    text += ["%s %.12f %.12f %.12f" % (SYM[z], x * BOHR, y * BOHR, w * BOHR) for z, x, y, w in atoms]
    mol = psi4.geometry("\n".join(text))
    block = export(basis, [a[0] for a in atoms])
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "reference": reference,
                      "guess": "core", "e_convergence": 1e-10, "d_convergence": 1e-8, "maxiter": 200,
                      "g_convergence": "gau_tight", "geom_maxiter": 100, option: value})
    e = psi4.optimize(method, molecule=mol)
    xyz = [x for row in mol.geometry().np for x in row]
    rows.append('{"%s", "%s", "%s", %.10f, {%s}},' % (words, name, line, e, ", ".join("%.8f" % x for x in xyz)))
with open(OUT, "w") as f:
    f.write("\n".join(rows) + "\n")
