#!/usr/bin/python3
# Writes backend/property/tests/ghose_crippen_reference.inc: for a table of molecules, the atoms
# and bonds RDKit 2022.09 gives them (hydrogens explicit, aromatic bonds as 5, others by order) and
# the Ghose-Crippen atom types and LogP of a separate Python reading of the typing rules; the C++
# typing must agree atom by atom. Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/ghose_crippen_types.py
import math

from rdkit import Chem
from rdkit.Chem import Crippen

OUT = "backend/property/tests/ghose_crippen_reference.inc"
HETERO = {7, 8, 9, 16, 17, 35, 53}
CONTRIB = [0.0, -0.6037, -0.4295, -0.3426, -0.1155, -1.0578, -0.8188, -0.154, -0.5995, 0.0095, 0.5134,
           -0.4807, 0.2853, 0.5335, 1.1114, -0.1654, -0.1033, -0.233, -0.0649, -0.7814, 0.1734, 0.0859,
           0.1335, 0.0, -0.022, 0.1596, -0.0064, 0.0245, 0.1114, 0.2378, 0.2921, 0.8471, 0.3002,
           0.0183, -0.2625, -0.2959, -0.1243, 0.331, 0.5353, -0.2182, 0.0278, 0.3514, -0.304, 0.0102,
           0.1746, 0.0, 0.4234, 0.361, 0.1183, -0.1573, -0.2106, 0.1869, 0.3546, 0.2676, 0.3528,
           0.0, -0.0876, 0.1665, -0.2473, 0.038, 0.1938, 1.4968, 0.0, 0.0, 0.0, 0.0,
           -0.2577, 0.0266, 0.168, -0.0362, 0.0274, 0.5799, -0.2736, 0.3323, 0.1849, -0.0545, -2.6143,
           -2.6455, 0.5466, 0.0, 0.0, 0.4093, 0.159, 0.189, 0.5035, 0.255, 0.9282, 0.4659,
           0.4381, 0.9036, 0.5302, 1.0474, 0.5809, 0.5407, 1.1743, 0.8656, 1.4378, 0.0, 0.0,
           1.7028, 0.8654, 0.0, 0.0, 0.0, 0.0, 0.0, 0.7412, 0.7598, 0.2968, -0.2515, 0.0425]

SMILES = [
    "C", "CC", "CCC", "CC(C)C", "CC(C)(C)C", "C=C", "CC=C", "CC(C)=C", "C#C", "CC#C", "CC#CC",
    "c1ccccc1", "Cc1ccccc1", "c1ccc2ccccc2c1", "CO", "CCO", "CC(C)O", "COC", "CCOCC", "C=O", "CC=O",
    "CC(C)=O", "CC(=O)O", "CC(=O)OC", "OC=O", "Oc1ccccc1", "COc1ccccc1", "CN", "CCN", "CNC", "CN(C)C",
    "Nc1ccccc1", "CC#N", "N#Cc1ccccc1", "CC(N)=O", "c1ccncc1", "c1cc[nH]c1", "c1ccoc1", "c1ccsc1",
    "CF", "FC(F)F", "CCl", "ClCCl", "ClC(Cl)Cl", "CBr", "CI", "Clc1ccccc1", "Brc1ccccc1", "Fc1ccccc1",
    "CS", "CSC", "CCS", "CS(C)=O", "CS(=O)(=O)C", "O", "N", "OO", "NN", "C1CC1", "C1CCCCC1",
    "O=C1CCCCC1", "CC(O)=O", "NCC(=O)O", "OCC(O)CO",
    # Fused and hetero-aromatic rings, and drugs of 20 to 60 atoms with S, halogens and charges.
    "c1ccc2[nH]ccc2c1", "c1ccc2ncccc2c1", "c1ccc2cc3ccccc3cc2c1", "O=c1cccc[nH]1",
    "c1cn[nH]c1", "c1ncn[nH]1", "c1cscn1", "c1ccc2[nH]cnc2c1", "C[n+]1ccccc1",
    "OC(=O)Cc1ccccc1Nc1c(Cl)cccc1Cl", "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "Nc1ccc(cc1)S(N)(=O)=O",
    "CN1CCC[C@H]1c1cccnc1", "Clc1ccccc1CN1CCc2sccc2C1", "COc1ccc2[nH]c(nc2c1)[S@@](=O)Cc1ncc(C)c(OC)c1C",
    "OC(Cn1cncn1)(Cn1cncn1)c1ccc(F)cc1F", "CC(=O)Oc1ccccc1C(=O)O", "CC(=O)Nc1ccc(O)cc1",
    "CN(C)CCCN1c2ccccc2Sc2ccc(Cl)cc21", "CCCc1nn(C)c2c1nc([nH]c2=O)-c1cc(ccc1OCC)S(=O)(=O)N1CCN(C)CC1",
    "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(n1)-c1cccnc1",
    # Nitro groups as SD files draw them (N+ with =O and O-), ring oxygens of furans and lactones.
    "O=[N+]([O-])c1ccccc1", "CC(=O)CC(c1ccccc1)c1c(O)c2ccccc2oc1=O", "Cc1ncc([N+](=O)[O-])n1CCO",
    "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1", "NS(=O)(=O)c1cc(C(=O)O)c(NCc2ccco2)cc1Cl",
    "O=C1CN(/N=C/c2ccc([N+](=O)[O-])o2)C(=O)N1", "COC(=O)[C@H](c1ccccc1Cl)N1CCc2sccc2C1",
    "OC(=O)c1cn(C2CC2)c2cc(N3CCNCC3)c(F)cc2c1=O", "Brc1ccc2NC(=O)CN=C(c3ccccn3)c2c1", "Oc1ccc(I)cc1",
    "CC(=O)OCC[N+](C)(C)C", "CC(C)Cc1ccc(cc1)C(C)C(=O)[O-]", "C[C@@H]1O[C@@H]1P(=O)(O)O",
    # Carbonyls in aromatic rings (purines, pyrimidinediones), ureas, amidines and guanidines,
    # diarylamines, phosphorus and a cyanamide.
    "Cn1c2nc[nH]c2c(=O)n(C)c1=O", "O=c1[nH]cnc2[nH]ncc12", "Nc1nc2n(COCCO)cnc2c(=O)[nH]1",
    "O=c1[nH]cc(F)c(=O)[nH]1", "S=c1nc[nH]c2nc[nH]c12", "CCC1(c2ccccc2)C(=O)NC(=O)NC1=O",
    "CN(C)C(=N)N=C(N)N", "NC(N)=Nc1nc(CSCC/C(N)=N/S(N)(=O)=O)cs1", "CC1=C(N=CN1)CSCCNC(=NC)NC#N",
    "COc1cc(Cc2cnc(N)nc2N)cc(OC)c1OC", "Nc1ccc(cc1)S(=O)(=O)Nc1ncccn1",
    "COC(=O)C1=C(C)NC(C)=C(C1c1ccccc1[N+](=O)[O-])C(=O)OC", "Clc1ccccc1C(c1ccccc1)(c1ccccc1)n1ccnc1",
    "OC1(CCN(CCCC(=O)c2ccc(F)cc2)CC1)c1ccc(Cl)cc1", "CCN(CC)CC(=O)Nc1c(C)cccc1C",
    "COc1ccc2cc(ccc2c1)C(C)C(=O)O", "CCCCNC(=O)NS(=O)(=O)c1ccc(C)cc1", "NS(=O)(=O)c1cc2c(cc1Cl)NCNS2(=O)=O",
    "CC(C)NCC(O)COc1cccc2ccccc12", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21", "NC(=O)N1c2ccccc2C=Cc2ccccc21",
    "ClCCN(CCCl)P1(=O)NCCCO1", "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
]


def matrix(mol):
    n = mol.GetNumAtoms()
    b = [[0] * n for _ in range(n)]
    for bond in mol.GetBonds():
        i, j = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        k = 5 if bond.GetIsAromatic() else int(bond.GetBondTypeAsDouble())
        b[i][j] = b[j][i] = k
    return b


def pyrrole_single(mol, z, b):
    """The method's pyrrole-type atoms: O and S with two aromatic bonds, and N with three
    neighbours two of which are aromatic partners in a five-ring, are single-bonded into it."""
    b = [r[:] for r in b]
    n = len(z)
    five = [set(r) for r in mol.GetRingInfo().AtomRings() if len(r) == 5]
    donors = []
    for a in range(n):
        ring = [j for j in range(n) if b[a][j] == 5]
        nb = [j for j in range(n) if j != a and b[a][j]]
        if len(ring) != 2:
            continue
        if (z[a] in (8, 16) and len(nb) == 2) or \
                (z[a] == 7 and len(nb) == 3 and any({a, ring[0], ring[1]} <= r for r in five)):
            donors.append((a, ring))
    for a, ring in donors:
        for j in ring:
            b[a][j] = b[j][a] = 1
    # A carbon of an aromatic ring with a double bond out of it to a heteroatom (C=O, C=S) gives
    # the ring no electrons: its ring bonds are single, and it is typed as the carbonyl it is.
    carbonyls = [a for a in range(n) if z[a] == 6 and 5 in b[a] and
                 any(b[a][j] == 2 and z[j] in HETERO for j in range(n))]
    for a in carbonyls:
        for j in range(n):
            if b[a][j] == 5:
                b[a][j] = b[j][a] = 1
    return b


def small_ring_bonds(mol):
    """The atom pairs bonded inside a ring of at most six atoms (RDKit's ring perception)."""
    ri = mol.GetRingInfo()
    pairs = set()
    for bond in mol.GetBonds():
        if any(ri.IsBondInRingOfSize(bond.GetIdx(), k) for k in range(3, 7)):
            pairs.add(frozenset((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())))
    return pairs


def type_atom(a, z, b, ring_bonds):
    n = len(z)
    nb = [j for j in range(n) if j != a and b[a][j]]
    if not nb:
        return -1
    kinds = [b[a][j] for j in nb]
    rank = {1: 1, 5: 2, 2: 3, 3: 4}
    m = max(rank.get(k, 0) for k in kinds)
    d, t, ar = kinds.count(2), kinds.count(3), kinds.count(5)
    H = sum(1 for j in nb if z[j] == 1)
    C = sum(1 for j in nb if z[j] == 6)
    X = sum(1 for j in nb if z[j] in HETERO)
    k = len(nb)

    def nbrs(q):
        return [j for j in range(n) if j != q and b[q][j]]

    def arom(q):
        return any(b[q][j] == 5 for j in nbrs(q))

    def multi(q):
        return any(b[q][j] in (2, 5) for j in nbrs(q))

    def hyb(q):
        ks = [b[q][j] for j in nbrs(q)]
        if 3 in ks or ks.count(2) > 1:
            return 1
        if 5 in ks or ks.count(2) == 1:
            return 2
        return 3

    def ox(q):
        return math.ceil(sum(1.5 if b[q][j] == 5 else b[q][j] for j in nbrs(q) if z[j] in HETERO))

    def alpha_x(q):
        return max([sum(1 for r in nbrs(j) if z[r] in HETERO) for j in nbrs(q) if z[j] == 6] or [0])

    def pyrrole(j):
        # a member of A's ring: an amine between two aromatic rings is a plain substituent
        return b[a][j] == 1 and z[j] in HETERO and frozenset((a, j)) in ring_bonds and \
            sum(1 for q in nbrs(j) if b[j][q] == 1 and arom(q)) >= 2

    p = sum(1 for j in nb if pyrrole(j))
    s = sum(1 for j in nb if b[a][j] == 1 and not pyrrole(j))
    xa = sum(1 for j in nb if z[j] in HETERO and b[a][j] in (2, 3, 5)) + p
    hcx = (H, C, X)
    if z[a] == 6:
        if m == 1:
            if H == 4:
                return 1
            table = {(3, 1, 0): 1, (3, 0, 1): 5, (2, 2, 0): 2, (2, 1, 1): 6, (2, 0, 2): 7, (1, 3, 0): 3,
                     (1, 2, 1): 8, (1, 1, 2): 9, (1, 0, 3): 10, (0, 4, 0): 4, (0, 3, 1): 11, (0, 2, 2): 12,
                     (0, 1, 3): 13, (0, 0, 4): 14}
            return table.get(hcx, -1)
        if m == 3:
            if xa == 0:
                return {(2, 1, 0): 15, (1, 2, 0): 16, (0, 3, 0): 17, (1, 1, 1): 18, (0, 2, 1): 19,
                        (0, 1, 2): 20, (0, 2, 0): 22}.get(hcx, -1)
            if xa == 1 and H > 0:
                first = [j for j in nb if z[j] != 1 and b[a][j] != 2]
                return 37 if first and arom(first[0]) else 36
            if xa == 1:
                if (X, C) == (3, 0):
                    return 41
                if (X, C) == (2, 1):
                    return 40
                if k == 3:
                    return 39 if any(b[a][j] != 2 and arom(j) for j in nb) else 38
                return -1
            return 40 if xa == 2 else -1
        if m == 4:
            if xa == 0:
                return {(1, 1, 0): 21, (0, 2, 0): 22, (0, 1, 1): 23}.get(hcx, -1)
            return 40 if C == 1 else -1
        if m == 2:
            if xa == 0:
                return {(1, 2, 0): 24, (0, 3, 0): 25, (0, 2, 1): 26}.get(hcx, -1)
            if xa == 1 and ar >= 2 and p == 0 and hcx in {(1, 1, 1): 0, (0, 2, 1): 0, (0, 1, 2): 0}:
                return {(1, 1, 1): 27, (0, 2, 1): 28, (0, 1, 2): 29}[hcx]
            if xa == 1 and ar >= 1 and p == 1 and hcx in ((1, 1, 1), (0, 2, 1), (0, 1, 2)):
                return {(1, 1, 1): 33, (0, 2, 1): 34, (0, 1, 2): 35}[hcx]
            if xa == 2 and p == 0 and hcx in ((1, 0, 2), (0, 1, 2), (0, 0, 3)):
                return {(1, 0, 2): 30, (0, 1, 2): 31, (0, 0, 3): 32}[hcx]
            if xa == 2 and p == 1 and hcx in ((1, 0, 2), (0, 1, 2), (0, 0, 3)):
                return {(1, 0, 2): 42, (0, 1, 2): 43, (0, 0, 3): 44}[hcx]
        return -1
    if z[a] == 1:
        K = nb[0]
        if z[K] != 6:
            return 50
        h, o = hyb(K), ox(K)
        if h == 3:
            if any(z[j] == 6 and any(z[q] in HETERO and b[j][q] in (2, 5) for q in nbrs(j)) for j in nbrs(K)):
                return 51
            if o == 0:
                ax = alpha_x(K)
                return [46, 52, 53, 54, 55][ax] if ax <= 4 else -1
            return {1: 47, 2: 48, 3: 49}.get(o, -1)
        if h == 2:
            return {0: 47, 1: 48, 2: 49, 3: 49}.get(o, -1)
        if h == 1:
            return {0: 48, 3: 49}.get(o, -1)
        return -1
    if z[a] == 8:
        if k == 1 and z[nb[0]] == 7:
            on = [j for j in nbrs(nb[0]) if z[j] == 8]
            if len(on) == 2 and all(len(nbrs(j)) == 1 for j in on):
                return 61  # a nitro oxygen, however its bonds are drawn
        if d == 1 and s == 0 and t == 0 and ar == 0 and p == 0:
            return 58
        alone = (s == 1 and d == t == ar == 0) or (ar == 1 and s == d == t == 0)
        if alone and p == 0:
            return 61 if z[nb[0]] == 7 else -1
        if s == 2 and d == t == ar == p == 0:
            if H == 1:
                return 57 if any(z[j] != 1 and multi(j) for j in nb) else 56
            dbl_x = any(any(z[q] in HETERO and b[j][q] == 2 for q in nbrs(j)) for j in nb)
            if (C, X, H) == (2, 0, 0) and dbl_x or any(arom(j) for j in nb):
                return 60
            return 59
        return -1
    if z[a] == 7:
        o_nb = [j for j in nb if z[j] == 8]
        if len(o_nb) == 2 and all(len(nbrs(j)) == 1 for j in o_nb):
            rest = [j for j in nb if z[j] != 8]
            if not rest:
                return -1
            r = rest[0]
            return 76 if any(z[q] == 8 and b[r][q] == 2 for q in nbrs(r)) or arom(r) else 77
        if any(z[j] == 6 and any(z[q] == 8 and b[j][q] == 2 for q in nbrs(j)) for j in nb):
            return 72
        if t == 1 and d == ar == 0 and s + p == 0:
            return 74
        if d == 1 and s + p == 1 and t == ar == 0:
            for j in nb:
                if b[a][j] != 2:
                    continue
                if z[j] in HETERO:
                    if any(b[a][q] == 1 and (z[q] in HETERO or arom(q)) for q in nb):
                        return 78
                elif z[j] == 6:
                    return 74
            return 78 if (C, X) == (1, 1) else -1
        if ar == 1 and p == 1 and s == d == t == 0:
            return 75
        if X > 0 and any(z[j] in HETERO and any(z[q] in HETERO and b[j][q] == 2 for q in nbrs(j)) for j in nb):
            return 72
        na = sum(1 for j in nb if arom(j))
        if na == 0:
            if (H, X, C) == (2, 1, 0):
                return 69
            return {2: 66, 1: 67, 0: 68}.get(H, -1)
        if na == 1:
            return {2: 69, 1: 70, 0: 71}.get(H, -1)
        if na in (2, 3):
            if k == 2:
                if H == 0 and (C, X) in ((2, 0), (1, 1)) or na == 2 and X == 2:
                    return 75
                return -1
            if k == 3:
                if (C, X, H) == (2, 1, 0) and ar == 2:
                    return 76 if any(z[j] == 8 and len(nbrs(j)) == 1 for j in nb) else -1
                return 73
        return -1
    if z[a] in (9, 17, 35, 53):
        col = {9: 0, 17: 1, 35: 2, 53: 3}[z[a]]
        B = nb[0]
        if z[B] in HETERO:
            return [85, 90, 95, 100][col]
        if z[B] != 6:
            return -1
        h, o = hyb(B), ox(B)
        if h == 3:
            return {1: [81, 86, 91, 96], 2: [82, 87, 92, 97], 3: [83, 88, 93, 98]}.get(o, [-1] * 4)[col]
        if h == 2:
            return [84, 89, 94, 99][col] if o == 1 else [85, 90, 95, 100][col]
        return [85, 90, 95, 100][col]
    if z[a] == 16:
        o = sum(1 for j in nb if z[j] == 8 and b[a][j] == 2)
        if o > 0:
            if o == 1 and (C, X, H) == (2, 1, 0):
                return 109
            if o == 2 and H == 0:
                return 110
            return -1
        if X == 0:
            if H == 1:
                return 106
            if (C, H) == (2, 0):
                return 107
            if C == 1 and d == 1:
                return 108 if k == 1 else -1
            return -1
        if (C, X, H) == (1, 1, 0):
            for j in nb:
                if z[j] == 16 and len(nbrs(j)) == 2 and any(z[q] == 6 and b[j][q] == 1 for q in nbrs(j)):
                    return 107
        return -1
    return -1


rows = ["// Written by tests/reference/property/ghose_crippen_types.py (RDKit 2022.09.3 molecules, types by the script;",
        "// last column RDKit's Wildman-Crippen Crippen.MolLogP(Chem.AddHs(Chem.MolFromSmiles(smiles))))."]
typed = 0
for smi in SMILES:
    mol = Chem.AddHs(Chem.MolFromSmiles(smi))
    z = [a.GetAtomicNum() for a in mol.GetAtoms()]
    b = matrix(mol)
    tb = pyrrole_single(mol, z, b)
    rings = small_ring_bonds(mol)
    types = [type_atom(i, z, tb, rings) for i in range(len(z))]
    bonds = [(i + 1, j + 1, b[i][j]) for i in range(len(z)) for j in range(i + 1, len(z)) if b[i][j]]
    logp = sum(CONTRIB[t] for t in types) if all(t > 0 for t in types) else 0.0
    typed += all(t > 0 for t in types)
    # The same molecule as a file's Kekule structure gives it: alternating single and double bonds.
    kek = Chem.Mol(mol)
    Chem.Kekulize(kek, clearAromaticFlags=True)
    kb = matrix(kek)
    kekule = [(i + 1, j + 1, kb[i][j]) for i in range(len(z)) for j in range(i + 1, len(z)) if kb[i][j]]
    rows.append('  {"%s", {%s}, {%s}, {%s}, %.4f, {%s}, %.4f},' % (smi, ", ".join(map(str, z)),
                ", ".join("{%d, %d, %d}" % x for x in bonds), ", ".join(map(str, types)), logp,
                ", ".join("{%d, %d, %d}" % x for x in kekule), Crippen.MolLogP(mol)))
with open(OUT, "w") as f:
    f.write("\n".join(rows) + "\n")
print(len(SMILES), "molecules,", typed, "typed throughout")
