#!/usr/bin/python3
# psi4 run directly on the correlated single points of tests/e2e/engines
# (tests/e2e/engines/correlated_energies.inc): the total and SCF energies, each in our own basis
# exported by qv_scf_basis_export, at the start geometry the engine reads (the deck's Angstrom
# times our bohr factor).
# Run from the repository root after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/engines/correlated_energies.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry as found, scf_type pk, guess core, e_convergence 1e-10,
# d_convergence 1e-8, mp2_type/mp_type/cc_type conv, frozen core unless the words thaw it.
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
OUT = "tests/e2e/engines/correlated_energies.inc"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
BOHR = 1.8897259885789233
SYM = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F"}

# Angstrom, as in the decks of the tests.
MOLS = {
    "water": (0, 1, [(8, 0.0, 0.0, 0.117790), (1, 0.0, 0.755453, -0.471161), (1, 0.0, -0.755453, -0.471161)]),
    "ammonia": (0, 1, [(7, 0.0, 0.0, 0.116489), (1, 0.0, 0.939731, -0.271808), (1, 0.813831, -0.469865, -0.271808),
                       (1, -0.813831, -0.469865, -0.271808)]),
    "amidogen": (0, 2, [(7, 0.0, 0.0, 0.142000), (1, 0.0, 0.802000, -0.497000), (1, 0.0, -0.802000, -0.497000)]),
    "methane": (0, 1, [(6, 0.0, 0.0, 0.0), (1, 0.629118, 0.629118, 0.629118), (1, -0.629118, -0.629118, 0.629118),
                       (1, -0.629118, 0.629118, -0.629118), (1, 0.629118, -0.629118, -0.629118)]),
    "hydrogen fluoride": (0, 1, [(9, 0.0, 0.0, 0.093389), (1, 0.0, 0.0, -0.840502)]),
    "planar ammonia": (0, 1, [(7, 0.0, 0.0, 0.0), (1, 0.0, 1.0, 0.0), (1, 0.866025, -0.5, 0.0),
                              (1, -0.866025, -0.5, 0.0)]),
    # Near the saddle between HCN and HNC: the hydrogen bridging the CN bond.
    "bridged HCN": (0, 1, [(6, 0.0, 0.0, 0.0), (7, 1.18, 0.0, 0.0), (1, 0.45, 1.05, 0.0)]),
}

# (words, molecule, psi4 method, reference, basis, frozen core)
CASES = [
    ("SOPT CCSD(T) 6-31G*", "water", "ccsd(t)", "rhf", "6-31G*", True),
    ("SOPT QCISD(T) 6-311G**", "ammonia", "qcisd(t)", "rhf", "6-311G**", True),
    ("SOPT MP4 6-31G*", "methane", "mp4", "rhf", "6-31G*", True),
    ("SOPT UCCSD(T) 6-31G*", "amidogen", "ccsd(t)", "uhf", "6-31G*", True),
    ("SOPT MP3 6-31G*", "hydrogen fluoride", "mp3", "rhf", "6-31G*", True),
    ("SOPT MP4SDQ 6-31G*", "water", "mp4(sdq)", "rhf", "6-31G*", True),
    ("SOPT QCISD 6-31G*", "hydrogen fluoride", "qcisd", "rhf", "6-31G*", True),
    ("SOPT CCSD 6-31G* CORE=THAWED", "water", "ccsd", "rhf", "6-31G*", False),
    ("SOPT UMP3 6-31G*", "amidogen", "mp3", "uhf", "6-31G*", True),
]


def export(basis, zs):
    return subprocess.run([EXPORT, basis] + [str(z) for z in zs], check=True, capture_output=True, text=True).stdout


def geometry(charge, mult, atoms):
    lines = ["units bohr", "nocom", "noreorient", "%d %d" % (charge, mult)]
    for z, x, y, w in atoms:
        lines.append("%s %.12f %.12f %.12f" % (SYM[z], x * BOHR, y * BOHR, w * BOHR))
    return "\n".join(lines)


def run(case):
    words, name, method, reference, basis, frozen = case
    charge, mult, atoms = MOLS[name]
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.core.clean_variables()
    psi4.set_memory("1 GB")
    mol = psi4.geometry(geometry(charge, mult, atoms))
    block = export(basis, [a[0] for a in atoms])
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "reference": reference,
                      "guess": "core", "e_convergence": 1e-10, "d_convergence": 1e-8, "maxiter": 200,
                      "mp2_type": "conv", "mp_type": "conv", "cc_type": "conv", "freeze_core": frozen})
    e = psi4.energy(method, molecule=mol)
    return e, psi4.core.variable("SCF TOTAL ENERGY")


psi4.core.be_quiet()
psi4.set_num_threads(4)
rows = ["// psi4 1.3.2 run directly (tests/reference/engines/correlated_energies.py): our basis, pk, guess core,",
        "// e/d_convergence 1e-10/1e-8, mp2/mp/cc_type conv, frozen core unless thawed."]
for case in CASES:
    e, scf = run(case)
    rows.append('{"%s", "%s", %.10f, %.10f},' % (case[0], case[1], e, scf))
with open(OUT, "w") as f:
    f.write("\n".join(rows) + "\n")

# Saddle points: psi4's optimiser towards a first-order saddle (opt_type ts) from its own Hessian at
# the start (full_hess_every 0), gau_tight; the final geometry (bohr) and energy.
SADDLES = [("TSOPT HF 3-21G", "planar ammonia", "scf", "3-21G"), ("TSOPT HF 3-21G", "bridged HCN", "scf", "3-21G")]
rows = ["// psi4 1.3.2 run directly (tests/reference/engines/correlated_energies.py): our basis, pk, guess core,",
        "// e/d_convergence 1e-10/1e-8, opt_type ts, full_hess_every 0, gau_tight."]
for words, name, method, basis in SADDLES:
    charge, mult, atoms = MOLS[name]
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.core.clean_variables()
    psi4.set_memory("1 GB")
    mol = psi4.geometry(geometry(charge, mult, atoms))
    block = export(basis, [a[0] for a in atoms])
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "reference": "rhf",
                      "guess": "core", "e_convergence": 1e-10, "d_convergence": 1e-8, "maxiter": 200,
                      "g_convergence": "gau_tight", "geom_maxiter": 100, "opt_type": "ts", "full_hess_every": 0})
    e = psi4.optimize(method, molecule=mol)
    xyz = [x for row in mol.geometry().np for x in row]
    rows.append('{"%s", "%s", %.10f, {%s}},' % (words, name, e, ", ".join("%.8f" % x for x in xyz)))
with open("tests/e2e/engines/correlated_saddles.inc", "w") as f:
    f.write("\n".join(rows) + "\n")
