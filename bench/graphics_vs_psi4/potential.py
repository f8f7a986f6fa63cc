#!/usr/bin/python3
"""The electrostatic potential of an RHF/6-31G* wave function on a 20 x 20 x 20 grid over the
molecule plus 4 bohr: ours (qv_graphics_potential_bench, the whole point set as one volume request
evaluates it) against psi4's GRID_ESP on the same points after its SCF, on the same number of
threads. Only the potential is timed. Prints both times, the ratio ours / psi4 (goal: at most 0.5)
and the largest difference of the sampled potentials.

Usage: bench/graphics_vs_psi4/potential.py [--build DIR] [--threads N] [molecule]
       (default caffeine, bench/molecules/<name>.xyz)
Build with -DCMAKE_BUILD_TYPE=Release -DQV_BOUNDS_CHECK=OFF first. Never run by the tests.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)

PSI4_DRIVER = """\
import sys, time
import numpy as np
import psi4
psi4.set_num_threads(int(sys.argv[2]))
psi4.core.set_output_file("psi4.out", False)
lines = open(sys.argv[1]).read().splitlines()
n = int(lines[0].split()[0])
# In bohr with our factor: GRID_ESP reads grid.dat in the molecule's units.
geom = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 1"]
for l in lines[2:2 + n]:
    s, x, y, z = l.split()[:4]
    geom.append("%s %.12f %.12f %.12f" % (s, float(x) * 1.889726878, float(y) * 1.889726878, float(z) * 1.889726878))
psi4.geometry("\\n".join(geom))
psi4.set_options({"basis": "6-31g*", "puream": False, "scf_type": "pk", "guess": "core",
                  "e_convergence": 1e-8, "d_convergence": 1e-6})
e, wfn = psi4.energy("scf", return_wfn=True)
start = time.perf_counter()
psi4.oeprop(wfn, "GRID_ESP")
print("SECONDS %.3f" % (time.perf_counter() - start))
v = np.loadtxt("grid_esp.dat")
for k in range(0, len(v), len(v) // 7):
    print("V %.10f" % v[k])
"""


def values(out, key):
    return [float(l.split()[1]) for l in out.splitlines() if l.startswith(key + " ")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(BENCH), "build"))
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("molecule", nargs="?", default="caffeine")
    a = ap.parse_args()
    xyz = os.path.join(BENCH, "molecules", a.molecule + ".xyz")
    tool = os.path.join(a.build, "bench", "qv_graphics_potential_bench")
    threads = str(a.threads)
    env = dict(os.environ, OMP_NUM_THREADS=threads, MKL_NUM_THREADS=threads, OPENBLAS_NUM_THREADS=threads)
    with tempfile.TemporaryDirectory() as tmp:
        ours = subprocess.run([tool, xyz, os.path.join(tmp, "grid.dat")], env=env, check=True,
                              capture_output=True, text=True).stdout
        with open(os.path.join(tmp, "driver.py"), "w") as f:
            f.write(PSI4_DRIVER)
        penv = dict(env, PYTHONPATH="/usr/lib/x86_64-linux-gnu")
        theirs = subprocess.run(["/usr/bin/python3", "driver.py", xyz, threads], cwd=tmp, env=penv, check=True,
                                capture_output=True, text=True).stdout
    points = int(values(ours, "POINTS")[0])
    t_ours, t_psi4 = values(ours, "SECONDS")[0], values(theirs, "SECONDS")[0]
    diff = max(abs(x - y) for x, y in zip(values(ours, "V"), values(theirs, "V")))
    print("%s RHF/6-31G*: %d points, %s threads" % (a.molecule, points, threads))
    print("  ours %.3f s   psi4 GRID_ESP %.3f s   ratio ours/psi4 %.3f" % (t_ours, t_psi4, t_ours / t_psi4))
    print("  largest difference of the sampled potentials: %.2e au (%.3f kcal/mol)" % (diff, diff * 627.51))


if __name__ == "__main__":
    sys.exit(main())
