#!/usr/bin/env python3
"""The peers' round trip of 15 molecules (fixtures/round_trip/, read by formats/tests/round_trip_test.cpp).

RDKit 2022.09.3 builds each molecule (ETKDGv3, seed 42, all hydrogens) and writes it as SD, PDB, XYZ
and SMILES; Open Babel 3.1.1 writes SD, mol2, PDB, XYZ and SMILES from RDKit's SD file: the nine
input files of each molecule, stored. expected.txt holds, per input file, what the molecule is as the
peers read it: for each heavy atom in the file's order, element, formal charge, hydrogen count and
valence (Kekule bond orders, hydrogens included), from RDKit's molecule (the SMILES files: RDKit's
reading of the SMILES text), Open Babel's mol2 atom types of the heavy atoms and, for the files with
residues (the peptide's PDB and mol2), each heavy atom's residue as name:number:chain (RDKit's
residues of the molecule; Open Babel's mol2 carries no chain). xyz_ions/: XYZ files
of ions and conjugated molecules (RDKit's 3D structures) with the heavy atoms of their SMILES.

With QV_MOLCONV given, every input is also read by it and written in each of our formats (SD, mol2,
PDB, XYZ, SMILES), each of those read back by RDKit and by Open Babel, and the cells compared with the
expectation go to peers_read_ours.txt: per heavy atom (element, charge, hydrogens, valence), the
stereo of molecules with stereo (RDKit's isomeric SMILES), the residues of the peptide's PDB and mol2
(our PDB read by RDKit, our PDB and mol2 by Open Babel; RDKit's mol2 reader keeps no residues) and our
mol2 types against Open Babel's. The same cells for the peers reading the inputs themselves say
which cells no peer reads right on its own.

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/peer_round_trip.py [QV_MOLCONV]
"""
import collections
import os
import subprocess
import sys
import tempfile

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

try:
    from rdkit.Chem import rdDetermineBonds
except ImportError:  # older RDKit: XYZ cells read by Open Babel alone
    rdDetermineBonds = None

RDLogger.DisableLog("rdApp.*")
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "round_trip")
MOLECULES = [
    ("n_methylpyridinium", "C[n+]1ccccc1"),
    ("pyridinium_chloride", "c1cc[nH+]cc1.[Cl-]"),
    ("benzenesulfonate", "[O-]S(=O)(=O)c1ccccc1"),
    ("sodium_benzoate", "[Na+].[O-]C(=O)c1ccccc1"),
    ("proline_zwitterion", "[O-]C(=O)[C@@H]1CCC[NH2+]1"),
    ("tetramethylammonium_chloride", "C[N+](C)(C)C.[Cl-]"),
    ("emim", "CC[n+]1ccn(C)c1"),
    ("indole", "c1ccc2[nH]ccc2c1"),
    ("adenine", "Nc1ncnc2[nH]cnc12"),
    ("sulfamethoxazole", "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1"),
    ("nicotine", "CN1CCC[C@H]1c1cccnc1"),
    ("menthol", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O"),
    ("E_bromocinnamic_acid", "OC(=O)/C=C/c1ccc(Br)cc1"),
    ("trimethyltin_chloride", "C[Sn](C)(C)Cl"),
    ("leu_enkephalin", "seq:YGGFL"),
]
# XYZ files of ions and conjugated molecules whose bond orders and charges the lengths alone do not
# settle: xyz_ions/NAME.xyz with the heavy atoms RDKit gives the SMILES, in xyz_ions/expected.txt.
XYZ_IONS = [
    ("nitrobenzene", "O=[N+]([O-])c1ccccc1"), ("pyridine_N_oxide", "[O-][n+]1ccccc1"),
    ("phenyl_phosphate", "O=P([O-])([O-])Oc1ccccc1"), ("guanidinium", "NC(=[NH2+])N"),
    ("betaine", "C[N+](C)(C)CC(=O)[O-]"), ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("omeprazole", "COc1ccc2[nH]c(nc2c1)S(=O)Cc1ncc(C)c(OC)c1C"),
    ("imatinib_cation", "Cc1ccc(NC(=O)c2ccc(C[NH+]3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1"),
    ("sulfate", "[O-]S(=O)(=O)[O-]"), ("phenolate", "[O-]c1ccccc1"), ("histidine_zwitterion", "[NH3+]C(Cc1c[nH]cn1)C(=O)[O-]"),
    ("thiazole", "c1cscn1"), ("uracil", "O=c1cc[nH]c(=O)[nH]1"), ("diazepam", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21"),
    ("chloroquine_cation", "CC[NH+](CC)CCCC(C)Nc1ccnc2cc(Cl)ccc12"), ("methyl_azide", "CN=[N+]=[N-]"),
    ("ammonium_acetate", "[NH4+].CC(=O)[O-]"), ("tetrazole", "c1nn[nH]n1"),
]
INPUTS = ("rdkit.sdf", "rdkit.pdb", "rdkit.xyz", "rdkit.smi",
          "obabel.sdf", "obabel.mol2", "obabel.pdb", "obabel.xyz", "obabel.smi")
OURS = ("sdf", "mol2", "pdb", "xyz", "smi")


def run(args, stdin=None):
    r = subprocess.run(args, input=stdin, capture_output=True, text=True, timeout=300)
    return r.returncode, r.stdout, r.stderr


def build(text):
    if text.startswith("seq:"):
        m = Chem.MolFromSequence(text[4:])
        m = Chem.AddHs(m, addCoords=False, addResidueInfo=True)
    else:
        m = Chem.AddHs(Chem.MolFromSmiles(text))
    p = AllChem.ETKDGv3()
    p.randomSeed = 42
    AllChem.EmbedMolecule(m, p)
    # The embedding lays the ions of a salt over each other (a chloride in the middle of its
    # pyridinium ring): each later fragment moves along x until it is 3 A from the others.
    conf = m.GetConformer()
    placed = []
    for frag in Chem.GetMolFrags(m):
        def gap():
            return min(((conf.GetAtomPosition(i) - conf.GetAtomPosition(j)).Length() for i in frag for j in placed),
                       default=99)
        while gap() < 3.0:
            for i in frag:
                q = conf.GetAtomPosition(i)
                conf.SetAtomPosition(i, (q.x + 0.5, q.y, q.z))
        placed.extend(frag)
    Chem.AssignStereochemistryFrom3D(m)
    return m


def net_charge(m):
    return sum(a.GetFormalCharge() for a in m.GetAtoms())


def heavy_facts(m):
    """Per heavy atom: element, charge, hydrogens, valence (Kekule orders), or None when unsanitizable."""
    try:
        k = Chem.Mol(m)
        Chem.SanitizeMol(k)
        Chem.Kekulize(k, clearAromaticFlags=True)
    except Exception:  # noqa: BLE001 - a peer that refuses the molecule fails its cells
        return None
    return [(a.GetSymbol(), a.GetFormalCharge(), a.GetTotalNumHs(includeNeighbors=True), a.GetTotalValence())
            for a in k.GetAtoms() if a.GetAtomicNum() != 1]


def stereo_of(m):
    try:
        k = Chem.Mol(m)
        if k.GetNumConformers() and k.GetConformer().Is3D():
            Chem.AssignStereochemistryFrom3D(k)
        Chem.SanitizeMol(k)
        return Chem.MolToSmiles(Chem.RemoveHs(k))
    except Exception:  # noqa: BLE001
        return None


def has_stereo(m):
    k = Chem.RemoveHs(m)
    return "@" in Chem.MolToSmiles(k) or "/" in Chem.MolToSmiles(k) or "\\" in Chem.MolToSmiles(k)


def rdkit_read(path, net):
    fmt = path.rsplit(".", 1)[1]
    if fmt == "sdf":
        return Chem.MolFromMolFile(path, removeHs=False, sanitize=False)
    if fmt == "mol2":
        return Chem.MolFromMol2File(path, removeHs=False)
    if fmt == "pdb":
        return Chem.MolFromPDBFile(path, removeHs=False, sanitize=False)
    if fmt == "smi":
        words = open(path).read().split()
        return Chem.MolFromSmiles(words[0]) if words else None
    if fmt == "xyz":
        m = Chem.MolFromXYZFile(path)
        if m is None or rdDetermineBonds is None:
            return m
        try:
            rdDetermineBonds.DetermineBonds(m, charge=net)
        except Exception:  # noqa: BLE001
            return None
        return m
    return None


def xyz_cells(path_in, mol, ordered):
    """RDKit without bond perception reads XYZ as atoms: per atom its element, and where the input
    had coordinates, the coordinates within 1e-3 A."""
    ref = Chem.MolFromXYZFile(path_in) if ordered else None
    if mol is None:
        return 0, ref.GetNumAtoms() if ref else 1
    if ref is None:
        return 1, 1
    if ref.GetNumAtoms() != mol.GetNumAtoms():
        return 0, ref.GetNumAtoms()
    ok = 0
    for i, (a, b) in enumerate(zip(ref.GetAtoms(), mol.GetAtoms())):
        p, q = ref.GetConformer().GetAtomPosition(i), mol.GetConformer().GetAtomPosition(i)
        ok += a.GetSymbol() == b.GetSymbol() and max(abs(p.x - q.x), abs(p.y - q.y), abs(p.z - q.z)) < 1e-3
    return ok, ref.GetNumAtoms()


def obabel_read(path):
    fmt = path.rsplit(".", 1)[1]
    if fmt == "smi":
        # Its SD of a SMILES is flat and would lose the stereo: its own SMILES keeps it.
        rc, out, _ = run(["obabel", "-ismi", path, "-osmi"])
        return Chem.MolFromSmiles(out.split()[0]) if rc == 0 and out.split() else None
    rc, out, _ = run(["obabel", "-i" + fmt, path, "-osdf"])
    if rc != 0 or "M  END" not in out:
        return None
    return Chem.MolFromMolBlock(out.split("$$$$")[0], removeHs=False, sanitize=False)


def mol2_types(path):
    types, on = [], False
    for line in open(path):
        if line.startswith("@<TRIPOS>"):
            on = line.startswith("@<TRIPOS>ATOM")
            continue
        f = line.split()
        if on and len(f) >= 6 and not f[5].startswith("H"):
            types.append(f[5])
    return types


def residues_of(m):
    out = []
    for a in m.GetAtoms():
        r = a.GetPDBResidueInfo()
        out.append((r.GetResidueName().strip(), r.GetResidueNumber()) if r else None)
    return collections.Counter(out)


RESIDUE_INPUTS = ("rdkit.pdb", "obabel.pdb", "obabel.mol2")


def residue_cells(m, chain):
    """Each heavy atom's residue as name:number:chain."""
    out = []
    for a in m.GetAtoms():
        if a.GetAtomicNum() == 1:
            continue
        r = a.GetPDBResidueInfo()
        out.append("%s:%d:%s" % (r.GetResidueName().strip(), r.GetResidueNumber(), r.GetChainId().strip() if chain else ""))
    return out


def obabel_residues(path):
    """The residues Open Babel reads from a file, through its PDB."""
    rc, out, _ = run(["obabel", "-i" + path.rsplit(".", 1)[1], path, "-opdb"])
    m = Chem.MolFromPDBBlock(out, removeHs=False, sanitize=False) if rc == 0 else None
    return residues_of(m) if m is not None else None


def compare_atoms(expected, got, ordered):
    """Cells right, cells in all: one a heavy atom."""
    if got is None:
        return 0, len(expected)
    if ordered and len(got) == len(expected):
        return sum(a == b for a, b in zip(expected, got)), len(expected)
    have = collections.Counter(got)
    right = sum(min(n, have[f]) for f, n in collections.Counter(expected).items())
    return right, len(expected)


def write_inputs(name, text):
    d = os.path.join(OUT, name)
    os.makedirs(d, exist_ok=True)
    m = build(text)
    Chem.MolToMolFile(m, os.path.join(d, "rdkit.sdf"))
    Chem.MolToPDBFile(m, os.path.join(d, "rdkit.pdb"))
    Chem.MolToXYZFile(m, os.path.join(d, "rdkit.xyz"))
    open(os.path.join(d, "rdkit.smi"), "w").write(Chem.MolToSmiles(Chem.RemoveHs(m)) + " " + name + "\n")
    for fmt in ("sdf", "mol2", "pdb", "xyz", "smi"):
        run(["obabel", "-isdf", os.path.join(d, "rdkit.sdf"), "-o" + fmt, "-O", os.path.join(d, "obabel." + fmt)])
    return m


def expected_of(master, d, inp):
    if inp.endswith(".smi"):
        words = open(os.path.join(d, inp)).read().split()
        return heavy_facts(Chem.MolFromSmiles(words[0]))
    return heavy_facts(master)


def write_xyz_ions():
    d = os.path.join(OUT, "xyz_ions")
    os.makedirs(d, exist_ok=True)
    lines = ["# name: heavy atoms of the SMILES as element:charge:hydrogens:valence (RDKit)"]
    for name, text in XYZ_IONS:
        Chem.MolToXYZFile(build(text), os.path.join(d, name + ".xyz"))
        lines.append("%s %s" % (name, " ".join("%s:%d:%d:%d" % f for f in heavy_facts(Chem.MolFromSmiles(text)))))
    open(os.path.join(d, "expected.txt"), "w").write("\n".join(lines) + "\n")


def main():
    molconv = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
    write_xyz_ions()
    lines = ["# molecule input: heavy atoms as element:charge:hydrogens:valence; types: Open Babel's mol2 types"]
    cells = collections.defaultdict(lambda: [0, 0])
    failures = []
    peer_self = collections.defaultdict(lambda: [0, 0])
    self_failures = []
    tmp = tempfile.mkdtemp()
    for name, text in MOLECULES:
        master = write_inputs(name, text)
        d = os.path.join(OUT, name)
        net = net_charge(master)
        stereo = stereo_of(master) if has_stereo(master) else None
        peptide = text.startswith("seq:")
        ob_types = mol2_types(os.path.join(d, "obabel.mol2"))
        for inp in INPUTS:
            exp = expected_of(master, d, inp)
            lines.append("%s %s %s" % (name, inp, " ".join("%s:%d:%d:%d" % f for f in exp)))
            lines.append("%s %s types %s" % (name, inp, " ".join(ob_types)))
            if peptide and inp in RESIDUE_INPUTS:
                lines.append("%s %s residues %s" % (name, inp, " ".join(residue_cells(master, not inp.endswith(".mol2")))))
            path = os.path.join(d, inp)
            # The peers on the input itself.
            for peer, mol in (("rdkit", rdkit_read(path, net)), ("obabel", obabel_read(path))):
                if inp.endswith(".xyz") and peer == "rdkit" and rdDetermineBonds is None:
                    continue
                ok, n = compare_atoms(exp, heavy_facts(mol) if mol is not None else None,
                                      not inp.endswith(".smi") or peer == "rdkit")
                key = (inp, peer)
                peer_self[key][0] += ok
                peer_self[key][1] += n
                if ok != n:
                    self_failures.append("%s %s read by %s: %d of %d atoms" % (name, inp, peer, ok, n))
            if not molconv:
                continue
            for fmt in OURS:
                ours = os.path.join(tmp, "%s.%s.%s" % (name, inp, fmt))
                rc, _, err = run([molconv, path, ours])
                for peer in ("rdkit", "obabel"):
                    key = (fmt, peer)
                    mol = None
                    if rc == 0:
                        mol = rdkit_read(ours, net) if peer == "rdkit" else obabel_read(ours)
                    if fmt == "xyz" and peer == "rdkit" and rdDetermineBonds is None:
                        ok, n = xyz_cells(ours if inp.endswith(".smi") else os.path.join(d, "rdkit.xyz"), mol,
                                          not inp.endswith(".smi"))
                        cells[key][0] += ok
                        cells[key][1] += n
                        if ok < n:
                            failures.append("%s %s -> xyz read by rdkit: %d of %d atoms" % (name, inp, ok, n))
                        continue
                    facts = heavy_facts(mol) if mol is not None else None
                    # A SMILES is read in its own order; bonds perceived from an XYZ file may put a
                    # charge on an equivalent atom (either oxygen of a carboxylate).
                    ok, n = compare_atoms(exp, facts, fmt not in ("smi", "xyz") and not inp.endswith((".smi", ".xyz")))
                    if stereo and fmt != "xyz":
                        n += 1
                        s = stereo_of(mol) if mol is not None else None
                        ok += s == stereo
                        if s != stereo:
                            failures.append("%s %s -> %s read by %s: stereo %s" % (name, inp, fmt, peer, s))
                    if peptide and inp in RESIDUE_INPUTS and (fmt, peer) in (("pdb", "rdkit"), ("pdb", "obabel"), ("mol2", "obabel")):
                        n += 1
                        got = residues_of(mol) if peer == "rdkit" and mol is not None else None
                        if peer == "obabel" and rc == 0:
                            got = obabel_residues(ours)
                        good = got == residues_of(master)
                        ok += good
                        if not good:
                            failures.append("%s %s -> %s read by %s: residues" % (name, inp, fmt, peer))
                    if ok < n:
                        why = "not read" if facts is None else "%d of %d cells" % (ok, n)
                        failures.append("%s %s -> %s read by %s: %s%s" % (name, inp, fmt, peer, why,
                                        "" if rc == 0 else " (" + err.strip()[:60] + ")"))
                    cells[key][0] += ok
                    cells[key][1] += n
                if fmt == "mol2" and rc == 0:
                    mine = mol2_types(ours)
                    right = sum(min(c, collections.Counter(mine)[t]) for t, c in collections.Counter(ob_types).items())
                    cells[("mol2", "types")][0] += right
                    cells[("mol2", "types")][1] += len(ob_types)
                    if right != len(ob_types):
                        failures.append("%s %s -> mol2 types %s for %s" % (name, inp, " ".join(mine), " ".join(ob_types)))
    open(os.path.join(OUT, "expected.txt"), "w").write("\n".join(lines) + "\n")
    report = ["# Our files read back by the peers (RDKit 2022.09.3, Open Babel 3.1.1): cells right / cells",
              "# per written format and peer; then the inputs read by the peers themselves."]
    total = [0, 0]
    for key in sorted(cells):
        ok, n = cells[key]
        total[0] += ok
        total[1] += n
        report.append("%-5s %-7s %6d / %d" % (key[0], key[1], ok, n))
    report.append("all           %6d / %d" % tuple(total))
    report += ["# failures"] + failures
    report.append("# the peers on the inputs")
    for key in sorted(peer_self):
        report.append("%-12s %-7s %6d / %d" % (key[0], key[1], *peer_self[key]))
    report += ["# inputs the peers do not read right themselves"] + self_failures
    if molconv:
        open(os.path.join(OUT, "peers_read_ours.txt"), "w").write("\n".join(report) + "\n")
    print("\n".join(report))
    subprocess.run(["rm", "-rf", tmp])


if __name__ == "__main__":
    main()
