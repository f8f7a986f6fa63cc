#!/usr/bin/python3
"""The calculation dialog's default jobs on the acceptance molecules, run as the application runs
them: qv_molconv makes a one-molecule list from the SD file with the job's keyword line, Batchwell
runs it, and the molecule file's archive, property archive and output are checked against the
stored references of psi4, MOPAC and RDKit (reference/).

  /usr/bin/python3 tests/acceptance/default_jobs/run_acceptance.py [--build DIR] [-j N] [--threads N]
      [--molecules a,b] [--jobs hf_opt,pm3] [--keep DIR] [--recheck DIR]

Prints one row per molecule and one column per job: "pass", "FAIL <what>", "noref" when the
reference is not stored, or "-" where the molecule does not run that job; the exit status is 1 when
any cell failed.
"""
import argparse
import glob
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
REF = os.path.join(HERE, "reference")
BOHR = 0.52917721067

# The dialog's default keyword line of each job, and the reference it is checked against.
JOBS = {
    "hf_opt": "OPT HF 3-21G",
    "hf_freq": "OPT HF 3-21G FREQ",
    "mp2": "SOPT MP2 6-31G*",
    "pm3": "OPT PM3",
    "am1": "OPT AM1",
    "mmff": "OPT MMFF",
    "conf": " CONFANAL MMFF",
}
# Words added to a job's line so that both sides compute the same thing: the references have no
# non-bonded cut-offs, and LONGVDW puts ours (van der Waals 7/9.5 A by default) beyond any of these
# molecules (electrostatics have none by default).
LIKE_FOR_LIKE = {"mmff": " LONGVDW", "conf": " LONGVDW"}
E_HARTREE, E_KCAL, WAVENUMBER, GRADIENT = 1e-6, 1e-3, 1.0, 1e-3
# MOPAC's own gradient test (GNORM=1 kcal/mol/A) that its optimiser, and so the job, stops at, with
# room for a fresh evaluation: MOPAC run at its own last geometry (1SCF GRADIENTS) reads up to a few
# per cent above the norm its optimiser tested there (acetylcholine PM3: 1.006 against 0.972).
MOPAC_GNORM = 1.1
# How far (bohr) the geometry of a run may be from the one a single-point reference was made at.
SAME_GEOMETRY = 1e-5
# psi4's references of the frequencies and MP2 of the three largest molecules are beyond a working
# day (hours of analytic Hessian in one piece; Cholesky vectors beyond a 23 GB machine), so those
# two jobs run on three molecules of 25-26 heavy atoms instead, which run nothing else.
FREQ_AND_MP2_ELSEWHERE = ("sildenafil", "imatinib", "atorvastatin")
FREQ_AND_MP2_ONLY = ("rosiglitazone", "celecoxib", "felodipine")


def runs(name, job):
    """Whether the table has this cell ("-" where it does not)."""
    if name in FREQ_AND_MP2_ELSEWHERE:
        return job not in ("hf_freq", "mp2")
    if name in FREQ_AND_MP2_ONLY:
        return job in ("hf_freq", "mp2")
    return True


def molecules():
    return sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(HERE, "molecules", "*.sdf")))


def reference(program, name, job):
    path = os.path.join(REF, program, "%s.%s.json" % (name, job))
    return json.load(open(path)) if os.path.exists(path) else None


# ---- Reading a packed molecule file -------------------------------------------------------------

def sections(path):
    text = open(path, errors="replace").read()
    out = {}
    for m in re.finditer(r"^BEGIN(\w+)\n(.*?)^END\1\n", text, re.S | re.M):
        out.setdefault(m.group(1), m.group(2))
    return out


def archive_block(archive, key):
    lines = archive.split("\n")
    for i, line in enumerate(lines):
        if line.startswith(key):
            return lines[i + 1:]
    return None


def archive_energies(archive):
    block = archive_block(archive, "ENERGY")
    if not block:
        return None
    line = block[0]
    return [float(line[i:i + 19]) for i in range(0, len(line) - 18, 19) if line[i:i + 19].strip()]


def archive_geometry(archive):
    block = archive_block(archive, "GEOMETRY")
    atoms = []
    for line in block or []:
        w = line.split()
        if len(w) != 4 or not re.fullmatch(r"-?\d+", w[0]):
            break
        atoms.append((int(w[0]), float(w[1]), float(w[2]), float(w[3])))
    return atoms


def vib_frequencies(proparc):
    """The wavenumbers of the VIBFREQ record: its mode count, then one line per mode that starts
    with the wavenumber (the displacements follow)."""
    lines = proparc.split("\n")
    for i, line in enumerate(lines):
        if line.split()[:1] == ["VIBFREQ"]:
            n = int(lines[i + 1].split()[0])
            return [float(l.split()[0]) for l in lines[i + 2:i + 2 + n]]
    return None


# ---- RDKit checks of mechanics geometries ---------------------------------------------------------

def rdkit_at(sdf, coords_angstrom):
    from rdkit import Chem
    from rdkit.Chem import AllChem
    from rdkit.Geometry import Point3D
    m = Chem.MolFromMolFile(sdf, removeHs=False)
    c = m.GetConformer()
    for i, (x, y, z) in enumerate(coords_angstrom):
        c.SetAtomPosition(i, Point3D(x, y, z))
    # "MMFF" jobs run MMFF94s. RDKit leaves out pairs between fragments unless told (a salt's ions).
    ff = AllChem.MMFFGetMoleculeForceField(m, AllChem.MMFFGetMoleculeProperties(m, mmffVariant="MMFF94s"),
                                           ignoreInterfragInteractions=False)
    g = ff.CalcGrad()
    return ff.CalcEnergy(), math.sqrt(sum(x * x for x in g) / len(g))


def sd_geometries(path):
    """(energy from the title or properties, coordinates) of every record of an SD file."""
    out = []
    for rec in open(path).read().split("$$$$\n"):
        lines = rec.split("\n")
        if len(lines) < 4 or not lines[3][:3].strip().isdigit():
            continue
        n = int(lines[3][:3])
        xyz = [tuple(float(l[i:i + 10]) for i in (0, 10, 20)) for l in lines[4:4 + n]]
        out.append((rec, xyz))
    return out


# ---- MOPAC at a job's geometry ---------------------------------------------------------------------

def mopac_at(sdf, method, charge, coords_angstrom):
    """MOPAC's heat of formation (kcal/mol) and gradient norm (kcal/mol/A) at the given geometry,
    with the keywords the semi-empirical back end gives it."""
    from rdkit import Chem
    m = Chem.MolFromMolFile(sdf, removeHs=False)
    atoms = "\n".join("%s %.10f 1 %.10f 1 %.10f 1" % (a.GetSymbol(), *xyz) for a, xyz in zip(m.GetAtoms(), coords_angstrom))
    keys = method + (" CHARGE=%d" % charge if charge else "") + " 1SCF GRADIENTS SCFCRT=1.D-10 THREADS=1"
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "x.mop"), "w") as f:
            f.write("%s\nat the job's geometry\n\n%s\n" % (keys, atoms))
        subprocess.run(["nice", "-n", "19", "mopac", "x.mop"], cwd=d, check=True, env=dict(os.environ, OMP_NUM_THREADS="1"),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = open(os.path.join(d, "x.out")).read()
    heat = float(re.findall(r"FINAL HEAT OF FORMATION =\s+(-?\d+\.\d+) KCAL/MOL", text)[-1])
    gnorm = float(re.findall(r"GRADIENT NORM\s+=\s+(\d+\.\d+)", text)[-1])
    return heat, gnorm


# ---- One cell -------------------------------------------------------------------------------------

class Site:
    """A private runtime and preference folder (with its own job monitor) per worker."""

    def __init__(self, root, threads=1):
        self.root = root
        self.env = dict(os.environ, QUORVEL_RUNTIME_DIR=os.path.join(root, "rt"),
                        QUORVEL_PREFS_DIR=os.path.join(root, "prefs"), OMP_NUM_THREADS=str(threads))
        os.makedirs(self.env["QUORVEL_RUNTIME_DIR"], exist_ok=True)
        os.makedirs(self.env["QUORVEL_PREFS_DIR"], exist_ok=True)


# The reference a job's cell is checked against (program, job of the stored file).
NEEDS = {"hf_opt": ("psi4", "opt"), "hf_freq": ("psi4", "freq"), "mp2": ("psi4", "mp2"), "pm3": ("mopac", "pm3"),
         "am1": ("mopac", "am1"), "mmff": ("rdkit", "mmff"), "conf": ("rdkit", "conf")}


def run_cell(build, site, name, job, keep, without_reference=False):
    sdf = os.path.join(HERE, "molecules", name + ".sdf")
    stored = (reference(NEEDS[job][0], name, NEEDS[job][1]) or (job == "hf_opt" and reference("psi4", name, "hf_at_ours"))
              or (job == "hf_freq" and reference("psi4", name, "freq_at_ours")))
    if not stored and not without_reference:
        return "noref"
    work = tempfile.mkdtemp(prefix="%s.%s." % (name, job), dir=site.root)
    lst = os.path.join(work, "%s_%s.qlst" % (name, job))
    conv = subprocess.run([molconv(build), "--keywords", JOBS[job] + LIKE_FOR_LIKE.get(job, ""), sdf, lst],
                          capture_output=True, text=True, env=site.env)
    if conv.returncode != 0:
        return "FAIL qv_molconv: " + conv.stderr.strip()[:60]
    if job_charge(molecule_file(lst, name)) != formal_charge(sdf):
        return "FAIL charge line %d" % job_charge(molecule_file(lst, name))
    try:
        r = subprocess.run(["nice", "-n", "19", os.path.join(build, "root", "SharedSupport", "Batchwell"),
                            os.path.join(lst, "listoutput"), "-i"], capture_output=True, text=True,
                           env=site.env, timeout=4 * 3600)
    except subprocess.TimeoutExpired:
        return "FAIL time-out"
    try:
        return check(name, job, lst, r.returncode, sdf)
    finally:
        if keep:
            dest = os.path.join(keep, os.path.basename(work))
            shutil.copytree(work, dest, symlinks=True, dirs_exist_ok=True)
            with open(os.path.join(dest, "status"), "w") as f:
                f.write("%d\n" % r.returncode)
        shutil.rmtree(work, ignore_errors=True)


def formal_charge(sdf):
    q = 0
    for line in open(sdf):
        if line.startswith("M  CHG"):
            w = line.split()
            q += sum(int(w[i]) for i in range(4, 3 + 2 * int(w[2]) + 1, 2))
    return q


def job_charge(qmol):
    """The charge on the job's charge line (the list maker's sum of the SD record's formal charges)."""
    text = open(qmol).read()
    m = re.match(r"INPUT=(\d+)~(\d+)~", text)
    section = text[int(m.group(1)):int(m.group(1)) + int(m.group(2))]
    # BEGININPUT, the keyword line, the name, then the charge and multiplicity.
    return int(section.split("\n")[3].split()[0])


def molconv(build):
    for p in (os.path.join(build, "root", "bin", "qv_molconv"), os.path.join(build, "formats", "qv_molconv")):
        if os.path.exists(p):
            return p
    sys.exit("qv_molconv is not built in %s" % build)


def molecule_file(lst, name):
    files = glob.glob(os.path.join(lst, "*.qmol")) + glob.glob(os.path.join(lst, "Contents", "*.qmol"))
    return files[0] if files else None


def diff(value, ref, tol, unit):
    d = value - ref
    return ("pass %+.1e" % d) if abs(d) <= tol else ("FAIL %+.2g %s" % (d, unit))


GEOMETRY_OUT = ""


def geometry_failure(archive, ref):
    """Why the run's last geometry is not the reference's (None when it is the same)."""
    geom = [(x, y, z) for _, x, y, z in archive_geometry(archive)]
    if len(geom) != len(ref["geometry_bohr"]):
        return "FAIL %d atoms" % len(geom)
    moved = max(abs(a - b) for p, q in zip(geom, ref["geometry_bohr"]) for a, b in zip(p, q))
    if moved > SAME_GEOMETRY:
        return "FAIL geometry moved %.1e bohr" % moved
    return None


def check(name, job, lst, status, sdf):
    qmol = molecule_file(lst, name)
    if qmol is None:
        return "FAIL no molecule file"
    s = sections(qmol)
    if GEOMETRY_OUT and status == 0:
        # What a single-point reference at our geometry is made from (reference/psi4_reference.py at_ours).
        with open(os.path.join(GEOMETRY_OUT, "%s.%s.geometry.json" % (name, job)), "w") as f:
            json.dump({"geometry_bohr": [[x, y, z] for _, x, y, z in archive_geometry(s.get("ARCHIVE", ""))],
                       "energy": (archive_energies(s.get("ARCHIVE", "")) or [None])[0]}, f, indent=1)
    if status != 0:
        why = (s.get("RETCODE", "").strip().split("\n") or [""])[-1]
        return "FAIL status %d: %s" % (status, why[:32])
    archive = s.get("ARCHIVE", "")
    energies = archive_energies(archive)
    if job == "hf_opt" and reference("psi4", name, "hf_at_ours"):
        # Like for like: psi4 at the geometry our optimisation reached when the reference was made
        # (our criteria are not psi4's gau_tight, so the two minima differ in the last digits): the
        # run must reach that geometry again, and its energy there is psi4's.
        ref = reference("psi4", name, "hf_at_ours")
        if not energies:
            return "FAIL no energy"
        failed = geometry_failure(archive, ref)
        if failed:
            return failed
        cell = diff(energies[0], ref["energy"], E_HARTREE, "Eh")
        return cell + (" g%.0e" % ref["gradient_max"] if cell.startswith("pass") else "")
    if job in ("hf_opt", "hf_freq", "mp2"):
        ref = reference("psi4", name, {"hf_opt": "opt", "hf_freq": "opt", "mp2": "mp2"}[job])
        at_ours = job == "hf_freq" and reference("psi4", name, "freq_at_ours")
        if at_ours:
            # Like for like, as hf_opt with hf_at_ours: psi4's energy at the geometry our run
            # reached (our optimiser stops a few 1e-6 hartree above psi4's gau_tight minimum).
            ref = at_ours
        if ref is None:
            return "noref"
        if not energies:
            return "FAIL no energy"
        if at_ours:
            failed = geometry_failure(archive, ref)
            if failed:
                return failed
        value = energies[1] if job == "mp2" else energies[0]
        cell = diff(value, ref["energy"], E_HARTREE, "Eh")
        if job == "hf_freq" and cell.startswith("pass"):
            # Like for like where stored: psi4's wavenumbers at the geometry our run reached (a flat
            # mode moves a few cm-1 between our minimum and psi4's gau_tight one); the run must
            # reach that geometry again.
            fref = reference("psi4", name, "freq_at_ours") or reference("psi4", name, "freq")
            if fref is None:
                return "noref"
            failed = "geometry_bohr" in fref and geometry_failure(archive, fref)
            if failed:
                return failed
            ours = sorted(vib_frequencies(s.get("PROPARC", "")) or [])
            theirs = sorted(fref["wavenumbers"])
            if len(ours) != len(theirs):
                return "FAIL %d of %d modes" % (len(ours), len(theirs))
            worst = max(abs(a - b) for a, b in zip(ours, theirs))
            cell = ("pass %.2f/cm" % worst) if worst <= WAVENUMBER else ("FAIL %.1f/cm" % worst)
        return cell
    if job in ("pm3", "am1"):
        ref = reference("mopac", name, job)
        if ref is None:
            return "noref"
        if not energies:
            return "FAIL no heat"
        # Like for like: MOPAC itself at the job's geometry; then the job must have stopped where
        # MOPAC's optimiser would (its gradient test). The distance to MOPAC's tight minimum from the
        # same start is shown: at GNORM=1 it is a few hundredths of a kcal/mol.
        geom = [(x * BOHR, y * BOHR, z * BOHR) for _, x, y, z in archive_geometry(archive)]
        heat, gnorm = mopac_at(sdf, job.upper(), formal_charge(sdf), geom)
        if abs(heat - energies[0]) > E_KCAL:
            return "FAIL %+.2g kcal vs MOPAC at ours" % (energies[0] - heat)
        if gnorm > MOPAC_GNORM:
            return "FAIL MOPAC gnorm %.2f at ours" % gnorm
        return "pass %+.0e min%+.3f" % (energies[0] - heat, energies[0] - ref["heat_kcal"])
    if job == "mmff":
        ref = reference("rdkit", name, "mmff")
        if ref is None:
            return "noref"
        if not energies:
            return "FAIL no energy"
        geom = [(x * BOHR, y * BOHR, z * BOHR) for _, x, y, z in archive_geometry(archive)]
        e_rd, grad = rdkit_at(sdf, geom)
        if abs(e_rd - energies[0]) > E_KCAL:
            return "FAIL E %+.2g vs RDKit at ours" % (energies[0] - e_rd)
        if grad > GRADIENT:
            return "FAIL grad %.1e" % grad
        # The property archive's energy in kcal/mol is the mechanics energy itself.
        kcal = re.search(r"PROP VALUE E_KCAL =\s*(\S+)", s.get("PROPARC", ""))
        if kcal is None or abs(float(kcal.group(1)) - energies[0]) > E_KCAL:
            return "FAIL E_KCAL %s" % (kcal.group(1) if kcal else "missing")
        return diff(energies[0], ref["energy_kcal"], E_KCAL, "kcal")
    if job == "conf":
        ref = reference("rdkit", name, "conf")
        if ref is None:
            return "noref"
        made = [p for p in glob.glob(os.path.join(os.path.dirname(lst), "*")) if p != lst and os.path.isdir(p)]
        confs = []
        for d in made:
            for q in glob.glob(os.path.join(d, "*.qmol")):
                a = sections(q).get("ARCHIVE", "")
                e = archive_energies(a)
                if e:
                    confs.append((e[0], [(x * BOHR, y * BOHR, z * BOHR) for _, x, y, z in archive_geometry(a)]))
        if not confs:
            return "FAIL no conformers"
        worst_g, worst_e = 0.0, 0.0
        for e, geom in confs:
            e_rd, grad = rdkit_at(sdf, geom)
            worst_g, worst_e = max(worst_g, grad), max(worst_e, abs(e_rd - e))
        lowest = min(e for e, _ in confs)
        if worst_g > GRADIENT or worst_e > E_KCAL:
            return "FAIL grad %.1e dE %.1e" % (worst_g, worst_e)
        return "pass %d low%+.2f" % (len(confs), lowest - ref["lowest_kcal"])
    return "FAIL unknown job"


def recheck(keep, mols, jobs):
    """The cells of lists kept by an earlier run (--keep), checked against the references stored now:
    a reference made at a run's end point is checked without running the job again. One row per
    kept list, so that several runs of one cell each show their own result."""
    results = {}
    for work in sorted(glob.glob(os.path.join(keep, "*.*.*"))):
        name, job = os.path.basename(work).split(".")[:2]
        lists = glob.glob(os.path.join(work, "*.qlst"))
        if name not in mols or job not in jobs or not lists:
            continue
        status_file = os.path.join(work, "status")
        if os.path.exists(status_file):
            status = int(open(status_file).read())
        else:
            # Kept before the status was: the molecule's return-code section leads with it.
            qmol = molecule_file(lists[0], name)
            code = sections(qmol).get("RETCODE", "") if qmol else ""
            status = int(code.split()[0]) if code.split() else 1
        sdf = os.path.join(HERE, "molecules", name + ".sdf")
        results[os.path.basename(work)] = check(name, job, lists[0], status, sdf)
    return results


def stop_monitors(root):
    """The job monitors the runners started for the workers' sites: those whose runtime folder is
    below root."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if not open("/proc/%s/comm" % entry).read().startswith("QuorvelJobMonit"):
                continue
            env = open("/proc/%s/environ" % entry, "rb").read().split(b"\0")
        except OSError:
            continue
        for v in env:
            if v.startswith(b"QUORVEL_RUNTIME_DIR=") and v[20:].decode(errors="replace").startswith(root + "/"):
                try:
                    os.kill(int(entry), signal.SIGTERM)
                except OSError:
                    pass


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    ap.add_argument("-j", type=int, default=2, help="cells run at once")
    ap.add_argument("--threads", type=int, default=1, help="Fock-build threads of each cell's job")
    ap.add_argument("--molecules", default="")
    ap.add_argument("--jobs", default="")
    ap.add_argument("--keep", default="", help="copy every cell's list here")
    ap.add_argument("--without-reference", action="store_true",
                    help="run cells whose reference is not stored too (they show their failures, else noref)")
    ap.add_argument("--geometries", default="", help="write each finished cell's geometry (bohr) here")
    ap.add_argument("--recheck", default="", help="check the lists kept in this folder again instead of running")
    a = ap.parse_args()
    global GEOMETRY_OUT
    GEOMETRY_OUT = a.geometries
    if GEOMETRY_OUT:
        os.makedirs(GEOMETRY_OUT, exist_ok=True)
    mols = a.molecules.split(",") if a.molecules else molecules()
    jobs = a.jobs.split(",") if a.jobs else list(JOBS)
    for j in jobs:
        if j not in JOBS:
            sys.exit("unknown job %s (one of %s)" % (j, ", ".join(JOBS)))
    if a.recheck:
        results = recheck(a.recheck, mols, jobs)
        for kept, v in sorted(results.items()):
            print("%-36s %s" % (kept, v))
        return 1 if any(v.startswith("FAIL") for v in results.values()) else 0
    root = tempfile.mkdtemp(prefix="qv-acceptance.")
    sites = [Site(os.path.join(root, "w%d" % i), max(a.threads, 1)) for i in range(max(a.j, 1))]
    cells = [(m, j) for m in mols for j in jobs if runs(m, j)]
    results = {}

    def work(k, site):
        m, j = cells[k]
        try:
            results[(m, j)] = run_cell(a.build, site, m, j, a.keep, a.without_reference)
        except Exception as e:  # a checker fault shows in its cell, not as a lost table
            results[(m, j)] = "FAIL %s" % str(e)[:50]
        print("  %-20s %-8s %s" % (m, j, results[(m, j)]), file=sys.stderr, flush=True)

    try:
        # A worker's cells run one after another on its own site, so its monitor is never shared.
        with ThreadPoolExecutor(len(sites)) as pool:
            lanes = [list(range(i, len(cells), len(sites))) for i in range(len(sites))]
            list(pool.map(lambda i: [work(k, sites[i]) for k in lanes[i]], range(len(sites))))
    finally:
        stop_monitors(root)
        shutil.rmtree(root, ignore_errors=True)
    width = max(22, max(len(v) for v in results.values()) + 2)
    print("%-20s" % "molecule" + "".join(("%-" + str(width) + "s") % j for j in jobs))
    for m in mols:
        print("%-20s" % m + "".join(("%-" + str(width) + "s") % results.get((m, j), "-") for j in jobs))
    return 1 if any(v.startswith("FAIL") for v in results.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
