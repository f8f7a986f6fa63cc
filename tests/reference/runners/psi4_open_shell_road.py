#!/usr/bin/python3
# psi4's lowest UHF/3-21G state of the formamidyl radical HC(O)NH at the geometry of the default-road
# test (tests/e2e/runners/default_road_test.cpp), reached from a superposition of atomic densities
# and kept by stability following (the core and GWH starts land 0.056 hartree higher).
# Writes tests/e2e/runners/open_shell_road.inc. Run from the top folder:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/runners/psi4_open_shell_road.py
import os

import psi4

# Angstrom, the test's atoms in its order (RDKit ETKDG seed 7, MMFF94 minimum, four decimals).
FORMAMIDYL = [("N", 0.8139, -0.5411, -0.0528), ("C", -0.4018, -0.0310, 0.0480), ("O", -0.7164, 1.1500, -0.0032),
              ("H", 1.4531, 0.2501, -0.1837), ("H", -1.1488, -0.8281, 0.1917)]
SETTINGS = ("psi4 %s: reference uhf, 3-21G, scf_type pk, guess sad, e_convergence 1e-10, d_convergence 1e-8, "
            "stability_analysis follow, angstrom, nocom, noreorient, c1" % psi4.__version__)

psi4.set_memory("1 GB")
psi4.set_num_threads(1)
psi4.core.set_output_file("/tmp/psi4_open_shell_road_%d.out" % os.getpid(), False)
xyz = "".join("%s %.4f %.4f %.4f\n" % a for a in FORMAMIDYL)
mol = psi4.geometry("0 2\n" + xyz + "nocom\nnoreorient\nsymmetry c1\n")
psi4.set_options({"reference": "uhf", "basis": "3-21G", "scf_type": "pk", "guess": "sad", "e_convergence": 1e-10,
                  "d_convergence": 1e-8, "maxiter": 300, "stability_analysis": "follow", "max_attempts": 10})
energy = psi4.energy("scf", molecule=mol)
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "..", "e2e", "runners", "open_shell_road.inc"), "w") as f:
    f.write("// %s\n" % SETTINGS)
    f.write("constexpr double kFormamidylPsi4 = %.10f;\n" % energy)
print("formamidyl", "%.10f" % energy)
