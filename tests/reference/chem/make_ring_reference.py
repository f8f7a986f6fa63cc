#!/usr/bin/python3
# Writes core/chem/tests/data/rings_reference.txt: ring facts of real fused, bridged and spiro
# molecules (heavy atoms only, graphs from RDKit's SMILES parser): per-atom and per-bond smallest
# ring sizes and ring membership from the sanitised molecule's RingInfo (RDKit), the sizes of the
# smallest set of smallest rings from networkx's minimum_cycle_basis (RDKit's GetSSSR of this
# version returns the symmetrised set: 4 rings for adamantane, 6 for cubane), and the count of
# simple rings of 3 to 8 atoms from networkx (simple_cycles of the graph with both directions of
# each bond, 2-cycles dropped, each ring counted once). Run with Debian's /usr/bin/python3 (python3-rdkit,
# python3-networkx).
import os
import networkx as nx
import rdkit
from rdkit import Chem

MOLECULES = [
    ("cholesterol", "CC(C)CCCC(C)C1CCC2C1(CCC3C2CC=C4C3(CCC(C4)O)C)C"),
    ("adamantane", "C1C2CC3CC1CC(C2)C3"),
    ("cubane", "C12C3C4C1C5C2C3C45"),
    ("camphor", "CC1(C)C2CCC1(C)C(=O)C2"),
    ("quinuclidine", "C1CN2CCC1CC2"),
    ("spironolactone", "CC(=O)SC1CC2=CC(=O)CCC2(C)C3CCC4(C)C(CCC45CCC(=O)O5)C13"),
    ("paclitaxel", "CC1=C2C(C(=O)C3(C(CC4C(C3C(C(C2(C)C)(CC1OC(=O)C(C(C5=CC=CC=C5)NC(=O)C6=CC=CC=C6)O)O)"
                   "OC(=O)C7=CC=CC=C7)(CO4)OC(=O)C)O)C)OC(=O)C"),
]


def graph_of(mol):
    g = nx.Graph()
    g.add_nodes_from(range(mol.GetNumAtoms()))
    g.add_edges_from((b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds())
    return g


def simple_rings_up_to(mol, size):
    g = nx.DiGraph()
    for b in mol.GetBonds():
        g.add_edge(b.GetBeginAtomIdx(), b.GetEndAtomIdx())
        g.add_edge(b.GetEndAtomIdx(), b.GetBeginAtomIdx())
    rings = set()
    for c in nx.simple_cycles(g):
        if 3 <= len(c) <= size:
            k = c.index(min(c))
            r = c[k:] + c[:k]
            if r[-1] < r[1]:
                r = [r[0]] + r[1:][::-1]
            rings.add(tuple(r))
    return len(rings)


def main():
    out = os.path.join(os.path.dirname(__file__), "../../../core/chem/tests/data/rings_reference.txt")
    lines = ["# RDKit %s RingInfo MinAtomRingSize/MinBondRingSize/IsAtomInRing/IsBondInRing of the sanitised "
             "SMILES (heavy atoms); networkx %s minimum_cycle_basis sizes and simple rings of 3-8 atoms"
             % (rdkit.__version__, nx.__version__)]
    for name, smiles in MOLECULES:
        mol = Chem.MolFromSmiles(smiles)
        info = mol.GetRingInfo()
        n = mol.GetNumAtoms()
        bonds = " ".join("%d-%d" % (b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds())
        sssr = sorted(len(r) for r in nx.minimum_cycle_basis(graph_of(mol)))
        atom_min = [info.MinAtomRingSize(i) for i in range(n)]
        bond_min = [info.MinBondRingSize(b.GetIdx()) for b in mol.GetBonds()]
        in_ring = [int(mol.GetAtomWithIdx(i).IsInRing()) for i in range(n)]
        bond_in_ring = [int(b.IsInRing()) for b in mol.GetBonds()]
        lines.append("molecule %s %d" % (name, n))
        lines.append("bonds " + bonds)
        lines.append("sssr " + " ".join(map(str, sssr)))
        lines.append("atomMin " + " ".join(map(str, atom_min)))
        lines.append("bondMin " + " ".join(map(str, bond_min)))
        lines.append("atomInRing " + " ".join(map(str, in_ring)))
        lines.append("bondInRing " + " ".join(map(str, bond_in_ring)))
        lines.append("simpleRings8 %d" % simple_rings_up_to(mol, 8))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
