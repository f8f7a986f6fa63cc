#!/usr/bin/python3
"""Total density of caffeine RHF/6-31G* on a grid: ours against psi4's cubeprop.

The grid is the one psi4's cubeprop makes over the molecule plus 4 bohr with 80 points a side
(512,000 points). psi4: our basis (qv_scf_basis_export), the geometry in bohr, nocom, noreorient,
symmetry c1, then cubeprop (density only) timed after its SCF. Ours: qv_graphics on a job folder
with the archive qv_abinitio wrote and one `volume=density` request over the same points, timed
whole; where qv_graphics is not built, the density kernel alone (qv_graphics_density_kernel_bench,
after its own SCF). Both sides run on the same thread count (OMP_NUM_THREADS, psi4.set_num_threads).
Prints both point counts, both times and the ratio of time per point (goal: at most 0.5).

Usage: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 bench/graphics_vs_psi4/density.py [--build DIR] [--threads N] [--keep DIR]
Never run by the tests.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
XYZ = os.path.join(TOP, "bench/molecules/caffeine.xyz")
BOHR = 1.8897259885789233
Z = {"H": 1, "C": 6, "N": 7, "O": 8}


def atoms_angstrom():
    with open(XYZ) as f:
        lines = f.read().split("\n")
    n = int(lines[0])
    return [(w[0], float(w[1]), float(w[2]), float(w[3])) for w in (l.split() for l in lines[2:2 + n])]


def find(build, name):
    hits = sorted(glob.glob(os.path.join(build, "root", "SharedSupport", "*", name)))
    return hits[0] if hits else None


def archive_geometry(folder):
    """Atoms (symbol, x, y, z in bohr) of the archive's GEOMETRY section."""
    with open(os.path.join(folder, "archive")) as f:
        lines = f.read().split("\n")
    k = next(i for i, l in enumerate(lines) if l.strip().startswith("GEOMETRY"))
    sym = {v: s for s, v in Z.items()}
    out = []
    for l in lines[k + 1:]:
        w = l.replace("D", "E").split()
        if len(w) < 4:
            break
        try:
            out.append((sym[int(float(w[0]))], float(w[1]), float(w[2]), float(w[3])))
        except (ValueError, KeyError):
            break
    return out


def psi4_cube(build, atoms_bohr, threads, work):
    import psi4
    psi4.core.set_output_file(os.path.join(work, "psi4.out"), False)
    psi4.set_memory("4 GB")
    psi4.set_num_threads(threads)
    geo = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 1"]
    geo += ["%s %.10f %.10f %.10f" % a for a in atoms_bohr]
    psi4.geometry("\n".join(geo))
    export = os.path.join(build, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
    text = subprocess.run([export, "6-31G*"] + [str(Z[a[0]]) for a in atoms_bohr], check=True,
                          capture_output=True, text=True).stdout
    psi4.basis_helper(text, name="qvown")
    psi4.set_options({"puream": text.startswith("spherical"), "scf_type": "pk", "d_convergence": 1e-8})
    e, wfn = psi4.energy("scf", return_wfn=True)
    lo = [min(a[k + 1] for a in atoms_bohr) for k in range(3)]
    hi = [max(a[k + 1] for a in atoms_bohr) for k in range(3)]
    # N = ceil(extent / step) + 1 = 80 points on every axis.
    steps = [(hi[k] - lo[k] + 8.0) / 78.5 for k in range(3)]
    psi4.set_options({"cubeprop_tasks": ["density"], "cubic_grid_overage": [4.0, 4.0, 4.0],
                      "cubic_grid_spacing": steps})
    here = os.getcwd()
    os.chdir(work)
    t0 = time.perf_counter()
    psi4.cubeprop(wfn)
    seconds = time.perf_counter() - t0
    with open("Dt.cube") as f:
        head = [next(f) for _ in range(6)]
    os.chdir(here)
    origin = [float(v) for v in head[2].split()[1:4]]
    counts = [int(head[3 + k].split()[0]) for k in range(3)]
    step = [float(head[3 + k].split()[1 + k]) for k in range(3)]
    return e, seconds, origin, counts, step


def ours_program(abinitio, graphics, threads, origin, counts, step, work):
    folder = os.path.join(work, "caffeine.qmol_Fld")
    env = dict(os.environ, HOME=folder, OMP_NUM_THREADS=str(threads))
    # Ranges in Angstrom, a quarter step past the last point so that the counts come out exact.
    # One resolution for all axes (the request language has one): the geometric mean of psi4's
    # steps, about as many points as psi4's grid; the times are compared per point.
    res = (step[0] * step[1] * step[2]) ** (1.0 / 3.0)
    words = ["volume=density", "res=%.10f" % res]
    ours = 1
    for k, axis in enumerate("xyz"):
        lo = origin[k] / BOHR
        hi = (origin[k] + (counts[k] - 1 + 0.25) * step[k]) / BOHR
        words.append("%s=%.8f~%.8f" % (axis, lo, hi))
        ours *= int((hi - lo) * BOHR / res) + 1
    with open(os.path.join(folder, "info"), "w") as f:
        f.write(" ".join(words) + " pending\ngr_request.1\n")
    t0 = time.perf_counter()
    rc = subprocess.run([graphics, os.path.join(folder, "input")], cwd=folder, env=env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - t0
    if rc != 0:
        sys.exit("qv_graphics failed (status %d) in %s" % (rc, folder))
    return ours, seconds, "qv_graphics, whole run"


def ours_kernel(build, threads, origin, counts, step):
    tool = os.path.join(build, "bench/qv_graphics_density_kernel_bench")
    if not os.path.exists(tool):
        sys.exit("build qv_graphics or qv_graphics_density_kernel_bench first")
    out = subprocess.run([tool, "6-31G*", XYZ] + [str(c) for c in counts] + ["%.10f" % v for v in origin + step],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, OMP_NUM_THREADS=str(threads))).stdout.split()
    return int(out[1]), float(out[3]), "density kernel alone (qv_graphics not built)"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--keep")
    args = ap.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="graphics_vs_psi4.")
    os.makedirs(work, exist_ok=True)
    abinitio, graphics = find(args.build, "qv_abinitio"), find(args.build, "qv_graphics")
    atoms = [(s, x * BOHR, y * BOHR, z * BOHR) for s, x, y, z in atoms_angstrom()]
    if abinitio and graphics:
        folder = os.path.join(work, "caffeine.qmol_Fld")
        os.makedirs(folder, exist_ok=True)
        deck = ["RHF 6-31G* CONVERGE=0.00000001", "caffeine", "0 1"]
        deck += ["%-2s %14.8f %14.8f %14.8f" % a for a in atoms_angstrom()]
        with open(os.path.join(folder, "input"), "w") as f:
            f.write("\n".join(deck) + "\nENDCART\nENDJOB\n")
        subprocess.run([abinitio, os.path.join(folder, "input")], cwd=folder, check=True,
                       env=dict(os.environ, HOME=folder, OMP_NUM_THREADS=str(args.threads)),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        atoms = archive_geometry(folder)
    e, t_psi4, origin, counts, step = psi4_cube(args.build, atoms, args.threads, work)
    n_psi4 = counts[0] * counts[1] * counts[2]
    if abinitio and graphics:
        n_ours, t_ours, how = ours_program(abinitio, graphics, args.threads, origin, counts, step, work)
    else:
        n_ours, t_ours, how = ours_kernel(args.build, args.threads, origin, counts, step)
    print("threads %d, grid %d x %d x %d" % (args.threads, *counts))
    print("psi4 cubeprop: %d points, %.2f s" % (n_psi4, t_psi4))
    print("ours (%s): %d points, %.2f s" % (how, n_ours, t_ours))
    print("time per point, ours / psi4: %.3f (goal <= 0.5)" % ((t_ours / n_ours) / (t_psi4 / n_psi4)))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
