#!/usr/bin/env python3
"""Builds the shipped name database data/StandardNames_Kestrin.qvdatabase from Debian's
chemical-structures-data (CML files with an IUPAC name, an InChI, 3D coordinates and bonds).

Steps, each from the repository's top folder after a build, with a scratch folder WORK:

  /usr/bin/python3 data/namedb/make_namedb.py sd WORK
      every CML file (sorted by path) to one SD record with Open Babel (pybel), the IUPAC name as
      its title; WORK/molecules.sdf and WORK/sources.tsv (record, CML path, name, InChI, the
      package's name). Nitro groups are made charge-separated, L-ascorbic acid gets its own
      tautomer, and a name is corrected where its structure (by OPSIN) is not the record's: its
      stereodescriptors are taken from the structure, or else the file's name is taken when that
      one gives the structure
  /usr/bin/python3 data/namedb/make_namedb.py reuse WORK QV_NAMEDB
      WORK/energies.tsv from the shipped database (`qv_namedb list`) for every record whose name and
      structure it holds, so that `energies` runs only the records that changed
  /usr/bin/python3 data/namedb/make_namedb.py energies WORK QV_ABINITIO
      an RHF/3-21G single point (UHF for an odd electron count) at the package's geometry for each
      record, at most 3 at a time, each limited to 300 s and one thread; WORK/energies.tsv holds
      record, status and E(HF) (or the reason it was left out); runs already done are kept
  /usr/bin/python3 data/namedb/make_namedb.py build WORK QV_NAMEDB
      qv_namedb build and the synonyms into a scratch folder, then the check of every stored name
      and synonym against the stored structure (below); only when it passes are the index, entry
      and synonym files copied into data/StandardNames_Kestrin.qvdatabase
  /usr/bin/python3 data/namedb/make_namedb.py synonyms WORK
      the common names of the CML file names into DATABASE/StandardNames.qvsynonyms
  /usr/bin/python3 data/namedb/make_namedb.py check TSV README
      the check's verdict over a name_check.tsv (no outside program): exit status 1, naming them,
      when a name does not give its stored structure and README's list does not name it
  /usr/bin/python3 data/namedb/make_namedb.py inchi WORK
      the InChI of each stored SMILES (from `qv_namedb list`) beside the InChI of its SD record, both
      by Open Babel (Debian's RDKit has no InChI), into tests/reference/namedb/shipped_inchi.tsv
"""
import concurrent.futures, itertools, os, re, shutil, subprocess, sys, tempfile, time

SOURCE = "/usr/share/chemical-structures"
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATABASE = os.path.join(TOP, "data", "StandardNames_Kestrin.qvdatabase")
README = os.path.join(TOP, "data", "README.md")
NAME_CHECK = os.path.join(TOP, "tests", "reference", "namedb", "name_check.tsv")
OPSIN = ["java", "-jar", "/usr/share/java/opsin-cli.jar", "-osmi"]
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


# The package's misspellings, each checked by OPSIN once corrected.
SPELLING = {"roprane": "ropane"}
# The name of a structure this script corrects (see correct_tautomer).
ASCORBIC = "carboxylic_acids/L-ascorbic_acid.cml"
ASCORBIC_NAME = "(5R)-5-[(1S)-1,2-Dihydroxyethyl]-3,4-dihydroxyfuran-2(5H)-one"


def clean_name(name):
    """The package's name as it is meant: "_" between locants is the file-name convention for ","."""
    name = re.sub(r"(?<=\d)_(?=\d)", ",", name)
    for wrong, right in SPELLING.items():
        name = name.replace(wrong, right)
    return name


def opsin(names):
    """OPSIN's SMILES of each name ("" where it reads none)."""
    names = sorted(set(names))
    if not names:
        return {}
    out = subprocess.run(OPSIN, input="\n".join(names) + "\n", capture_output=True, text=True, check=True).stdout
    return dict(zip(names, out.split("\n")))


def inchi_of_smiles(smiles):
    """Open Babel's standard InChI of the SMILES, read through RDKit's 2D drawing of it: Open Babel
    reads no double-bond stereo at a ring closure ("C/1=C\\CCCCCC/1")."""
    from openbabel import pybel
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    if not smiles:
        return ""
    m = Chem.MolFromSmiles(smiles)
    try:
        if m is None:
            return pybel.readstring("smi", smiles).write("inchi").strip()
        return pybel.readstring("mol", Chem.MolToMolBlock(m)).write("inchi").strip()
    except OSError:
        return ""


def without_stereo(inchi):
    return "/".join(f for f in inchi.split("/") if f[:1] not in ("b", "t", "m", "s"))


def gives(name_inchi, structure_inchi):
    """Whether the name's structure is the stored one: the same standard InChI, or the same without
    the stereo layers when the name gives no stereo."""
    if not name_inchi or not structure_inchi:
        return False
    if name_inchi == structure_inchi:
        return True
    return without_stereo(name_inchi) == name_inchi and without_stereo(structure_inchi) == name_inchi


def charge_separate_nitro(mol):
    """The package draws nitro groups as N(=O)O with a neutral nitrogen and an oxygen radical (or as
    N(=O)=O): written as [N+](=O)[O-], the form every reader and the search take."""
    from openbabel import openbabel as ob
    changed = False
    for atom in ob.OBMolAtomIter(mol.OBMol):
        if atom.GetAtomicNum() != 7 or atom.GetFormalCharge() != 0 or atom.GetExplicitDegree() != 3:
            continue
        oxygens = [b for b in ob.OBAtomBondIter(atom)
                   if b.GetNbrAtom(atom).GetAtomicNum() == 8 and b.GetNbrAtom(atom).GetExplicitDegree() == 1]
        if len(oxygens) != 2 or sorted(b.GetBondOrder() for b in oxygens) not in ([1, 2], [2, 2]):
            continue
        single = next((b for b in oxygens if b.GetBondOrder() == 1), oxygens[1])
        single.SetBondOrder(1)
        atom.SetFormalCharge(1)
        o = single.GetNbrAtom(atom)
        o.SetFormalCharge(-1)
        o.SetSpinMultiplicity(0)
        o.SetImplicitHCount(0)
        changed = True
    return changed


def correct_tautomer(mol):
    """L-ascorbic_acid.cml holds the furan-3-one tautomer (4,5-dihydroxy, named so); L-ascorbic acid
    is the lactone with the 3,4-enediol: the hydrogen goes from O5 to O3 (the furan-3-one's
    numbering), the double bonds to C3=C4 and C5=O, and RDKit's MMFF94 relaxes the result from the package's geometry."""
    from openbabel import openbabel as ob, pybel
    hits = pybel.Smarts("[OX2r5]1[CH1r5][CX3r5](=O)[CX3r5]([OH1])=[CX3r5]1[OH1]").findall(mol)
    if len(hits) != 1:
        sys.exit("%s: no furan-3-one tautomer to correct" % ASCORBIC)
    ring_o, c2, c3, o3, c4, o4, c5, o5 = hits[0]
    m = mol.OBMol
    m.GetBond(c3, o3).SetBondOrder(1)
    m.GetBond(c3, c4).SetBondOrder(2)
    m.GetBond(c4, c5).SetBondOrder(1)
    m.GetBond(c5, o5).SetBondOrder(2)
    oxygen = m.GetAtom(o5)
    h = next(n for n in ob.OBAtomAtomIter(oxygen) if n.GetAtomicNum() == 1)
    m.DeleteBond(m.GetBond(o5, h.GetIdx()))
    m.AddBond(o3, h.GetIdx(), 1)
    o, c = m.GetAtom(o3), m.GetAtom(c3)
    d = [o.GetX() - c.GetX(), o.GetY() - c.GetY(), o.GetZ() - c.GetZ()]
    n = sum(x * x for x in d) ** 0.5
    h.SetVector(o.GetX() + 0.97 * d[0] / n, o.GetY() + 0.97 * d[1] / n, o.GetZ() + 0.97 * d[2] / n)
    from rdkit import Chem
    from rdkit.Chem import AllChem
    relaxed = Chem.MolFromMolBlock(mol.write("mol"), removeHs=False)
    if relaxed is None or AllChem.MMFFOptimizeMolecule(relaxed, maxIters=2000) != 0:
        sys.exit("%s: MMFF94 did not relax the corrected tautomer" % ASCORBIC)
    for i, p in enumerate(relaxed.GetConformer().GetPositions()):
        m.GetAtom(i + 1).SetVector(*p)


def stereo_variants(name):
    """The name with every combination of its R/S and E/Z descriptors."""
    spots = list(re.finditer(r"(?<=[(,])(\d*[a-z']*)([RSEZ])(?=[,)])", name))
    flip = {"R": "S", "S": "R", "E": "Z", "Z": "E"}
    out = []
    for choice in itertools.product((False, True), repeat=len(spots)):
        if not any(choice):
            continue
        text, last = "", 0
        for m, f in zip(spots, choice):
            text += name[last:m.start(2)] + (flip[m.group(2)] if f else m.group(2))
            last = m.end(2)
        out.append(text + name[last:])
    return out


def corrected_names(records):
    """For each (name, file name, InChI of the record): the name that gives the record's structure.
    Where the package's name does not, its stereodescriptors are taken from the structure (the one
    combination that gives it), or else the file's name when that gives the structure."""
    said = opsin([n for n, _, _ in records] + [common_name(b) for _, b, _ in records])
    out = []
    for name, base, inchi in records:
        if not gives(inchi_of_smiles(said[name]), inchi):
            variants = stereo_variants(name)
            fitting = [v for v, s in opsin(variants).items() if gives(inchi_of_smiles(s), inchi)] if variants else []
            common = common_name(base)
            if len(fitting) == 1:
                print("name from the structure's stereo: %s -> %s" % (name, fitting[0]))
                name = fitting[0]
            elif gives(inchi_of_smiles(said[common]), inchi) and not gives(without_stereo(inchi_of_smiles(said[name])),
                                                                         without_stereo(inchi)):
                common = re.sub(r"[a-z]", lambda m: m.group(0).upper(), common, count=1)
                print("name from the file's name: %s -> %s" % (name, common))
                name = common
        out.append(name)
    return out


def step_sd(work):
    from openbabel import pybel
    pybel.ob.obErrorLog.SetOutputLevel(0)
    os.makedirs(work, exist_ok=True)
    molecules, records = [], []
    for path in cml_files():
        given, _ = cml_name_and_inchi(path)
        name = clean_name(given)
        mol = next(pybel.readfile("cml", path))
        rel = os.path.relpath(path, SOURCE)
        if charge_separate_nitro(mol):
            print("nitro groups charge-separated: %s" % rel)
        if rel == ASCORBIC:
            correct_tautomer(mol)
            name = ASCORBIC_NAME
            print("tautomer corrected: %s -> %s" % (rel, name))
        molecules.append((rel, given, mol))
        records.append((name, os.path.basename(path)[:-4], mol.write("inchi").strip()))
    names = corrected_names(records)
    sdf = pybel.Outputfile("sdf", os.path.join(work, "molecules.sdf"), overwrite=True)
    with open(os.path.join(work, "sources.tsv"), "w", encoding="utf-8") as tsv:
        tsv.write("# Open Babel %s (pybel), chemical-structures-data CML files: record, file, name, InChI, the "
                  "package's name\n" % pybel.ob.OBReleaseVersion())
        for i, ((rel, given, mol), name, (_, _, inchi)) in enumerate(zip(molecules, names, records)):
            mol.title = name
            sdf.write(mol)
            tsv.write("%d\t%s\t%s\t%s\t%s\n" % (i, rel, name, inchi, given))
    sdf.close()


def sources(work):
    """(record, file, name, InChI, the package's name) per line of WORK/sources.tsv."""
    out = []
    for line in open(os.path.join(work, "sources.tsv"), encoding="utf-8"):
        if not line.startswith("#"):
            f = line.rstrip("\n").split("\t")
            out.append((int(f[0]), f[1], f[2], f[3], f[4]))
    return out


def step_reuse(work, tool):
    """The energies of the shipped database for the records whose package name and InChI it holds
    (its entries are in record order, so a name two records share pairs by InChI); the records it
    does not hold are marked skipped, except those whose structure this script changed."""
    listing = subprocess.run([tool, "list", DATABASE], check=True, capture_output=True, text=True).stdout
    stored, named = {}, {}
    for line in listing.splitlines():
        name, smiles, theory, energy = line.split("\t")[:4]
        inchi = inchi_of_smiles(smiles)
        stored.setdefault(inchi, []).append((name, energy))
        named.setdefault(name, []).append((without_stereo(inchi), energy))
    with open(os.path.join(work, "energies.tsv"), "w") as out:
        out.write("# energies of the shipped database (qv_namedb list): qv_abinitio HF/3-21G single points at the SD "
                  "geometry, OMP_NUM_THREADS=1, limit %d s\n" % LIMIT)
        for index, rel, name, inchi, given in sources(work):
            # The shipped names are the package's, or already the corrected ones.
            hit = next((e for n, e in stored.get(inchi, []) if n in (given, clean_name(given), name)), None)
            if hit is None and len(named.get(given, [])) == 1 and named[given][0][0] == without_stereo(inchi):
                # Open Babel reads the stereo of some stored ring systems (cubane, the cyclooctenes)
                # otherwise than the 3D record has it.
                hit = named[given][0][1]
            if hit is not None:
                out.write("%d\tok\t%s\tfrom the shipped database\n" % (index, hit))
            elif rel != ASCORBIC:
                out.write("%d\tskipped\tnot in the shipped database\n" % index)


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


def sound(smiles):
    """Whether RDKit reads the SMILES as written: no valence it would have to repair (a five-bonded
    nitrogen), no radical."""
    from rdkit import Chem
    m = Chem.MolFromSmiles(smiles, sanitize=False)
    if m is None:
        return False
    try:
        Chem.SanitizeMol(m, Chem.SanitizeFlags.SANITIZE_ALL ^ Chem.SanitizeFlags.SANITIZE_CLEANUP)
    except Exception:
        return False
    return not any(a.GetNumRadicalElectrons() for a in m.GetAtoms())


def verdict(row):
    """"" when the name gives the stored structure, else why not."""
    kind, name, smiles, named, inchi, name_inchi, is_sound = row
    if is_sound != "1":
        return "structure not read as written"
    if not named:
        return "no structure from the name"
    if not gives(name_inchi, inchi):
        return "another structure"
    return ""


def listed_mismatches(readme):
    """(name, reason) of each row of data/README.md's table "Names the check does not confirm"."""
    out, inside = set(), False
    for line in open(readme, encoding="utf-8"):
        if line.startswith("#"):
            inside = "Names the check does not confirm" in line
        elif inside and line.startswith("| `"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            out.add((cells[0].strip("`"), cells[1]))
    return out


def check(tsv, readme):
    """The verdict over a name_check.tsv: the mismatches README does not list, and the listed ones
    that are no longer mismatches, each on a line; 1 when there is any."""
    rows = [line.rstrip("\n").split("\t") for line in open(tsv, encoding="utf-8") if not line.startswith("#")]
    found = {(r[1], verdict(r)) for r in rows if verdict(r)}
    listed = listed_mismatches(readme)
    for name, why in sorted(found - listed):
        print("not listed in %s: %s (%s)" % (os.path.relpath(readme, TOP), name, why))
    for name, why in sorted(listed - found):
        print("listed in %s but not found: %s (%s)" % (os.path.relpath(readme, TOP), name, why))
    return 1 if found ^ listed else 0


def step_build(work, tool):
    """Builds into a scratch folder, checks every stored name and synonym against its structure,
    and only then replaces the shipped files."""
    from openbabel import pybel
    from rdkit import rdBase
    pybel.ob.obErrorLog.SetOutputLevel(0)
    scratch = tempfile.mkdtemp(prefix="namedb_build_")
    try:
        subprocess.run([tool, "build", os.path.join(work, "molecules.sdf"), os.path.join(work, "energies.tsv"),
                        scratch, "StandardNames"], check=True)
        write_synonyms(work, os.path.join(scratch, "StandardNames.qvsynonyms"))
        listing = subprocess.run([tool, "list", scratch], check=True, capture_output=True, text=True).stdout
        entries = [line.split("\t")[:2] for line in listing.splitlines()]
        synonyms = {}
        for line in open(os.path.join(scratch, "StandardNames.qvsynonyms"), encoding="utf-8"):
            if not line.startswith("#"):
                name, common = line.rstrip("\n").split("\t")
                synonyms.setdefault(name, []).append(common)
        said = opsin([n for n, _ in entries] + [c for cs in synonyms.values() for c in cs])
        with open(NAME_CHECK, "w", encoding="utf-8") as out:
            out.write("# OPSIN 2.7.0 (Debian libopsin-java, %s) SMILES of each stored name and synonym; Open Babel %s "
                      "standard InChI of it and of the stored SMILES; 1 where RDKit %s reads the stored SMILES "
                      "without repairing a valence and finds no radical\n"
                      % (" ".join(OPSIN[3:]), pybel.ob.OBReleaseVersion(), rdBase.rdkitVersion))
            for name, smiles in entries:
                inchi, ok = inchi_of_smiles(smiles), "1" if sound(smiles) else "0"
                for kind, text in [("name", name)] + [("synonym", c) for c in synonyms.get(name, [])]:
                    out.write("%s\t%s\t%s\t%s\t%s\t%s\t%s\n" % (kind, text, smiles, said[text],
                                                                inchi, inchi_of_smiles(said[text]), ok))
        if check(NAME_CHECK, README) != 0:
            sys.exit("the names do not match their structures; %s is unchanged" % os.path.relpath(DATABASE, TOP))
        os.makedirs(DATABASE, exist_ok=True)
        for f in ("StandardNames.qvindex", "StandardNames.qventry", "StandardNames.qvsynonyms"):
            shutil.copyfile(os.path.join(scratch, f), os.path.join(DATABASE, f))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def common_name(base):
    """A CML file's base name as a name: "_" joins locants with a comma ("1_2", "1R_2S", "N_N_N2")
    and words with a blank ("dimethyl_sulfoxide"); the package's misspellings corrected."""
    def locant(m):
        s, i = m.string, m.start()
        if s[i - 1].isdigit() or (i >= 2 and s[i - 2].isdigit() and s[i - 1].isupper()):
            return ","
        heteroatom = s[i - 1] in "NOS" and (i == 1 or s[i - 2] in "_,") and i + 1 < len(s) and s[i + 1] in "NOS"
        return "," if heteroatom else " "
    return clean_name(re.sub(r"_", locant, base))


def write_synonyms(work, path):
    """The common names the package carries, as its file names ("caffeine.cml" holds
    "1,3,7-Trimethylpurine-2,6-dione"), where they are more than another spelling of the stored name:
    lines "stored name<TAB>common name"."""
    def letters(s):
        return re.sub(r"[^a-z0-9]", "", s.lower())
    def contradicted(base, name):
        """Whether the file's name carries a stereodescriptor that the stored name, taken from the
        structure, has otherwise ("3R-3-ethyl-2_5-dimethylhexane" holds the (3S) molecule)."""
        given = dict(re.findall(r"(\d+)([RSEZ])(?![a-z])", name))
        return any(given.get(locant, letter) != letter for locant, letter in re.findall(r"(?<![A-Za-z])(\d+)([RSEZ])(?![a-z])", base))
    named = [(name, os.path.basename(rel)[:-4]) for _, rel, name, _, _ in sources(work)]
    count = {}
    for name, _ in named:
        count[name] = count.get(name, 0) + 1
    # A name two files hold would lend each file's name to both molecules.
    rows = {(name, common_name(base)) for name, base in named
            if letters(common_name(base)) != letters(name) and count[name] == 1 and not contradicted(base, name)}
    with open(path, "w", encoding="utf-8") as out:
        out.write("# Common names of %s: each file's name beside the IUPAC name it holds\n" % SOURCE)
        for name, synonym in sorted(rows):
            out.write("%s\t%s\n" % (name, synonym))


def step_inchi(work, tool):
    """Per stored entry: Open Babel's standard InChI of our SMILES and of its SD record (Debian's RDKit
    is built without InChI), and RDKit's canonical SMILES of our SMILES and of the SD record with its
    stereo from the 3D coordinates (a second opinion where Open Babel misreads ring-closure bond
    stereo). Names that two files share are paired with the file that agrees."""
    from openbabel import pybel
    from rdkit import Chem, RDLogger, rdBase
    pybel.ob.obErrorLog.SetOutputLevel(0)
    RDLogger.DisableLog("rdApp.*")
    listing = subprocess.run([tool, "list", DATABASE], check=True, capture_output=True, text=True).stdout
    by_name = {}
    for _, _, name, inchi, _ in sources(work):
        by_name.setdefault(name, []).append(inchi)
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
            out.write("%s\t%s\t%s\t%s\t%s\t%s\n" % (name, smiles, ours, pick(by_name.get(name, []), ours), mine,
                                                pick(rd_sd.get(name, []), mine)))


if __name__ == "__main__":
    step, work = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""
    if step == "synonyms":
        write_synonyms(work, os.path.join(DATABASE, "StandardNames.qvsynonyms"))
    elif step == "check":
        sys.exit(check(work, sys.argv[3]))
    elif step == "reuse":
        step_reuse(work, sys.argv[3])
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
