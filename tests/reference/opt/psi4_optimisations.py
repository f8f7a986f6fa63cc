#!/usr/bin/python3
# Optimised geometries and energies of the optimisation tests' molecules from psi4 (optking), with
# our own basis exported as a psi4 basis block (qv_scf_basis_export), and the SCF Hessian at the
# start of the transition-state search (the stand-in for a frequency job's archive).
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/opt/psi4_optimisations.py <build dir>
# Settings: angstrom starts, nocom, noreorient, symmetry c1, scf_type pk, e/d_convergence 1e-10,
# g_convergence gau_verytight; the saddle with opt_type ts and full_hess_every 0.
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
SYM = {1: "H", 6: "C", 7: "N", 8: "O"}

# Rough starts in Angstrom: the same coordinates as the job decks in tests/e2e/abinitio.
MOLS = {
    "water": [(8, 0.0, 0.0, 0.12), (1, 0.0, 0.8, -0.5), (1, 0.0, -0.8, -0.5)],
    "ammonia": [(7, 0.0, 0.0, 0.10), (1, 0.98, 0.0, -0.30), (1, -0.49, 0.848705, -0.30),
                (1, -0.49, -0.848705, -0.30)],
    "ethane": [(6, 0.0, 0.0, 0.78), (6, 0.0, 0.0, -0.78), (1, 1.0, 0.0, 1.15), (1, -0.5, 0.866025, 1.15),
               (1, -0.5, -0.866025, 1.15), (1, 0.5, 0.866025, -1.15), (1, -1.0, 0.0, -1.15),
               (1, 0.5, -0.866025, -1.15)],
    "hcn_ts": [(6, 0.0, 0.0, 0.0), (7, 0.0, 0.0, 1.18), (1, 1.10, 0.0, 0.50)],
}
CASES = [("water", "3-21G", False), ("ammonia", "3-21G", False), ("ethane", "3-21G", False),
         ("water", "STO-3G", False), ("hcn_ts", "STO-3G", True)]


def geometry(atoms):
    lines = ["units angstrom", "nocom", "noreorient", "symmetry c1", "0 1"]
    lines += ["%s %.6f %.6f %.6f" % (SYM[z], x, y, w) for z, x, y, w in atoms]
    return "\n".join(lines)


def setup(mol, basis):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    m = psi4.geometry(geometry(MOLS[mol]))
    block = subprocess.run([EXPORT, basis] + [str(a[0]) for a in MOLS[mol]], check=True, capture_output=True,
                           text=True).stdout
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "e_convergence": 1e-10,
                      "d_convergence": 1e-10, "g_convergence": "gau_verytight", "geom_maxiter": 100})
    return m


if __name__ == "__main__":
    psi4.core.be_quiet()
    for mol, basis, ts in CASES:
        m = setup(mol, basis)
        if ts:
            h = np.asarray(psi4.hessian("scf"))
            print("// %s %s Hessian at the start (hartree/bohr^2, lower triangle by rows)" % (mol, basis))
            print("{" + ", ".join("%.10f" % h[i, j] for i in range(h.shape[0]) for j in range(i + 1)) + "}")
            m = setup(mol, basis)
            psi4.set_options({"opt_type": "ts", "full_hess_every": 0})
        e = psi4.optimize("scf", molecule=m)
        xyz = np.asarray(m.geometry()) * psi4.constants.bohr2angstroms
        print('{"%s", "%s", %.10f, {%s}},' % (mol, basis, e, ", ".join("%.6f" % v for v in xyz.ravel())), flush=True)
