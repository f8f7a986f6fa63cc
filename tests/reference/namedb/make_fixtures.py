#!/usr/bin/env python3
"""Fixtures of the name-database tests, written with Python's struct and zlib (index files, entry
files) and networkx's VF2 matcher (the substructure oracle).

Run from the repository's top folder after a build:
  /usr/bin/python3 tests/reference/namedb/make_fixtures.py build/formats/qv_molconv
"""
import os, struct, subprocess, sys, tempfile, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = 0xBD000310


# ---- cards -------------------------------------------------------------------------------------
def card(tag, body, big=False):
    o = ">" if big else "<"
    return struct.pack(o + "II", tag, len(body) + 8) + body


def text(s):
    return s.encode("cp1252") + b"\0"


def name_record(name, smiles, base, theory, offset=0, weight=0.0, energy=0.0, profile=0, big=False, cut=None):
    o = ">" if big else "<"
    fields = [text(name), text(smiles), text(base), text(theory), struct.pack(o + "I", offset),
              struct.pack(o + "d", weight), struct.pack(o + "d", energy), struct.pack(o + "Q", profile)]
    if cut is not None:
        fields = fields[:cut]
    return card(NAME, b"".join(fields), big)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def index_records(big):
    r = [
        name_record("Ethanol", "OCC", "main", "3-21G", 0, 46.069, -152.0, 0x1, big),
        name_record("ethanol", "OCC", "main", "3-21G", 0, 46.069, -152.0, 0x1, big),    # duplicate
        name_record("ETHANOL", "OCC", "main", "3-21G", 0, 46.069, -152.1, 0x1, big),    # second entry
        name_record("Ethyl alcohol", "OCC", "main", "6-31G*", 0, 46.069, -154.0, 0x1, big),  # own name
        name_record("Methanol", "OC", "other", "UHF/6-31G*", 64, 32.04, -115.0, 0x2, big),
        name_record("Propane", "CCC", "other", "PM3", 0, 44.1, -0.1, 0, big),              # dropped
        name_record("Propanol", "OCCC", "main", "UHF/3-21G", 128, 60.1, -190.0, 0, big),
        card(0xBD000999, b"xyz", big),                                                     # another tag
        name_record("(2R)-Butan-2-ol", "C[C@@H](O)CC", "main", "3-21G", 0, 74.12, -230.0, 0, big),
        name_record("(2S)-Butan-2-ol", "C[C@H](O)CC", "main", "3-21G", 0, 74.12, -230.0, 0, big),
        name_record("Cut", "CC", "main", "3-21G", 5, 1.5, -2.5, 7, big, cut=4),
    ]
    return b"".join(r)


# ---- entries -----------------------------------------------------------------------------------
def ref(kind, index, o):
    return struct.pack(o + "bi", kind, index)


def atom(o, label, z, x, y, zc, kind=4, flags=0, charge=(0, 1), cut_after_xyz=False):
    b = text(label) + struct.pack(o + "ihhhhh", flags, z, 0, kind, 0, 0) + struct.pack(o + "ddd", x, y, zc)
    if cut_after_xyz:
        return b
    return b + struct.pack(o + "iQ", 0, 0) + struct.pack(o + "hh", *charge)


def bond(o, a, b, t):
    return text("") + ref(1, a, o) + ref(1, b, o) + struct.pack(o + "hhh", t, 0, 0) + struct.pack(o + "iQ", 0, 0)


def water_block(big, z_oxygen=8, cut_atom=False, text_name="Output", geometry=True, angle_steps=0):
    o = ">" if big else "<"
    recs = [card(0xBD0001B0, b"", big), card(0xBD0000C0, text("Wasser \xe9") + text("") + struct.pack(o + "i", 0), big),
            card(0xBD0002A0, b"", big)]
    if geometry:
        recs += [card(0xBD0001D0, b"", big),
                 card(0xBD000010, atom(o, "O1", z_oxygen, 0.0, 0.0, 0.117), big),
                 card(0xBD000010, atom(o, "H2", 1, 0.0, 0.757, -0.467), big),
                 card(0xBD000010, atom(o, "H3", 1, 0.0, -0.757, -0.467, cut_after_xyz=cut_atom), big),
                 card(0xBD000020, bond(o, 0, 1, 1), big),
                 card(0xBD000020, bond(o, 0, 2, 1), big),
                 card(0xBD000020, bond(o, 0, 7, 1), big)]  # a reference past the atoms: no bond
        if angle_steps:
            recs.append(card(0xBD000050, text("") + struct.pack(o + "dd", 104.5, 110.0) + ref(1, 1, o) + ref(1, 0, o)
                             + ref(1, 2, o) + struct.pack(o + "dii", 120.0, angle_steps, 0) + struct.pack(o + "iQ", 0, 0), big))
        recs.append(card(0xBD0002A0, b"", big))
    recs += [card(0xBD0001E0, b"", big),
             card(0xBD0000B0, text("RHF 3-21G") + text("") + struct.pack(o + "ii", 0, 1), big),
             card(0xBD0002A0, b"", big),
             card(0xBD000200, b"", big), card(0xBD0001C0, text(text_name), big),
             card(0xBD0001A0, text("water: single point at the stored geometry\r  E(HF)  =     -75.5854720 a.u.\r"), big),
             card(0xBD000201, b"", big)]
    return b"".join(recs)


def peptide_record(o, label, chain, name, klass, number, members, ca, c, ox, n, big):
    body = (text(label) + struct.pack(o + "h", chain) + text(name) + struct.pack(o + "hih", klass, number, 0)
            + struct.pack(o + "h", len(members)) + b"".join(ref(1, a, o) for a in members)
            + ref(1, ca, o) + ref(1, c, o) + ref(1, ox, o) + ref(1, n, o) + struct.pack(o + "iQ", 0, 0) + b"\0")
    return card(0xBD000180, body, big)


def dipeptide_block(big):
    """Glycylglycine's heavy atoms as two residues of chain 2 (the second in a helix, class 1, and one
    with a class past 3), an arrow from atom N1 to the peptide bond (bond 3), one whose references
    do not resolve, and a nucleotide-less chain id past 26."""
    o = ">" if big else "<"
    xyz = [("N1", 7, -2.9, 0.4, 0.0), ("CA1", 6, -1.6, -0.3, 0.0), ("C1", 6, -0.4, 0.6, 0.0), ("O1", 8, -0.5, 1.8, 0.0),
           ("N2", 7, 0.8, 0.0, 0.0), ("CA2", 6, 2.0, 0.8, 0.0), ("C2", 6, 3.3, 0.0, 0.0), ("O2", 8, 3.3, -1.2, 0.0),
           ("OXT", 8, 4.4, 0.7, 0.0)]
    bonds = [(0, 1, 1), (1, 2, 1), (2, 3, 2), (2, 4, 1), (4, 5, 1), (5, 6, 1), (6, 7, 2), (6, 8, 1)]
    recs = [card(0xBD0001B0, b"", big), card(0xBD0000C0, text("Glycylglycine") + text("") + struct.pack(o + "i", 0), big),
            card(0xBD0002A0, b"", big), card(0xBD0001D0, b"", big)]
    recs += [card(0xBD000010, atom(o, l, z, x, y, w), big) for l, z, x, y, w in xyz]
    recs += [card(0xBD000020, bond(o, a, b, t), big) for a, b, t in bonds]
    recs.append(peptide_record(o, "GLY1", 2, "GLY", 1, 1, [0, 1, 2, 3], 1, 2, 3, 0, big))
    recs.append(peptide_record(o, "GLY2", 2, "GLY", 9, 2, [4, 5, 6, 7, 8, 40], 5, 6, 7, 4, big))
    recs.append(peptide_record(o, "GLY3", 40, "GLY", 0, 7, [], 99, 99, 99, 99, big))
    recs.append(card(0xBD000110, text("Push") + ref(1, 0, o) + ref(33, 3, o) + ref(1, 8, o) + struct.pack(o + "iQ", 0, 0), big))
    recs.append(card(0xBD000110, text("") + ref(1, 50, o) + ref(33, 70, o) + ref(0, 0, o) + struct.pack(o + "iQ", 0, 0), big))
    recs.append(card(0xBD0002A0, b"", big))
    recs += [card(0xBD0001E0, b"", big), card(0xBD0000B0, text("RHF 3-21G") + text("") + struct.pack(o + "ii", 0, 1), big),
             card(0xBD0002A0, b"", big), card(0xBD000201, b"", big)]
    return b"".join(recs)


def block(raw, big, declared=None, packed=None):
    o = ">" if big else "<"
    z = zlib.compress(raw, 9) if packed is None else packed
    return card(0xBD0002D0, struct.pack(o + "II", len(raw) if declared is None else declared, len(z)) + z, big)


def entries():
    """(name, bytes) of single-entry files; offsets are all 0 except the offset file."""
    little = block(water_block(False), False)
    out = {
        "water_le": little,
        "water_be": block(water_block(True), True),
        "end_only": card(0xBD0002C0, b""),
        "skipped_then_block": card(0xBD0002E0, b"abc") + little,
        "no_geometry": block(water_block(False, geometry=False), False),
        "cut_atom": block(water_block(False, cut_atom=True), False),
        "lower_case_output": block(water_block(False, text_name="output"), False),
        "angle_steps": block(water_block(False, angle_steps=3), False),
        "bad_element": block(water_block(False, z_oxygen=200), False),
        "bad_zlib": card(0xBD0002D0, struct.pack("<II", 500, 12) + b"not zlib at!"),
        "oversize": block(water_block(False), False, declared=(64 << 20) + 1),
        "short_declared": block(water_block(False), False, declared=20),
        "packed_past_record": card(0xBD0002D0, struct.pack("<II", 100, 4000) + b"\x78\x9c"),
        "dipeptide_le": block(dipeptide_block(False), False),
        "dipeptide_be": block(dipeptide_block(True), True),
    }
    return out


# ---- substructure oracle ---------------------------------------------------------------------
TARGETS = [
    "CC(=O)Oc1ccccc1C(=O)O",                 # aspirin
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O",            # ibuprofen
    "CN(C)CCCN1c2ccccc2Sc3ccc(Cl)cc13",      # chlorpromazine
    "O=P(c1ccccc1)(c1ccccc1)c1ccccc1",       # triphenylphosphine oxide
    "[NH3+]CC(=O)[O-]",                      # glycine zwitterion
    "CSCCC(N)C(=O)O",                        # methionine
    "OC(=O)c1ccc(Br)cc1",                    # 4-bromobenzoic acid
    "C[N+](C)(C)C",                          # tetramethylammonium
    "NC(Cc1ccccc1)C(=O)O",                   # phenylalanine
    "c1ccc(cc1)Oc1ccccc1",                   # diphenyl ether
    "c1ccc(cc1)-c1ccccc1",                   # biphenyl
    "OC(=O)C(F)(F)F",                        # trifluoroacetic acid
    "CC(=O)Nc1ccc(O)cc1",                    # paracetamol
    "COP(=O)(O)OC",                          # dimethyl phosphate
    "ClCc1ccccc1",                           # benzyl chloride
    "CCOC(=O)c1ccccc1",                      # ethyl benzoate
    "Oc1ccccc1",                             # phenol
    "c1ccccc1",                              # benzene
]
# query, wildcards: "all" (every hydrogen), or heavy-atom numbers (0-based) whose hydrogens all
# become wildcards, or "k:1" for the first hydrogen on heavy atom k only.
QUERIES = [
    ("c1ccccc1", "all"),                 # a benzene ring, any substituents
    ("c1ccccc1", "0:1"),                 # phenyl: one substituent, the rest hydrogens
    ("OC=O", "1"),                       # carboxylic acid on anything
    ("OC=O", "0 1"),                     # carboxyl: acid or ester
    ("C", "0:1"),                        # methyl on anything
    ("c1ccccc1.OC=O", "all"),            # two fragments: ring and acid, disjoint
    ("c1ccccc1.c1ccccc1", "all"),        # two rings on disjoint atoms
    ("CS", "0:1 1"),                     # a methyl sulfide
    ("Cl", "all"),                       # chlorine bonded to anything (single bond)
    ("P=O", "all"),
    ("N", "0:1"),                        # a primary amine
    ("C(F)(F)F", "0"),                   # trifluoromethyl
]


def dump(molconv, smiles):
    with tempfile.NamedTemporaryFile("w", suffix=".smi", delete=False) as f:
        f.write(smiles + "\n")
    try:
        out = subprocess.run([molconv, "--dump", f.name], capture_output=True, text=True, check=True).stdout
    finally:
        os.unlink(f.name)
    lines = out.split("\n")
    n = int(lines[0].split()[1])
    elements = [lines[1 + i].split()[1] for i in range(n)]
    nb = int(lines[1 + n].split()[1])
    bonds = [tuple(int(x) for x in lines[2 + n + i].split()) for i in range(nb)]
    return elements, [(a - 1, b - 1, t) for a, b, t in bonds]


def graph(elements, bonds, wild=()):
    import networkx as nx
    g = nx.Graph()
    profile = [dict() for _ in elements]
    for a, b, t in bonds:
        if t == 0:
            continue
        profile[a][t] = profile[a].get(t, 0) + 1
        profile[b][t] = profile[b].get(t, 0) + 1
    for i, e in enumerate(elements):
        if i not in wild:
            g.add_node(i, label=(e, tuple(sorted(profile[i].items()))))
    for a, b, t in bonds:
        if a not in wild and b not in wild:
            g.add_edge(a, b, t=t)
    return g


def resolve_wild(spec, elements, bonds):
    hs = {i: [] for i in range(len(elements))}
    for a, b, t in bonds:
        if elements[b] == "H":
            hs[a].append(b)
        if elements[a] == "H":
            hs[b].append(a)
    if spec == "all":
        return [i for i, e in enumerate(elements) if e == "H"]
    out = []
    for word in spec.split():
        if ":" in word:
            k, n = word.split(":")
            out += sorted(hs[int(k)])[:int(n)]
        else:
            out += sorted(hs[int(word)])
    return sorted(out)


def oracle(query, wild, target):
    import networkx as nx
    from networkx.algorithms import isomorphism as iso
    qe, qb = query
    te, tb = target
    q = graph(qe, qb, set(wild))
    t = graph(te, tb)
    parts = [q.subgraph(c).copy() for c in sorted(nx.connected_components(q), key=min)]
    placements = []
    for p in parts:
        m = iso.GraphMatcher(t, p, node_match=lambda x, y: x["label"] == y["label"],
                             edge_match=lambda x, y: x["t"] == y["t"])
        placements.append({frozenset(mapping.keys()) for mapping in m.subgraph_isomorphisms_iter()})

    def place(k, used):
        if k == len(placements):
            return True
        return any(not (s & used) and place(k + 1, used | s) for s in placements[k])
    return place(0, frozenset())


def main():
    molconv = sys.argv[1]
    for big in (False, True):
        write(os.path.join(HERE, "index_be" if big else "index_le", "names.qvindex"), index_records(big))
    write(os.path.join(HERE, "empty", "empty.qvindex"), b"")
    # A truncated record (its length runs past the file) and one announcing nearly 4 GiB, each after
    # one good record.
    good = name_record("Water", "O", "w", "3-21G", 0, 18.0, -75.5, 0)
    write(os.path.join(HERE, "damaged", "a_truncated.qvindex"), good + name_record("Lost", "C", "w", "3-21G")[:-6])
    write(os.path.join(HERE, "damaged", "b_oversize.qvindex"),
          good.replace(b"Water", b"Wates") + struct.pack("<II", NAME, 0xFFFFFFF0) + b"abc")
    write(os.path.join(HERE, "damaged", "c_header.qvindex"), b"\x10\x03\x00\x77\x20\x00\x00\x00")
    for name, data in entries().items():
        write(os.path.join(HERE, "entries", name + ".qventry"), data)
    # Two entries in one file, the second at its offset.
    first = block(water_block(False), False)
    write(os.path.join(HERE, "entries", "two.qventry"), first + card(0xBD0002C0, b"") + block(water_block(True), True))
    with open(os.path.join(HERE, "entries", "two.offset"), "w") as f:
        f.write("%d\n" % (len(first) + 8))

    import networkx
    dumps = {s: dump(molconv, s) for s in TARGETS + [q for q, _ in QUERIES]}
    with open(os.path.join(HERE, "substructure.tsv"), "w") as out:
        out.write("# networkx %s GraphMatcher.subgraph_isomorphisms_iter per fragment over our reader's explicit-hydrogen "
                  "structures (qv_molconv --dump); nodes by element and bond-type profile, edges by bond type, "
                  "wildcards only in their neighbour's profile, fragments on disjoint atoms\n" % networkx.__version__)
        out.write("# query\twildcard atoms (0-based)\ttarget\thit\n")
        for q, spec in QUERIES:
            wild = resolve_wild(spec, *dumps[q])
            for t in TARGETS:
                out.write("%s\t%s\t%s\t%d\n" % (q, ",".join(map(str, wild)), t, oracle(dumps[q], wild, dumps[t])))


if __name__ == "__main__":
    main()
