#!/usr/bin/env python3
"""psi4's HF/3-21G dipole (debye) of caffeine at the RDKit geometry of gui/viewer/tests/data/caffeine.sdf
(the first record of gui/shell/tests/data/five_drugs.sdf). Run with:
PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 caffeine_dipole.py gui/viewer/tests/data/caffeine.sdf"""
import psi4, sys
from rdkit import Chem
m = next(Chem.SDMolSupplier(sys.argv[1], removeHs=False))
conf = m.GetConformer()
geo = "0 1\n" + "\n".join("%s %.6f %.6f %.6f" % (a.GetSymbol(), *conf.GetAtomPosition(a.GetIdx())) for a in m.GetAtoms())
psi4.set_memory("1 GB"); psi4.core.set_output_file("/tmp/caffeine_dipole.out", False)
psi4.geometry(geo + "\nunits angstrom\nsymmetry c1\nno_reorient\nno_com\n")
psi4.set_options({"basis": "3-21G", "scf_type": "pk"})
e, wfn = psi4.energy("scf", return_wfn=True)
psi4.oeprop(wfn, "DIPOLE")
print("dipole_debye %.4f %.4f %.4f" % tuple(psi4.core.variable("SCF DIPOLE " + c) for c in "XYZ"))
