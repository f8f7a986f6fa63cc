#!/usr/bin/python3
"""Writes mechanics/energy/tests/mmff_reference.inc: MMFF94 term rows, parameters, per-term energies
and the total gradient from RDKit for small molecules at fixed embedded geometries.

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff_terms.py
"""
import itertools
import math
import sys

import rdkit
from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = [("nma", "CC(=O)NC"), ("cyanobenzamide", "N#Cc1ccc(cc1)C(=O)NC"), ("ethanolamine", "NCCO")]
LINEAR_TYPES = {4, 42, 53, 61}  # MMFF94 types with the linear-angle property
TERMS = ["Bond", "Angle", "StretchBend", "Oop", "Torsion", "VdW", "Ele"]


def term_energy(mol, only):
    mp = AllChem.MMFFGetMoleculeProperties(mol)
    for t in TERMS:
        getattr(mp, "SetMMFF%sTerm" % t)(t == only)
    ff = AllChem.MMFFGetMoleculeForceField(mol, mp, nonBondedThresh=1000.0, ignoreInterfragInteractions=False)
    return ff.CalcEnergy()


def topo_dist(mol):
    return Chem.GetDistanceMatrix(mol)


def rows(mol):
    """The MMFF94 term rows and parameters RDKit assigns to mol (with hydrogens and a conformer)."""
    mp = AllChem.MMFFGetMoleculeProperties(mol)
    n = mol.GetNumAtoms()
    conf = mol.GetConformer()
    xyz = [c for i in range(n) for c in conf.GetAtomPosition(i)]
    types = [mp.GetMMFFAtomType(i) for i in range(n)]
    bonds = []
    bond_row = {}
    for b in mol.GetBonds():
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        _, kb, r0 = mp.GetMMFFBondStretchParams(mol, i, j)
        bond_row[(i, j)] = bond_row[(j, i)] = len(bonds)
        bonds.append((i, j, r0, kb))
    cubic, linear = [], []
    for c in range(n):
        nb = [a.GetIdx() for a in mol.GetAtomWithIdx(c).GetNeighbors()]
        for a, b in itertools.combinations(nb, 2):
            _, ka, theta0 = mp.GetMMFFAngleBendParams(mol, a, c, b)
            if types[c] in LINEAR_TYPES:
                linear.append((bond_row[(a, c)], bond_row[(b, c)], a, c, b, theta0, ka, 0.0, 0.0))
                continue
            sb = mp.GetMMFFStretchBendParams(mol, a, c, b)
            kij, kkj = sb[1:] if sb else (0.0, 0.0)
            cubic.append((bond_row[(a, c)], bond_row[(b, c)], a, c, b, theta0, ka, kij, kkj))
    oops = []
    for c in range(n):
        nb = [a.GetIdx() for a in mol.GetAtomWithIdx(c).GetNeighbors()]
        if len(nb) != 3:
            continue
        k = mp.GetMMFFOopBendParams(mol, nb[0], c, nb[1], nb[2])
        if k is None:
            continue
        oops.append((nb[0], c, nb[1], nb[2], bond_row[(c, nb[0])], bond_row[(c, nb[1])], bond_row[(c, nb[2])], k))
    tors = []
    for b in mol.GetBonds():
        j, k = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        if types[j] in LINEAR_TYPES or types[k] in LINEAR_TYPES:
            continue
        for i in [a.GetIdx() for a in mol.GetAtomWithIdx(j).GetNeighbors() if a.GetIdx() != k]:
            for l in [a.GetIdx() for a in mol.GetAtomWithIdx(k).GetNeighbors() if a.GetIdx() != j]:
                if i == l:
                    continue
                p = mp.GetMMFFTorsionParams(mol, i, j, k, l)
                if p is None:
                    continue
                tors.append((i, j, k, l, bond_row[(i, j)], bond_row[(j, k)], bond_row[(k, l)]) + tuple(p[1:]))
    dm = topo_dist(mol)
    pairs = []
    for i in range(n):
        for j in range(i + 1, n):
            if dm[i][j] >= 3:
                _, _, rstar, eps = mp.GetMMFFVdWParams(i, j)
                pairs.append((i, j, int(dm[i][j] == 3), rstar, eps))
    charges = [mp.GetMMFFPartialCharge(i) for i in range(n)]
    return dict(n=n, xyz=xyz, z=[a.GetAtomicNum() for a in mol.GetAtoms()], charges=charges, bonds=bonds,
                cubic=cubic, linear=linear, oops=oops, tors=tors, pairs=pairs)


def emit(name, smiles, out):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    conf = mol.GetConformer()
    # A fixed distortion takes planar centres out of plane so that every term has a gradient.
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        conf.SetAtomPosition(i, [p[c] + 0.08 * math.sin(1.7 * (3 * i + c) + 0.3) for c in range(3)])
    mp = AllChem.MMFFGetMoleculeProperties(mol)
    r = rows(mol)
    n, xyz, charges = r["n"], r["xyz"], r["charges"]
    bonds, cubic, linear, oops, tors, pairs = r["bonds"], r["cubic"], r["linear"], r["oops"], r["tors"], r["pairs"]
    energies = {t: term_energy(mol, t) for t in TERMS}
    ff = AllChem.MMFFGetMoleculeForceField(mol, mp, nonBondedThresh=1000.0, ignoreInterfragInteractions=False)
    total = ff.CalcEnergy()
    grad = ff.CalcGrad()

    def arr(ctype, vals):
        return "{" + ", ".join(("%.17g" % v) if ctype == "double" else str(int(v)) for v in vals) + "}"

    out.write("// %s: %s\n" % (name, smiles))
    out.write("inline const MmffFixture k_%s = {\n  \"%s\", %d,\n" % (name, name, n))
    out.write("  %s,\n" % arr("double", xyz))
    out.write("  %s,\n" % arr("int", r["z"]))
    out.write("  %s,\n" % arr("double", charges))
    out.write("  %s,\n" % arr("double", [x for b in bonds for x in b]))
    out.write("  %s,\n" % arr("double", [x for a in cubic for x in a]))
    out.write("  %s,\n" % arr("double", [x for a in linear for x in a]))
    out.write("  %s,\n" % arr("double", [x for o in oops for x in o]))
    out.write("  %s,\n" % arr("double", [x for t in tors for x in t]))
    out.write("  %s,\n" % arr("double", [x for p in pairs for x in p]))
    out.write("  {%s},\n" % ", ".join("%.17g" % energies[t] for t in TERMS))
    out.write("  %.17g,\n  %s};\n\n" % (total, arr("double", grad)))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "mechanics/energy/tests/mmff_reference.inc"
    with open(path, "w") as out:
        out.write("// RDKit %s MMFF94 (nonBondedThresh 1000, dielectric 1, term-only energies), from\n" % rdkit.__version__)
        out.write("// tests/reference/mechanics/mmff_terms.py; rows: bonds (i j r0 kb), cubic and linear angles\n")
        out.write("// (arm rows, a, centre, b, theta0 deg, ka, kba_ijk, kba_kji), out-of-plane (i j k l, arm rows,\n")
        out.write("// koop), torsions (i j k l, bond rows, V1 V2 V3), pairs (i j is14 R* eps).\n")
        out.write("// Term order: bond, angle, stretch-bend, out-of-plane, torsion, van der Waals, electrostatic.\n")
        for name, smi in MOLECULES:
            emit(name, smi, out)


if __name__ == "__main__":
    main()
