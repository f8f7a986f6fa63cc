#!/usr/bin/python3
# psi4's Hessian of RHF water in our 6-31G* (Cartesian d), exported with qv_scf_basis_export, at
# the archive geometry of the freq_water deck (bohr) — for the frequency job with d functions.
# Run from the repository root after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/freq/psi4_freq_dbasis.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, puream false, scf_type pk, e/d_convergence 1e-10.
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
ATOMS = [(8, "O", 0.0, 0.0, 0.7185469000), (1, "H", 0.0, 1.4748632000, -0.3592734000),
         (1, "H", 0.0, -1.4748632000, -0.3592734000)]

psi4.core.be_quiet()
psi4.set_memory("1 GB")
psi4.geometry("units bohr\nnocom\nnoreorient\nsymmetry c1\n0 1\n" +
              "\n".join("%s %.10f %.10f %.10f" % (s, x, y, z) for _, s, x, y, z in ATOMS))
block = subprocess.run([EXPORT, "6-31G*"] + [str(a[0]) for a in ATOMS], check=True, capture_output=True,
                       text=True).stdout
psi4.basis_helper(block, name="qvown")
psi4.set_options({"puream": False, "scf_type": "pk", "e_convergence": 1e-10, "d_convergence": 1e-10})
h = np.asarray(psi4.hessian("scf"))
print("// lower triangle by rows, hartree/bohr^2")
print(", ".join("%.10f" % h[i, j] for i in range(9) for j in range(i + 1)))
