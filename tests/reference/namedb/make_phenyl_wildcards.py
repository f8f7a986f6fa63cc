#!/usr/bin/env python3
"""RDKit's answer to the drawn-benzene search with every hydrogen a wildcard, over the shipped
name database: a benzene ring whose six carbons each carry a hydrogen or one single bond to any
atom (two aromatic ring bonds and one single bond, as the search's wildcard rule has it).

Run from the repository's top folder after a build:
  /usr/bin/python3 tests/reference/namedb/make_phenyl_wildcards.py build/gui/namedb/qv_namedb

Writes tests/reference/namedb/phenyl_wildcards_rdkit.tsv: per stored entry (name and SMILES), 1
when RDKit finds the ring, else 0, and the number of entries found; and phenyl_rdkit.tsv: per
stored name, whether RDKit finds a benzene ring (c1ccccc1) and a phenyl (five hydrogens and one
atom of any kind) in it.
"""
import os, re, subprocess, sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
DATABASE = os.path.join(TOP, "data", "StandardNames_Kestrin.qvdatabase")
# Explicit hydrogens, so D3 counts them: exactly three neighbours, two through the aromatic ring
# and one through a single bond.
PHENYL = "[#1]c1c([#1])c([#1])c([#1])c([#1])c1*"
RING = "[c;D3;$(c-*)]1:[c;D3;$(c-*)]:[c;D3;$(c-*)]:[c;D3;$(c-*)]:[c;D3;$(c-*)]:[c;D3;$(c-*)]:1"


def read(smiles):
    from rdkit import Chem
    return Chem.MolFromSmiles(smiles)


def exocyclic_double(kekule, ring_atoms):
    """Whether an atom of the ring carries a double bond to an atom in no ring (C=O of a lactone)."""
    for i in ring_atoms:
        for b in kekule.GetAtomWithIdx(i).GetBonds():
            other = b.GetOtherAtom(kekule.GetAtomWithIdx(i))
            if not other.IsInRing() and b.GetBondTypeAsDouble() == 2.0:
                return True
    return False


def as_we_perceive(m):
    """RDKit's aromatic rings less those with an exocyclic double bond on a ring atom (the
    pyranone rings of coumarin and chromone), which our reader keeps in their Kekule form."""
    from rdkit import Chem
    kekule = Chem.Mol(m)
    Chem.Kekulize(kekule, clearAromaticFlags=True)
    rings = [(set(a), b) for a, b in zip(m.GetRingInfo().AtomRings(), m.GetRingInfo().BondRings())]
    kept = set()
    for atoms, bonds in rings:
        if all(m.GetBondWithIdx(b).GetIsAromatic() for b in bonds) and not exocyclic_double(kekule, atoms):
            kept.update(bonds)
    rw = Chem.RWMol(m)
    for b in rw.GetBonds():
        if b.GetIsAromatic() and b.GetIdx() not in kept:
            b.SetIsAromatic(False)
            b.SetBondType(kekule.GetBondWithIdx(b.GetIdx()).GetBondType())
    for a in rw.GetAtoms():
        if a.GetIsAromatic() and not any(b.GetIsAromatic() for b in a.GetBonds()):
            a.SetIsAromatic(False)
    return rw


def main():
    from rdkit import Chem, RDLogger, rdBase
    RDLogger.DisableLog("rdApp.*")
    tool = sys.argv[1]
    listing = subprocess.run([tool, "list", DATABASE], capture_output=True, text=True, check=True).stdout
    entries = [line.split("\t")[:2] for line in listing.splitlines() if line.count("\t") >= 1]
    pattern = Chem.MolFromSmarts(RING)
    benzene, phenyl = Chem.MolFromSmiles("c1ccccc1"), Chem.MolFromSmarts(PHENYL)
    rows, rings, hits, plain = [], [], 0, 0
    for name, key in entries:
        m = read(key)
        if m is None:
            rows.append((name, key, "-"))
            rings.append((name, "-", "-"))
            continue
        rings.append((name, "1" if Chem.AddHs(m).HasSubstructMatch(benzene) else "0",
                      "1" if Chem.AddHs(m).HasSubstructMatch(phenyl) else "0"))
        withH = Chem.AddHs(m)
        plain += withH.HasSubstructMatch(pattern)
        found = as_we_perceive(withH).HasSubstructMatch(pattern)
        hits += found
        rows.append((name, key, "1" if found else "0"))
    with open(os.path.join(HERE, "phenyl_wildcards_rdkit.tsv"), "w") as out:
        out.write("# RDKit %s: per stored entry (name, SMILES), Chem.AddHs(Chem.MolFromSmiles(SMILES)) has a match of %s "
                  "(rings with an exocyclic double bond not aromatic, as our reader "
                  "has them: with RDKit's own aromaticity %d entries match); '-' where RDKit reads no molecule\n"
                  % (rdBase.rdkitVersion, RING, plain))
        out.write("hits\t%d\n" % hits)
        for name, key, found in rows:
            out.write("%s\t%s\t%s\n" % (name, key, found))
    with open(os.path.join(HERE, "phenyl_rdkit.tsv"), "w") as out:
        out.write("# RDKit %s: per stored name, whether Chem.AddHs(Chem.MolFromSmiles(stored SMILES)) has a match of "
                  "c1ccccc1 (ring)\n# and of %s (phenyl: five hydrogens and one atom of any kind); '-' where RDKit "
                  "reads no molecule\n" % (rdBase.rdkitVersion, PHENYL))
        for name, ring, ph in rings:
            out.write("%s\t%s\t%s\n" % (name, ring, ph))
    print("%d of %d entries (%d with RDKit's aromaticity)" % (hits, len(entries), plain))


if __name__ == "__main__":
    main()
