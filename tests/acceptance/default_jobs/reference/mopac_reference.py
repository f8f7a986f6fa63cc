#!/usr/bin/python3
# MOPAC references of the semi-empirical default jobs: PM3 and AM1 minima from the SD geometry,
# heat of formation (kcal/mol), one JSON file per molecule and method in reference/mopac/.
# Settings: Cartesian input, CHARGE from the SD file, MOPAC's own optimiser with a tight gradient test
# (GNORM=0.01), SCFCRT=1.D-10, no symmetry. At MOPAC's default test (GNORM=1) two runs from inputs
# that differ in their last digits stop a few hundredths of a kcal/mol apart; the runner checks the
# job's heat against MOPAC at the job's own geometry and shows its distance to this minimum.
# Run from tests/acceptance/default_jobs:  nice -n 19 /usr/bin/python3 reference/mopac_reference.py [MOLECULE...]
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

from rdkit import Chem

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "mopac")


def version():
    v = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "mopac"], capture_output=True, text=True).stdout
    return v or "unknown"


names = sys.argv[1:] or sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(HERE, "..", "molecules", "*.sdf")))
os.makedirs(OUT, exist_ok=True)
for name in names:
    m = Chem.MolFromMolFile(os.path.join(HERE, "..", "molecules", name + ".sdf"), removeHs=False)
    c = m.GetConformer()
    atoms = "\n".join("%s %.8f 1 %.8f 1 %.8f 1" % (a.GetSymbol(), *c.GetAtomPosition(a.GetIdx())) for a in m.GetAtoms())
    for method in ("PM3", "AM1"):
        charge = Chem.GetFormalCharge(m)
        keys = method + (" CHARGE=%d" % charge if charge else "") + " GNORM=0.01 SCFCRT=1.D-10 THREADS=1"
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "x.mop"), "w") as f:
                f.write("%s\n%s\n\n%s\n" % (keys, name, atoms))
            subprocess.run(["mopac", "x.mop"], cwd=d, check=True, env=dict(os.environ, OMP_NUM_THREADS="1"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            text = open(os.path.join(d, "x.out")).read()
        heat = float(re.findall(r"FINAL HEAT OF FORMATION =\s+(-?\d+\.\d+) KCAL/MOL", text)[-1])
        with open(os.path.join(OUT, "%s.%s.json" % (name, method.lower())), "w") as f:
            json.dump({"heat_kcal": heat, "program": "mopac %s (Debian): %s, Cartesian, no symmetry" % (version(), keys)}, f, indent=1)
        print(name, method, heat, flush=True)
