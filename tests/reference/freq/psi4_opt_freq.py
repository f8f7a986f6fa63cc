#!/usr/bin/python3
# psi4's Hessian and harmonic wavenumbers of RHF/3-21G water at the final geometry of our OPT FREQ
# job (tests/e2e/abinitio/opt_freq_water.qmol_Fld, archive GEOMETRY, bohr), our 3-21G exported
# with qv_scf_basis_export.
# Run from the repository root after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/freq/psi4_opt_freq.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, scf_type pk, e/d_convergence 1e-10; psi4's masses,
# translations and rotations projected.
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
ATOMS = [(8, "O", 0.0, 0.0, 0.7185414), (1, "H", 0.0, 1.4750056, -0.3592707),
         (1, "H", 0.0, -1.4750056, -0.3592707)]

psi4.core.be_quiet()
psi4.set_memory("1 GB")
mol = psi4.geometry("units bohr\nnocom\nnoreorient\nsymmetry c1\n0 1\n" +
                    "\n".join("%s %.10f %.10f %.10f" % (s, x, y, z) for _, s, x, y, z in ATOMS))
block = subprocess.run([EXPORT, "3-21G"] + [str(a[0]) for a in ATOMS], check=True, capture_output=True,
                       text=True).stdout
psi4.basis_helper(block, name="qvown")
psi4.set_options({"puream": False, "scf_type": "pk", "e_convergence": 1e-10, "d_convergence": 1e-10})
e, wfn = psi4.frequency("scf", return_wfn=True, dertype=2)
h = np.asarray(wfn.hessian())
print("// lower triangle by rows, hartree/bohr^2")
print(", ".join("%.10f" % h[i, j] for i in range(9) for j in range(i + 1)))
print("// wavenumbers, cm-1")
print(", ".join("%.6f" % w for w in wfn.frequencies().to_array()))
