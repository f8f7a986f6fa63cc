#!/usr/bin/python3
# Reference values of the frequency and finite-difference-gradient tests, from psi4 with our own
# basis exported as a psi4 basis block (qv_scf_basis_export):
#  - analytic RHF/3-21G gradients of water and ammonia at non-stationary geometries
#    (backend/abinitio/driver/frequencies/tests/psi4_numgrad.inc);
#  - water, ammonia, staggered ethane and nitromethane optimised with psi4 at RHF/3-21G, written as the decks of
#    the frequency jobs (tests/e2e/abinitio/freq_*.qmol_Fld); our program's archive geometry of
#    each deck; at that geometry psi4's hessian('scf'), its harmonic wavenumbers (psi4's masses,
#    translations and rotations projected) and the dipole derivatives by central differences of
#    psi4's SCF dipoles (step 0.001 bohr) (tests/e2e/abinitio/psi4_freq.inc).
# Run with Debian's interpreter from the repository root after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/freq/psi4_freq.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, cartesian, scf_type pk, e_convergence 1e-10,
# d_convergence 1e-10; optimisation g_convergence gau_verytight.
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
PROGRAM = os.path.join(BUILD, "root/SharedSupport/P4/qv_abinitio")
SYM = {1: "H", 6: "C", 7: "N", 8: "O"}

GRAD_MOLS = {
    "water": [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)],
    "ammonia": [(7, 0.0, 0.0, 0.0), (1, 1.7719961878, 0.0, -0.7211194895),
                (1, -0.8859980939, 1.5345937141, -0.7211194895),
                (1, -0.8859980939, -1.5345937141, -0.7211194895)],
}

# Starting geometries of the optimisations (bohr).
FREQ_MOLS = {
    "water": [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)],
    "ammonia": [(7, 0.0, 0.0, 0.13), (1, 1.78, 0.0, -0.60), (1, -0.89, 1.5415252187, -0.60),
                (1, -0.89, -1.5415252187, -0.60)],
    "ethane": [(6, 0.0, 0.0, 1.45), (6, 0.0, 0.0, -1.45),
               (1, 1.93, 0.0, 2.18), (1, -0.965, 1.6714, 2.18), (1, -0.965, -1.6714, 2.18),
               (1, -1.93, 0.0, -2.18), (1, 0.965, 1.6714, -2.18), (1, 0.965, -1.6714, -2.18)],
    # A nearly free rotor (six-fold methyl torsion, 16 cm-1): from RDKit's ETKDG and MMFF94.
    "nitromethane": [(6, -1.2296, -0.1172, -0.0105), (7, 1.5688, 0.1473, -0.0008), (8, 2.8180, -1.7969, 0.3478),
                     (8, 2.4333, 2.2972, -0.3044), (1, -1.8721, 0.1323, 1.9337), (1, -1.7027, -1.9976, -0.7174),
                     (1, -2.0158, 1.3350, -1.2485)],
}


def geometry(atoms):
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 1"]
    for z, x, y, w in atoms:
        lines.append("%s %.10f %.10f %.10f" % (SYM[z], x, y, w))
    return "\n".join(lines)


def setup(atoms):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    mol = psi4.geometry(geometry(atoms))
    block = subprocess.run([EXPORT, "3-21G"] + [str(a[0]) for a in atoms], check=True, capture_output=True,
                           text=True).stdout
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": False, "scf_type": "pk", "e_convergence": 1e-10, "d_convergence": 1e-10,
                      "g_convergence": "gau_verytight", "guess": "core", "maxiter": 200})
    return mol


def coords(mol):
    return np.asarray(mol.geometry()).ravel()


def optimised(atoms):
    mol = setup(atoms)
    psi4.optimize("scf")
    x = coords(mol)
    return [(a[0], x[3 * i], x[3 * i + 1], x[3 * i + 2]) for i, a in enumerate(atoms)]


def archive_geometry(deck_text, n):
    # Our program's geometry of the deck: the GEOMETRY section of an energy job's archive.
    root = tempfile.mkdtemp()
    try:
        job = os.path.join(root, "job")
        os.mkdir(job)
        with open(os.path.join(job, "input"), "w") as f:
            f.write(deck_text.replace("FREQ", ""))
        env = dict(os.environ, HOME=root, QUORVEL_PREFS_DIR=root + "/p", XDG_CONFIG_HOME=root + "/c")
        subprocess.run([PROGRAM, os.path.join(job, "input")], env=env, check=True, capture_output=True)
        lines = open(os.path.join(job, "archive")).read().splitlines()
        k = next(i for i, l in enumerate(lines) if l.startswith("GEOMETRY"))
        return [(int(l[0:3]), float(l[3:17]), float(l[17:31]), float(l[31:45])) for l in lines[k + 1:k + 1 + n]]
    finally:
        shutil.rmtree(root)


def dipole(atoms):
    setup(atoms)
    e, wfn = psi4.energy("scf", return_wfn=True)
    return np.array([psi4.variable("SCF DIPOLE X"), psi4.variable("SCF DIPOLE Y"),
                     psi4.variable("SCF DIPOLE Z")]) / psi4.constants.dipmom_au2debye


def numbers(v):
    return ", ".join("%.10f" % x for x in v)


if __name__ == "__main__":
    psi4.core.be_quiet()
    grads = []
    for name, atoms in GRAD_MOLS.items():
        setup(atoms)
        g = np.asarray(psi4.gradient("scf")).ravel()
        grads.append('{"%s", {%s}},' % (name, numbers(g)))
    with open("backend/abinitio/driver/frequencies/tests/psi4_numgrad.inc", "w") as f:
        f.write("// psi4 1.3.2 (tests/reference/freq/psi4_freq.py): gradient('scf'), RHF/3-21G ours, pk, c1, 1e-10.\n")
        f.write("\n".join(grads) + "\n")

    rows = []
    for name, start in FREQ_MOLS.items():
        atoms = optimised(start)
        n = len(atoms)
        deck = "RHF 3-21G FREQ UNITS=AU\n%s at the RHF/3-21G minimum\n0 1\n" % name
        deck += "".join("%-2s %16.10f %16.10f %16.10f\n" % (SYM[z], x, y, w) for z, x, y, w in atoms)
        deck += "ENDCART\nENDJOB\n"
        folder = "tests/e2e/abinitio/freq_%s.qmol_Fld" % name
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "input"), "w") as f:
            f.write(deck)
        arc = archive_geometry(deck, n)
        mol = setup(arc)
        H, wfn = psi4.hessian("scf", return_wfn=True)
        H = np.asarray(H)
        masses = [mol.mass(i) for i in range(n)]
        vib = psi4.driver.vibanal_wfn(wfn, hess=np.asarray(H), project_trans=True, project_rot=True)
        omega = np.asarray(vib["omega"].data)
        omega = sorted(w.real for w in omega if abs(w.imag) < 1e-6 and w.real > 10.0)
        h = 0.001
        dd = np.zeros((3 * n, 3))
        for m in range(3 * n):
            plus = [list(a) for a in arc]
            minus = [list(a) for a in arc]
            plus[m // 3][1 + m % 3] += h
            minus[m // 3][1 + m % 3] -= h
            dd[m] = (dipole([tuple(a) for a in plus]) - dipole([tuple(a) for a in minus])) / (2 * h)
        low = [H[i, j] for i in range(3 * n) for j in range(i + 1)]
        rows.append('{"%s", %d, {%s},\n {%s},\n {%s},\n {%s},\n {%s}},' % (
            name, n, numbers(np.array([a[1:] for a in arc]).ravel()), numbers(masses), numbers(low),
            numbers(omega), numbers(dd.ravel())))
        print(name, omega, flush=True)
    with open("tests/e2e/abinitio/psi4_freq.inc", "w") as f:
        f.write("// psi4 1.3.2 (tests/reference/freq/psi4_freq.py): hessian('scf') at our archive geometry, RHF/3-21G\n"
                "// ours, pk, c1, nocom, noreorient; psi4 masses and harmonic analysis; dipole derivatives by\n"
                "// central differences (0.001 bohr) of psi4 SCF dipoles (a.u.).\n")
        f.write("\n".join(rows) + "\n")
