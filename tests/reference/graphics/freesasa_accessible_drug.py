#!/usr/bin/python3
# Writes backend/graphics/evaluate/tests/psi4_grids/chlorpromazine_accessible.txt: chlorpromazine
# (RDKit 2022.09.3, ETKDGv3 seed 42, MMFF94 optimised, all hydrogens; Angstrom) and freesasa's
# solvent-accessible area of it with our built-in radii (H 1.2, C 1.92, N 1.55, S 1.8153,
# Cl 1.782 Angstrom), Lee-Richards with 1000 slices per atom, probe 1.4 Angstrom. Run from the top
# folder:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/freesasa_accessible_drug.py
import freesasa
from rdkit import Chem
from rdkit.Chem import AllChem

OUT = "backend/graphics/evaluate/tests/psi4_grids/chlorpromazine_accessible.txt"
R = {"H": 1.2, "C": 1.92, "N": 1.55, "S": 1.8153, "Cl": 1.782}
PROBE = 1.4

m = Chem.AddHs(Chem.MolFromSmiles("CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21"))
p = AllChem.ETKDGv3()
p.randomSeed = 42
AllChem.EmbedMolecule(m, p)
AllChem.MMFFOptimizeMolecule(m)
conf = m.GetConformer()
atoms = [(a.GetSymbol(), conf.GetAtomPosition(a.GetIdx())) for a in m.GetAtoms()]
coords = [c for _, q in atoms for c in (round(q.x, 4), round(q.y, 4), round(q.z, 4))]
radii = [R[s] for s, _ in atoms]
params = freesasa.Parameters({"algorithm": freesasa.LeeRichards, "n-slices": 1000, "probe-radius": PROBE})
area = freesasa.calcCoord(coords, radii, params).totalArea()
with open(OUT, "w") as f:
    f.write("# freesasa 2.1.0 (Debian python3-freesasa) Lee-Richards n-slices 1000, probe 1.4, radii H 1.2 "
            "C 1.92 N 1.55 S 1.8153 Cl 1.782; RDKit ETKDGv3 seed 42 + MMFF94 geometry, Angstrom\n")
    f.write("area %.4f\n" % area)
    f.write("atoms %d\n" % len(atoms))
    for i, (s, _) in enumerate(atoms):
        f.write("%s %.4f %.4f %.4f\n" % (s, coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]))
print(len(atoms), area)
