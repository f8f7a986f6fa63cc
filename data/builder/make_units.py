#!/usr/bin/env python3
"""Writes the builder's unit tables (gui/builder/src/unit_tables.inc).

Sybyl atom types, hybrid atoms and ligands get ideal geometry; groups and rings come from RDKit
(ETKDG with a fixed seed, then MMFF94) with their hydrogens standing for free valences. Every unit
except the phenanthryls is stored with its attachment free valence at the origin, its partner on
+z and its first other atom in the x-z plane (x >= 0); the phenanthryls are centred in the x-z plane.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 data/builder/make_units.py \
      > gui/builder/src/unit_tables.inc
"""
import math

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem

SEED = 0xF00D
TET = math.acos(-1.0 / 3.0)  # 109.47 degrees


def ring_directions(code, n):
    """Directions of n further valences about a centre whose attachment lies along -z."""
    if code == 4:
        polar = math.pi - TET
        az = [0.0, -2 * math.pi / 3, 2 * math.pi / 3]
        return [(math.sin(polar) * math.cos(a), math.sin(polar) * math.sin(a), math.cos(polar)) for a in az[:n]]
    if code == 3:
        return [(math.sin(math.pi / 3), 0.0, 0.5), (-math.sin(math.pi / 3), 0.0, 0.5)][:n]
    if code == 2:
        return [(0.0, 0.0, 1.0)][:n]
    raise ValueError(code)


# unit, mnemonic, element, code, further valences, distance, bond types, dummies instead of free valences
SYBYL = [
    ("C.3", 6, 4, 3, 1.090, [1, 1, 1, 1]), ("C.2", 6, 3, 2, 1.080, [1, 2, 1]),
    ("C.ar", 6, 3, 2, 1.084, [1, 5, 5]), ("C.1", 6, 2, 1, 1.056, [1, 3]),
    ("N.3", 7, 4, 2, 1.020, [1, 1, 1]), ("N.2", 7, 3, 1, 1.020, [1, 2]),
    ("N.1", 7, 2, 0, 1.000, [3]), ("O.3", 8, 4, 1, 0.960, [1, 1]),
    ("O.2", 8, 3, 0, 1.000, [2]), ("S.3", 16, 4, 1, 1.330, [1, 1]),
    ("N.ar", 7, 3, 1, 1.000, [5, 5]), ("P.3", 15, 4, 2, 1.430, [1, 1, 1]),
    ("H", 1, 1, 0, 0.741, [1]), ("Br", 35, 1, 0, 1.408, [1]), ("Cl", 17, 1, 0, 1.274, [1]),
    ("F", 9, 1, 0, 0.978, [1]), ("I", 53, 1, 0, 1.608, [1]), ("S.2", 16, 3, 0, 1.330, [2]),
    ("N.pl3", 7, 3, 2, 1.020, [1, 1, 1]), ("LP", 0, 1, 0, 1.000, [1]),
    ("Na", 11, 1, 0, 1.887, [1]), ("K", 19, 1, 0, 2.244, [1]), ("Ca", 20, 2, 1, 2.002, [1, 1]),
    ("Li", 3, 1, 0, 1.595, [1]), ("Al", 13, 4, 2, 1.640, [1, 1, 1]), ("Du", 0, 1, 0, 1.000, [1]),
    ("Si", 14, 4, 3, 1.480, [1, 1, 1, 1]), ("N.am", 7, 3, 2, 1.020, [1, 1, 1]),
    # S.O: no control selects it; stored like S.O2.
    ("S.O", 16, 4, 2, 1.330, [1, 1, 1]), ("S.O2", 16, 4, 3, 1.330, [1, 1, 1, 1]),
    ("N.4", 7, 4, 3, 1.020, [1, 1, 1, 1]), ("", 6, 3, 2, 1.020, [1, 1, 1]), ("", 8, 3, 2, 1.020, [1, 1, 1]),
]
DUMMY_UNITS = {22, 23, 24, 25, 28, 29, 30}


def sybyl_units():
    units = []
    for k, (name, z, code, n, d, types) in enumerate(SYBYL, start=1):
        fv = 0 if k in DUMMY_UNITS else 1
        atoms = [(0, fv, (0.0, 0.0, 0.0)), (z, code, (0.0, 0.0, d))]
        for u in ring_directions(code, n) if n else []:
            atoms.append((0, fv, (d * u[0], d * u[1], d + d * u[2])))
        links = [(0, 1, types[0])] + [(1, 2 + i, types[1 + i]) for i in range(n)]
        units.append((name or "unit %d" % k, atoms, links, 0, 1))
    return units


def hybrid_units():
    s3 = math.sin(math.pi / 3)
    shapes = [
        ("one valence", 1, [], 0),
        ("bent", 4, ring_directions(4, 1), 0),
        ("linear", 2, [(0, 0, 1)], 0),
        ("trigonal pyramidal", 4, ring_directions(4, 2), 0),
        ("trigonal planar", 3, ring_directions(3, 2), 0),
        ("tetrahedral", 4, ring_directions(4, 3), 0),
        ("square planar", 6, [(1, 0, 0), (0, 0, 1), (-1, 0, 0)], 0),
        ("square pyramidal, apex", 6, [(1, 0, 0), (0, 1, 0), (-1, 0, 0), (0, -1, 0)], 0),
        ("square pyramidal, base", 6, [(0, 1, 0), None, (1, 0, 0), (0, 0, 1), (-1, 0, 0)], 2),
        ("trigonal bipyramidal, equatorial", 5, [(s3, 0, 0.5), (-s3, 0, 0.5), (0, 1, 0), (0, -1, 0)], 0),
        ("trigonal bipyramidal, axial", 5, [(1, 0, 0), (-0.5, s3, 0), (-0.5, -s3, 0), None, (0, 0, 1)], 4),
        ("octahedral", 6, [(1, 0, 0), (0, 1, 0), (-1, 0, 0), (0, -1, 0), (0, 0, 1)], 0),
    ]
    units = []
    for name, code, dirs, attach in shapes:
        # Records: the attachment at its index, the centre at 1, the other valences in order.
        others = [d for d in dirs if d is not None]
        n = 2 + len(others)
        atoms = [None] * n
        atoms[attach] = (0, 1, (0.0, 0.0, 0.0))
        atoms[1] = (0, code, (0.0, 0.0, 1.0))
        free = [i for i in range(n) if atoms[i] is None]
        for i, d in zip(free, others):
            atoms[i] = (0, 1, (float(d[0]), float(d[1]), 1.0 + float(d[2])))
        links = [(attach, 1, 1)] + [(1, i, 1) for i in free]
        units.append((name, atoms, links, attach, 1))
    return units


def pi_ligand(name, ring, types, cc=1.40, ch=1.08):
    """A ligand point at (0, 0, 1) bonded by links of type 0 to a chain or ring in the plane z = 1."""
    n = len(ring)
    atoms = [(0, 1, (0.0, 0.0, 0.0)), (0, 7, (0.0, 0.0, 1.0))]
    if ring == "chain2":
        pass
    pts, hs = ring
    for (x, y), code in pts:
        atoms.append((6, code, (x, y, 1.0)))
    links = [(0, 1, 1)] + [(1, 2 + i, 0) for i in range(len(pts))]
    for a, b, t in types:
        links.append((2 + a, 2 + b, t))
    for parent, (x, y) in hs:
        atoms.append((0, 1, (x, y, 1.0)))
        links.append((2 + parent, len(atoms) - 1, 1))
    return (name, atoms, links, 0, 1)


def polygon(n, r):
    return [(r * math.cos(2 * math.pi * i / n), r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def outward(p, d):
    r = math.hypot(*p)
    return (p[0] + d * p[0] / r, p[1] + d * p[1] / r)


def ligand_units():
    units = []
    # acetylene: C-C 1.20, the hydrogens bent back in the plane
    c = [(-0.60, 0.0), (0.60, 0.0)]
    units.append(pi_ligand("acetylene", ([(p, 2) for p in c], [(0, (-1.66, 0.0)), (1, (1.66, 0.0))]), [(0, 1, 3)]))
    c = [(-0.67, 0.0), (0.67, 0.0)]
    hx, hy = 0.67 + 1.08 * math.cos(math.radians(60)), 1.08 * math.sin(math.radians(60))
    units.append(pi_ligand("ethylene", ([(p, 3) for p in c],
                                         [(0, (-hx, hy)), (0, (-hx, -hy)), (1, (hx, hy)), (1, (hx, -hy))]), [(0, 1, 2)]))
    # allyl: three carbons 1.40 apart at 120 degrees, centred on the point
    c = [(-1.212, -0.35), (0.0, 0.35), (1.212, -0.35)]
    h = [(0, (-2.147, 0.19)), (0, (-1.212, -1.43)), (1, (0.0, 1.43)), (2, (2.147, 0.19)), (2, (1.212, -1.43))]
    units.append(pi_ligand("allyl", ([(p, 3) for p in c], h), [(0, 1, 5), (1, 2, 5)]))
    # s-cis butadiene
    c = [(-1.80, -0.45), (-0.70, 0.40), (0.70, 0.40), (1.80, -0.45)]
    h = [(0, (-2.78, -0.02)), (0, (-1.70, -1.53)), (1, (-1.10, 1.41)), (2, (1.10, 1.41)), (3, (2.78, -0.02)), (3, (1.70, -1.53))]
    units.append(pi_ligand("butadiene", ([(p, 3) for p in c], h), [(0, 1, 2), (1, 2, 1), (2, 3, 2)]))
    for name, n, r in (("cyclopentadienyl", 5, 1.42 / (2 * math.sin(math.pi / 5))), ("benzene", 6, 1.40)):
        c = polygon(n, r)
        units.append(pi_ligand(name, ([(p, 3) for p in c], [(i, outward(c[i], 1.08)) for i in range(n)]),
                               [(i, (i + 1) % n, 5) for i in range(n)]))
    units.append(("placeholder", [(0, 0, (0.0, 0.0, 0.0))], [(0, 0, 0)], 0, 0))
    units.append(("carbon monoxide", [(0, 1, (0.0, 0.0, 0.0)), (6, 2, (0.0, 0.0, 1.0)), (8, 2, (0.0, 0.0, 2.128))],
                  [(0, 1, 1), (1, 2, 3)], 0, 1))
    units.append(("nitrogen oxide", [(0, 1, (0.0, 0.0, 0.0)), (7, 2, (0.0, 0.0, 1.0)), (8, 2, (0.0, 0.0, 2.15))],
                  [(0, 1, 1), (1, 2, 3)], 0, 1))
    for name, z, n, d in (("ammonia", 7, 3, 1.02), ("water", 8, 2, 0.96), ("phosphine", 15, 3, 1.42)):
        atoms = [(0, 1, (0.0, 0.0, 0.0)), (z, 4, (0.0, 0.0, 1.0))]
        for u in ring_directions(4, n):
            atoms.append((0, 1, (d * u[0], d * u[1], 1.0 + d * u[2])))
        units.append((name, atoms, [(0, 1, 1)] + [(1, 2 + i, 1) for i in range(n)], 0, 1))
    return units


def embed(smiles):
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles, sanitize=True))
    params = AllChem.ETKDGv3()
    params.randomSeed = SEED
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise RuntimeError("no embedding for " + smiles)
    if AllChem.MMFFHasAllMoleculeParams(mol):
        AllChem.MMFFOptimizeMolecule(mol, maxIters=5000)
    else:
        AllChem.UFFOptimizeMolecule(mol, maxIters=5000)
    return mol


def code_of(atom):
    if atom.GetAtomicNum() == 1:
        return 1
    hyb = atom.GetHybridization()
    return {Chem.HybridizationType.SP: 2, Chem.HybridizationType.SP2: 3}.get(hyb, 4)


def bond_type(b):
    if b.GetIsAromatic():
        return 5
    return {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.TRIPLE: 3}.get(b.GetBondType(), 1)


def by_map(mol, m):
    for a in mol.GetAtoms():
        if a.GetAtomMapNum() == m:
            return a.GetIdx()
    raise KeyError(m)


def hydrogen_on(mol, heavy, taken):
    for n in mol.GetAtomWithIdx(heavy).GetNeighbors():
        if n.GetAtomicNum() == 1 and n.GetIdx() not in taken:
            return n.GetIdx()
    raise KeyError(heavy)


def from_rdkit(mol, fixed, first_link=None):
    """Records in the order fixed (index -> ('C', map) heavy atom or ('H', map) its hydrogen), the
    remaining heavy atoms next, then the remaining hydrogens."""
    n = mol.GetNumAtoms()
    order = [None] * n
    taken = set()
    for idx in sorted(fixed, key=lambda i: fixed[i][0] == "H"):
        kind, m = fixed[idx]
        a = by_map(mol, m) if kind == "C" else None
        if kind == "H":
            a = hydrogen_on(mol, by_map(mol, m), taken)
        order[idx] = a
        taken.add(a)
    rest = [a.GetIdx() for a in mol.GetAtoms() if a.GetIdx() not in taken and a.GetAtomicNum() > 1]
    rest += [a.GetIdx() for a in mol.GetAtoms() if a.GetIdx() not in taken and a.GetAtomicNum() == 1]
    it = iter(rest)
    order = [o if o is not None else next(it) for o in order]
    pos = mol.GetConformer().GetPositions()
    rec = {a: i for i, a in enumerate(order)}
    atoms = []
    for a in order:
        at = mol.GetAtomWithIdx(a)
        z = 0 if at.GetAtomicNum() == 1 else at.GetAtomicNum()
        atoms.append((z, code_of(at), tuple(float(v) for v in pos[a])))
    links = []
    for b in mol.GetBonds():
        i, j = rec[b.GetBeginAtomIdx()], rec[b.GetEndAtomIdx()]
        if mol.GetAtomWithIdx(b.GetBeginAtomIdx()).GetAtomicNum() == 1:
            i, j = j, i
        links.append((min(i, j), max(i, j), bond_type(b)) if (i == 0 or j == 0) else (i, j, bond_type(b)))
    first = first_link or (0, 1)
    links.sort(key=lambda l: (0 if {l[0], l[1]} == set(first) else 1, min(l[0], l[1]), max(l[0], l[1])))
    links = [(first[0], first[1], l[2]) if {l[0], l[1]} == set(first) else l for l in links]
    return atoms, links


def align(atoms, attach, partner):
    p = np.array([a[2] for a in atoms])
    p -= p[attach]
    z = p[partner] / np.linalg.norm(p[partner])
    ref = next(i for i in range(len(atoms)) if i not in (attach, partner)) if len(atoms) > 2 else None
    x = np.array([1.0, 0.0, 0.0]) if abs(z[0]) < 0.9 else np.array([0.0, 1.0, 0.0])
    if ref is not None:
        v = p[ref] - np.dot(p[ref], z) * z
        if np.linalg.norm(v) > 1e-6:
            x = v
    x = x - np.dot(x, z) * z
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    q = p @ np.array([x, y, z]).T
    return [(a[0], a[1], tuple(float(v) for v in q[i])) for i, a in enumerate(atoms)]


def centre_xz(atoms):
    p = np.array([a[2] for a in atoms])
    p -= p.mean(axis=0)
    _, _, vt = np.linalg.svd(p)
    # largest spread along x, then z; the normal along y
    frame = np.array([vt[0], vt[2], vt[1]])
    if np.linalg.det(frame) < 0:
        frame[1] = -frame[1]
    q = p @ frame.T
    return [(a[0], a[1], tuple(float(v) for v in q[i])) for i, a in enumerate(atoms)]


def dihedral(p0, p1, p2, p3):
    b0, b1, b2 = p0 - p1, p2 - p1, p3 - p2
    b1n = b1 / np.linalg.norm(b1)
    v = b0 - np.dot(b0, b1n) * b1n
    w = b2 - np.dot(b2, b1n) * b1n
    return math.degrees(math.atan2(np.dot(np.cross(b1n, v), w), np.dot(v, w)))


GROUPS = [
    # name, SMILES (maps = record + 1), attachment, partner
    ("alkynyl", "[H:1][C:2]#[C:3][H:4]", 0, 1),
    ("allene", "[H:1][C:2]([H:5])=[C:3]=[C:4]([H:6])[H:7]", 0, 1),
    ("amide, at the carbon", "[H:1][C:2](=[O:3])[N:4]([H:5])[H:6]", 0, 1),
    ("amide, at the nitrogen beside the oxygen", "[H:1][C:2](=[O:3])[N:4]([H:5])[H:6]", 4, 3),
    ("amide, at the nitrogen opposite the oxygen", "[H:1][C:2](=[O:3])[N:4]([H:5])[H:6]", 5, 3),
    ("carbonyl", "[H:1][C:2](=[O:3])[H:4]", 0, 1),
    ("cyano", "[H:1][C:2]#[N:3]", 0, 1),
    ("ester, at the carbon", "[H:1][C:2](=[O:3])[O:4][H:5]", 0, 1),
    ("ester, at the oxygen", "[H:1][C:2](=[O:3])[O:4][H:5]", 4, 3),
    ("nitro", "[H:1][N+:2](=[O:3])[O-:4]", 0, 1),
    ("nitroso", "[H:1][N:2]=[O:3]", 0, 1),
    ("phosphine oxide", "[H:1][P:2](=[O:3])([H:4])[H:5]", 0, 1),
    ("sulfonyl", "[H:1][S:2](=[O:3])(=[O:4])[H:5]", 0, 1),
    ("sulfoxide", "[H:1][S:2](=[O:3])[H:4]", 0, 1),
    ("vinyl", "[H:1][C:2]([H:4])=[C:3]([H:5])[H:6]", 0, 1),
]


def mapped(smiles):
    mol = Chem.MolFromSmiles(smiles, sanitize=False)
    Chem.SanitizeMol(mol)
    mol = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = SEED
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise RuntimeError(smiles)
    if AllChem.MMFFHasAllMoleculeParams(mol):
        AllChem.MMFFOptimizeMolecule(mol, maxIters=5000)
    else:
        AllChem.UFFOptimizeMolecule(mol, maxIters=5000)
    return mol


def group_units():
    units = []
    for name, smi, attach, partner in GROUPS:
        mol = mapped(smi)
        n = mol.GetNumAtoms()
        order = [by_map(mol, i + 1) for i in range(n)]
        if name.startswith("amide"):
            # record 4 is the nitrogen's valence beside the oxygen (O=C-N-X 0 degrees)
            pos = mol.GetConformer().GetPositions()
            if abs(dihedral(pos[order[2]], pos[order[1]], pos[order[3]], pos[order[4]])) > 90:
                order[4], order[5] = order[5], order[4]
        rec = {a: i for i, a in enumerate(order)}
        pos = mol.GetConformer().GetPositions()
        atoms = []
        for a in order:
            at = mol.GetAtomWithIdx(a)
            atoms.append((0 if at.GetAtomicNum() == 1 else at.GetAtomicNum(), code_of(at), tuple(float(v) for v in pos[a])))
        if name == "nitro":
            atoms[2] = (8, 3, atoms[2][2])
        links = []
        for b in mol.GetBonds():
            i, j = sorted((rec[b.GetBeginAtomIdx()], rec[b.GetEndAtomIdx()]))
            t = 5 if name == "nitro" and j in (2, 3) and i == 1 else bond_type(b)
            links.append((i, j, t))
        links.sort(key=lambda l: (0 if l[:2] == (0, 1) else 1, l[0], l[1]))
        units.append((name, align(atoms, attach, partner), links, attach, partner))
    return units


RINGS = [
    # name, SMILES, {record: (kind, map)}, [(attachment, partner) per unit]
    ("cyclopropyl", "[CH2:2]1[CH2:3][CH2:4]1", None, [(0, 1)]),
    ("cyclobutyl", "[CH2:2]1[CH2:3][CH2:4][CH2:5]1", None, [(0, 1)]),
    ("cyclopentyl", "[CH2:2]1[CH2:3][CH2:4][CH2:5][CH2:6]1", None, [(0, 1)]),
    ("cyclohexyl", "[CH2:2]1[CH2:3][CH2:4][CH2:5][CH2:6][CH2:7]1", "chair", [(0, 1), (12, 1)]),
    ("placeholder", None, None, [(0, 0)]),
    ("phenyl", "[cH:2]1[cH:3][cH:4][cH:5][cH:6][cH:7]1", None, [(0, 1)]),
    ("naphthyl", "[cH:1]1[cH:2][cH:3][cH:4]c2ccccc12",
     {0: ("H", 2), 1: ("C", 2), 2: ("H", 1), 3: ("C", 1)}, [(0, 1), (2, 3)]),
    ("anthryl", "[cH:1]1[cH:2][cH:3][cH:4]c2[cH:10]c3ccccc3[cH:9]c12",
     {0: ("H", 2), 1: ("C", 2), 2: ("H", 1), 3: ("C", 1), 8: ("C", 9), 13: ("H", 9)}, [(0, 1), (2, 3), (13, 8)]),
    ("phenanthryl", "[cH:1]1[cH:2][cH:3][cH:4]c2c1[cH:10][cH:9]c1ccccc12",
     {0: ("H", 2), 1: ("C", 2), 2: ("H", 1), 3: ("C", 1), 4: ("C", 4), 6: ("C", 3), 8: ("C", 9), 9: ("H", 3),
      11: ("H", 4), 13: ("H", 9)}, [(0, 1), (2, 3), (13, 8), (11, 4), (9, 6)]),
]


def ring_units():
    units = []
    for name, smi, fixed, sites in RINGS:
        if smi is None:
            units.append((name, [(0, 0, (0.0, 0.0, 0.0))], [(0, 0, 0)], 0, 0))
            continue
        mol = mapped(smi)
        if fixed is None or fixed == "chair":
            fixed_map = {0: ("H", 2), 1: ("C", 2)}
            atoms, links = from_rdkit(mol, fixed_map)
            if fixed == "chair":
                # records 0 and 12: the equatorial and axial valences of the attached carbon
                p = np.array([a[2] for a in atoms])
                ring = [i for i, a in enumerate(atoms) if a[0] == 6]
                c = p[ring].mean(axis=0)
                _, _, vt = np.linalg.svd(p[ring] - c)
                normal = vt[2]
                hs = [l[1] if l[0] == 1 else l[0] for l in links if 1 in l[:2] and atoms[l[1] if l[0] == 1 else l[0]][0] == 0]
                ax = max(hs, key=lambda h: abs(np.dot((p[h] - p[1]) / np.linalg.norm(p[h] - p[1]), normal)))
                eq = next(h for h in hs if h != ax)
                perm = list(range(len(atoms)))
                # put eq at 0 and ax at 12 by swapping records
                for want, have in ((0, eq), (12, ax)):
                    k = perm.index(have)
                    perm[want], perm[k] = perm[k], perm[want]
                inv = {old: new for new, old in enumerate(perm)}
                atoms = [atoms[o] for o in perm]
                links = [(inv[a], inv[b], t) for a, b, t in links]
                links.sort(key=lambda l: (0 if set(l[:2]) == {0, 1} else 1, min(l[:2]), max(l[:2])))
        else:
            atoms, links = from_rdkit(mol, fixed)
        for attach, partner in sites:
            unit_atoms = centre_xz(atoms) if name == "phenanthryl" else align(atoms, 0, 1)
            units.append(("%s (%d, %d)" % (name, attach, partner), unit_atoms, links, attach, partner))
    return units


def emit(family, units):
    out = []
    out.append("// %s: %d units" % (family, len(units)))
    atoms_total = sum(len(u[1]) for u in units)
    links_total = sum(len(u[2]) for u in units)
    out.append("const qv::molecule::FragmentAtom %sCoords[%d] = {" % (family, max(atoms_total, 1)))
    for name, atoms, _, _, _ in units:
        out.append("    // %s" % name)
        for z, code, xyz in atoms:
            x, y, zc = (0.0 if abs(v) < 5e-7 else v for v in xyz)
            out.append("    {%d, %d, %.6ff, %.6ff, %.6ff}," % (z, code, x, y, zc))
    out.append("};")
    out.append("const FragmentLink %sLinks[%d] = {" % (family, max(links_total, 1)))
    for name, _, links, _, _ in units:
        out.append("    " + " ".join("{%d, %d, %d}," % l for l in links) + "  // " + name)
    out.append("};")
    # each record points at its first atom and link, so the tables need no linking at start-up
    out.append("const FragmentInfo %sInfo[%d] = {" % (family, len(units) + 1))
    out.append("    {0, 0, 0, 0, %sCoords + 0, %sLinks + 0}," % (family, family))
    first_atom = first_link = 0
    for name, atoms, links, attach, partner in units:
        out.append("    {%d, %d, %d, %d, %sCoords + %d, %sLinks + %d},  // %s"
                   % (len(atoms), len(links), attach, partner, family, first_atom, family, first_link, name))
        first_atom += len(atoms)
        first_link += len(links)
    out.append("};")
    out.append("")
    return "\n".join(out)


def main():
    print("// Written by data/builder/make_units.py; do not edit.")
    print("// Sybyl types, hybrids and ligands: ideal geometry; groups and rings: RDKit %s ETKDG (seed %d) and MMFF94."
          % (Chem.rdBase.rdkitVersion, SEED))
    print()
    print(emit("sybyl", sybyl_units()))
    print(emit("group", group_units()))
    print(emit("ring", ring_units()))
    print(emit("ligand", ligand_units()))
    print(emit("hybrid", hybrid_units()))
    print("// The chelate family keeps only its empty record.")
    print("const qv::molecule::FragmentAtom chelateCoords[1] = {{0, 0, 0.0f, 0.0f, 0.0f}};")
    print("const FragmentLink chelateLinks[1] = {{0, 0, 0}};")
    print("const FragmentInfo chelateInfo[1] = {{0, 0, 0, 0, chelateCoords, chelateLinks}};")


if __name__ == "__main__":
    main()
