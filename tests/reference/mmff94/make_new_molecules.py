#!/usr/bin/env python3
"""Writes mechanics/typing/tests/fixtures/new_molecules.txt: 50 molecules of Debian's
chemical-structures-data (every k-th CML file in sorted order that RDKit can parameterise),
converted by Open Babel 3.1 (obabel -icml -osdf), hydrogens and 3-D coordinates by RDKit
(AddHs, ETKDG seed 42, rounded to 4 decimals), with reference values at those coordinates:
  R  RDKit MMFF94 per-term energies (stretch bend stretch-bend oop torsion)
  S  RDKit MMFF94s per-term energies
  O  Open Babel 3.1 obenergy -ff MMFF94 per-term energies (5 decimals as printed)
and per atom RDKit's MMFF94 type and partial charge. Same line format as the suite fixtures.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mmff94/make_new_molecules.py \
      > mechanics/typing/tests/fixtures/new_molecules.txt
"""
import glob
import os
import re
import subprocess
import tempfile

from rdkit import Chem, ForceField, RDLogger  # noqa: F401
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

RDLogger.DisableLog("rdApp.*")
TERMS = ["Bond", "Angle", "StretchBend", "Oop", "Torsion"]


def rdkit_terms(mol, variant):
    out = []
    for term in TERMS:
        props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant=variant)
        for t in TERMS + ["VdW", "Ele"]:
            getattr(props, "SetMMFF%sTerm" % t)(t == term)
        ff = ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=100.0, ignoreInterfragInteractions=False)
        out.append(ff.CalcEnergy())
    return out


def obenergy_terms(molblock):
    with tempfile.NamedTemporaryFile("w", suffix=".sdf", delete=False) as f:
        f.write(molblock + "$$$$\n")
        path = f.name
    try:
        text = subprocess.run(["obenergy", "-ff", "MMFF94", path], capture_output=True, text=True).stdout
    finally:
        os.unlink(path)
    keys = ["BOND STRETCHING", "ANGLE BENDING", "STRETCH BENDING", "OUT-OF-PLANE BENDING", "TORSIONAL"]
    vals = []
    for k in keys:
        m = re.search(r"TOTAL %s ENERGY =\s*(-?[0-9.]+)" % k, text)
        if not m:
            return None
        vals.append(float(m.group(1)))
    return vals


def main():
    files = sorted(glob.glob("/usr/share/chemical-structures/*/*.cml"))
    print("# 50 molecules of chemical-structures-data; made by tests/reference/mmff94/make_new_molecules.py")
    taken = 0
    for path in files[::5]:
        if taken == 50:
            break
        sdf = subprocess.run(["obabel", "-icml", path, "-osdf"], capture_output=True, text=True).stdout
        mol = Chem.MolFromMolBlock(sdf.split("$$$$")[0], removeHs=False) if sdf else None
        if mol is None or mol.GetNumAtoms() < 3:
            continue
        mol = Chem.AddHs(mol)
        if AllChem.EmbedMolecule(mol, randomSeed=42) != 0 or not ffh.MMFFHasAllMoleculeParams(mol):
            continue
        # Four decimals, as the mol block that Open Babel reads carries them; every program and the
        # test evaluate at these coordinates.
        conf = mol.GetConformer()
        for i in range(mol.GetNumAtoms()):
            p = conf.GetAtomPosition(i)
            conf.SetAtomPosition(i, (round(p.x, 4), round(p.y, 4), round(p.z, 4)))
        props = ffh.MMFFGetMoleculeProperties(mol)
        types = [props.GetMMFFAtomType(i) for i in range(mol.GetNumAtoms())]
        charges = [props.GetMMFFPartialCharge(i) for i in range(mol.GetNumAtoms())]
        r94, r94s = rdkit_terms(mol, "MMFF94"), rdkit_terms(mol, "MMFF94s")
        kek = Chem.Mol(mol)
        Chem.Kekulize(kek, clearAromaticFlags=True)
        ob = obenergy_terms(Chem.MolToMolBlock(kek))
        if ob is None:
            continue
        name = os.path.splitext(os.path.basename(path))[0]
        print("MOL %s %d %d" % (name, mol.GetNumAtoms(), mol.GetNumBonds()))
        for i, a in enumerate(kek.GetAtoms()):
            p = conf.GetAtomPosition(i)
            print("A %d %.6f %.6f %.6f %.6f %d %d" % (a.GetAtomicNum(), p.x, p.y, p.z, charges[i], a.GetFormalCharge(), types[i]))
        for b in kek.GetBonds():
            print("B %d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
        print("E %.10g %.10g %.10g %.10g %.10g" % tuple(r94))
        print("S %.10g %.10g %.10g %.10g %.10g" % tuple(r94s))
        print("O %.5f %.5f %.5f %.5f %.5f" % tuple(ob))
        taken += 1


if __name__ == "__main__":
    main()
