#!/usr/bin/python3
# The UHF ground state (2B1) of amidogen in 3-21G at the geometry of the SCF tests, for
# tests/e2e/abinitio/stored_integral_jobs_test.cpp: psi4 1.3.2 with our basis exported by
# qv_scf_basis_export, scf_type pk, c1, bohr, the SAD guess (the core guess of the SCF tests'
# table lands on an excited state), e_convergence 1e-12, d_convergence 1e-10.
# Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/e2e/psi4_amidogen_ground_state.py <build dir>
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")

basis = subprocess.run([EXPORT, "3-21G", "7", "1", "1"], check=True, capture_output=True, text=True).stdout
psi4.core.be_quiet()
psi4.set_memory("1 GB")
psi4.geometry("""units bohr
nocom
noreorient
symmetry c1
0 2
N 0.0 0.0 0.2837
H 0.0 1.5193 -0.9849
H 0.0 -1.5193 -0.9849""")
psi4.basis_helper(basis, name="qvown")
psi4.set_options({"puream": basis.startswith("spherical"), "scf_type": "pk", "reference": "uhf",
                  "e_convergence": 1e-12, "d_convergence": 1e-10, "guess": "sad", "maxiter": 200})
print("%.10f" % psi4.energy("scf"))
