#!/usr/bin/env python3
"""Writes each corpus molecule (corpus.smi: RDKit builds it in 3D with hydrogens) in every format we
write and reads it back through the peers, and reads every format the peers write through ours;
each result is compared with the molecule as built: Open Babel's InChI (stereo included), RDKit's
canonical SMILES without stereo (bond orders and charges), the formal charges, and the residues
(name, number, chain per atom) where the molecule has them. XYZ holds elements and coordinates
only: its cells compare those. Prints the table and, with -v, each failure.

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 bench/formats_vs_peers/accuracy.py build/formats/qv_molconv [-v]
"""
import collections
import os
import subprocess
import sys
import tempfile

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")
HERE = os.path.dirname(os.path.abspath(__file__))
FORMATS = ("sdf", "mol2", "pdb", "xyz", "smi")
RD_WRITES = ("sdf", "pdb", "xyz", "smi")
RD_READS = ("sdf", "mol2", "pdb", "xyz", "smi")


def corpus():
    for line in open(os.path.join(HERE, "corpus.smi")):
        if line.startswith("#") or not line.strip():
            continue
        name, text = line.split("\t")
        yield name, text.strip()


def build(text):
    if text.startswith("seq:"):
        _, flavor, seq = text.split(":")
        m = Chem.MolFromSequence(seq, flavor=int(flavor))
        m = Chem.AddHs(m, addCoords=False, addResidueInfo=True)
    else:
        m = Chem.AddHs(Chem.MolFromSmiles(text))
    p = AllChem.ETKDGv3()
    p.randomSeed = 42
    if AllChem.EmbedMolecule(m, p) != 0:
        p.useRandomCoords = True
        AllChem.EmbedMolecule(m, p)
    Chem.AssignStereochemistryFrom3D(m)
    return m


def run(args, stdin=None):
    r = subprocess.run(args, input=stdin, capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout, r.stderr


def ob_inchi(path, fmt):
    rc, out, _ = run(["obabel", "-i" + fmt, path, "-oinchi"])
    return out.strip().splitlines()[0] if rc == 0 and out.strip() else None


def ob_inchi_text(text, fmt):
    rc, out, _ = run(["obabel", "-i" + fmt, "-oinchi"], stdin=text)
    return out.strip().splitlines()[0] if rc == 0 and out.strip() else None


def residues_of(mol):
    out = []
    for a in mol.GetAtoms():
        ri = a.GetPDBResidueInfo()
        out.append((ri.GetResidueName().strip(), ri.GetResidueNumber(), ri.GetChainId().strip()) if ri else None)
    return collections.Counter(out)


def facts_rdkit(mol):
    """What one reading holds, from an RDKit molecule."""
    if mol is None:
        return None
    try:
        m = Chem.Mol(mol)
        if m.GetNumConformers() and m.GetConformer().Is3D():
            Chem.AssignStereochemistryFrom3D(m)
        Chem.SanitizeMol(m)
        iso = Chem.MolToSmiles(m)
        flat = Chem.MolToSmiles(Chem.RemoveHs(m, sanitize=False), isomericSmiles=False)
    except Exception as e:  # noqa: BLE001 - any failure of the peer is a failed cell
        return {"error": str(e)[:80]}
    return {
        "inchi": ob_inchi_text(iso, "smi"),
        "smiles": flat,
        "charges": collections.Counter((a.GetSymbol(), a.GetFormalCharge()) for a in m.GetAtoms() if a.GetFormalCharge()),
        "residues": residues_of(mol),
    }


def facts_sd(path, inchi=None):
    mol = Chem.MolFromMolFile(path, removeHs=False, sanitize=False)
    f = facts_rdkit(mol)
    if f and "error" not in f:
        f["inchi"] = inchi or ob_inchi(path, "sdf")
    return f


def ob_facts(path, fmt):
    """Open Babel's reading: its InChI, and its SD (SMILES for SMILES) read by RDKit for the rest."""
    inchi = ob_inchi(path, fmt)
    if fmt == "smi":
        rc, out, _ = run(["obabel", "-ismi", path, "-osmi"])
        f = facts_rdkit(Chem.MolFromSmiles(out.split()[0])) if rc == 0 and out.split() else None
        if f and "error" not in f:
            f["inchi"] = inchi
        return f
    sd = path + ".ob.sdf"
    run(["obabel", "-i" + fmt, path, "-osdf", "-O", sd])
    return facts_sd(sd, inchi) if os.path.exists(sd) else None


def ours_dump_residues(molconv, path):
    rc, out, _ = run([molconv, "--dump", path])
    res = []
    for line in out.splitlines()[1:]:
        if line.startswith("bonds"):
            break
        r = [f for f in line.split() if f.startswith("res=")]
        if r:
            name, num, chain = r[0][4:].split(":")
            res.append((name, int(num), chain))
        else:
            res.append(None)
    return collections.Counter(res)


def compare(ref, got, fmt, xyz_ref=None, got_xyz=None, residues=True):
    if fmt == "xyz":
        if got_xyz is None:
            return "not read"
        if len(got_xyz) != len(xyz_ref):
            return "atoms %d of %d" % (len(got_xyz), len(xyz_ref))
        for (e1, p1), (e2, p2) in zip(xyz_ref, got_xyz):
            if e1 != e2 or max(abs(a - b) for a, b in zip(p1, p2)) > 1e-3:
                return "element or coordinates differ"
        return None
    if got is None:
        return "not read"
    if "error" in got:
        return got["error"]
    if got["inchi"] != ref["inchi"]:
        return "InChI %s" % got["inchi"]
    if got["smiles"] != ref["smiles"]:
        return "SMILES %s" % got["smiles"]
    if got["charges"] != ref["charges"]:
        return "charges"
    if residues and fmt == "pdb" and ref["has_residues"] and got["residues"] != ref["residues"]:
        return "residues"
    return None


def xyz_of_mol(mol):
    if mol is None or not mol.GetNumConformers():
        return None
    c = mol.GetConformer()
    return [(a.GetSymbol(), tuple(c.GetAtomPosition(i))) for i, a in enumerate(mol.GetAtoms())]


def xyz_of_file(path):
    try:
        lines = open(path).read().splitlines()
        n = int(lines[0].split()[0])
        out = []
        for l in lines[2:2 + n]:
            f = l.split()
            out.append((f[0].capitalize(), tuple(float(v) for v in f[1:4])))
        return out
    except (ValueError, IndexError, OSError):
        return None


def rd_read(path, fmt):
    if fmt == "sdf":
        return Chem.MolFromMolFile(path, removeHs=False, sanitize=False)
    if fmt == "mol2":
        return Chem.MolFromMol2File(path, removeHs=False, sanitize=False)
    if fmt == "pdb":
        return Chem.MolFromPDBFile(path, removeHs=False, sanitize=False, proximityBonding=False)
    if fmt == "xyz":
        return Chem.MolFromXYZFile(path)
    if fmt == "smi":
        text = open(path).read().split()
        return Chem.MolFromSmiles(text[0]) if text else None


def rd_write(mol, path, fmt):
    if fmt == "sdf":
        Chem.MolToMolFile(mol, path)
    elif fmt == "pdb":
        Chem.MolToPDBFile(mol, path)
    elif fmt == "xyz":
        Chem.MolToXYZFile(mol, path)
    elif fmt == "smi":
        open(path, "w").write(Chem.MolToSmiles(mol) + "\n")


def main():
    molconv = os.path.abspath(sys.argv[1])
    verbose = "-v" in sys.argv
    tmp = tempfile.mkdtemp()
    cells = collections.defaultdict(lambda: [0, 0])
    failures = []

    def record(fmt, direction, name, why):
        c = cells[(fmt, direction)]
        c[1] += 1
        if why is None:
            c[0] += 1
        else:
            failures.append((fmt, direction, name, why))

    count = 0
    for name, text in corpus():
        count += 1
        mol = build(text)
        d = os.path.join(tmp, name)
        os.mkdir(d)
        master = os.path.join(d, "master.sdf")
        Chem.MolToMolFile(mol, master)
        ref = facts_rdkit(Chem.MolFromMolFile(master, removeHs=False, sanitize=False))
        ref["residues"] = residues_of(mol)
        ref["has_residues"] = any(r is not None for r in ref["residues"])
        ref["inchi"] = ob_inchi(master, "sdf")
        xyz_ref = xyz_of_mol(mol)

        def ours_read(path, fmt):
            out = path + ".ours.sdf"
            rc, _, err = run([molconv, path, out])
            if rc != 0:
                return {"error": "qv_molconv: " + err.strip()[:80]}
            f = facts_sd(out)
            if f and "error" not in f and fmt == "smi":
                f["inchi"] = ob_inchi(out, "sdf")
            if f and "error" not in f:
                f["residues"] = ours_dump_residues(molconv, path)
            return f

        for fmt in FORMATS:
            ours = os.path.join(d, "ours." + fmt)
            source = master
            if fmt == "pdb" and ref["has_residues"]:
                # SD files hold no residues: a molecule with residues comes to us as RDKit's PDB.
                source = os.path.join(d, "residues.pdb")
                Chem.MolToPDBFile(mol, source)
            rc, _, err = run([molconv, source, ours])
            # ours -> RDKit
            if rc != 0:
                record(fmt, "ours>rdkit", name, "write failed: " + err.strip()[:80])
                record(fmt, "ours>obabel", name, "write failed")
            else:
                m = rd_read(ours, fmt)
                if fmt == "xyz":
                    record(fmt, "ours>rdkit", name, compare(ref, None, fmt, xyz_ref, xyz_of_mol(m)))
                else:
                    if fmt == "smi" and m is None:
                        record(fmt, "rdkit parses ours", name, "RDKit refuses " + open(ours).read().split()[0])
                    elif fmt == "smi":
                        record(fmt, "rdkit parses ours", name, None)
                    record(fmt, "ours>rdkit", name, compare(ref, facts_rdkit(m), fmt))
                # ours -> Open Babel
                if fmt == "xyz":
                    sd = ours + ".ob.sdf"
                    run(["obabel", "-ixyz", ours, "-osdf", "-O", sd])
                    m = Chem.MolFromMolFile(sd, removeHs=False, sanitize=False) if os.path.exists(sd) else None
                    record(fmt, "ours>obabel", name, compare(ref, None, fmt, xyz_ref, xyz_of_mol(m)))
                else:
                    f = ob_facts(ours, fmt)
                    if f and "error" not in f:
                        f["residues"] = residues_of(rd_read(ours, "pdb")) if fmt == "pdb" else f["residues"]
                    record(fmt, "ours>obabel", name, compare(ref, f, fmt))
                # ours -> ours (SMILES: the same InChI with stereo)
                if fmt == "smi":
                    record(fmt, "ours>ours", name, compare(ref, ours_read(ours, fmt), fmt))
            # RDKit -> ours
            if fmt in RD_WRITES:
                p = os.path.join(d, "rdkit." + fmt)
                rd_write(mol, p, fmt)
                if fmt == "xyz":
                    out = p + ".ours.xyz"
                    run([molconv, p, out])
                    record(fmt, "rdkit>ours", name, compare(ref, None, fmt, xyz_ref, xyz_of_file(out)))
                else:
                    record(fmt, "rdkit>ours", name, compare(ref, ours_read(p, fmt), fmt))
                # RDKit -> Open Babel
                if fmt != "xyz":
                    f = ob_facts(p, fmt)
                    if f and "error" not in f and fmt == "pdb":
                        f["residues"] = ref["residues"]  # Open Babel's own residues are not compared
                    record(fmt, "rdkit>obabel", name, compare(ref, f, fmt))
            # Open Babel -> ours
            p = os.path.join(d, "obabel." + fmt)
            run(["obabel", "-isdf", master, "-o" + fmt, "-O", p])
            if fmt == "xyz":
                out = p + ".ours.xyz"
                run([molconv, p, out])
                record(fmt, "obabel>ours", name, compare(ref, None, fmt, xyz_ref, xyz_of_file(out)))
            else:
                f = ours_read(p, fmt)
                if f and "error" not in f and fmt == "pdb":
                    f["residues"] = ref["residues"]  # Open Babel writes no residues of its own here
                record(fmt, "obabel>ours", name, compare(ref, f, fmt))
                # Open Babel -> RDKit
                m = rd_read(p, fmt)
                if fmt == "pdb" and m is not None:
                    m2 = Chem.Mol(m)
                    f = facts_rdkit(m2)
                    if f and "error" not in f:
                        f["residues"] = ref["residues"]
                    record(fmt, "obabel>rdkit", name, compare(ref, f, fmt))
                else:
                    record(fmt, "obabel>rdkit", name, compare(ref, facts_rdkit(m), fmt))

    directions = ("ours>rdkit", "ours>obabel", "rdkit>ours", "obabel>ours", "ours>ours", "rdkit parses ours",
                  "rdkit>obabel", "obabel>rdkit")
    print("corpus: %d molecules" % count)
    print("%-6s" % "format" + "".join("%19s" % d for d in directions))
    for fmt in FORMATS:
        row = "%-6s" % fmt
        for dname in directions:
            ok, n = cells.get((fmt, dname), (0, 0))
            row += "%19s" % ("%d/%d" % (ok, n) if n else "-")
        print(row)
    if verbose:
        for f in failures:
            print("FAIL %-5s %-18s %-26s %s" % f)
    subprocess.run(["rm", "-rf", tmp])


if __name__ == "__main__":
    main()
