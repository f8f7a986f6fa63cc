# The nonbonded energy between a frozen water and eight free ones (RDKit, MMFF94, no cut-offs):
# Coulomb and van der Waals of the whole system less those of the two parts, at the deck's
# coordinates. Writes the mechanics deck mmff_frozen_waters.qmol_Fld/input into OUTDIR.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/frozen_interaction.py OUTDIR
import os
import sys

import rdkit
from rdkit import Chem
from rdkit import ForceField  # noqa: F401 (registers the force-field classes)
from rdkit.Chem import rdForceFieldHelpers as ffh
from rdkit.Geometry import Point3D

# The quantum water and its eight neighbours of tests/e2e/abinitio/qmmm_water.qmol_Fld.
WATERS = [
    [(0.0, 0.0, 0.117790), (0.0, 0.755453, -0.471161), (0.0, -0.755453, -0.471161)],
    [(3.0, 0.0, 0.0), (3.757, 0.586, 0.0), (2.243, 0.586, 0.0)],
    [(-3.0, 0.0, 0.0), (-2.243, 0.586, 0.0), (-3.757, 0.586, 0.0)],
    [(0.0, 3.0, 0.0), (0.757, 3.586, 0.0), (-0.757, 3.586, 0.0)],
    [(0.0, -3.0, 0.0), (0.757, -2.414, 0.0), (-0.757, -2.414, 0.0)],
    [(0.0, 0.0, 3.0), (0.757, 0.586, 3.0), (-0.757, 0.586, 3.0)],
    [(0.0, 0.0, -3.0), (0.757, 0.586, -3.0), (-0.757, 0.586, -3.0)],
    [(2.2, 2.2, 2.2), (2.957, 2.786, 2.2), (1.443, 2.786, 2.2)],
    [(-2.2, -2.2, 2.2), (-1.443, -1.614, 2.2), (-2.957, -1.614, 2.2)],
]


def waters(which):
    m = Chem.RWMol()
    for w in which:
        o = m.AddAtom(Chem.Atom(8))
        for _ in range(2):
            m.AddBond(o, m.AddAtom(Chem.Atom(1)), Chem.BondType.SINGLE)
    mol = m.GetMol()
    Chem.SanitizeMol(mol)
    conf = Chem.Conformer(mol.GetNumAtoms())
    for i, p in enumerate(p for w in which for p in w):
        conf.SetAtomPosition(i, Point3D(*p))
    mol.AddConformer(conf)
    return mol


def terms(mol):
    """Coulomb and van der Waals energies alone (kcal/mol)."""
    out = []
    for elec in (True, False):
        props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
        for setter in ("SetMMFFBondTerm", "SetMMFFAngleTerm", "SetMMFFStretchBendTerm", "SetMMFFOopTerm",
                       "SetMMFFTorsionTerm"):
            getattr(props, setter)(False)
        props.SetMMFFEleTerm(elec)
        props.SetMMFFVdWTerm(not elec)
        out.append(ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0,
                                                   ignoreInterfragInteractions=False).CalcEnergy())
    return out


def main(out):
    print("RDKit", rdkit.__version__)
    whole, quantum, rest = (terms(waters(w)) for w in (WATERS, WATERS[:1], WATERS[1:]))
    elec = whole[0] - quantum[0] - rest[0]
    vdw = whole[1] - quantum[1] - rest[1]
    print("Coulomb %.8f  van der Waals %.8f  total %.8f" % (elec, vdw, elec + vdw))
    lines = ["SOPT MMFF94 LONGVDW FREEZE=3 TRACK_NB_FROZEN_E PRINTLEV=1", "a frozen water among eight", "0 1"]
    for w in WATERS:
        for z, p in zip("OHH", w):
            lines.append("%s %.6f %.6f %.6f" % ((z,) + p))
    lines += ["END", "BONDS"]
    for k in range(len(WATERS)):
        lines += ["%d %d 1" % (3 * k + 1, 3 * k + 2), "%d %d 1" % (3 * k + 1, 3 * k + 3)]
    lines.append("END")
    d = os.path.join(out, "mmff_frozen_waters.qmol_Fld")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "input"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
