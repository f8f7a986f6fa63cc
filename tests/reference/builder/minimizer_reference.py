#!/usr/bin/env python3
"""The MMFF94 minimum RDKit reaches from a molfile the builder wrote (its start geometry), with a
1e-8 force tolerance; the builder's minimiser test stores the printed energy (kcal/mol).

  QV_BUILDER_WRITE_MOL=/tmp/start.mol build/gui/builder/qv_builder_tests --gtest_filter=Minimizer.Butane*
  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/builder/minimizer_reference.py /tmp/start.mol
"""
import sys

from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as H

mol = Chem.MolFromMolFile(sys.argv[1], removeHs=False)
props = AllChem.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
ff = AllChem.MMFFGetMoleculeForceField(mol, props)
ff.Initialize()
print("start %.6f" % ff.CalcEnergy())
ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)
print("minimum %.6f" % ff.CalcEnergy())
