#!/usr/bin/env python3
"""Writes mechanics/typing/tests/fixtures/aryl_ethers.txt: aryl ethers (Ar-O-C) at minima of
RDKit MMFF94s, with RDKit 2022.09 MMFF94 references: hydrogens and 3-D coordinates by
RDKit (AddHs, ETKDG seed 42, then MMFFOptimizeMolecule MMFF94s maxIters 2000, rounded to 4 decimals), per atom RDKit's MMFF94 type and partial
charge, and at those coordinates
  E  RDKit MMFF94 per-term energies (stretch bend stretch-bend oop torsion), no cut-offs
  S  the same with mmffVariant MMFF94s
  N  RDKit MMFF94 van der Waals, electrostatic and total energies (no cut-offs), 0
  T  v i j k l tt V1 V2 V3: every torsion RDKit builds (v 0 MMFF94, 1 MMFF94s; atoms from 1, RDKit's
     torsion type tt and parameters)
Same line format as the suite fixtures.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mmff94/make_aryl_ethers.py \
      > mechanics/typing/tests/fixtures/aryl_ethers.txt
"""
from rdkit import Chem, ForceField, RDLogger  # noqa: F401
from rdkit.Chem import AllChem
from rdkit.Chem import rdForceFieldHelpers as ffh

RDLogger.DisableLog("rdApp.*")
TERMS = ["Bond", "Angle", "StretchBend", "Oop", "Torsion"]
MOLECULES = [
    ("propranolol", "CC(C)NCC(O)COc1cccc2ccccc12"),
    ("sulpiride", "CCN1CCCC1CNC(=O)c1cc(ccc1OC)S(N)(=O)=O"),
    ("tiapride", "CCN(CC)CCNC(=O)c1cc(ccc1OC)S(C)(=O)=O"),
    ("fluoxetine", "CNCCC(Oc1ccc(cc1)C(F)(F)F)c1ccccc1"),
    ("guaifenesin", "COc1ccccc1OCC(O)CO"),
    ("diphenyl_ether", "c1ccc(cc1)Oc1ccccc1"),
    ("anisole", "COc1ccccc1"),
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


def torsions(mol, variant):
    """RDKit's torsions: every i-j-k-l over a bond j-k, i != l, none on a 3-ring or 4-ring with i-l
    bonded (RDKit builds none there)."""
    props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant=variant)
    out = []
    for b in mol.GetBonds():
        j, k = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        for i in (a.GetIdx() for a in mol.GetAtomWithIdx(j).GetNeighbors()):
            for l in (a.GetIdx() for a in mol.GetAtomWithIdx(k).GetNeighbors()):
                if i in (j, k) or l in (j, k) or i == l:
                    continue
                p = props.GetMMFFTorsionParams(mol, i, j, k, l)
                if p is not None:
                    out.append((i + 1, j + 1, k + 1, l + 1) + tuple(p))
    return out


def main():
    print("# aryl ethers; made by tests/reference/mmff94/make_aryl_ethers.py (RDKit 2022.09 MMFF94, MMFF94s minima)")
    for name, smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        if AllChem.EmbedMolecule(mol, randomSeed=42) != 0:
            raise SystemExit("no embedding for " + name)
        ffh.MMFFOptimizeMolecule(mol, mmffVariant="MMFF94s", maxIters=2000)
        conf = mol.GetConformer()
        for i in range(mol.GetNumAtoms()):
            p = conf.GetAtomPosition(i)
            conf.SetAtomPosition(i, (round(p.x, 4), round(p.y, 4), round(p.z, 4)))
        props = ffh.MMFFGetMoleculeProperties(mol)
        if props is None:
            raise SystemExit("RDKit cannot parameterise " + name)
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
        for v, variant in enumerate(("MMFF94", "MMFF94s")):
            for t in torsions(mol, variant):
                print("T %d %d %d %d %d %d %.6g %.6g %.6g" % ((v,) + t))


if __name__ == "__main__":
    main()
