#!/usr/bin/python3
"""Makes the stored inputs of the plot pictures (CI runs no peer program):

  formaldehyde.sdf      psi4 1.3.2 HF/3-21G optimised geometry (scf_type pk, gau_verytight), bonds
                        from RDKit's O=C template
  formaldehyde_ir.txt   FREQ_VAL and IR_INTENS of our qv_abinitio RHF 3-21G FREQ job and the
                        qv_property THERMO step at that geometry (psi4's wavenumbers beside them)
  butane.sdf            RDKit MMFF94 n-butane, anti (the lowest of the energies below)
  butane_energies.txt   RDKit MMFF94 energies (kcal/mol, relative to the lowest) of n-butane with
                        the C-C-C-C dihedral held at 0, 60, ..., 300 degrees

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/plots/make_view_fixtures.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import psi4
from rdkit import Chem, rdBase
from rdkit.Chem import AllChem, rdMolTransforms
from rdkit.Chem import rdForceFieldHelpers

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, "..", "..", "..")
out = os.path.join(root, "gui", "plot", "tests", "data")
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
backends = os.path.join(build, "root", "SharedSupport", "P4")

# ---- formaldehyde -----------------------------------------------------------------------------
work = tempfile.mkdtemp()
psi4.core.set_output_file(os.path.join(work, "psi4.out"), False)
psi4.set_memory("500 MB")
mol = psi4.geometry("""
0 1
C 0.0 0.0 -0.529
O 0.0 0.0 0.679
H 0.0 0.935 -1.114
H 0.0 -0.935 -1.114
symmetry c1
no_reorient
no_com
units angstrom
""")
psi4.set_options({"basis": "3-21G", "scf_type": "pk", "g_convergence": "gau_verytight",
                  "e_convergence": 1e-10, "d_convergence": 1e-10})
psi4.optimize("scf", molecule=mol)
b2a = psi4.constants.bohr2angstroms
xyz = [[mol.xyz(i)[k] * b2a for k in range(3)] for i in range(mol.natom())]
symbols = [mol.symbol(i).capitalize() for i in range(mol.natom())]
_, wfn = psi4.frequency("scf", molecule=mol, return_wfn=True)
psi4_freq = list(wfn.frequencies().to_array())

cart = "".join("%s %.8f %.8f %.8f\n" % (s, *p) for s, p in zip(symbols, xyz))
job = os.path.join(work, "formaldehyde.qmol_Fld")
os.makedirs(job)
home = os.path.join(work, "home")
env = dict(os.environ, HOME=home, QUORVEL_PREFS_DIR=home + "/prefs", XDG_CONFIG_HOME=home + "/config",
           KV=home + "/none", QUOR_KELVORC=home + "/none")
with open(os.path.join(job, "input"), "w") as f:
    f.write("RHF 3-21G FREQ\nformaldehyde\n0 1\n" + cart + "ENDCART\nENDJOB\n")
subprocess.run([os.path.join(backends, "qv_abinitio"), os.path.join(job, "input")], env=env, check=True,
               stdout=subprocess.DEVNULL)
with open(os.path.join(job, "input"), "w") as f:
    f.write("RHF 3-21G FREQ\nformaldehyde\n0 1\n" + cart + "ENDCART\nBEGINPROP\nTHERMO\nENDPROP\nENDJOB\n")
os.remove(os.path.join(job, "output"))
subprocess.run([os.path.join(backends, "qv_property"), os.path.join(job, "input")], env=env, check=True,
               stdout=subprocess.DEVNULL)


def prop(text, name):
    at = text.index("PROP VALUE %s " % name)
    body = text[at:].split("BEGIN", 1)[1].split("END", 1)[0]
    return [float(v) for v in body.split()]


proparc = open(os.path.join(job, "proparc")).read()
freq, intens = prop(proparc, "FREQ_VAL"), prop(proparc, "IR_INTENS")
with open(os.path.join(out, "formaldehyde_ir.txt"), "w") as f:
    f.write("# qv_abinitio RHF 3-21G FREQ + qv_property THERMO at the psi4 %s HF/3-21G geometry; "
            "columns FREQ_VAL (cm-1), IR_INTENS (km/mol), psi4 frequency (cm-1)\n" % psi4.__version__)
    for a, b, c in zip(freq, intens, psi4_freq):
        f.write("%.7f %.7f %.4f\n" % (a, b, c))

h2co = Chem.AddHs(Chem.MolFromSmiles("C=O"))
conf = Chem.Conformer(h2co.GetNumAtoms())
order = {"C": [0], "O": [1], "H": [2, 3]}
used = {"C": 0, "O": 0, "H": 0}
for s, p in zip(symbols, xyz):
    conf.SetAtomPosition(order[s][used[s]], p)
    used[s] += 1
h2co.RemoveAllConformers()
h2co.AddConformer(conf)
h2co.SetProp("_Name", "formaldehyde")
with open(os.path.join(out, "formaldehyde.sdf"), "w") as f:
    f.write(Chem.MolToMolBlock(h2co) + "$$$$\n")

# ---- butane --------------------------------------------------------------------------------
butane = Chem.AddHs(Chem.MolFromSmiles("CCCC"))
AllChem.EmbedMolecule(butane, randomSeed=11)
props = rdForceFieldHelpers.MMFFGetMoleculeProperties(butane)
energies = []
for angle in range(0, 360, 60):
    ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(butane, props)
    rdMolTransforms.SetDihedralDeg(butane.GetConformer(), 0, 1, 2, 3, float(angle))
    ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(butane, props)
    ff.MMFFAddTorsionConstraint(0, 1, 2, 3, False, float(angle), float(angle), 1e4)
    ff.Minimize(maxIts=2000)
    energies.append(ff.CalcEnergy())
    ff2 = rdForceFieldHelpers.MMFFGetMoleculeForceField(butane, props)
    energies[-1] = ff2.CalcEnergy()
    if angle == 180:
        anti = Chem.Mol(butane)
low = min(energies)
anti.SetProp("_Name", "butane")
with open(os.path.join(out, "butane.sdf"), "w") as f:
    f.write(Chem.MolToMolBlock(anti) + "$$$$\n")
with open(os.path.join(out, "butane_energies.txt"), "w") as f:
    f.write("# RDKit %s MMFF94, n-butane C-C-C-C held at 0..300 by 60 degrees (torsion constraint 1e4), "
            "E (kcal/mol) relative to the lowest\n" % rdBase.rdkitVersion)
    for angle, e in zip(range(0, 360, 60), energies):
        f.write("%d %.6f\n" % (angle, e - low))
shutil.rmtree(work)
print("formaldehyde", freq, intens)
print("butane", [round(e - low, 3) for e in energies])
