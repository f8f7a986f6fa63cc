#!/usr/bin/env python3
"""Builds the shipped name database data/StandardNames_Kestrin.qvdatabase from Debian's
chemical-structures-data (CML files with an IUPAC name, an InChI, 3D coordinates and bonds).

Steps, each from the repository's top folder after a build, with a scratch folder WORK:

  /usr/bin/python3 data/namedb/make_namedb.py sd WORK
      every CML file (sorted by path) to one SD record with Open Babel (pybel), the IUPAC name as
      its title; WORK/molecules.sdf and WORK/sources.tsv (record, CML path, name, InChI)
  /usr/bin/python3 data/namedb/make_namedb.py energies WORK QV_ABINITIO
      an RHF/3-21G single point (UHF for an odd electron count) at the package's geometry for each
      record, at most 3 at a time, each limited to 300 s and one thread; WORK/energies.tsv holds
      record, status and E(HF) (or the reason it was left out); runs already done are kept
  /usr/bin/python3 data/namedb/make_namedb.py build WORK QV_NAMEDB
      qv_namedb build: the index and entry files into data/StandardNames_Kestrin.qvdatabase
  /usr/bin/python3 data/namedb/make_namedb.py synonyms
      the common names of the CML file names into DATABASE/StandardNames.qvsynonyms
  /usr/bin/python3 data/namedb/make_namedb.py inchi WORK
      the InChI of each stored SMILES (from `qv_namedb list`) beside the InChI of its CML file, both
      by Open Babel (Debian's RDKit has no InChI), into tests/reference/namedb/shipped_inchi.tsv
"""
import concurrent.futures, os, re, shutil, subprocess, sys, tempfile, time

SOURCE = "/usr/share/chemical-structures"
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATABASE = os.path.join(TOP, "data", "StandardNames_Kestrin.qvdatabase")
LIMIT = 300
PARALLEL = 3
SYMBOLS = ["X", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S",
           "Cl", "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge",
           "As", "Se", "Br", "Kr"]


def cml_files():
    out = []
    for root, dirs, files in os.walk(SOURCE):
        dirs.sort()
        if os.sep + "htdocs" in root or os.sep + "jmol" in root:
            continue
        out += [os.path.join(root, f) for f in sorted(files) if f.endswith(".cml")]
    return sorted(out)


def cml_name_and_inchi(path):
    text = open(path, encoding="utf-8").read()
    name = re.search(r'<name convention="IUPAC">(.*?)</name>', text, re.S)
    inchi = re.search(r'convention="iupac:inchi" value="([^"]*)"', text)
    return (name.group(1).strip() if name else os.path.basename(path)[:-4]), (inchi.group(1) if inchi else "")


def step_sd(work):
    from openbabel import pybel
    os.makedirs(work, exist_ok=True)
    sdf = pybel.Outputfile("sdf", os.path.join(work, "molecules.sdf"), overwrite=True)
    with open(os.path.join(work, "sources.tsv"), "w", encoding="utf-8") as tsv:
        tsv.write("# Open Babel %s (pybel), chemical-structures-data CML files\n" % pybel.ob.OBReleaseVersion())
        for i, path in enumerate(cml_files()):
            name, inchi = cml_name_and_inchi(path)
            mol = next(pybel.readfile("cml", path))
            mol.title = name
            sdf.write(mol)
            tsv.write("%d\t%s\t%s\t%s\n" % (i, os.path.relpath(path, SOURCE), name, mol.write("inchi").strip()))
    sdf.close()


def sd_records(path):
    """(title, [(symbol, x, y, z)], charge) per record of an SD file."""
    out = []
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    i = 0
    while i + 3 < len(lines):
        title = lines[i]
        counts = lines[i + 3]
        n, nb = int(counts[0:3]), int(counts[3:6])
        atoms = []
        for line in lines[i + 4:i + 4 + n]:
            atoms.append((line[31:34].strip(), float(line[0:10]), float(line[10:20]), float(line[20:30])))
        j = i + 4 + n + nb
        charge = 0
        while j < len(lines) and not lines[j].startswith("$$$$"):
            if lines[j].startswith("M  CHG"):
                f = lines[j].split()
                charge += sum(int(f[k]) for k in range(4, len(f), 2))
            j += 1
        out.append((title, atoms, charge))
        i = j + 1
    return out


def run_one(args):
    index, title, atoms, charge, binary = args
    electrons = sum(SYMBOLS.index(s) for s, *_ in atoms) - charge
    method, mult = ("RHF", 1) if electrons % 2 == 0 else ("UHF", 2)
    work = tempfile.mkdtemp(prefix="namedb_")
    try:
        with open(os.path.join(work, "input"), "w") as deck:
            deck.write("%s 3-21G\n%s: single point at the stored geometry\n%d %d\n" % (method, title, charge, mult))
            for s, x, y, z in atoms:
                deck.write("%-2s %14.6f %14.6f %14.6f\n" % (s, x, y, z))
            deck.write("ENDCART\nENDJOB\n")
        env = dict(os.environ, OMP_NUM_THREADS="1", HOME=work)
        start = time.time()
        try:
            subprocess.run([binary, os.path.join(work, "input")], cwd=work, env=env, timeout=LIMIT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return index, "timeout", "over %d s" % LIMIT, ""
        output = open(os.path.join(work, "output"), errors="replace").read() if os.path.exists(
            os.path.join(work, "output")) else ""
        m = re.search(r"E\((?:HF|UHF|RHF)\)\s*=\s*(-?\d+\.\d+)", output)
        if not m:
            reason = re.search(r"Reason for exit: (.*)", output)
            return index, "refused", reason.group(1).strip() if reason else "no energy", ""
        return index, "ok", m.group(1), "%s/3-21G %.0f s" % (method, time.time() - start)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def step_energies(work, binary):
    records = sd_records(os.path.join(work, "molecules.sdf"))
    path = os.path.join(work, "energies.tsv")
    done = {}
    if os.path.exists(path):
        for line in open(path):
            if not line.startswith("#"):
                f = line.rstrip("\n").split("\t")
                done[int(f[0])] = line
    jobs = [(i, t, a, c, binary) for i, (t, a, c) in enumerate(records) if i not in done]
    jobs.sort(key=lambda j: len(j[2]))  # small molecules first
    with open(path, "a") as out:
        if not done:
            out.write("# qv_abinitio HF/3-21G single points at the SD geometry, OMP_NUM_THREADS=1, limit %d s\n" % LIMIT)
        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            for index, status, value, note in pool.map(run_one, jobs):
                out.write("%d\t%s\t%s\t%s\n" % (index, status, value, note))
                out.flush()


def step_build(work, tool):
    os.makedirs(DATABASE, exist_ok=True)
    subprocess.run([tool, "build", os.path.join(work, "molecules.sdf"), os.path.join(work, "energies.tsv"),
                    DATABASE, "StandardNames"], check=True)


def common_name(base):
    """A CML file's base name as a name: "_" joins locants with a comma ("1_2", "1R_2S") and words
    with a blank ("dimethyl_sulfoxide")."""
    return re.sub(r"_", lambda m: "," if m.string[m.start() - 1].isdigit() or
                  (m.start() >= 2 and m.string[m.start() - 2].isdigit() and m.string[m.start() - 1].isupper())
                  else " ", base)


def step_synonyms():
    """The common names the package carries, as its file names ("caffeine.cml" holds
    "1,3,7-Trimethylpurine-2,6-dione"), where they are more than another spelling of the stored name:
    DATABASE/StandardNames.qvsynonyms, lines "stored name<TAB>common name"."""
    def letters(s):
        return re.sub(r"[^a-z0-9]", "", s.lower())
    named = [(cml_name_and_inchi(path)[0], os.path.basename(path)[:-4]) for path in cml_files()]
    count = {}
    for name, _ in named:
        count[name] = count.get(name, 0) + 1
    # A name two files hold ("2-Bromophenol", also in 3-bromophenol.cml) would lend each file's
    # name to both molecules.
    rows = {(name, common_name(base)) for name, base in named if letters(base) != letters(name) and count[name] == 1}
    with open(os.path.join(DATABASE, "StandardNames.qvsynonyms"), "w", encoding="utf-8") as out:
        out.write("# Common names of %s: each file's name beside the IUPAC name it holds\n" % SOURCE)
        for name, synonym in sorted(rows):
            out.write("%s\t%s\n" % (name, synonym))


def step_inchi(work, tool):
    """Per stored entry: Open Babel's standard InChI of our SMILES and of the CML file (Debian's RDKit
    is built without InChI), and RDKit's canonical SMILES of our SMILES and of the SD record with its
    stereo from the 3D coordinates (a second opinion where Open Babel misreads ring-closure bond
    stereo). Names that two files share are paired with the file that agrees."""
    from openbabel import pybel
    from rdkit import Chem, RDLogger, rdBase
    pybel.ob.obErrorLog.SetOutputLevel(0)
    RDLogger.DisableLog("rdApp.*")
    listing = subprocess.run([tool, "list", DATABASE], check=True, capture_output=True, text=True).stdout
    sources = {}
    for line in open(os.path.join(work, "sources.tsv"), encoding="utf-8"):
        if not line.startswith("#"):
            i, path, name, inchi = line.rstrip("\n").split("\t")
            sources.setdefault(name, []).append(inchi)
    rd_sd = {}
    for m in Chem.SDMolSupplier(os.path.join(work, "molecules.sdf"), removeHs=False):
        if m is None:
            continue
        Chem.AssignStereochemistryFrom3D(m)
        rd_sd.setdefault(m.GetProp("_Name"), []).append(Chem.MolToSmiles(Chem.RemoveHs(m)))

    def rd(smiles):
        m = Chem.MolFromSmiles(smiles)
        return Chem.MolToSmiles(m) if m else ""

    def pick(options, want):
        return want if want in options else (options[0] if options else "")
    out_path = os.path.join(TOP, "tests", "reference", "namedb", "shipped_inchi.tsv")
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("# Open Babel %s standard InChI of each stored SMILES and of its CML file; RDKit %s canonical SMILES of "
                  "the stored SMILES and of the SD record (stereo from 3D)\n" % (pybel.ob.OBReleaseVersion(), rdBase.rdkitVersion))
        for line in listing.splitlines():
            name, smiles = line.split("\t")[:2]
            ours = pybel.readstring("smi", smiles).write("inchi").strip()
            mine = rd(smiles)
            out.write("%s\t%s\t%s\t%s\t%s\t%s\n" % (name, smiles, ours, pick(sources.get(name, []), ours), mine,
                                                pick(rd_sd.get(name, []), mine)))


if __name__ == "__main__":
    step, work = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
    if step == "synonyms":
        step_synonyms()
    elif step == "sd":
        step_sd(work)
    elif step == "energies":
        step_energies(work, sys.argv[3])
    elif step == "build":
        step_build(work, sys.argv[3])
    elif step == "inchi":
        step_inchi(work, sys.argv[3])
    else:
        sys.exit("unknown step " + step)
