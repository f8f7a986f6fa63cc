#!/usr/bin/python3
# Writes backend/graphics/evaluate/tests/psi4_grids/<molecule>_quadrature.txt: psi4's DFT
# integration grid of water and hydroxyl (V_potential().grid(), points in Angstrom, weights in
# bohr^3) and psi4's own sum of w * rho over it, for the check that our density integrates to the
# electron count (and the spin density to Na - Nb). Run from the top folder after building
# qv_scf_basis_export:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/psi4_density_quadrature.py <build dir>
# psi4 1.3.2: our 6-31G* basis, bohr, nocom, noreorient, symmetry c1, SVWN, dft_radial_points 50,
# dft_spherical_points 110, dft_basis_tolerance 1e-14 (no function dropped).
import os
import subprocess
import sys
import tempfile

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/graphics/evaluate/tests/psi4_grids"
BOHR = 0.52917720859  # psi4 1.3.2's bohr in Angstrom
SYM = {1: "H", 8: "O"}
MOLS = {
    "water": ([(8, 0, 0, 0.2217), (1, 0, 1.4309, -0.8867), (1, 0, -1.4309, -0.8867)], 0, 1),
    "hydroxyl": ([(8, 0, 0, 0), (1, 0, 0, 1.8324)], 0, 2),
}

psi4.core.set_output_file(os.path.join(tempfile.gettempdir(), "psi4_density_quadrature.out"), False)
for name, (atoms, charge, mult) in MOLS.items():
    psi4.core.clean()
    psi4.core.clean_options()
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    lines += ["%s %.10f %.10f %.10f" % (SYM[z], x, y, w) for z, x, y, w in atoms]
    psi4.geometry("\n".join(lines))
    text = subprocess.run([EXPORT, "6-31G*"] + [str(a[0]) for a in atoms], check=True, capture_output=True,
                          text=True).stdout
    psi4.basis_helper(text, name="qvown")
    psi4.set_options({"puream": False, "reference": "rks" if mult == 1 else "uks", "dft_radial_points": 50,
                      "dft_spherical_points": 110, "dft_basis_tolerance": 1e-14})
    e, wfn = psi4.energy("svwn", return_wfn=True)
    grid = wfn.V_potential().grid()
    x, y, z, w = [], [], [], []
    for blk in grid.blocks():
        x += list(blk.x().np)
        y += list(blk.y().np)
        z += list(blk.z().np)
        w += list(blk.w().np)
    x, y, z, w = map(np.array, (x, y, z, w))
    with open(os.path.join(OUT, name + "_quadrature.txt"), "w") as f:
        f.write("# psi4 1.3.2 V_potential().grid() of SVWN/our 6-31G*, dft_radial_points 50, dft_spherical_points "
                "110; points in Angstrom (bohr %.11f), weights bohr^3\n" % BOHR)
        f.write("electrons %d spin %d\n" % (wfn.nalpha() + wfn.nbeta(), wfn.nalpha() - wfn.nbeta()))
        for k in range(len(w)):
            f.write("%.8f %.8f %.8f %.8e\n" % (x[k] * BOHR, y[k] * BOHR, z[k] * BOHR, w[k]))
    print(name, len(w), "points")
