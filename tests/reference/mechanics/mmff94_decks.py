# MMFF94 reference energies for the mechanics end-to-end decks (RDKit, MMFF94, no cut-offs).
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff94_decks.py OUTDIR
# Writes OUTDIR/<name>.qmol_Fld/input for each molecule and prints, per molecule, the energy at
# the deck's (rounded) coordinates, the energy at RDKit's minimum from there and half of each
# atom's minimum-energy radius.
import os
import sys

import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

MOLECULES = [("mmff_water", "O"), ("mmff_butane", "CCCC"), ("mmff_benzene", "c1ccccc1"), ("mmff_acetamide", "CC(=O)N"),
             ("mmff_ethanol", "CCO"),
             # Chosen to reach many atom types: carbonyls, esters, acids, amines, nitriles, halogens,
             # sulfur in three valences, nitro, five- and six-membered heteroaromatics, and ions.
             ("mmff_methylamine", "CN"), ("mmff_acetic_acid", "CC(=O)O"), ("mmff_acetone", "CC(C)=O"),
             ("mmff_methyl_acetate", "CC(=O)OC"), ("mmff_acetonitrile", "CC#N"), ("mmff_pyridine", "c1ccncc1"),
             ("mmff_imidazole", "c1cnc[nH]1"), ("mmff_thiophene", "c1ccsc1"), ("mmff_chlorobenzene", "Clc1ccccc1"),
             ("mmff_fluoroethane", "CCF"), ("mmff_nitromethane", "C[N+](=O)[O-]"), ("mmff_dmso", "CS(C)=O"),
             ("mmff_phenol", "Oc1ccccc1"), ("mmff_urea", "NC(N)=O"), ("mmff_cyclohexane", "C1CCCCC1"),
             ("mmff_acetate", "CC(=O)[O-]"), ("mmff_methylammonium", "C[NH3+]"),
             ("mmff_glycine_zwitterion", "[NH3+]CC(=O)[O-]")]


def deck_lines(title, mol):
    """The deck after its keyword line: title, charge and multiplicity, the atoms at the
    conformer's coordinates (six decimals) and the bonds in Kekule form."""
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    conf = mol.GetConformer()
    lines = [title, "%d 1" % Chem.GetFormalCharge(mol)]
    for i, a in enumerate(mol.GetAtoms()):
        p = conf.GetAtomPosition(i)
        lines.append("%s %.6f %.6f %.6f" % (a.GetSymbol(), p.x, p.y, p.z))
    lines += ["END", "BONDS"]
    for b in kek.GetBonds():
        lines.append("%d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
    return lines + ["END"]


def main(out):
    print("RDKit", rdkit.__version__)
    for name, smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        AllChem.EmbedMolecule(mol, randomSeed=7)
        conf = mol.GetConformer()
        # Rounded to the deck's precision so both programs see the same geometry.
        for i in range(mol.GetNumAtoms()):
            p = conf.GetAtomPosition(i)
            conf.SetAtomPosition(i, [round(p.x, 6), round(p.y, 6), round(p.z, 6)])
        lines = ["MMFF94 LONGVDW"] + deck_lines(name, mol)
        d = os.path.join(out, name + ".qmol_Fld")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "input"), "w") as f:
            f.write("\n".join(lines) + "\n")
        props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
        ff = ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0)
        e0 = ff.CalcEnergy()
        ff.Minimize(maxIts=100000, forceTol=1e-8, energyTol=1e-12)
        emin = ff.CalcEnergy()
        print("%s %.8f %.8f" % (name, e0, emin))
        # Half of each atom's own minimum-energy radius R*_ii.
        radii = [props.GetMMFFVdWParams(i, i)[0] / 2 for i in range(mol.GetNumAtoms())]
        print("  half R*:", ", ".join("%.7f" % r for r in radii))


if __name__ == "__main__":
    main(sys.argv[1])
