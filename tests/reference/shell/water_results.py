#!/usr/bin/env python3
"""HF/3-21G results of the application's test water (the geometry of the shell tests' list),
as a finished job should bring them to the list's sheet, the property palette and the labels.
Run with: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 water_results.py
Prints the total energy (hartree), the dipole magnitude (debye) and the Mulliken charges."""
import psi4

psi4.set_memory("500 MB")
psi4.core.set_output_file("/tmp/water_results.out", False)
mol = psi4.geometry("""
0 1
O 0.000000 0.000000 0.117790
H 0.755453 0.000000 -0.471161
H -0.755453 0.000000 -0.471161
units angstrom
symmetry c1
no_reorient
no_com
""")
psi4.set_options({"basis": "3-21G", "scf_type": "pk", "reference": "rhf",
                  "e_convergence": 1e-10, "d_convergence": 1e-10})
e, wfn = psi4.energy("scf", return_wfn=True)
psi4.oeprop(wfn, "DIPOLE", "MULLIKEN_CHARGES")
import numpy as np
vec = np.array([psi4.core.variable("SCF DIPOLE " + c) for c in "XYZ"])  # debye in psi4 1.3
mag = float(np.linalg.norm(vec))
q = np.array(wfn.atomic_point_charges())
print("# psi4 %s, HF/3-21G, scf_type pk, c1, no reorientation; opt_energy: optimised, g_convergence gau_tight" % psi4.__version__)
print("energy %.10f" % e)
print("dipole_debye %.6f" % mag)
print("mulliken " + " ".join("%.6f" % x for x in q))

# The same water optimised (geometric convergence as the ab initio back end's default road).
psi4.set_options({"g_convergence": "gau_tight"})
eopt, wopt = psi4.optimize("scf", return_wfn=True)
print("opt_energy %.10f" % eopt)
