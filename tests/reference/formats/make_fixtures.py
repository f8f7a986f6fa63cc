#!/usr/bin/env python3
"""Makes the stored structure-file fixtures and the peers' dumps of them (run once; CI has no peers).

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/make_fixtures.py [QV_MOLCONV]
    ... make_fixtures.py --peers-only QV_MOLCONV   (only the checks of our output, on the stored fixtures)

Sources: Debian chemical-structures-data (CML, BSD) converted by Open Babel 3.1.1; RDKit 2022.09.3
writing V2000, V3000, PDB and XYZ from that SD set; rdkit-data (NCI props SD, cdk2, egfr, the
CalcLigRMSD protein, ligands and docked models); a hand-made SD of ions, isotopes, a metal and
1000 atoms. Each fixture gets <file>.dump: the peer's reading in qv_molconv's dump layout. With
QV_MOLCONV given, every fixture is also converted by our writers and read back by Open Babel and
RDKit; the result goes to fixtures/peers_read_ours.txt.
"""
import glob
import os
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")
CML = sorted(glob.glob("/usr/share/chemical-structures/**/*.cml", recursive=True))
RD = "/usr/share/RDKit"


def bond_code(b):
    t = b.GetBondType()
    return {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.TRIPLE: 3,
            Chem.BondType.AROMATIC: 5, Chem.BondType.QUADRUPLE: 4}.get(t, 1)


def dump(mol):
    conf = mol.GetConformer() if mol.GetNumConformers() else None
    lines = ["atoms %d" % mol.GetNumAtoms()]
    for a in mol.GetAtoms():
        p = conf.GetAtomPosition(a.GetIdx()) if conf else (0, 0, 0)
        lines.append("%d %s %.4f %.4f %.4f q=%d iso=%d" % (a.GetIdx() + 1, a.GetSymbol() if a.GetAtomicNum() else "*",
                                                       p[0], p[1], p[2], a.GetFormalCharge(), a.GetIsotope()))
    bonds = sorted((min(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) + 1, max(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) + 1,
                    bond_code(b)) for b in mol.GetBonds())
    lines.append("bonds %d" % len(bonds))
    lines += ["%d %d %d" % b for b in bonds]
    return "\n".join(lines) + "\n"


def sd_mols(path):
    return [m for m in Chem.SDMolSupplier(path, sanitize=False, removeHs=False)]


def peer_dump(path, kind):
    """The peer's reading of one fixture file."""
    if kind == "sdf":
        return "".join(dump(m) for m in sd_mols(path) if m is not None)
    if kind == "mol2":
        return dump(Chem.MolFromMol2File(path, sanitize=False, removeHs=False))
    if kind == "pdb":
        return dump(Chem.MolFromPDBFile(path, sanitize=False, removeHs=False))
    if kind in ("xyz", "mmd"):  # Open Babel's reading (for XYZ its perceived connectivity)
        sdf = subprocess.run(["obabel", "-i" + kind, path, "-osdf"], capture_output=True, text=True).stdout
        return "".join(dump(Chem.MolFromMolBlock(b + "$$$$", sanitize=False, removeHs=False))
                       for b in sdf.split("$$$$\n") if b.strip())
    raise ValueError(kind)


def long_alkane(n):
    """C(n)H(2n+2), 1001 atoms for n = 333, on an all-trans zigzag (embedding it takes minutes)."""
    import math
    from rdkit.Geometry import Point3D
    m = Chem.AddHs(Chem.MolFromSmiles("C" * n))
    conf = Chem.Conformer(m.GetNumAtoms())
    half = math.radians(109.47 / 2)
    for i in range(n):
        conf.SetAtomPosition(i, Point3D(1.54 * math.sin(half) * i, 0.0 if i % 2 == 0 else 1.54 * math.cos(half), 0.0))
    for a in m.GetAtoms():
        if a.GetAtomicNum() != 1:
            continue
        c = a.GetNeighbors()[0].GetIdx()
        hs = [x.GetIdx() for x in m.GetAtomWithIdx(c).GetNeighbors() if x.GetAtomicNum() == 1]
        k = hs.index(a.GetIdx())
        p = conf.GetAtomPosition(c)
        up = -1.0 if c % 2 == 0 else 1.0
        if k < 2:
            conf.SetAtomPosition(a.GetIdx(), Point3D(p.x, p.y + 0.36 * up, p.z + (0.89 if k == 0 else -0.89)))
        else:  # the chain ends' third hydrogen
            conf.SetAtomPosition(a.GetIdx(), Point3D(p.x + (-1.0 if c == 0 else 1.0), p.y, p.z))
    m.AddConformer(conf, assignId=True)
    m.SetProp("_Name", "long alkane")
    return m


def obabel(src, fmt, dst, *extra):
    subprocess.run(["obabel", src, "-o" + fmt, "-O", dst, *extra], check=True, capture_output=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    manifest = []  # file kind tolerance compare-flags

    def add(rel, kind, tol, flags):
        path = os.path.join(OUT, rel)
        with open(path + ".dump", "w") as f:
            f.write(peer_dump(path, kind))
        manifest.append("%s %s %s %s" % (rel, kind, tol, flags))

    # Open Babel from the CML set: every 14th file, 41 molecules.
    picked = CML[::14]
    os.makedirs(os.path.join(OUT, "obabel"), exist_ok=True)
    obabel_sdf = os.path.join(OUT, "obabel", "set.sdf")
    subprocess.run(["obabel", *picked, "-osdf", "-O", obabel_sdf], check=True, capture_output=True)
    add("obabel/set.sdf", "sdf", "0.00005", "OQI")
    obabel(obabel_sdf, "xyz", os.path.join(OUT, "obabel", "set.xyz"))
    add("obabel/set.xyz", "xyz", "0.000005", "C")
    for i, m in enumerate(sd_mols(obabel_sdf)[:12]):
        one = os.path.join(OUT, "obabel", "m%02d" % i)
        with open(one + ".sdf", "w") as f:
            f.write(Chem.MolToMolBlock(m, kekulize=False))
        for fmt in ("mol2", "pdb"):
            obabel(one + ".sdf", fmt, one + "." + fmt)
            add("obabel/m%02d.%s" % (i, fmt), fmt, "0.00005" if fmt == "mol2" else "0.0005", "O" if fmt == "mol2" else "C")
        obabel(one + ".sdf", "mmd", one + ".mmd")
        add("obabel/m%02d.mmd" % i, "mmd", "0.0000005", "O")
        obabel(one + ".sdf", "can", one + ".can")
        os.remove(one + ".sdf")

    # RDKit from the same SD set.
    os.makedirs(os.path.join(OUT, "rdkit"), exist_ok=True)
    mols = sd_mols(obabel_sdf)
    for name, v3 in (("set_v2000.sdf", False), ("set_v3000.sdf", True)):
        w = Chem.SDWriter(os.path.join(OUT, "rdkit", name))
        w.SetForceV3000(v3)
        w.SetKekulize(False)
        for m in mols:
            w.write(m)
        w.close()
        add("rdkit/" + name, "sdf", "0.00005", "OQI")
    with open(os.path.join(OUT, "rdkit", "set.xyz"), "w") as f:
        for m in mols:
            f.write(Chem.MolToXYZBlock(m))
    add("rdkit/set.xyz", "xyz", "0.000005", "C")
    for i, m in enumerate(mols[:12]):
        Chem.MolToPDBFile(m, os.path.join(OUT, "rdkit", "m%02d.pdb" % i))
        add("rdkit/m%02d.pdb" % i, "pdb", "0.0005", "C")

    # rdkit-data.
    os.makedirs(os.path.join(OUT, "rdkit-data"), exist_ok=True)
    for src, dst, n in ((RD + "/Data/NCI/first_200.props.sdf", "nci_props.sdf", 30),
                        (RD + "/Contrib/Fastcluster/testdata/cdk2.sdf", "cdk2.sdf", 20),
                        (RD + "/Contrib/PBF/testData/egfr.sdf", "egfr.sdf", 10)):
        text = open(src).read().split("$$$$\n")[:n]
        with open(os.path.join(OUT, "rdkit-data", dst), "w") as f:
            f.write("$$$$\n".join(text) + "$$$$\n")
        add("rdkit-data/" + dst, "sdf", "0.00005", "OQI")
    lig = RD + "/Contrib/CalcLigRMSD/data/"
    for name in ("1d4i_BEG.pdb", "3m11_AKI.pdb", "4uzh_JVE.pdb", "docked_2c6e_AKI_pH74_netcharge1.pdb",
                 "docked_2c6e_JVE_pH74_netcharge1.pdb", "aurka_protein_2c6e.pdb"):
        with open(lig + name) as f, open(os.path.join(OUT, "rdkit-data", name), "w") as g:
            g.write(f.read())
        add("rdkit-data/" + name, "pdb", "0.0005", "C")

    # Hand-made: ions, isotopes, a metal and a molecule of 1000 atoms (RDKit ETKDG, seed 7).
    hand = [("sodium chloride", "[Na+].[Cl-]"), ("acetate", "CC(=O)[O-]"), ("ammonium", "[NH4+]"),
            ("zwitterion glycine", "[NH3+]CC(=O)[O-]"), ("13C methane", "[13CH4]"), ("heavy water", "[2H]O[2H]"),
            ("14C ethanol", "[14CH3]CO"), ("iron hexaaqua", "[Fe+2]"), ("ferrocene-like", "[Fe].c1ccc[cH-]1.c1ccc[cH-]1"),
            ("nitro", "C[N+](=O)[O-]")]
    w = Chem.SDWriter(os.path.join(OUT, "handmade.sdf"))
    w.SetKekulize(True)
    for title, smi in hand:
        m = Chem.AddHs(Chem.MolFromSmiles(smi))
        if AllChem.EmbedMolecule(m, randomSeed=7, maxAttempts=50) != 0:
            AllChem.EmbedMolecule(m, randomSeed=7, useRandomCoords=True)
        m.SetProp("_Name", title)
        w.write(m)
    w.write(long_alkane(333))
    w.close()
    add("handmade.sdf", "sdf", "0.00005", "OQI")

    with open(os.path.join(OUT, "MANIFEST"), "w") as f:
        f.write("# fixture kind coordinate-tolerance compare (O bond orders, Q charges, I isotopes, C connectivity)\n")
        f.write("\n".join(manifest) + "\n")

    if len(sys.argv) > 1:
        peers_read_ours(sys.argv[1], manifest)
        smiles_against_peers(sys.argv[1])


def peers_read_ours(molconv, manifest):
    """Our writers' output read back by both peers: the same atoms and bonds as our own dump."""
    report = ["# fixture -> our format: Open Babel / RDKit agree with our dump (atoms, bonds)"]
    tmp = os.path.join(OUT, ".tmp")
    os.makedirs(tmp, exist_ok=True)
    for row in manifest:
        rel, kind = row.split()[:2]
        src = os.path.join(OUT, rel)
        for fmt in ("sdf", "mol2", "pdb", "xyz", "mmd"):
            dst = os.path.join(tmp, "ours." + fmt)
            if subprocess.run([molconv, src, dst], capture_output=True).returncode != 0:
                report.append("%s -> %s: our writer failed" % (rel, fmt))
                continue
            ours = subprocess.run([molconv, "--dump", dst], capture_output=True, text=True).stdout
            second = ours.find("atoms ", 1)
            ours = ours if second < 0 else ours[:second]  # the peers below read the first record
            n_ours = ours.split("\n")[0]
            ob = subprocess.run(["obabel", "-i" + fmt, dst, "-osdf"], capture_output=True, text=True).stdout
            ob_mol = Chem.MolFromMolBlock(ob.split("$$$$")[0], sanitize=False, removeHs=False) if ob.strip() else None
            rd = {"mmd": lambda p: None,  # RDKit has no MacroModel reader
                  "sdf": lambda p: next(iter(Chem.SDMolSupplier(p, sanitize=False, removeHs=False))),
                  "mol2": lambda p: Chem.MolFromMol2File(p, sanitize=False, removeHs=False),
                  "pdb": lambda p: Chem.MolFromPDBFile(p, sanitize=False, removeHs=False),
                  "xyz": lambda p: Chem.MolFromXYZFile(p)}[fmt](dst)
            def same(m):
                if m is None:
                    return "unread" if fmt != "mmd" else "no reader"
                d = dump(m).split("\n")
                o = ours.split("\n")
                if d[0] != n_ours:
                    return "atoms differ"
                if fmt == "xyz" or m.GetNumBonds() == 0 and fmt == "xyz":
                    return "ok"
                nb = int(d[0].split()[1]) + 1
                pairs_d = [" ".join(x.split()[:2]) for x in d[nb + 1:] if x]
                pairs_o = [" ".join(x.split()[:2]) for x in o[nb + 1:] if x][:len(pairs_d) + 1]
                return "ok" if pairs_d == pairs_o[:len(pairs_d)] and len(pairs_d) == len(pairs_o) else "bonds differ"
            report.append("%s -> %s: obabel %s, rdkit %s" % (rel, fmt, same(ob_mol), same(rd)))
    for f in glob.glob(os.path.join(tmp, "*")):
        os.remove(f)
    os.rmdir(tmp)
    with open(os.path.join(OUT, "peers_read_ours.txt"), "w") as f:
        f.write("\n".join(report) + "\n")


def smiles_against_peers(molconv):
    """Our canonical SMILES of the SD set read by Open Babel and then canonicalised by RDKit,
    against RDKit's canonical SMILES of the source; InChIKeys by Open Babel of both."""
    src = os.path.join(OUT, "obabel", "set.sdf")
    ours = subprocess.run([molconv, "--smiles", src], capture_output=True, text=True).stdout.split("\n")
    report = ["# our SMILES -> obabel -ismi -> RDKit canonical, against RDKit canonical of the source"]
    same_smiles = same_key = n = 0
    for i, m in enumerate(sd_mols(src)):
        ref = Chem.Mol(m)
        Chem.SanitizeMol(ref)
        ref_smi = Chem.MolToSmiles(Chem.RemoveHs(ref))
        # RDKit here is built without InChI: Open Babel's InChIKeys, of the source record and of ours.
        ref_key = subprocess.run(["obabel", "-imol", "-oinchikey"], input=Chem.MolToMolBlock(m, kekulize=False),
                                 capture_output=True, text=True).stdout.strip()
        ob = subprocess.run(["obabel", "-ismi", "-:" + ours[i], "-osdf", "--gen2d"], capture_output=True, text=True).stdout
        got = Chem.MolFromMolBlock(ob, removeHs=True) if ob.strip() else None
        got_smi = Chem.MolToSmiles(got) if got else "(unread)"
        got_key = subprocess.run(["obabel", "-ismi", "-:" + ours[i], "-oinchikey"], capture_output=True, text=True).stdout.strip()
        n += 1
        same_smiles += got_smi == ref_smi
        same_key += got_key == ref_key
        if got_smi != ref_smi:
            report.append("%-40s %-40s %s" % (ours[i], got_smi, ref_smi))
    report.insert(1, "# %d of %d SMILES equal, %d of %d InChIKeys equal; differences: ours, as read, source" % (same_smiles, n, same_key, n))
    with open(os.path.join(OUT, "smiles_vs_peers.txt"), "w") as f:
        f.write("\n".join(report) + "\n")


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--peers-only":  # re-check against the stored fixtures
        rows = [l.strip() for l in open(os.path.join(OUT, "MANIFEST")) if l.strip() and not l.startswith("#")]
        peers_read_ours(sys.argv[2], rows)
        smiles_against_peers(sys.argv[2])
    else:
        main()
