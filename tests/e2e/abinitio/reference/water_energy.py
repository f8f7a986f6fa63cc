#!/usr/bin/python3
# Reference energies of the ab initio end-to-end jobs: RHF with Cartesian d functions, no
# reorientation, tight convergence. Run with Debian's psi4:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/e2e/abinitio/reference/water_energy.py
import os

import psi4

psi4.core.be_quiet()
psi4.core.IOManager.shared_object().set_default_path(os.environ.get("PSI_SCRATCH", "/tmp"))
psi4.set_options({"scf_type": "pk", "puream": False, "e_convergence": 1e-10, "d_convergence": 1e-10})
geometry = """
O     0.000000     0.000000     0.117790
H     0.000000     0.755453    -0.471161
H     0.000000    -0.755453    -0.471161
units angstrom
no_reorient
no_com
symmetry c1
"""
for name, reference, charge, basis in (("water", "rhf", "0 1", "6-31g*"), ("water cation", "uhf", "1 2", "sto-3g")):
    psi4.set_options({"basis": basis, "reference": reference})
    mol = psi4.geometry(charge + "\n" + geometry)
    print(f"{name} {reference.upper()}/{basis}: {psi4.energy('scf', molecule=mol):.10f}")
    psi4.core.clean()
