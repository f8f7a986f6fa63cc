#!/usr/bin/python3
# psi4's RHF/3-21G saddles of the transition-state road test (tests/e2e/runners/default_road_test.cpp):
# eclipsed ethane (its methyl turn), planar phosphine (its inversion) and eclipsed methylamine (its
# turn about C-N, no symmetry left at four places), from the test's atoms (four places).
# psi4 computes in our library's 3-21G (exported by qv_scf_basis_export) on nuclei in bohr with our
# angstrom factor. Run from the top folder after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/runners/psi4_ts_road.py <build dir> [name ...]
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
BOHR = 0.529177249  # angstrom per bohr, as the back end converts
SYM = {1: "H", 6: "C", 7: "N", 15: "P"}
MOLS = {
    "ethane_eclipsed": [(6, 0.0, 0.0, 0.77), (6, 0.0, 0.0, -0.77), (1, 1.02, 0.0, 1.16),
                        (1, -0.51, 0.8833, 1.16), (1, -0.51, -0.8833, 1.16), (1, 1.02, 0.0, -1.16),
                        (1, -0.51, 0.8833, -1.16), (1, -0.51, -0.8833, -1.16)],
    "phosphine_planar": [(15, 0.0, 0.0, 0.0), (1, 1.42, 0.0, 0.0), (1, -0.71, 1.2298, 0.0),
                         (1, -0.71, -1.2298, 0.0)],
    "methylamine_eclipsed": [(6, 0.0, 0.0, 0.0), (7, 0.0, 0.0, 1.47), (1, 1.0277, 0.0, -0.3633),
                             (1, -0.5138, 0.89, -0.3633), (1, -0.5138, -0.89, -0.3633), (1, 0.9522, 0.0, 1.8066),
                             (1, -0.4761, 0.8247, 1.8066)],
}
NAMES = sys.argv[2:] or list(MOLS)
SETTINGS = ("psi4 %s: reference rhf, our 3-21G, scf_type pk, e/d_convergence 1e-10, g_convergence gau_verytight, "
            "opt_type ts from its own Hessian (full_hess_every 0), bohr (angstrom / 0.529177249), nocom, "
            "noreorient, c1, from the test's atoms" % psi4.__version__)

psi4.set_memory("1 GB")
psi4.set_num_threads(1)
psi4.core.set_output_file("/tmp/psi4_ts_road_%d.out" % os.getpid(), False)
print("// " + SETTINGS)
for name in NAMES:
    atoms = MOLS[name]
    psi4.core.clean()
    psi4.core.clean_options()
    xyz = "".join("%s %.12f %.12f %.12f\n" % (SYM[z], x / BOHR, y / BOHR, w / BOHR) for z, x, y, w in atoms)
    mol = psi4.geometry("0 1\n" + xyz + "units bohr\nnocom\nnoreorient\nsymmetry c1\n")
    block = subprocess.run([EXPORT, "3-21G"] + [str(a[0]) for a in atoms], check=True, capture_output=True,
                           text=True).stdout
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "e_convergence": 1e-10,
                      "d_convergence": 1e-10, "g_convergence": "gau_verytight", "geom_maxiter": 100,
                      "opt_type": "ts", "full_hess_every": 0})
    print("%s %.10f" % (name, psi4.optimize("scf", molecule=mol)), flush=True)
