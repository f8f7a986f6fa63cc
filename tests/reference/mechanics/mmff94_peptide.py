# A typed peptide of about 500 atoms for the nonbonded methods: RDKit builds it from its sequence,
# embeds it (ETKDGv3, seed 7) and minimises it in MMFF94 so that its rings are planar; the deck
# holds the minimum's coordinates (six decimals) and the script prints RDKit's MMFF94 energy there
# with all pairs (nonBondedThresh 1000): the total, the van der Waals and the electrostatic terms.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff94_peptide.py OUTDIR
import os
import sys

import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

sys.path.insert(0, os.path.dirname(__file__))
from mmff94_decks import deck_lines  # noqa: E402

SEQUENCE = "GAVLSTDEKRNQFWYHCMPGAVLSTDEKRNQIL"


def energy(mol, vdw=True, ele=True, bonded=True):
    props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
    for setter in (props.SetMMFFBondTerm, props.SetMMFFAngleTerm, props.SetMMFFStretchBendTerm,
                   props.SetMMFFOopTerm, props.SetMMFFTorsionTerm):
        setter(bonded)
    props.SetMMFFVdWTerm(vdw)
    props.SetMMFFEleTerm(ele)
    return ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0).CalcEnergy()


def main(out):
    print("RDKit", rdkit.__version__)
    mol = Chem.AddHs(Chem.MolFromSequence(SEQUENCE))
    ps = AllChem.ETKDGv3()
    ps.randomSeed = 7
    ps.useRandomCoords = True
    AllChem.EmbedMolecule(mol, ps)
    props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
    ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0).Minimize(maxIts=5000)
    conf = mol.GetConformer()
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        conf.SetAtomPosition(i, [round(p.x, 6), round(p.y, 6), round(p.z, 6)])
    name = "mmff_peptide"
    d = os.path.join(out, name + ".qmol_Fld")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "input"), "w") as f:
        f.write("\n".join(["MMFF94 LONGVDW"] + deck_lines(name, mol)) + "\n")
    print("%s atoms %d total %.8f vdw %.8f elec %.8f" % (name, mol.GetNumAtoms(), energy(mol),
          energy(mol, ele=False, bonded=False), energy(mol, vdw=False, bonded=False)))


if __name__ == "__main__":
    main(sys.argv[1])
