#!/usr/bin/python3
"""Writes sheet_line.txt: two columns of a sheet of ten drugs and their least-squares line.

Run from this folder: /usr/bin/python3 make_sheet_line.py > sheet_line.txt
Columns: molecular weight (RDKit Descriptors.MolWt) and heavy-atom count; the line is
numpy.polyfit(weight, heavy atoms, 1), unweighted.
"""
import numpy
import rdkit
from rdkit import Chem
from rdkit.Chem import Descriptors

drugs = [
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("ibuprofen", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
    ("paracetamol", "CC(=O)Nc1ccc(O)cc1"),
    ("metronidazole", "Cc1ncc(n1CCO)[N+](=O)[O-]"),
    ("warfarin", "CC(=O)CC(c1ccccc1)c1c(O)c2ccccc2oc1=O"),
    ("chlorpromazine", "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"),
    ("fluconazole", "OC(Cn1cncn1)(Cn1cncn1)c1ccc(F)cc1F"),
    ("phenytoin", "O=C1NC(=O)C(N1)(c1ccccc1)c1ccccc1"),
    ("cyclophosphamide", "ClCCN(CCCl)P1(=O)NCCCO1"),
]
w = []
n = []
for name, smi in drugs:
    m = Chem.MolFromSmiles(smi)
    w.append(Descriptors.MolWt(m))
    n.append(float(m.GetNumHeavyAtoms()))
slope, intercept = numpy.polyfit(numpy.array(w), numpy.array(n), 1)
print("# RDKit %s MolWt and GetNumHeavyAtoms of ten drugs; numpy %s polyfit(weight, heavy atoms, 1): "
      "slope intercept on the last line" % (rdkit.__version__, numpy.__version__))
for (name, _), a, b in zip(drugs, w, n):
    print("%s %.17g %.17g" % (name, a, b))
print("line %.17g %.17g" % (slope, intercept))
