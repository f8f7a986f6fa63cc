#!/usr/bin/env python3
"""HF/3-21G thermochemistry of the application's test water (the geometry of the shell tests'
list, no optimisation) at 298.15 K and 1 atm, as a frequency job brings it to the molecule pane.
Run with: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 water_thermo.py
Prints the zero-point energy, enthalpy and free energy corrections (kcal/mol) and the entropy
(cal/(mol K)); the rotational symmetry number is C2v's, 2."""
import psi4

psi4.set_memory("500 MB")
psi4.core.set_output_file("/tmp/water_thermo.out", False)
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
psi4.set_options({"basis": "3-21G", "scf_type": "pk", "reference": "rhf", "e_convergence": 1e-10,
                  "d_convergence": 1e-10, "rotational_symmetry_number": 2, "t": 298.15, "p": 101325})
e, wfn = psi4.frequency("scf", return_wfn=True, dertype=1)
kcal = psi4.constants.hartree2kcalmol
print("# psi4 %s, HF/3-21G, scf_type pk, c1 with symmetry number 2, 298.15 K, 1 atm" % psi4.__version__)
print("zpe_kcal %.4f" % (psi4.core.variable("ZPVE") * kcal))
print("enthalpy_kcal %.4f" % (psi4.core.variable("ENTHALPY CORRECTION") * kcal))
h = psi4.core.variable("ENTHALPY CORRECTION")
g = psi4.core.variable("GIBBS FREE ENERGY CORRECTION")
print("entropy_cal %.4f" % ((h - g) / 298.15 * kcal * 1000.0))
print("free_energy_kcal %.4f" % (g * kcal))
