# MMFF94 torsion scan of butane for the mechanics end-to-end test (RDKit, MMFF94, no cut-offs).
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/butane_scan.py OUTDIR
# For each C-C-C-C dihedral from 0 to 180 degrees in steps of 30 it sets the dihedral on the
# mmff_butane start (same embedding as mmff94_decks.py), writes OUTDIR/mmff_butane_tNNN.qmol_Fld/input
# with a CONSTRAINT block (force constant 100000 kcal/mol), minimises with RDKit's torsion constraint at that value and prints
# the MMFF94 energy at the constrained minimum without the constraint term.
import os
import sys

import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh
from rdkit.Chem import rdMolTransforms as tr


def rounded(mol):
    conf = mol.GetConformer()
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        conf.SetAtomPosition(i, [round(p.x, 6), round(p.y, 6), round(p.z, 6)])


def main(out):
    print("RDKit", rdkit.__version__)
    mol = Chem.AddHs(Chem.MolFromSmiles("CCCC"))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    rounded(mol)
    props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
    for t in range(0, 181, 30):
        m = Chem.Mol(mol)
        tr.SetDihedralDeg(m.GetConformer(), 0, 1, 2, 3, float(t))
        rounded(m)
        name = "mmff_butane_t%03d" % t
        lines = ["MMFF94 OPT CONSTRAIN LONGVDW", name, "0 1"]
        conf = m.GetConformer()
        for i, a in enumerate(m.GetAtoms()):
            p = conf.GetAtomPosition(i)
            lines.append("%s %.6f %.6f %.6f" % (a.GetSymbol(), p.x, p.y, p.z))
        lines += ["END", "BONDS"]
        for b in m.GetBonds():
            lines.append("%d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
        # The numeric form with a force constant: the default one (500 kcal/mol on 1 - cos) lets the
        # dihedral drift by up to a degree under butane's own torsional forces.
        lines += ["END", "CONSTRAINT", "1 2 3 4 %d 100000" % t, "END"]
        d = os.path.join(out, name + ".qmol_Fld")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "input"), "w") as f:
            f.write("\n".join(lines) + "\n")
        ff = ffh.MMFFGetMoleculeForceField(m, props, nonBondedThresh=1000.0)
        ff.MMFFAddTorsionConstraint(0, 1, 2, 3, False, float(t), float(t), 1000.0)
        assert ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12) == 0
        free = ffh.MMFFGetMoleculeForceField(m, props, nonBondedThresh=1000.0)
        print("%s %.6f" % (name, free.CalcEnergy()))


if __name__ == "__main__":
    main(sys.argv[1])
