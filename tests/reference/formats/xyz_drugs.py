#!/usr/bin/env python3
"""fixtures/round_trip/xyz_drugs/: drug-sized molecules as XYZ files, for formats/tests/round_trip_test.cpp.

Fused strained rings (penams, a cephem, a clavam, an epoxide-bridged tropane), sulfonamides, carboxylic
acids and carboxylates, quaternary nitrogens, phosphonic and sulfamic acids. Each molecule is written
twice: NAME.rdkit.xyz by RDKit 2022.09.3 (ETKDGv3, seed 42, all hydrogens) and NAME.obabel.xyz by
Open Babel 3.1.1 (RDKit's
embedding of seed 7 minimised by RDKit's MMFF94); both keep the SMILES's heavy-atom order.
expected.txt holds per file the heavy atoms (element:charge:hydrogens:valence, RDKit's reading of the
SMILES) and the orders of the bonds between heavy atoms outside aromatic rings as i-j:order (0-based
heavy-atom indices; not those to the equivalent oxygens of a carboxylate or sulfonate), those on which Open Babel's own perception of the XYZ file agrees with the SMILES.

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/xyz_drugs.py
"""
import os

from openbabel import openbabel as ob
from openbabel import pybel
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")
ob.obErrorLog.SetOutputLevel(0)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "round_trip", "xyz_drugs")
MOLECULES = [
    ("penicillin_G", "CC1(C)S[C@@H]2[C@H](NC(=O)Cc3ccccc3)C(=O)N2[C@H]1C(=O)O"),
    ("penicillin_G_potassium", "CC1(C)S[C@@H]2[C@H](NC(=O)Cc3ccccc3)C(=O)N2[C@H]1C(=O)[O-].[K+]"),
    ("amoxicillin", "CC1(C)S[C@@H]2[C@H](NC(=O)[C@H](N)c3ccc(O)cc3)C(=O)N2[C@H]1C(=O)O"),
    ("cefalexin", "CC1=C(N2[C@@H]([C@@H](C2=O)NC(=O)[C@@H](c3ccccc3)N)SC1)C(=O)O"),
    ("clavulanate", "[O-]C(=O)[C@H]1/C(=C/CO)O[C@@H]2CC(=O)N12"),
    ("aztreonam", "C[C@H]1[C@H](NC(=O)/C(=N\\OC(C)(C)C(=O)O)c2csc(N)n2)C(=O)N1S(=O)(=O)O"),
    ("hydrochlorothiazide", "NS(=O)(=O)c1cc2c(cc1Cl)NCNS2(=O)=O"),
    ("furosemide", "NS(=O)(=O)c1cc(C(=O)O)c(NCc2ccco2)cc1Cl"),
    ("diclofenac_anion", "[O-]C(=O)Cc1ccccc1Nc1c(Cl)cccc1Cl"),
    ("ciprofloxacin", "OC(=O)c1cn(C2CC2)c2cc(N3CCNCC3)c(F)cc2c1=O"),
    ("neostigmine", "CN(C)C(=O)Oc1cccc(c1)[N+](C)(C)C"),
    ("tiotropium", "C[N+]1(C)[C@H]2C[C@@H](C[C@@H]1[C@H]1O[C@@H]21)OC(=O)C(O)(c1cccs1)c1cccs1"),
    ("fosfomycin", "C[C@@H]1O[C@@H]1P(=O)(O)O"),
]


def heavy_facts(m):
    k = Chem.Mol(m)
    Chem.Kekulize(k, clearAromaticFlags=False)
    atoms = ["%s:%d:%d:%d" % (a.GetSymbol(), a.GetFormalCharge(), a.GetTotalNumHs(), a.GetTotalValence())
             for a in k.GetAtoms()]
    def equivalent_oxygen(b):
        # a carboxylate's or sulfonate's oxygens are one resonance: which carries the charge is no fact
        for o, x in ((b.GetBeginAtom(), b.GetEndAtom()), (b.GetEndAtom(), b.GetBeginAtom())):
            ends = [n for n in x.GetNeighbors() if n.GetAtomicNum() == 8 and n.GetDegree() == 1]
            if o in ends and len(ends) > 1 and any(n.GetFormalCharge() for n in ends):
                return True
        return False
    bonds = {}
    for b in k.GetBonds():
        if not b.GetIsAromatic() and not equivalent_oxygen(b):
            bonds[tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())))] = int(b.GetBondTypeAsDouble())
    return atoms, bonds


def rdkit_xyz(text, path):
    m = Chem.AddHs(Chem.MolFromSmiles(text))
    p = AllChem.ETKDGv3()
    p.randomSeed = 42
    AllChem.EmbedMolecule(m, p)
    # A counter-ion embedded on top of its partner moves 3 A clear of it.
    conf = m.GetConformer()
    frags = Chem.GetMolFrags(m)
    for frag in frags[1:]:
        while min((conf.GetAtomPosition(i) - conf.GetAtomPosition(j)).Length()
                  for i in frag for j in frags[0]) < 3.0:
            for i in frag:
                q = conf.GetAtomPosition(i)
                conf.SetAtomPosition(i, (q.x + 0.5, q.y, q.z))
    Chem.MolToXYZFile(m, path)


def obabel_xyz(text, path):
    # Open Babel's own 3D builder and force field take minutes on these: another geometry (RDKit's
    # embedding of seed 7, minimised by RDKit's MMFF94), written by Open Babel.
    m = Chem.AddHs(Chem.MolFromSmiles(text))
    p = AllChem.ETKDGv3()
    p.randomSeed = 7
    AllChem.EmbedMolecule(m, p)
    AllChem.MMFFOptimizeMolecule(m)
    pybel.readstring("mol", Chem.MolToMolBlock(m)).write("xyz", path, overwrite=True)


def obabel_bonds(path, heavy):
    """Open Babel's orders of the bonds between the first `heavy` atoms of an XYZ file."""
    m = next(pybel.readfile("xyz", path)).OBMol
    out = {}
    for b in ob.OBMolBondIter(m):
        i, j = b.GetBeginAtomIdx() - 1, b.GetEndAtomIdx() - 1
        if i < heavy and j < heavy:
            out[tuple(sorted((i, j)))] = b.GetBondOrder()
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = ["# file: heavy atoms as element:charge:hydrogens:valence (RDKit, from the SMILES) | "
             "non-aromatic heavy-atom bonds i-j:order where Open Babel 3.1.1's XYZ perception agrees"]
    for name, text in MOLECULES:
        mol = Chem.MolFromSmiles(text)
        atoms, bonds = heavy_facts(mol)
        symbols = [a.GetSymbol() for a in mol.GetAtoms()]
        for peer, write in (("rdkit", rdkit_xyz), ("obabel", obabel_xyz)):
            path = os.path.join(OUT, "%s.%s.xyz" % (name, peer))
            write(text, path)
            with open(path) as f:
                order = [ln.split()[0] for ln in f.read().splitlines()[2:2 + len(symbols)]]
            assert order == symbols, (name, peer, order)
            theirs = obabel_bonds(path, len(symbols))
            agreed = sorted(k for k, v in bonds.items() if theirs.get(k) == v)
            lines.append("%s.%s.xyz %s | %s" % (name, peer, " ".join(atoms),
                                                 " ".join("%d-%d:%d" % (i, j, bonds[(i, j)]) for i, j in agreed)))
    with open(os.path.join(OUT, "expected.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
