#!/usr/bin/env python3
"""Writes mechanics/typing/tests/fixtures/ring_sulfoxides.txt: omeprazole and sulfoxides on the
alpha and beta carbons of five-membered aromatic rings (MMFF94 types 63/64 bonded to 17), with
RDKit 2022.09 MMFF94 references: hydrogens and 3-D coordinates by RDKit (AddHs, ETKDG seed 42,
rounded to 4 decimals), per atom RDKit's MMFF94 type and partial charge, and at those coordinates
  E  RDKit MMFF94 per-term energies (stretch bend stretch-bend oop torsion), no cut-offs
  S  the same with mmffVariant MMFF94s
  N  RDKit MMFF94 van der Waals, electrostatic and total energies (no cut-offs), 0
Same line format as the suite fixtures.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mmff94/make_ring_sulfoxides.py \
      > mechanics/typing/tests/fixtures/ring_sulfoxides.txt
"""
from rdkit import Chem, ForceField, RDLogger  # noqa: F401
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

RDLogger.DisableLog("rdApp.*")
TERMS = ["Bond", "Angle", "StretchBend", "Oop", "Torsion"]
MOLECULES = [
    ("omeprazole", "COc1ccc2[nH]c(S(=O)Cc3ncc(C)c(OC)c3C)nc2c1"),
    ("2-methylsulfinylthiophene", "CS(=O)c1cccs1"),
    ("3-methylsulfinylthiophene", "CS(=O)c1ccsc1"),
    ("2-methylsulfinylfuran", "CS(=O)c1ccco1"),
    ("2-methylsulfinylpyrrole", "CS(=O)c1ccc[nH]1"),
    ("2-methylsulfinylimidazole", "CS(=O)c1ncc[nH]1"),
    ("2-methylsulfinylbenzimidazole", "CS(=O)c1nc2ccccc2[nH]1"),
]


def rdkit_terms(mol, variant, terms=TERMS):
    out = []
    for term in terms:
        props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant=variant)
        for t in TERMS + ["VdW", "Ele"]:
            getattr(props, "SetMMFF%sTerm" % t)(term == "all" or t == term)
        ff = ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=100.0, ignoreInterfragInteractions=False)
        out.append(ff.CalcEnergy())
    return out


def write_molecule(name, smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if AllChem.EmbedMolecule(mol, randomSeed=42) != 0:
        raise SystemExit("no embedding for " + name)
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
    print("MOL %s %d %d" % (name, mol.GetNumAtoms(), mol.GetNumBonds()))
    for i, a in enumerate(kek.GetAtoms()):
        p = conf.GetAtomPosition(i)
        print("A %d %.6f %.6f %.6f %.6f %d %d" % (a.GetAtomicNum(), p.x, p.y, p.z, charges[i], a.GetFormalCharge(), types[i]))
    for b in kek.GetBonds():
        print("B %d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
    print("E %.10g %.10g %.10g %.10g %.10g" % tuple(r94))
    print("S %.10g %.10g %.10g %.10g %.10g" % tuple(r94s))
    print("N %.10g %.10g %.10g 0" % tuple(rdkit_terms(mol, "MMFF94", ["VdW", "Ele", "all"])))


def main():
    print("# ring sulfoxides; made by tests/reference/mmff94/make_ring_sulfoxides.py (RDKit 2022.09 MMFF94)")
    for name, smiles in MOLECULES:
        write_molecule(name, smiles)


if __name__ == "__main__":
    main()
