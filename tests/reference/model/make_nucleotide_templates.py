#!/usr/bin/python3
# Writes model/molecule/src/nucleotide_templates.inc: the model kit's 20 nucleotide templates (DNA and
# RNA, bases A G T C U, two helix forms) in the frames of their phosphate linkers.
#
# Geometry: Open Babel 3.1.1's FASTA builder (`obabel -ifasta -omol2 -a1`, single strands), which
# builds DNA as a B helix (rise 3.38 A, twist 36 degrees) and RNA as an A-like helix (rise 2.95 A,
# twist 32.7 degrees), both with hydrogens, about its x axis. The first helix form takes its
# residues from the RNA strand, the second from the DNA strand: the middle residue of a three-
# residue strand, with its neighbours' O3' and P. Where a builder strand lacks the combination, the
# 2' position is changed (O2' <-> H at 1.43 / 1.09 A, the hydroxyl H at 0.97 A) and T and U are
# exchanged (C5 methyl <-> H5 at 1.50 / 1.08 A, methyl hydrogens at 1.09 A, tetrahedral).
# Each residue is turned from the builder's helix axis onto z (strands running 5' to 3' down z, so
# the presets' step, -twist about z and -rise along z, is the strand's own), then turned about z
# and shifted along z so that its phosphate fits the form's linker. MMFF94 (RDKit) then brings
# O5* onto the linker's xO2 and O3* onto the next residue's xO1 (the preset step applied to xO1),
# with the C5*-O5*-P and C3*-O3*-P angles held near 120 degrees and every other heavy atom tethered
# within 0.3 A of its fitted place. H5T is put exactly on the linker's P, xx on the next residue's P.
# In the second form this places the bases of complementary templates, the complement turned half
# a turn about x, as Watson-Crick pairs (N1-N3 2.8 A); the first form's builder helix is not a
# fibre A form and its complements do not pair.
# Run with Debian's /usr/bin/python3 (python3-rdkit, openbabel).
import os
import subprocess
import sys
import tempfile

import numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Geometry import Point3D

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "..", "gui", "model", "src", "nucleotide_templates.inc")

# The linkers' coordinates: P, O1P, O2P, xO1, xO2 of each form.
LINKER = {
    1: np.array([[3.062, 8.026, -4.135], [3.224, 8.856, -5.35], [1.891, 7.121, -4.118], [3.033, 8.968, -2.842],
                 [4.397, 7.181, -3.881]]),
    2: np.array([[0.3561, -9.2178, 1.8483], [1.3345, -9.1563, 0.7396], [0.3105, -10.489, 2.6048],
                 [0.6105, -8.0019, 2.8567], [-1.1044, -8.8697, 1.2953]]),
}

DNA_SUGAR = "H5T O5* C1* C2* C3* C4* C5* O4* H1* 1H2* 2H2* H3* H4* 1H5* 2H5* O3* xx".split()
RNA_SUGAR = "H5T O5* C1* C2* C3* C4* C5* O4* H1* H2* O2* 2HO* H3* H4* 1H5 2H5 O3* xx".split()
BASES = {
    "A": "N1/3 C2/3 N3/3 C4/3 C5/3 C6/3 N6/3 N7/3 C8/3 N9/3 H2 1H6 2H6 H8",
    "G": "N1/3 C2/3 N2/3 N3/3 C4/3 C5/3 C6/3 O6/3 N7/3 C8/3 N9/3 H1 1H2 2H2 H8",
    "T": "N1/3 C2/3 O2/3 N3/3 C4/3 O4/3 C5/3 C5M C6/3 H3 H6 1H5M 2H5M 3H5M",
    "C": "N1/3 C2/3 O2/3 N3/3 C4/3 N4/3 C5/3 C6/3 1H4 2H4 H5 H6",
    "U": "N1/3 C2/3 O2/3 N3/3 C4/3 O4/3 C5/3 H5 C6/3 H3 H6",
}
SECOND_FORM_ORDER = {"T": ("C5M", "C6/3"), "U": ("H5", "C6/3")}  # the second form lists C6 first
BASE_BONDS = {
    "A": "N1-C2 N1=C6 C2=N3 C2-H2 N3-C4 C4=C5 C4-N9 C5-C6 C5-N7 C6-N6 N6-1H6 N6-2H6 N7=C8 C8-N9 C8-H8",
    "G": "N1-C2 N1-C6 N1-H1 C2-N2 C2=N3 N2-1H2 N2-2H2 N3-C4 C4=C5 C4-N9 C5-C6 C5-N7 C6=O6 N7=C8 C8-N9 C8-H8",
    "T": "N1-C2 N1-C6 C2=O2 C2-N3 N3-C4 N3-H3 C4=O4 C4-C5 C5-C5M C5=C6 C5M-1H5M C5M-2H5M C5M-3H5M C6-H6",
    "C": "N1-C2 N1-C6 C2=O2 C2-N3 N3=C4 C4-N4 C4-C5 N4-1H4 N4-2H4 C5=C6 C5-H5 C6-H6",
    "U": "N1-C2 N1-C6 C2=O2 C2-N3 N3-C4 N3-H3 C4=O4 C4-C5 C5=C6 C5-H5 C6-H6",
}
DNA_SUGAR_BONDS = ("H5T-O5* O5*-C5* C1*-C2* C1*-O4* C1*-H1* C2*-C3* C2*-1H2* C2*-2H2* C3*-C4* C3*-H3* C3*-O3* "
                   "C4*-C5* C4*-O4* C4*-H4* C5*-1H5* C5*-2H5* O3*-xx")
RNA_SUGAR_BONDS = ("H5T-O5* O5*-C5* C1*-C2* C1*-O4* C1*-H1* C2*-C3* C2*-H2* C2*-O2* O2*-2HO* C3*-C4* C3*-H3* "
                   "C3*-O3* C4*-C5* C4*-O4* C4*-H4* C5*-1H5 C5*-2H5 O3*-xx")
ORDER = {"-": 1, "=": 2, ":": 5}
ELEMENT = {"C": 6, "N": 7, "O": 8, "P": 15, "H": 1}

# Graph patterns (elements only: the builder's files carry no reliable orders) naming the atoms of
# the middle residue: 'p' its phosphate P, 'op1' 'op2', 'o3prev' the previous residue's O3', 'pnext'
# the next residue's P. Sugar names follow the builder's kind (RNA with O2').
SUGAR_SMARTS = {
    "RNA": "[#15:101](~[#8:102])(~[#8:103])(~[#8:104]~[#6])~[#8:2]~[#6:7](~[#1:15])(~[#1:16])~[#6:6]1(~[#1:14])"
           "~[#6:5](~[#1:13])(~[#8:17]~[#15:105])~[#6:4](~[#1:10])(~[#8:11]~[#1:12])~[#6:3](~[#1:9])(~[#8:8]~1)",
    "DNA": "[#15:101](~[#8:102])(~[#8:103])(~[#8:104]~[#6])~[#8:2]~[#6:7](~[#1:14])(~[#1:15])~[#6:6]1(~[#1:13])"
           "~[#6:5](~[#1:12])(~[#8:16]~[#15:105])~[#6:4](~[#1:10])(~[#1:11])~[#6:3](~[#1:9])(~[#8:8]~1)",
}
SUGAR_NAMES = {
    "RNA": {2: "O5*", 3: "C1*", 4: "C2*", 5: "C3*", 6: "C4*", 7: "C5*", 8: "O4*", 9: "H1*", 10: "H2*", 11: "O2*",
            12: "2HO*", 13: "H3*", 14: "H4*", 15: "1H5", 16: "2H5", 17: "O3*"},
    "DNA": {2: "O5*", 3: "C1*", 4: "C2*", 5: "C3*", 6: "C4*", 7: "C5*", 8: "O4*", 9: "H1*", 10: "1H2*", 11: "2H2*",
            12: "H3*", 13: "H4*", 14: "1H5*", 15: "2H5*", 16: "O3*"},
}
# Bases from the glycosidic N on, map numbers 40 and up.
BASE_SMARTS = {
    "A": ("~[#7:49]2~[#6:48](~[#1:53])~[#7:47]~[#6:44]3~[#6:45](~[#7:46](~[#1:51])~[#1:52])~[#7:40]~[#6:41](~[#1:50])"
          "~[#7:42]~[#6:43]~3~2", "N1 C2 N3 C4 C5 C6 N6 N7 C8 N9 H2 1H6 2H6 H8"),
    "G": ("~[#7:50]2~[#6:49](~[#1:54])~[#7:48]~[#6:45]3~[#6:46](~[#8:47])~[#7:40](~[#1:51])~[#6:41](~[#7:42](~[#1:52])"
          "~[#1:53])~[#7:43]~[#6:44]~3~2", "N1 C2 N2 N3 C4 C5 C6 O6 N7 C8 N9 H1 1H2 2H2 H8"),
    "T": ("~[#7:40]2~[#6:41](~[#8:42])~[#7:43](~[#1:49])~[#6:44](~[#8:45])~[#6:46](~[#6:47](~[#1:51])(~[#1:52])~[#1:53])"
          "~[#6:48]~2~[#1:50]", "N1 C2 O2 N3 C4 O4 C5 C5M C6 H3 H6 1H5M 2H5M 3H5M"),
    "C": ("~[#7:40]2~[#6:41](~[#8:42])~[#7:43]~[#6:44](~[#7:45](~[#1:48])~[#1:49])~[#6:46](~[#1:50])~[#6:47]~2~[#1:51]",
          "N1 C2 O2 N3 C4 N4 C5 C6 1H4 2H4 H5 H6"),
    "U": ("~[#7:40]2~[#6:41](~[#8:42])~[#7:43](~[#1:49])~[#6:44](~[#8:45])~[#6:46](~[#1:47])~[#6:48]~2~[#1:50]",
          "N1 C2 O2 N3 C4 O4 C5 H5 C6 H3 H6"),
}


def unit(v):
    return v / np.linalg.norm(v)


def build(sequence):
    with tempfile.TemporaryDirectory() as tmp:
        fa, mol2 = os.path.join(tmp, "s.fasta"), os.path.join(tmp, "s.mol2")
        with open(fa, "w") as f:
            f.write(">s\n%s\n" % sequence)
        subprocess.run(["obabel", "-ifasta", fa, "-omol2", "-O", mol2, "-a1"], check=True, capture_output=True)
        return Chem.MolFromMol2File(mol2, removeHs=False, sanitize=False)


def residue(kind, base):
    """Named coordinates of the middle residue of a three-residue builder strand, with 'p', 'op1',
    'op2', 'o3prev', 'pnext'."""
    flank = "U" if kind == "RNA" else "T"
    mol = build(flank + base + flank)
    smarts = SUGAR_SMARTS[kind] + BASE_SMARTS[base][0]
    q = Chem.MolFromSmarts(smarts)
    names = dict(SUGAR_NAMES[kind])
    names.update({101: "p", 102: "op1", 103: "op2", 104: "o3prev", 105: "pnext"})
    base_names = BASE_SMARTS[base][1].split()
    ordered = sorted(a.GetAtomMapNum() for a in q.GetAtoms() if a.GetAtomMapNum() >= 40)
    for n, name in zip(ordered, base_names):
        names[n] = name
    xyz = mol.GetConformer().GetPositions()
    # The middle residue: the match whose own P is the second of the strand's three phosphates.
    ps = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() == 15]
    for match in mol.GetSubstructMatches(q, uniquify=False, maxMatches=100000):
        got = {names[q.GetAtomWithIdx(i).GetAtomMapNum()]: xyz[j] for i, j in enumerate(match)
               if q.GetAtomWithIdx(i).GetAtomMapNum() in names}
        if any(np.allclose(got["p"], xyz[p]) for p in ps[1:2]):
            return got
    raise SystemExit("no middle residue for %s %s" % (kind, base))


def to_deoxy(r):
    r = dict(r)
    c2, o2 = r.pop("C2*"), r.pop("O2*")
    r.pop("2HO*")
    r["1H2*"] = r.pop("H2*")
    r["2H2*"] = c2 + 1.09 * unit(o2 - c2)
    for a, b in (("1H5", "1H5*"), ("2H5", "2H5*")):
        r[b] = r.pop(a)
    r["C2*"] = c2
    return r


def to_ribose(r):
    r = dict(r)
    c1, c2, c3, o3 = r["C1*"], r["C2*"], r["C3*"], r["O3*"]
    # The 2' hydroxyl takes the hydrogen on the side of O3' (the two are cis in ribose).
    def dihedral(p0, p1, p2, p3):
        b0, b1, b2 = p0 - p1, p2 - p1, p3 - p2
        b1 = unit(b1)
        v, w = b0 - np.dot(b0, b1) * b1, b2 - np.dot(b2, b1) * b1
        return abs(np.degrees(np.arctan2(np.dot(np.cross(b1, v), w), np.dot(v, w))))
    h1, h2 = r.pop("1H2*"), r.pop("2H2*")
    cis, other = (h1, h2) if dihedral(h1, c2, c3, o3) < dihedral(h2, c2, c3, o3) else (h2, h1)
    o2 = c2 + 1.43 * unit(cis - c2)
    u = unit(o2 - c2)
    w = c1 - c2
    w = unit(w - np.dot(w, u) * u)
    a = np.radians(180.0 - 109.5)
    r["H2*"], r["O2*"], r["2HO*"] = other, o2, o2 + 0.97 * (np.cos(a) * u - np.sin(a) * w)
    for a2, b in (("1H5*", "1H5"), ("2H5*", "2H5")):
        r[b] = r.pop(a2)
    return r


def thymine_to_uracil(r):
    r = dict(r)
    c5, cm = r["C5"], r.pop("C5M")
    for h in ("1H5M", "2H5M", "3H5M"):
        r.pop(h)
    r["H5"] = c5 + 1.08 * unit(cm - c5)
    return r


def uracil_to_thymine(r):
    r = dict(r)
    c5, h5, c4 = r["C5"], r.pop("H5"), r["C4"]
    u = unit(h5 - c5)
    cm = c5 + 1.50 * u
    w = c4 - c5
    w = unit(w - np.dot(w, u) * u)
    v = np.cross(u, w)
    a = np.radians(180.0 - 109.5)
    r["C5M"] = cm
    for k, name in enumerate(("1H5M", "2H5M", "3H5M")):
        t = np.radians(120.0 * k)
        r[name] = cm + 1.09 * (np.cos(a) * u + np.sin(a) * (np.cos(t) * w + np.sin(t) * v))
    return r


SOURCE = {1: "RNA", 2: "DNA"}
# Presets of the two forms: rise (A) and twist (degrees). Residue i of a strand is the template
# turned by -i x twist about z and shifted by -i x rise along z, so a template's O3* belongs on
# the next residue's linker xO1 and its open valence xx on that linker's P.
PRESET = {1: (2.548, 32.7), 2: (3.375, 36.0)}
TETHER = 0.3  # A a heavy atom may leave its fitted place before its tether pulls


def next_step(form, v):
    rise, twist = PRESET[form]
    t = np.radians(-twist)
    rot = np.array([[np.cos(t), -np.sin(t), 0], [np.sin(t), np.cos(t), 0], [0, 0, 1]])
    return rot @ v + np.array([0, 0, -rise])


def names_of(form, kind, base):
    sugar = DNA_SUGAR if kind == "DNA" else RNA_SUGAR
    base_atoms = BASES[base].split()
    if form == 2 and base in SECOND_FORM_ORDER:
        x, y = SECOND_FORM_ORDER[base]
        i, j = base_atoms.index(x), base_atoms.index(y)
        base_atoms[i], base_atoms[j] = base_atoms[j], base_atoms[i]
    return [n.partition("/")[0] for n in sugar] + [n.partition("/")[0] for n in base_atoms], sugar + base_atoms


def bonds_of(kind, base, index):
    glyco = "C1*-N9" if base in "AG" else "C1*-N1"
    sugar_bonds = DNA_SUGAR_BONDS if kind == "DNA" else RNA_SUGAR_BONDS
    out = []
    for b in (sugar_bonds + " " + glyco + " " + BASE_BONDS[base]).split():
        k = min(b.index(c, 1) for c in ORDER if c in b[1:])
        out.append((index[b[:k]], index[b[k + 1:]], ORDER[b[k]]))
    return out


def element_of(name):
    if name in ("H5T", "xx") or name[0] == "H" or name[1:2] == "H":
        return "H"
    return name[0]


def template(form, kind, base):
    source_kind = SOURCE[form]
    source_base = base
    if source_kind == "RNA" and base == "T":
        source_base = "U"
    if source_kind == "DNA" and base == "U":
        source_base = "T"
    r = residue(source_kind, source_base)
    if source_base != base:
        r = uracil_to_thymine(r) if base == "T" else thymine_to_uracil(r)
    if kind != source_kind:
        r = to_deoxy(r) if kind == "DNA" else to_ribose(r)
    L = LINKER[form]
    p_self, o5, o3, p_next = L[0], L[4], next_step(form, L[3]), next_step(form, L[0])
    # The builder's helix axis is x and its strands run 5' to 3' along +x: turned onto -z, the
    # strand's own step becomes the presets' (-twist about z, -rise). A turn about z and a shift
    # along z then put the residue's phosphate on the linker (least squares), which keeps the
    # base where the helix has it.
    to_z = np.array([[0.0, 0.0, 1.0], [0.0, 1.0, 0.0], [-1.0, 0.0, 0.0]])
    src = np.array([r["p"], r["op1"], r["op2"], r["o3prev"], r["O5*"]]) @ to_z.T
    best = None
    for dst in (np.array([L[0], L[1], L[2], L[3], L[4]]), np.array([L[0], L[2], L[1], L[3], L[4]])):
        h = src[:, :2].T @ dst[:, :2]
        phi = np.arctan2(h[0, 1] - h[1, 0], h[0, 0] + h[1, 1])
        turn = np.array([[np.cos(phi), -np.sin(phi), 0], [np.sin(phi), np.cos(phi), 0], [0, 0, 1]])
        shift = np.mean(dst[:, 2] - (src @ turn.T)[:, 2])
        err = np.sum((src @ turn.T + [0, 0, shift] - dst) ** 2)
        if best is None or err < best[0]:
            best = (err, turn @ to_z, shift)
    _, rot, shift = best
    placed = {k: rot @ v + np.array([0, 0, shift]) for k, v in r.items()}
    names, _ = names_of(form, kind, base)
    index = {n: k for k, n in enumerate(names)}
    mol = Chem.RWMol()
    for n in names:
        mol.AddAtom(Chem.Atom(ELEMENT[element_of(n)]))
    for a, b, order in bonds_of(kind, base, index):
        mol.AddBond(a, b, Chem.BondType.DOUBLE if order == 2 else Chem.BondType.SINGLE)
    mol = mol.GetMol()
    Chem.SanitizeMol(mol)
    conf = Chem.Conformer(len(names))
    for n, k in index.items():
        if n == "H5T":
            v = placed["O5*"] + 0.97 * unit(p_self - placed["O5*"])
        elif n == "xx":
            v = placed["O3*"] + 0.97 * unit(p_next - placed["O3*"])
        else:
            v = placed[n]
        conf.SetAtomPosition(k, Point3D(*v))
    mol.AddConformer(conf, assignId=True)
    start = mol.GetConformer().GetPositions()
    # MMFF94 with the ends held: O5* on xO2, O3* on the next linker's xO1, both oxygens' bonds
    # pointing at their phosphorus atoms (fixed extra points); every other heavy atom is tethered
    # loosely to the fitted builder geometry, so the sugar and base keep their helix places.
    conf = mol.GetConformer()
    for atom, where in ((index["O5*"], o5), (index["O3*"], o3)):
        conf.SetAtomPosition(atom, Point3D(*where))
    props = AllChem.MMFFGetMoleculeProperties(mol)
    ff = AllChem.MMFFGetMoleculeForceField(mol, props)
    ps = ff.AddExtraPoint(*p_self, fixed=True) - 1
    pn = ff.AddExtraPoint(*p_next, fixed=True) - 1
    ff.Initialize()
    for n, k in index.items():
        if n in ("O5*", "O3*"):
            ff.MMFFAddPositionConstraint(k, 0.0, 1.0e4)
        elif element_of(n) != "H":
            ff.MMFFAddPositionConstraint(k, TETHER, 10.0)
    for a, point, d in ((index["C5*"], ps, 2.62), (index["C3*"], pn, 2.62), (index["H5T"], ps, 0.63),
                        (index["xx"], pn, 0.63)):
        ff.MMFFAddDistanceConstraint(a, point, False, d, d, 1.0e3)
    ff.Minimize(maxIts=20000)
    xyz = np.array(ff.Positions()).reshape(-1, 3)[:len(names)]
    heavy = [k for n, k in index.items() if element_of(n) != "H"]
    moved = np.sqrt(np.mean(np.sum((xyz[heavy] - start[heavy]) ** 2, axis=1)))
    out = {n: xyz[k] for n, k in index.items()}
    out["H5T"], out["xx"] = p_self.copy(), p_next.copy()
    shift = max(np.linalg.norm(out["O5*"] - o5), np.linalg.norm(out["O3*"] - o3))
    out["O5*"], out["O3*"] = o5.copy(), o3.copy()
    return out, moved, shift


def main():
    lines = ["// Made by tests/reference/model/make_nucleotide_templates.py (Open Babel 3.1.1, RDKit 2022.09.3).",
             "// form, RNA, letter, atoms {name, Z, hybrid, open, x, y, z}, bonds {a, b, type}"]
    report = []
    for form in (1, 2):
        for kind in ("DNA", "RNA"):
            for base in "AGTCU":
                placed, moved, shift = template(form, kind, base)
                names, entries = names_of(form, kind, base)
                index = {n: k for k, n in enumerate(names)}
                atoms = []
                for n, entry in zip(names, entries):
                    z = ELEMENT[element_of(n)]
                    hybrid = 1 if z == 1 else (3 if entry.endswith("/3") else 4)
                    p = placed[n]
                    atoms.append('{"%s", %d, %d, %d, %.4f, %.4f, %.4f}' % (n, z, hybrid, 1 if n in ("H5T", "xx") else 0,
                                                                          p[0], p[1], p[2]))
                bonds = ["{%d, %d, %d}" % b for b in bonds_of(kind, base, index)]
                lines.append('{%d, %d, "%s", {%s},\n {%s}},' % (form, 1 if kind == "RNA" else 0, base, ", ".join(atoms),
                                                               ", ".join(bonds)))
                report.append("form %d %s %s: heavy atoms moved from the fitted builder residue (rms) %.3f A, ends within %.4f A"
                              % (form, kind, base, moved, shift))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(report))


if __name__ == "__main__":
    sys.exit(main())
