#!/usr/bin/python3
# Writes backend/abinitio/mp2/tests/psi4_mp2_energies.inc: E(HF) and E(MP2) of closed- and
# open-shell molecules, frozen core and all electrons, from psi4 with our own basis exported as a
# psi4 basis block (qv_scf_basis_export). One psi4 process per case.
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mp2/psi4_mp2_energies.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, puream as our basis, scf_type pk, mp2_type conv,
# reference rhf (singlets) or uhf, num_frozen_docc from our frozen-core table, e_convergence 1e-12,
# d_convergence 1e-10.
import json
import os
import subprocess
import sys

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/abinitio/mp2/tests/psi4_mp2_energies.inc"

SYM = {1: "H", 2: "He", 3: "Li", 4: "Be", 6: "C", 7: "N", 8: "O", 9: "F", 16: "S"}

# Molecules in bohr (the same coordinates as the test's table).
MOLS = {
    "water": [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)],
    "ammonia": [(7, 0.0, 0.0, 0.0), (1, 1.77, 0.0, -0.7), (1, -0.885, 1.5329, -0.7), (1, -0.885, -1.5329, -0.7)],
    "methane": [(6, 0.0, 0.0, 0.0), (1, 1.1836, 1.1836, 1.1836), (1, 1.1836, -1.1836, -1.1836),
                (1, -1.1836, 1.1836, -1.1836), (1, -1.1836, -1.1836, 1.1836)],
    "hydrogen fluoride": [(9, 0.0, 0.0, 0.0), (1, 0.0, 0.0, 1.7325)],
    "hydrogen sulfide": [(16, 0.0, 0.0, 0.0), (1, 0.0, 1.8127, -1.7505), (1, 0.0, -1.8127, -1.7505)],
    "hydroxyl": [(8, 0.0, 0.0, 0.0), (1, 0.0, 0.0, 1.8324)],
    "amidogen": [(7, 0.0, 0.0, 0.2837), (1, 0.0, 1.5193, -0.9849), (1, 0.0, -1.5193, -0.9849)],
    "methyl": [(6, 0.0, 0.0, 0.0), (1, 2.039, 0.0, 0.0), (1, -1.0195, 1.7658, 0.0), (1, -1.0195, -1.7658, 0.0)],
    "methylene": [(6, 0.0, 0.0, 0.1953), (1, 0.0, 1.8800, -0.5859), (1, 0.0, -1.8800, -0.5859)],
    "beryllium": [(4, 0.0, 0.0, 0.0)],
}

# (molecule, basis, charge, multiplicity, frozen core)
CASES = []
for mol in ("water", "ammonia", "methane", "hydrogen fluoride", "hydrogen sulfide"):
    for basis in ("6-31G*", "6-311G**"):
        for fc in (True, False):
            CASES.append((mol, basis, 0, 1, fc))
for mol, mult in (("hydroxyl", 2), ("amidogen", 2), ("methyl", 2), ("methylene", 3)):
    for fc in (True, False):
        CASES.append((mol, "6-31G*", 0, mult, fc))
CASES.append(("hydroxyl", "6-311G**", 0, 2, True))
CASES.append(("beryllium", "6-31G*", 0, 3, True))


def frozen(z):
    for top, n in ((2, 0), (10, 1), (18, 5), (30, 9), (36, 14), (48, 18), (54, 23)):
        if z <= top:
            return n
    return 0


def export(mol, basis):
    return subprocess.run([EXPORT, basis] + [str(a[0]) for a in MOLS[mol]], check=True,
                          capture_output=True, text=True).stdout


def one(mol, basis, charge, mult, fc):
    import psi4
    psi4.core.be_quiet()
    psi4.set_memory("1 GB")
    psi4.set_num_threads(1)
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    for z, x, y, w in MOLS[mol]:
        lines.append("%s %.10f %.10f %.10f" % (SYM[z], x, y, w))
    psi4.geometry("\n".join(lines))
    block = export(mol, basis)
    psi4.basis_helper(block, name="qvown")
    nfrz = sum(frozen(a[0]) for a in MOLS[mol]) if fc else 0
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "mp2_type": "conv",
                      "reference": "rhf" if mult == 1 else "uhf", "freeze_core": False,
                      "num_frozen_docc": nfrz, "e_convergence": 1e-12, "d_convergence": 1e-10,
                      "guess": "core", "maxiter": 200})
    emp2 = psi4.energy("mp2")
    ehf = psi4.variable("SCF TOTAL ENERGY")
    return ehf, emp2


if len(sys.argv) > 2 and sys.argv[2] == "--case":
    c = json.loads(sys.argv[3])
    print(json.dumps(one(*c)))
    sys.exit(0)

rows = []
for c in CASES:
    out = subprocess.run([sys.executable, sys.argv[0], BUILD, "--case", json.dumps(c)], check=True,
                         capture_output=True, text=True).stdout
    ehf, emp2 = json.loads(out.strip().splitlines()[-1])
    mol, basis, charge, mult, fc = c
    rows.append('{"%s", "%s", %d, %d, %s, %.12f, %.12f},' % (mol, basis, charge, mult, "true" if fc else "false",
                                                             ehf, emp2))
    print(rows[-1], flush=True)
with open(OUT, "w") as f:
    f.write("// psi4 1.3.2 (tests/reference/mp2/psi4_mp2_energies.py): pk, mp2_type conv, our basis, c1, tight.\n")
    f.write("\n".join(rows) + "\n")
