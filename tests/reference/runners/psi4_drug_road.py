#!/usr/bin/python3
# psi4's RHF/STO-3G energy of chlorpromazine (40 atoms, S and Cl) at the geometry of the default-road
# test (tests/e2e/runners/default_road_test.cpp), a molecule past the ab initio back end's former
# limit of 30 atoms. psi4 computes in our library's STO-3G (exported by qv_scf_basis_export; psi4's
# own values of S and Cl differ enough to move the energy by 3e-6 hartree) on nuclei in bohr with
# our angstrom factor (0.529177249; psi4's own is 7e-8 larger).
# Writes tests/e2e/runners/drug_road.inc. Run from the top folder after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/runners/psi4_drug_road.py <build dir>
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
BOHR = 0.529177249  # angstrom per bohr, as the back end converts
Z = {"H": 1, "C": 6, "N": 7, "S": 16, "Cl": 17}
# Angstrom, the test's atoms in its order (RDKit ETKDG seed 7, MMFF94 minimum, four decimals:
# tests/acceptance/default_jobs/molecules/chlorpromazine.sdf).
CHLORPROMAZINE = [("C", 4.3031, 0.0258, 0.9843), ("N", 3.3536, 0.5338, 0.0003), ("C", 3.4384, -0.2146, -1.2509),
                  ("C", 1.9771, 0.6329, 0.5115), ("C", 1.3144, -0.6779, 0.9543), ("C", -0.1011, -0.4893, 1.5288),
                  ("N", -1.1070, -0.1350, 0.4956), ("C", -1.5044, 1.2343, 0.3866), ("C", -0.9707, 2.2588, 1.2046),
                  ("C", -1.3583, 3.6028, 1.1015), ("C", -2.3035, 3.9814, 0.1679), ("C", -2.8515, 3.0112, -0.6588),
                  ("C", -2.4628, 1.6574, -0.5588), ("S", -3.2702, 0.5780, -1.7109), ("C", -2.5884, -1.0049, -1.3021),
                  ("C", -3.0892, -2.0756, -2.0744), ("C", -2.6504, -3.3774, -1.8714), ("C", -1.7055, -3.6113, -0.8908),
                  ("Cl", -1.1389, -5.2143, -0.6177), ("C", -1.2037, -2.5562, -0.1193), ("C", -1.6232, -1.2147, -0.2947),
                  ("H", 4.2442, 0.6013, 1.9147), ("H", 5.3286, 0.1359, 0.6138), ("H", 4.1430, -1.0318, 1.2192),
                  ("H", 4.4433, -0.1255, -1.6789), ("H", 2.7454, 0.1920, -1.9956), ("H", 3.2216, -1.2801, -1.1204),
                  ("H", 1.3659, 1.1116, -0.2625), ("H", 1.9844, 1.3325, 1.3565), ("H", 1.2944, -1.3795, 0.1152),
                  ("H", 1.9204, -1.1441, 1.7401), ("H", -0.4082, -1.4063, 2.0477), ("H", -0.0680, 0.2092, 2.3685),
                  ("H", -0.2163, 2.0695, 1.9580), ("H", -0.9104, 4.3469, 1.7557), ("H", -2.6103, 5.0193, 0.0782),
                  ("H", -3.5929, 3.3159, -1.3956), ("H", -3.8340, -1.8927, -2.8477), ("H", -3.0463, -4.1883, -2.4753),
                  ("H", -0.4629, -2.8309, 0.6228)]
SETTINGS = ("psi4 %s: reference rhf, our STO-3G, scf_type pk, guess sad, e_convergence 1e-10, d_convergence 1e-8, "
            "bohr (angstrom / 0.529177249), nocom, noreorient, c1" % psi4.__version__)

psi4.set_memory("1 GB")
psi4.set_num_threads(1)
psi4.core.set_output_file("/tmp/psi4_drug_road_%d.out" % os.getpid(), False)
xyz = "".join("%s %.12f %.12f %.12f\n" % (e, x / BOHR, y / BOHR, z / BOHR) for e, x, y, z in CHLORPROMAZINE)
mol = psi4.geometry("0 1\n" + xyz + "units bohr\nnocom\nnoreorient\nsymmetry c1\n")
block = subprocess.run([EXPORT, "STO-3G"] + [str(Z[a[0]]) for a in CHLORPROMAZINE], check=True,
                       capture_output=True, text=True).stdout
psi4.basis_helper(block, name="qvown")
psi4.set_options({"reference": "rhf", "puream": False, "scf_type": "pk", "guess": "sad", "e_convergence": 1e-10,
                  "d_convergence": 1e-8, "maxiter": 200})
energy = psi4.energy("scf", molecule=mol)
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "..", "e2e", "runners", "drug_road.inc"), "w") as f:
    f.write("// %s\n" % SETTINGS)
    f.write("constexpr double kChlorpromazineSto3gPsi4 = %.10f;\n" % energy)
print("chlorpromazine", "%.10f" % energy)
