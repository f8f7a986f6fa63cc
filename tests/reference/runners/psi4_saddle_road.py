#!/usr/bin/python3
# psi4's RHF/3-21G minima of the symmetric starts of the saddle-point road test
# (tests/e2e/runners/default_road_test.cpp): acetamide as the model kit builds and minimises it (a
# methyl H anti to C=O, Cs), eclipsed ethane (D3h) and planar phosphine (D3h). A minimum search
# that keeps the start's symmetry ends at a saddle point there; psi4's optking starts from the same
# atoms moved off every symmetry element (0.02 Angstrom at most; phosphine's P 0.3 Angstrom off the
# plane, where optking's internal coordinates serve) and finds the minimum below it. psi4 computes
# in our library's 3-21G (exported by qv_scf_basis_export) on nuclei in bohr with our angstrom
# factor. Writes tests/e2e/runners/saddle_road.inc. Run from the top folder after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/runners/psi4_saddle_road.py <build dir>
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
BOHR = 0.529177249  # angstrom per bohr, as the back end converts
SYM = {1: "H", 6: "C", 7: "N", 8: "O", 15: "P"}
# Angstrom, the test's atoms in its order.
MOLS = {
    "acetamide": [(6, 0.5620, 0.9986, -0.5379), (6, 0.5522, 1.1399, 0.9574), (1, 1.4350, 0.6431, 1.3686),
                  (1, -0.3412, 0.6908, 1.3999), (1, 0.5756, 2.2020, 1.2156), (8, 1.4649, 1.4269, -1.2464),
                  (7, -0.5110, 0.3545, -1.0735), (1, -0.5360, 0.2421, -2.0787), (1, -1.2739, -0.0121, -0.5231)],
    "ethane_eclipsed": [(6, 0.0, 0.0, 0.77), (6, 0.0, 0.0, -0.77), (1, 1.02, 0.0, 1.16),
                        (1, -0.51, 0.883346, 1.16), (1, -0.51, -0.883346, 1.16), (1, 1.02, 0.0, -1.16),
                        (1, -0.51, 0.883346, -1.16), (1, -0.51, -0.883346, -1.16)],
    "phosphine_planar": [(15, 0.0, 0.0, 0.0), (1, 1.42, 0.0, 0.0), (1, -0.71, 1.229756, 0.0),
                         (1, -0.71, -1.229756, 0.0)],
}
SETTINGS = ("psi4 %s: reference rhf, our 3-21G, scf_type pk, e/d_convergence 1e-10, g_convergence gau_verytight, "
            "bohr (angstrom / 0.529177249), nocom, noreorient, c1, from the start moved off its symmetry"
            % psi4.__version__)


LIFT = {"phosphine_planar": 0.3}  # Angstrom along z for the first atom


def off_symmetry(atoms, lift=0.0):
    # A fixed, uneven push of every atom: no symmetry element of the start survives it.
    out = []
    for k, (z, x, y, w) in enumerate(atoms):
        out.append((z, x + 0.02 * ((k * 7) % 5 - 2) / 2, y + 0.02 * ((k * 3) % 4 - 1.5) / 1.5,
                    w + 0.02 * ((k * 5) % 3 - 1) + (lift if k == 0 else 0.0)))
    return out


psi4.set_memory("1 GB")
psi4.set_num_threads(1)
psi4.core.set_output_file("/tmp/psi4_saddle_road_%d.out" % os.getpid(), False)
lines = ["// " + SETTINGS]
for name, atoms in MOLS.items():
    psi4.core.clean()
    psi4.core.clean_options()
    start = off_symmetry(atoms, LIFT.get(name, 0.0))
    xyz = "".join("%s %.12f %.12f %.12f\n" % (SYM[z], x / BOHR, y / BOHR, w / BOHR) for z, x, y, w in start)
    mol = psi4.geometry("0 1\n" + xyz + "units bohr\nnocom\nnoreorient\nsymmetry c1\n")
    block = subprocess.run([EXPORT, "3-21G"] + [str(a[0]) for a in atoms], check=True, capture_output=True,
                           text=True).stdout
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"reference": "rhf", "puream": block.startswith("spherical"), "scf_type": "pk",
                      "e_convergence": 1e-10, "d_convergence": 1e-10, "g_convergence": "gau_verytight",
                      "geom_maxiter": 200})
    energy = psi4.optimize("scf", molecule=mol)
    ident = "".join(p.capitalize() for p in name.split("_"))
    lines.append("constexpr double k%sMinimumPsi4 = %.10f;" % (ident, energy))
    print(name, "%.10f" % energy)
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "..", "e2e", "runners", "saddle_road.inc"), "w") as f:
    f.write("\n".join(lines) + "\n")
