#!/usr/bin/python3
# RDKit references of the mechanics default jobs, one JSON file per molecule and job in
# reference/rdkit/: the MMFF94s minimum reached from the SD geometry (energy kcal/mol), and the
# lowest MMFF94s minimum of 200 ETKDG conformers (seed 7) each minimised, for the conformer search.
# The dialog's mechanics jobs say MMFF, which the mechanics program runs as MMFF94s.
# Settings: MMFF94s, no cut-offs, dielectric 1 constant, minimiser maxIters 20000.
# Run from tests/acceptance/default_jobs:  nice -n 19 /usr/bin/python3 reference/rdkit_reference.py [MOLECULE...]
import glob
import json
import os
import sys

from rdkit import Chem, rdBase
from rdkit.Chem import AllChem

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "rdkit")
PROGRAM = "RDKit %s: MMFF94s, no cut-offs, dielectric 1 constant, maxIters 20000" % rdBase.rdkitVersion

names = sys.argv[1:] or sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(HERE, "..", "molecules", "*.sdf")))
os.makedirs(OUT, exist_ok=True)
for name in names:
    m = Chem.MolFromMolFile(os.path.join(HERE, "..", "molecules", name + ".sdf"), removeHs=False)
    props = AllChem.MMFFGetMoleculeProperties(m, mmffVariant="MMFF94s")
    # Every pair counts, as in the job: RDKit leaves out pairs between fragments unless told.
    ff = AllChem.MMFFGetMoleculeForceField(m, props, ignoreInterfragInteractions=False)
    ff.Minimize(maxIts=20000)
    e = ff.CalcEnergy()
    with open(os.path.join(OUT, name + ".mmff.json"), "w") as f:
        json.dump({"energy_kcal": e, "program": PROGRAM}, f, indent=1)
    c = Chem.Mol(m)
    p = AllChem.ETKDGv3()
    p.randomSeed = 7
    ids = AllChem.EmbedMultipleConfs(c, 200, p)
    best = min(r[1] for r in AllChem.MMFFOptimizeMoleculeConfs(c, maxIters=20000, mmffVariant="MMFF94s",
                                                                 ignoreInterfragInteractions=False))
    with open(os.path.join(OUT, name + ".conf.json"), "w") as f:
        json.dump({"lowest_kcal": best, "conformers": len(ids), "program": PROGRAM + ", 200 ETKDG conformers seed 7"}, f, indent=1)
    print(name, e, best, flush=True)
