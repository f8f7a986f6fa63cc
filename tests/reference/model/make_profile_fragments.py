#!/usr/bin/python3
# Writes model/molecule/src/profile_fragments.inc: the 40 screening-profile fragments of the name
# database, atoms and bonds as the profile table gives them, coordinates by RDKit (ETKDG seed 11,
# then MMFF94 where it has parameters, else UFF). Open valences are placed as hydrogens.
# Usage: /usr/bin/python3 tests/reference/model/make_profile_fragments.py
import re
import sys
from rdkit import Chem
from rdkit.Chem import AllChem

ELEMENTS = {"C": 6, "N": 7, "O": 8, "F": 9, "S": 16}
BONDS = {"-": Chem.BondType.SINGLE, "=": Chem.BondType.DOUBLE, "#": Chem.BondType.TRIPLE, ":": Chem.BondType.AROMATIC}
ORDER = {"-": 1, "=": 2, "#": 3, ":": 5}

# bit | name | atom count | heavy atoms (element, number, hybrid code; hydrogens, open valences) | bonds
TABLE = """
| 0 | methyl | 5 | C1(4) 3H, 1 OV | none |
| 1 | ethyl | 8 | C1(4) 2H, 1 OV; C2(4) 3H | C1-C2 |
| 2 | ethane-1,2-diyl | 8 | C1(4) 2H, 1 OV; C2(4) 2H, 1 OV | C1-C2 |
| 3 | isopropyl | 11 | C1(4) 1H, 1 OV; C2(4) 3H; C3(4) 3H | C1-C2 C1-C3 |
| 4 | propane-1,3-diyl | 11 | C1(4) 2H; C2(4) 2H, 1 OV; C3(4) 2H, 1 OV | C1-C2 C1-C3 |
| 5 | tert-butyl | 14 | C1(4) 1 OV; C2(4) 3H; C3(4) 3H; C4(4) 3H | C1-C2 C1-C3 C1-C4 |
| 6 | isobutyl | 14 | C1(4) 1H; C2(4) 3H; C3(4) 3H; C4(4) 2H, 1 OV | C1-C2 C1-C3 C1-C4 |
| 7 | neopentyl | 17 | C1(4) 2H, 1 OV; C2(4); C3(4) 3H; C4(4) 3H; C5(4) 3H | C1-C2 C2-C3 C2-C4 C2-C5 |
| 8 | trifluoromethyl | 5 | C1(4) 1 OV; F2(1); F3(1); F4(1) | C1-F2 C1-F3 C1-F4 |
| 9 | amino | 4 | N1(4) 2H, 1 OV | none |
| 10 | dimethylamino | 10 | N1(4) 1 OV; C2(4) 3H; C3(4) 3H | N1-C2 N1-C3 |
| 11 | hydroxy | 3 | O1(4) 1H, 1 OV | none |
| 12 | methoxy | 6 | O1(4) 1 OV; C2(4) 3H | O1-C2 |
| 13 | ethoxy | 9 | O1(4) 1 OV; C2(4) 2H; C3(4) 3H | O1-C2 C2-C3 |
| 14 | carboxy | 5 | C1(3) 1 OV; O2(3); O3(4) 1H | C1=O2 C1-O3 |
| 15 | carbonyloxy (ester link) | 5 | C1(3) 1 OV; O2(3); O3(4) 1 OV | C1=O2 C1-O3 |
| 16 | methoxycarbonyl | 8 | C1(3) 1 OV; O2(3); O3(4); C4(4) 3H | C1=O2 C1-O3 O3-C4 |
| 17 | carbamoyl | 6 | C1(3) 1 OV; O2(3); N3(3) 2H | C1=O2 C1-N3 |
| 18 | carbonylimino (amide link) | 6 | C1(3) 1 OV; O2(3); N3(3) 2 OV | C1=O2 C1-N3 |
| 19 | dimethylcarbamoyl | 12 | C1(3) 1 OV; O2(3); N3(3); C4(4) 3H; C5(4) 3H | C1=O2 C1-N3 N3-C4 N3-C5 |
| 20 | cyano | 3 | C1(2) 1 OV; N2(2) | C1#N2 |
| 21 | phenyl | 12 | C1(3) 1H; C2(3) 1H; C3(3) 1H; C4(3) 1 OV; C5(3) 1H; C6(3) 1H | C1:C4 C4:C5 C2:C5 C2:C6 C3:C6 C1:C3 |
| 22 | benzene core | 12 | C1(3) 1 OV; C2(3) 1 OV; C3(3) 1 OV; C4(3) 1 OV; C5(3) 1 OV; C6(3) 1 OV | C1:C4 C4:C5 C2:C5 C2:C6 C3:C6 C1:C3 |
| 23 | cyclohexyl | 18 | C1(4) 2H; C2(4) 2H; C3(4) 2H; C4(4) 2H; C5(4) 2H; C6(4) 1H, 1 OV | C1-C5 C1-C6 C2-C4 C2-C6 C3-C5 C3-C4 |
| 24 | cyclohexane core | 18 | C1(4) 2 OV; C2(4) 2 OV; C3(4) 2 OV; C4(4) 2 OV; C5(4) 2 OV; C6(4) 2 OV | C1-C5 C1-C6 C2-C4 C2-C6 C3-C5 C3-C4 |
| 25 | cyclopropyl | 9 | C1(4) 2H; C2(4) 1H, 1 OV; C3(4) 2H | C1-C2 C1-C3 C2-C3 |
| 26 | cyclopropane core | 9 | C1(4) 2 OV; C2(4) 2 OV; C3(4) 2 OV | C1-C2 C1-C3 C2-C3 |
| 27 | cyclopentyl | 15 | C1(4) 1H, 1 OV; C2(4) 2H; C3(4) 2H; C4(4) 2H; C5(4) 2H | C1-C2 C1-C5 C2-C3 C3-C4 C4-C5 |
| 28 | cyclopentane core | 15 | C1(4) 2 OV; C2(4) 2 OV; C3(4) 2 OV; C4(4) 2 OV; C5(4) 2 OV | C1-C2 C1-C5 C2-C3 C3-C4 C4-C5 |
| 29 | nitro | 4 | N1(3) 1 OV; O2(3); O3(3) | N1:O2 N1:O3 |
| 30 | sulfo | 6 | S1(4) 1 OV; O2(3); O3(3); O4(4) 1H | S1=O2 S1=O3 S1-O4 |
| 31 | benzyl | 15 | C1(4) 2H, 1 OV; C2(3); C3(3) 1H; C4(3) 1H; C5(3) 1H; C6(3) 1H; C7(3) 1H | C2:C5 C5:C6 C3:C6 C3:C7 C4:C7 C2:C4 C1-C2 |
| 32 | allyl | 9 | C1(4) 2H, 1 OV; C2(3) 1H; C3(3) 2H | C1-C2 C2=C3 |
| 33 | butane-1,4-diyl | 14 | C1(4) 2H, 1 OV; C2(4) 2H; C3(4) 2H; C4(4) 2H, 1 OV | C1-C2 C2-C3 C3-C4 |
| 34 | pentane-1,5-diyl | 17 | C1(4) 2H, 1 OV; C2(4) 2H; C3(4) 2H; C4(4) 2H; C5(4) 2H, 1 OV | C1-C2 C2-C3 C3-C4 C4-C5 |
| 35 | hexane-1,6-diyl | 20 | C1(4) 2H, 1 OV; C2(4) 2H; C3(4) 2H; C4(4) 2H; C5(4) 2H; C6(4) 2H, 1 OV | C1-C2 C2-C3 C3-C4 C4-C5 C5-C6 |
| 36 | methyleneoxymethylene | 9 | O1(4); C2(4) 2H, 1 OV; C3(4) 2H, 1 OV | O1-C2 O1-C3 |
| 37 | methylenethiomethylene | 9 | S1(4); C2(4) 2H, 1 OV; C3(4) 2H, 1 OV | S1-C2 S1-C3 |
| 38 | sulfonyl | 5 | S1(4) 2 OV; O2(3); O3(3) | S1=O2 S1=O3 |
| 39 | sulfinyl | 4 | S1(4) 2 OV; O2(3) | S1=O2 |
"""

rows = []
for line in TABLE.strip().splitlines():
    m = re.match(r"\| (\d+) \| ([^|]+) \| (\d+) \| ([^|]+) \| ([^|]+) \|", line)
    if m:
        rows.append((int(m.group(1)), m.group(2).strip(), int(m.group(3)), m.group(4).strip(), m.group(5).strip()))
assert len(rows) == 40, len(rows)

out = ["// Made by tests/reference/model/make_profile_fragments.py (RDKit %s)." % Chem.rdBase.rdkitVersion]
for bit, name, count, heavy, bonds in rows:
    atoms = []  # (z, hybrid, open, label, heavy index or -1 parent)
    index = {}
    for spec in heavy.split(";"):
        spec = spec.strip()
        m = re.match(r"([A-Z][a-z]?)(\d+)\((\d)\)(.*)", spec)
        sym, num, hyb, rest = m.group(1), m.group(2), int(m.group(3)), m.group(4)
        index[sym + num] = len(atoms)
        atoms.append([ELEMENTS[sym], hyb, 0, (sym + num) if name == "phenyl" else "", -1])
        parent = index[sym + num]
        hm = re.search(r"(\d+)H", rest)
        om = re.search(r"(\d+) OV", rest)
        for _ in range(int(hm.group(1)) if hm else 0):
            atoms.append([1, 1, 0, ("H" + num) if name == "phenyl" else "", parent])
        for _ in range(int(om.group(1)) if om else 0):
            atoms.append([1, 1, 1, ("H" + num) if name == "phenyl" else "", parent])
    assert len(atoms) == count, (name, len(atoms), count)
    links = []
    for a, i in enumerate(atoms):
        if i[4] >= 0:
            links.append((i[4], a, 1))
    if bonds != "none":
        for b in bonds.split():
            m = re.match(r"([A-Z][a-z]?\d+)([-=#:])([A-Z][a-z]?\d+)", b)
            links.append((index[m.group(1)], index[m.group(3)], ORDER[m.group(2)]))
    mol = Chem.RWMol()
    for z, hyb, op, label, parent in atoms:
        at = Chem.Atom(z)
        at.SetNoImplicit(True)
        mol.AddAtom(at)
    for a, b, o in links:
        # The nitro group's aromatic bonds lie in no ring: embedded as double bonds.
        if o == 5 and name == "nitro":
            o = 2
        mol.AddBond(a, b, {1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE, 3: Chem.BondType.TRIPLE, 5: Chem.BondType.AROMATIC}[o])
    m2 = mol.GetMol()
    for at in m2.GetAtoms():
        if at.GetIsAromatic() is False and any(b.GetBondType() == Chem.BondType.AROMATIC for b in at.GetBonds()):
            at.SetIsAromatic(True)
    for b in m2.GetBonds():
        if b.GetBondType() == Chem.BondType.AROMATIC:
            b.SetIsAromatic(True)
    m2.UpdatePropertyCache(strict=False)
    Chem.FastFindRings(m2)
    Chem.SetHybridization(m2)
    if AllChem.EmbedMolecule(m2, randomSeed=11, useRandomCoords=True) != 0:
        sys.exit("embedding failed for " + name)
    props = AllChem.MMFFGetMoleculeProperties(m2)
    if props is not None:
        AllChem.MMFFOptimizeMolecule(m2, maxIters=2000)
    else:
        AllChem.UFFOptimizeMolecule(m2, maxIters=2000)
    conf = m2.GetConformer()
    arow = ", ".join('{%d, %d, %d, "%s", %.4f, %.4f, %.4f}' % (z, h, o, l, *conf.GetAtomPosition(k))
                     for k, (z, h, o, l, p) in enumerate(atoms))
    brow = ", ".join("{%d, %d, %d}" % l for l in links)
    out.append('{"%s", {%s},\n {%s}},' % (name, arow, brow))
open("model/molecule/src/profile_fragments.inc", "w").write("\n".join(out) + "\n")
