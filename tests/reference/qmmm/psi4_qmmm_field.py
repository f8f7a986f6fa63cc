#!/usr/bin/python3
# psi4 energies of the QM/MM loop test's quantum water in the field of its surroundings:
# the vacuum RHF energy and the energy with the averaged point charges of two configurations,
# each charge group switched between Ri = 4 and Ro = 9 Angstrom by its nearest approach to a
# nucleus and weighted 1/2 (what the loop builds), as an ExternalPotential in bohr. Our 6-31G*
# comes from qv_scf_basis_export (Cartesian d). Prints the values for qmmm_energy_test.cpp.
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/qmmm/psi4_qmmm_field.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, scf_type pk, guess core, e_convergence 1e-12,
# d_convergence 1e-10.
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
K = 0.5291769937761905  # the loop's bohr-to-Angstrom factor

NUCLEI = [(8, 0.0, 0.0, 0.0), (1, 0.0, 1.4309, -1.1084), (1, 0.0, -1.4309, -1.1084)]  # bohr


def water(x, y, z, group):
    return [(x, y, z, -0.834, group), (x + 0.757, y + 0.586, z, 0.417, group), (x - 0.757, y + 0.586, z, 0.417, group)]


CONFIGS = [
    water(3.0, 0.0, 0.0, 1) + water(0.0, 0.0, 6.5, 2) + [(9.0, 0.0, 0.0, 1.0, 3)],
    water(0.0, 3.1, 0.5, 1) + water(-5.0, 0.0, 1.0, 2) + [(0.0, -7.0, 0.0, 1.0, 3)],
]
RI, RO = 4.0 / K, 9.0 / K


def field():
    points = []
    for config in CONFIGS:
        for g in sorted({p[4] for p in config}):
            members = [p for p in config if p[4] == g]
            d2 = min((p[0] / K - n[1]) ** 2 + (p[1] / K - n[2]) ** 2 + (p[2] / K - n[3]) ** 2
                     for p in members for n in NUCLEI)
            if d2 > RO * RO:
                continue
            s = 1.0
            if d2 > RI * RI:
                s = (RO * RO - d2) ** 2 * (RO * RO + 2 * d2 - 3 * RI * RI) / (RO * RO - RI * RI) ** 3
            for p in members:
                points.append((p[3] * s / len(CONFIGS), p[0] / K, p[1] / K, p[2] / K))
    return points


def energy(points):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    psi4.core.be_quiet()
    geom = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 1"]
    geom += ["%s %.10f %.10f %.10f" % ("O" if z == 8 else "H", x, y, w) for z, x, y, w in NUCLEI]
    psi4.geometry("\n".join(geom))
    basis = subprocess.run([EXPORT, "6-31G*", "8", "1"], check=True, capture_output=True, text=True).stdout
    psi4.basis_helper(basis, name="qvown")
    psi4.set_options({"puream": basis.startswith("spherical"), "scf_type": "pk", "reference": "rhf",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "guess": "core"})
    if points:
        extern = psi4.core.ExternalPotential()
        for q, x, y, z in points:
            extern.addCharge(q, x, y, z)
        psi4.core.set_global_option_python("EXTERN", extern)
    e = psi4.energy("scf")
    psi4.core.set_global_option_python("EXTERN", None)
    return e


e0 = energy([])
e1 = energy(field())
print("// psi4 1.3.2: RHF, our 6-31G* (Cartesian d), c1, pk, e/d_convergence 1e-12/1e-10; tests/reference/qmmm/psi4_qmmm_field.py")
print("constexpr double kPsi4Vacuum = %.12f;" % e0)
print("constexpr double kPsi4Field = %.12f;" % e1)
