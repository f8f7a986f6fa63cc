# Decks for the mechanics end-to-end tests of free metal ions, a drug-sized sulfoxide and elements
# MMFF94 has no types for; MMFF94 single-point energies by RDKit (no cut-offs, ignoring no
# inter-fragment pairs) at the decks' coordinates where RDKit can type the molecule.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff94_ion_decks.py OUTDIR
import os
import sys

import rdkit
from rdkit import Chem, ForceField  # noqa: F401
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

sys.path.insert(0, os.path.dirname(__file__))
from mmff94_decks import deck_lines  # noqa: E402

MOLECULES = [("mmff_fe3_water", "[Fe+3].O.O.O"), ("mmff_cu1_water", "[Cu+].O.O"), ("mmff_fe2_water", "[Fe+2].O.O.O"),
             ("mmff_omeprazole", "COc1ccc2[nH]c(S(=O)Cc3ncc(C)c(OC)c3C)nc2c1"),
             ("mmff_selenophene", "c1cc[se]c1")]


def place_waters(mol, conf):
    """The ion at the origin and its waters' oxygens 2.1 A away along +x, +y, +z, hydrogens
    pointing away (embedding puts separate fragments on top of each other)."""
    conf.SetAtomPosition(0, [0.0, 0.0, 0.0])
    axes = [(0, 1, 2), (1, 2, 0), (2, 0, 1)]
    waters = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() == 8]
    for w, o in enumerate(waters):
        ax = axes[w]
        hs = [n.GetIdx() for n in mol.GetAtomWithIdx(o).GetNeighbors()]
        for idx, (d, s) in zip([o] + hs, [(2.1, 0.0), (2.686, 0.757), (2.686, -0.757)]):
            v = [0.0, 0.0, 0.0]
            v[ax[0]], v[ax[1]] = d, s
            conf.SetAtomPosition(idx, v)


def main(out):
    print("RDKit", rdkit.__version__)
    for name, smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        AllChem.EmbedMolecule(mol, randomSeed=11)
        conf = mol.GetConformer()
        if mol.GetAtomWithIdx(0).GetAtomicNum() in (26, 29):
            place_waters(mol, conf)
        for i in range(mol.GetNumAtoms()):
            p = conf.GetAtomPosition(i)
            conf.SetAtomPosition(i, [round(p.x, 6), round(p.y, 6), round(p.z, 6)])
        lines = ["MMFF94 LONGVDW"] + deck_lines(name, mol)
        d = os.path.join(out, name + ".qmol_Fld")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "input"), "w") as f:
            f.write("\n".join(lines) + "\n")
        if not ffh.MMFFHasAllMoleculeParams(mol):
            print("%s (no MMFF94 types in RDKit)" % name)
            continue
        props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
        ff = ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0, ignoreInterfragInteractions=False)
        types = [props.GetMMFFAtomType(i) for i in range(mol.GetNumAtoms())]
        print("%s %.8f types %s" % (name, ff.CalcEnergy(), types))


if __name__ == "__main__":
    main(sys.argv[1])
