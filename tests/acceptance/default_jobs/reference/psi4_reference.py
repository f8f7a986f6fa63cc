#!/usr/bin/python3
# psi4 references of the Hartree-Fock and MP2 default jobs, one JSON file per molecule and job in
# reference/psi4/: RHF/3-21G optimisation from the SD geometry (energy, geometry), harmonic
# wavenumbers at that optimised geometry (psi4's masses, translations and rotations projected),
# MP2/6-31G* single point at the SD geometry (frozen core, as the job's MP2).
# Settings: angstrom, nocom, noreorient, symmetry c1, puream false (our 3-21G and 6-31G* carry
# Cartesian d), scf_type pk, e/d_convergence 1e-10, mp2_type conv, freeze_core false, optimisation
# g_convergence gau_tight, one thread unless --threads N.
# Run from tests/acceptance/default_jobs (long: run in the background, niced):
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu nice -n 19 /usr/bin/python3 reference/psi4_reference.py [--threads N] [--direct] [--memory GB] [--cd-tolerance T] JOB MOLECULE...
# JOB is opt (optimisation then frequencies), mp2, mp2_cd or mp2_cd_check (mp2_cd against the stored
# conventional reference, written nowhere: the validation of a --cd-tolerance); or
#   ... psi4_reference.py at_ours MOLECULE GEOMETRY.json
# for an RHF/3-21G energy and gradient at the geometry our optimisation reached (written by
# run_acceptance.py --geometries DIR): reference/psi4/MOLECULE.hf_at_ours.json keeps that geometry,
# so a run is checked only where it reaches it again. freq_at_ours MOLECULE GEOMETRY.json does the
# same for the wavenumbers of an OPT ... FREQ run (MOLECULE.hf_freq.geometry.json).
# mp2_cd is the MP2 reference from caffeine's size up, where psi4 1.3.2's conventional MP2 stops
# with "PSIO_ERROR: 18 (Incorrect block end address)" (occ and fnocc alike): the same MP2 from
# Cholesky-decomposed integrals (occ, SCF still pk), whose error at CD_TOLERANCE was measured
# against the conventional references below.
import glob
import json
import os
import sys
import tempfile

# One thread each unless asked, BLAS included: the references run beside other work.
THREADS = 1
if sys.argv[1:2] == ["--threads"]:
    THREADS = int(sys.argv[2])
    del sys.argv[1:3]
# --direct: integrals recomputed each SCF cycle instead of psi4's PK file, which needs n^4/8 doubles
# of disk (21 GB for sildenafil's 361 functions); the energy is the same to the convergence. Use it
# for freq_at_ours from 30 atoms: over the PK file psi4 1.3.2's CPHF runs on one thread whatever
# --threads says (chlorpromazine: 2.5 hours), direct it uses them all (aspirin's wavenumbers equal
# the PK run's to 3e-6 cm-1, in 315 s against 547 s on 5 threads).
SCF_TYPE = "pk"
if sys.argv[1:2] == ["--direct"]:
    SCF_TYPE = "direct"
    del sys.argv[1:2]
# --memory GB: psi4's memory for the Cholesky vectors of mp2_cd (2 GB unless asked). Omeprazole's
# 402 functions need more ("Cholesky: Memory constraints exceeded"); the process then peaks at
# several times psi4's figure (10-13 GB from bromhexine's size): run such references one at a time.
CD_MEMORY = "2 GB"
if sys.argv[1:2] == ["--memory"]:
    CD_MEMORY = sys.argv[2] + " GB"
    del sys.argv[1:3]
for _v in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, str(THREADS))
import psi4  # noqa: E402
from rdkit import Chem

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "psi4")
SETTINGS = ("psi4 %s: angstrom, nocom, noreorient, c1, puream false, scf_type %s, e/d_convergence 1e-10, "
            "mp2_type conv, freeze_core false, opt g_convergence gau_tight" % (psi4.__version__, SCF_TYPE))


# mp2_cd: the Cholesky threshold, and what it gave on molecules with a conventional reference
# (mp2_cd_check). From about 415 basis functions (rosiglitazone, celecoxib) psi4 1.3.2's vectors at
# 1e-10 outgrow a 23 GB machine whatever --memory says: --cd-tolerance 1e-8 runs those.
CD_VALIDATED = {1e-10: "salicylate +4.1e-10, aspirin +4.4e-10, nicotine +4.2e-10",
                1e-8: "salicylate +3.3e-08, aspirin +4.2e-08, nicotine +4.1e-08"}
CD_TOLERANCE = 1e-10
if sys.argv[1:2] == ["--cd-tolerance"]:
    CD_TOLERANCE = float(sys.argv[2])
    del sys.argv[1:3]


def geometry(name):
    m = Chem.MolFromMolFile(os.path.join(HERE, "..", "molecules", name + ".sdf"), removeHs=False)
    c = m.GetConformer()
    lines = ["%s %.8f %.8f %.8f" % (a.GetSymbol(), *c.GetAtomPosition(a.GetIdx())) for a in m.GetAtoms()]
    return Chem.GetFormalCharge(m), lines


def setup(name, bohr=None):
    charge, lines = geometry(name)
    if bohr is not None:
        # Our archive's geometry, in its own unit: no conversion on either side.
        lines = ["%s %.12f %.12f %.12f" % (l.split()[0], *xyz) for l, xyz in zip(lines, bohr)]
    psi4.core.clean()
    psi4.core.set_output_file(os.path.join(tempfile.gettempdir(), "psi4_%s_%d.out" % (name, os.getpid())), False)
    psi4.set_memory("1500 MB")
    psi4.set_num_threads(THREADS)
    mol = psi4.geometry("units %s\nnocom" % ("bohr" if bohr is not None else "angstrom") + "\nnoreorient\nsymmetry c1\n%d 1\n%s\n" % (charge, "\n".join(lines)))
    psi4.set_options({"puream": False, "scf_type": SCF_TYPE, "e_convergence": 1e-10, "d_convergence": 1e-10,
                      "mp2_type": "conv", "freeze_core": False, "g_convergence": "gau_tight",
                      "geom_maxiter": 300})
    return mol


def job_core(name):
    """The job's frozen core where psi4's freeze_core differs (it keeps 3d of Ga-Kr correlated,
    the job freezes it): the count for frozen_docc, or None."""
    m = Chem.MolFromMolFile(os.path.join(HERE, "..", "molecules", name + ".sdf"), removeHs=False)
    z = [a.GetAtomicNum() for a in m.GetAtoms()]
    if not any(31 <= k <= 36 for k in z):
        return None
    return sum(0 if k <= 2 else 1 if k <= 10 else 5 if k <= 18 else 9 if k <= 30 else 14 for k in z)


def mp2_core(name, settings):
    n = job_core(name)
    if n is None:
        return settings
    psi4.set_options({"frozen_docc": [n]})
    return settings.replace("freeze_core true", "frozen_docc [%d] (the job's core: 1s-3d of Ga-Kr)" % n)


def save(name, job, data, settings=SETTINGS):
    os.makedirs(OUT, exist_ok=True)
    data["program"] = settings
    with open(os.path.join(OUT, "%s.%s.json" % (name, job)), "w") as f:
        json.dump(data, f, indent=1)


def freq_findif(name, ours, args):
    """freq_at_ours from psi4's own finite differences of its analytic gradients (findif: 3 points,
    its 0.005 bohr steps along its projected Cartesian displacements), in pieces that outlive a
    stopped process: psi4's analytic Hessian of a 60-atom molecule runs for hours in one piece.

    Each gradient is written as it is made to findif/NAME.partK.json. --part K/M takes every M-th
    displacement from K (M processes side by side); --pack joins the parts into findif/NAME.json,
    which is committed and counts as done. Once every displacement is there, the Hessian is
    assembled and analysed as psi4's frequency() does, into NAME.freq_at_ours.json."""
    from psi4.driver import driver_findif, driver
    import numpy as np
    part, parts, pack = 0, 1, "--pack" in args
    if "--part" in args:
        part, parts = (int(v) for v in args[args.index("--part") + 1].split("/"))
    mol = setup(name, ours["geometry_bohr"])
    rec = driver_findif.hessian_from_gradient_geometries(mol, -1)
    labels = ["reference"] + list(rec["displacements"])

    def point(label):
        return rec["reference"] if label == "reference" else rec["displacements"][label]

    where = os.path.join(OUT, "findif")
    os.makedirs(where, exist_ok=True)
    packed = os.path.join(where, name + ".json")
    part_files = sorted(glob.glob(os.path.join(where, name + ".part*.json")))
    done = {}
    for path in ([packed] if os.path.exists(packed) else []) + part_files:
        got = json.load(open(path))
        if got["geometry_bohr"] != ours["geometry_bohr"]:
            sys.exit("%s was made at another geometry" % path)
        done.update(got["gradients"])

    def write(path, gradients):
        tmp = path + ".tmp"
        with open(tmp, "w") as f:
            json.dump({"geometry_bohr": ours["geometry_bohr"], "gradients": gradients}, f)
        os.replace(tmp, path)

    if pack:
        write(packed, done)
        for path in part_files:
            os.remove(path)
    else:
        mine = os.path.join(where, "%s.part%d.json" % (name, part))
        own = json.load(open(mine))["gradients"] if os.path.exists(mine) else {}
        # Each displacement starts from the previous one's orbitals (psi4's scratch file 180; the
        # first, with none, from psi4's atomic guess): the converged result is the same, in fewer
        # cycles.
        psi4.set_options({"guess": "read"})
        for k, label in enumerate(labels):
            if k % parts != part or label in done:
                continue
            # As psi4's own displacement loop: the clone keeps the given frame.
            clone = mol.clone()
            clone.reinterpret_coordentry(False)
            clone.fix_orientation(True)
            clone.set_geometry(psi4.core.Matrix.from_array(np.reshape(point(label)["geometry"], (-1, 3))))
            psi4.core.clean()
            g, wfn = psi4.gradient("scf/3-21G", molecule=clone, return_wfn=True)
            own[label] = {"energy": wfn.energy(), "gradient": g.np.ravel().tolist()}
            done[label] = own[label]
            write(mine, own)
            print(name, "displacement", k, "of", len(labels), flush=True)
    missing = [l for l in labels if l not in done]
    if missing:
        print(name, len(labels) - len(missing), "of", len(labels), "gradients made", flush=True)
        return
    for label in labels:
        point(label).update(done[label])
    hessian = driver_findif.compute_hessian_from_gradients(rec, -1)
    # The analysis needs only the molecule and basis of a wave function, and the reference
    # gradient for the projections, as psi4's frequency() has them from its undisplaced point.
    wfn = psi4.core.Wavefunction.build(mol, "3-21G")
    psi4.core.set_active_molecule(mol)
    g = psi4.core.Matrix.from_array(np.reshape(done["reference"]["gradient"], (-1, 3)))
    trans, rot = driver._energy_is_invariant(g)
    e = done["reference"]["energy"]
    psi4.core.set_variable("CURRENT ENERGY", e)  # its thermochemistry reads it, as after psi4's findif
    wfn.frequency_analysis = driver.vibanal_wfn(wfn, hess=hessian, project_trans=trans, project_rot=rot)
    save(name, "freq_at_ours", {"energy": e, "wavenumbers": wfn.frequencies().to_array().tolist(),
                                "geometry_bohr": ours["geometry_bohr"]},
         SETTINGS.replace("angstrom", "bohr (the geometry our RHF/3-21G OPT FREQ run reached)")
         .replace(", opt g_convergence gau_tight", "")
         + ", RHF/3-21G frequencies from psi4's finite differences of analytic gradients (findif, 3 points, "
         "disp_size 0.005)")
    print(name, "freq_findif", e, "ours", ours.get("energy"), flush=True)


job = sys.argv[1]
if job == "at_ours":
    name, ours = sys.argv[2], json.load(open(sys.argv[3]))
    mol = setup(name, ours["geometry_bohr"])
    g, wfn = psi4.gradient("scf/3-21G", molecule=mol, return_wfn=True)
    grad = g.to_array()
    save(name, "hf_at_ours", {"energy": wfn.energy(), "gradient_max": float(abs(grad).max()),
                              "geometry_bohr": ours["geometry_bohr"]},
         SETTINGS.replace("angstrom", "bohr (the geometry our RHF/3-21G optimisation reached)")
         .replace(", opt g_convergence gau_tight", "") + ", RHF/3-21G energy and gradient")
    print(name, job, wfn.energy(), "ours", ours.get("energy"), flush=True)
    sys.exit(0)
if job == "freq_at_ours":
    # Harmonic wavenumbers at the geometry our OPT ... FREQ run reached (its frequency step's).
    name, ours = sys.argv[2], json.load(open(sys.argv[3]))
    mol = setup(name, ours["geometry_bohr"])
    e, wfn = psi4.frequency("scf/3-21G", molecule=mol, return_wfn=True)
    save(name, "freq_at_ours", {"energy": e, "wavenumbers": wfn.frequencies().to_array().tolist(),
                                "geometry_bohr": ours["geometry_bohr"]},
         SETTINGS.replace("angstrom", "bohr (the geometry our RHF/3-21G OPT FREQ run reached)")
         .replace(", opt g_convergence gau_tight", "") + ", RHF/3-21G frequencies")
    print(name, job, e, "ours", ours.get("energy"), flush=True)
    sys.exit(0)
if job == "freq_findif":
    freq_findif(sys.argv[2], json.load(open(sys.argv[3])), sys.argv[4:])
    sys.exit(0)
for name in sys.argv[2:]:
    mol = setup(name)
    if job == "opt":
        e = psi4.optimize("scf/3-21G", molecule=mol)
        geom = mol.geometry().to_array() * psi4.constants.bohr2angstroms
        save(name, "opt", {"energy": e, "geometry_angstrom": geom.tolist()})
        e2, wfn = psi4.frequency("scf/3-21G", molecule=mol, return_wfn=True)
        freqs = wfn.frequencies().to_array().tolist()
        save(name, "freq", {"energy": e2, "wavenumbers": freqs})
    elif job == "mp2":
        # The job's MP2 keeps the core frozen (1s of C-F, 1s2s2p of P-Cl), as psi4's freeze_core does.
        psi4.set_options({"freeze_core": True})
        e = psi4.energy("mp2/6-31G*", molecule=mol)
        save(name, "mp2", {"energy": e, "scf_energy": psi4.variable("SCF TOTAL ENERGY")},
             SETTINGS.replace("freeze_core false", "freeze_core true").replace(", opt g_convergence gau_tight", ""))
    elif job in ("mp2_cd", "mp2_cd_check"):
        # Cholesky vectors are held in psi4's memory: the 1.5 GB of setup() does not hold caffeine's.
        psi4.set_memory(CD_MEMORY)
        psi4.set_options({"freeze_core": True, "mp2_type": "cd", "qc_module": "occ",
                          "cholesky_tolerance": CD_TOLERANCE})
        e = psi4.energy("mp2/6-31G*", molecule=mol)
        if job == "mp2_cd_check":
            # Against the stored conventional reference: nothing is written.
            conventional = json.load(open(os.path.join(OUT, name + ".mp2.json")))
            print(name, "CD %g minus conventional %+.2g hartree (%s)" % (CD_TOLERANCE, e - conventional["energy"],
                  conventional["program"].split(":")[0]), flush=True)
            continue
        settings = mp2_core(name, SETTINGS.replace("freeze_core false", "freeze_core true")
                            .replace(", opt g_convergence gau_tight", "")
                            .replace("mp2_type conv", "CD-MP2 (mp2_type cd, qc_module occ) cholesky_tolerance %g"
                                     % CD_TOLERANCE)
                            + ", validated against conventional MP2 (CD minus conventional: %s hartree)"
                            % CD_VALIDATED[CD_TOLERANCE])
        save(name, "mp2", {"energy": e, "scf_energy": psi4.variable("SCF TOTAL ENERGY")}, settings)
    print(name, job, "done", flush=True)
