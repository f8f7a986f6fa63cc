#!/usr/bin/python3
# Writes tests/e2e/abinitio/point_group_energies.inc: a table of small molecules, one or more per
# point group the symmetry search returns, with their RHF or UHF energies from psi4 in our own
# basis (exported by qv_scf_basis_export, puream as that basis). The end-to-end test runs each
# case through qv_abinitio with and without symmetry and compares with these numbers.
# Run with Debian's psi4 from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 \
#       tests/reference/e2e/psi4_point_group_energies.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, scf_type pk, e_convergence 1e-12,
# d_convergence 1e-10, psi4's default guess.
import math
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "tests/e2e/abinitio/point_group_energies.inc"
BOHR = 1.0 / 0.52917721067  # geometries are set up in angstrom, written and used in bohr

Z = {"H": 1, "B": 5, "C": 6, "N": 7, "O": 8, "F": 9, "S": 16}


def ring(el, n, r, z=0.0, phase=0.0):
    return [(el, r * math.cos(phase + 2 * math.pi * k / n), r * math.sin(phase + 2 * math.pi * k / n), z)
            for k in range(n)]


def peroxide(d1, d2, phi1, phi2):
    # O-O along x, the hydrogens at 94.8 degrees to it; equal lengths and dihedral halves give C2 (y).
    a = math.radians(180.0 - 94.8)
    h1 = (0.7375 + d1 * math.cos(a), d1 * math.sin(a) * math.cos(phi1), d1 * math.sin(a) * math.sin(phi1))
    h2 = (-0.7375 - d2 * math.cos(a), d2 * math.sin(a) * math.cos(phi2), -d2 * math.sin(a) * math.sin(phi2))
    return [("O", 0.7375, 0.0, 0.0), ("O", -0.7375, 0.0, 0.0), ("H",) + h1, ("H",) + h2]


def trans_diazene():
    a = math.radians(180.0 - 106.3)
    h = (0.6235 + 1.028 * math.cos(a), 1.028 * math.sin(a), 0.0)
    return [("N", 0.6235, 0.0, 0.0), ("N", -0.6235, 0.0, 0.0), ("H",) + h, ("H", -h[0], -h[1], 0.0)]


a4 = 1.087 / math.sqrt(3.0)
HOF = [("O", 0.0, 0.0, 0.0), ("F", 1.442, 0.0, 0.0),
       ("H", 0.966 * math.cos(math.radians(97.2)), 0.966 * math.sin(math.radians(97.2)), 0.0)]


def meso_diol():
    # Staggered meso CHF(OH)-CHF(OH): the second carbon's atoms are the inversion images of the first's.
    sb = math.sqrt(8.0) / 3.0
    atoms = [("C", 0.0, 0.0, 0.77)]
    for el, d, phi in (("H", 1.09, 0.0), ("F", 1.36, 2 * math.pi / 3), ("O", 1.43, 4 * math.pi / 3)):
        atoms.append((el, d * sb * math.cos(phi), d * sb * math.sin(phi), 0.77 + d / 3.0))
    o = atoms[-1]
    u = (0.3, -0.5, 0.81)
    n = math.sqrt(sum(c * c for c in u))
    atoms.append(("H", o[1] + 0.96 * u[0] / n, o[2] + 0.96 * u[1] / n, o[3] + 0.96 * u[2] / n))
    return atoms + [(el, -x, -y, -w) for el, x, y, w in atoms]
MOLS = {
    "hooh_c1": peroxide(0.95, 0.99, math.radians(57.5), math.radians(70.0)),
    "hypofluorous": HOF,
    "meso_diol": meso_diol(),
    "peroxide": peroxide(0.95, 0.95, math.radians(57.5), math.radians(57.5)),
    "water": [("O", 0.0, 0.0, 0.1173), ("H", 0.0, 0.7572, -0.4692), ("H", 0.0, -0.7572, -0.4692)],
    "ammonia": [("N", 0.0, 0.0, 0.0)] + ring("H", 3, 0.9377, -0.3816),
    "diazene": trans_diazene(),
    "ethylene": [("C", 0.0, 0.0, 0.6695), ("C", 0.0, 0.0, -0.6695), ("H", 0.0, 0.9289, 1.2321),
                 ("H", 0.0, -0.9289, 1.2321), ("H", 0.0, 0.9289, -1.2321), ("H", 0.0, -0.9289, -1.2321)],
    "boron_trifluoride": [("B", 0.0, 0.0, 0.0)] + ring("F", 3, 1.307),
    "methyl": [("C", 0.0, 0.0, 0.0)] + ring("H", 3, 1.079),
    "allene": [("C", 0.0, 0.0, 0.0), ("C", 0.0, 0.0, 1.308), ("C", 0.0, 0.0, -1.308), ("H", 0.9304, 0.0, 1.8728),
               ("H", -0.9304, 0.0, 1.8728), ("H", 0.0, 0.9304, -1.8728), ("H", 0.0, -0.9304, -1.8728)],
    "ethane": [("C", 0.0, 0.0, 0.7625), ("C", 0.0, 0.0, -0.7625)] + ring("H", 3, 1.0166, 1.1625)
              + ring("H", 3, 1.0166, -1.1625, math.pi / 3),
    "benzene": ring("C", 6, 1.397) + ring("H", 6, 2.481),
    "methane": [("C", 0.0, 0.0, 0.0), ("H", a4, a4, a4), ("H", -a4, -a4, a4), ("H", -a4, a4, -a4),
                ("H", a4, -a4, -a4)],
    "sulfur_hexafluoride": [("S", 0.0, 0.0, 0.0), ("F", 1.564, 0.0, 0.0), ("F", -1.564, 0.0, 0.0),
                            ("F", 0.0, 1.564, 0.0), ("F", 0.0, -1.564, 0.0), ("F", 0.0, 0.0, 1.564),
                            ("F", 0.0, 0.0, -1.564)],
    "carbon_monoxide": [("C", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.128)],
    "hydrogen_cyanide": [("H", 0.0, 0.0, -1.064), ("C", 0.0, 0.0, 0.0), ("N", 0.0, 0.0, 1.156)],
    "nitrogen": [("N", 0.0, 0.0, 0.549), ("N", 0.0, 0.0, -0.549)],
    "carbon_dioxide": [("C", 0.0, 0.0, 0.0), ("O", 0.0, 0.0, 1.16), ("O", 0.0, 0.0, -1.16)],
    "oxygen": [("O", 0.0, 0.0, 0.6035), ("O", 0.0, 0.0, -0.6035)],
}

# (molecule, group the search finds, basis, charge, multiplicity)
CASES = [
    ("hooh_c1", "C1", "STO-3G", 0, 1), ("hooh_c1", "C1", "3-21G", 0, 1),
    ("hypofluorous", "Cs", "STO-3G", 0, 1), ("hypofluorous", "Cs", "6-31G*", 0, 1),
    ("meso_diol", "Ci", "STO-3G", 0, 1), ("meso_diol", "Ci", "3-21G", 0, 1),
    ("peroxide", "C2", "3-21G", 0, 1), ("peroxide", "C2", "6-31G*", 0, 1),
    ("water", "C2v", "STO-3G", 0, 1), ("water", "C2v", "6-311G**", 0, 1), ("water", "C2v", "6-31G*", 1, 2),
    ("ammonia", "C3v", "STO-3G", 0, 1), ("ammonia", "C3v", "6-31G*", 0, 1), ("ammonia", "C3v", "3-21G", 1, 2),
    ("diazene", "C2h", "STO-3G", 0, 1), ("diazene", "C2h", "3-21G", 0, 1), ("diazene", "C2h", "STO-3G", 1, 2),
    ("ethylene", "D2h", "3-21G", 0, 1), ("ethylene", "D2h", "6-31G*", 0, 1), ("ethylene", "D2h", "STO-3G", 1, 2),
    ("boron_trifluoride", "D3h", "STO-3G", 0, 1), ("boron_trifluoride", "D3h", "3-21G", 0, 1),
    ("methyl", "D3h", "STO-3G", 0, 2), ("methyl", "D3h", "6-31G*", 0, 2),
    ("allene", "D2d", "STO-3G", 0, 1), ("allene", "D2d", "3-21G", 0, 1),
    ("ethane", "D3d", "STO-3G", 0, 1), ("ethane", "D3d", "3-21G", 0, 1),
    ("benzene", "D6h", "STO-3G", 0, 1), ("benzene", "D6h", "3-21G", 0, 1),
    ("methane", "Td", "STO-3G", 0, 1), ("methane", "Td", "6-31G*", 0, 1),
    ("sulfur_hexafluoride", "Oh", "STO-3G", 0, 1), ("sulfur_hexafluoride", "Oh", "3-21G", 0, 1),
    ("carbon_monoxide", "Civ", "STO-3G", 0, 1), ("carbon_monoxide", "Civ", "6-31G*", 0, 1),
    ("carbon_monoxide", "Civ", "3-21G", 1, 2), ("hydrogen_cyanide", "Civ", "3-21G", 0, 1),
    ("nitrogen", "Dih", "STO-3G", 0, 1), ("carbon_dioxide", "Dih", "3-21G", 0, 1),
    ("oxygen", "Dih", "STO-3G", 0, 3), ("oxygen", "Dih", "6-31G*", 0, 3),
]


def bohr(atoms):
    return [(el, round(x * BOHR, 10) + 0.0, round(y * BOHR, 10) + 0.0, round(w * BOHR, 10) + 0.0)
            for el, x, y, w in atoms]


def export(atoms, basis):
    return subprocess.run([EXPORT, basis] + [str(Z[a[0]]) for a in atoms], check=True, capture_output=True,
                          text=True).stdout


def energy(atoms, basis, charge, mult):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    lines += ["%s %.10f %.10f %.10f" % a for a in atoms]
    psi4.geometry("\n".join(lines))
    block = export(atoms, basis)
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk",
                      "reference": "rhf" if mult == 1 else "uhf", "e_convergence": 1e-12,
                      "d_convergence": 1e-10, "maxiter": 300})
    return psi4.energy("scf")


psi4.core.be_quiet()
psi4.core.IOManager.shared_object().set_default_path(os.environ.get("PSI_SCRATCH", "/tmp"))
rows = []
for name, group, basis, charge, mult in CASES:
    atoms = bohr(MOLS[name])
    e = energy(atoms, basis, charge, mult)
    text = "\\n".join("%-2s %.10f %.10f %.10f" % a for a in atoms)
    rows.append('{"%s", "%s", "%s", %d, %d, %.10f,\n "%s"},' % (name, group, basis, charge, mult, e, text))
    print(rows[-1], flush=True)
with open(OUT, "w") as f:
    f.write("// psi4 1.3.2 (tests/reference/e2e/psi4_point_group_energies.py): our basis, puream as it, bohr, c1, "
            "pk, e/d convergence 1e-12/1e-10.\n")
    f.write("\n".join(rows) + "\n")
