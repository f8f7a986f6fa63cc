#!/usr/bin/env python3
"""Fixtures of the application's day walk (gui/shell/tests/day_walk_test.cpp):

  six_drugs.sdf    six drug-sized molecules (S, P, Cl, F, a cation) written by RDKit: explicit
                   hydrogens, ETKDG (seed 42), MMFF94 minimised
  day_reference.txt  RDKit Descriptors.MolWt of each; psi4 HF/3-21G optimised formaldehyde
                   (scf_type pk, gau_verytight): energy (hartree) and harmonic wavenumbers (cm-1)

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/day/make_day_fixtures.py
"""
import os
import tempfile

import psi4
import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem, Descriptors

here = os.path.dirname(os.path.abspath(__file__))
drugs = [
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
    ("sulfamethoxazole", "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1"),
    ("chlorpromazine", "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"),
    ("fluconazole", "OC(Cn1cncn1)(Cn1cncn1)c1ccc(F)cc1F"),
    ("fosfomycin", "C[C@@H]1O[C@@H]1P(=O)(O)O"),
    ("acetylcholine", "C[N+](C)(C)CCOC(C)=O"),
]
weights = []
with Chem.SDWriter(os.path.join(here, "six_drugs.sdf")) as w:
    for name, smiles in drugs:
        m = Chem.AddHs(Chem.MolFromSmiles(smiles))
        AllChem.EmbedMolecule(m, randomSeed=42)
        AllChem.MMFFOptimizeMolecule(m)
        m.SetProp("_Name", name)
        w.write(m)
        weights.append((name, Descriptors.MolWt(m)))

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
units angstrom
""")
psi4.set_options({"basis": "3-21G", "scf_type": "pk", "g_convergence": "gau_verytight",
                  "e_convergence": 1e-10, "d_convergence": 1e-10})
energy = psi4.optimize("scf", molecule=mol)
_, wfn = psi4.frequency("scf", molecule=mol, return_wfn=True)
freq = sorted(wfn.frequencies().to_array())

with open(os.path.join(here, "day_reference.txt"), "w") as f:
    f.write("# RDKit %s Descriptors.MolWt of six_drugs.sdf; psi4 %s HF/3-21G optimised formaldehyde "
            "(scf_type pk, gau_verytight): energy, wavenumbers\n" % (rdkit.__version__, psi4.__version__))
    for name, mw in weights:
        f.write("weight %s %.4f\n" % (name, mw))
    f.write("energy formaldehyde %.10f\n" % energy)
    f.write("wavenumbers formaldehyde %s\n" % " ".join("%.4f" % v for v in freq))
