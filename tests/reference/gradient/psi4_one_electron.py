#!/usr/bin/python3
# Writes backend/abinitio/gradient/tests/psi4_one_electron.inc: the one-electron part of the SCF
# gradient, sum P (dT + dV)/dR - W dS/dR over psi4's derivative integrals (mints ao_oei_deriv1)
# contracted with our converged densities (qv_gradient_density_export), for molecules of
# psi4_gradients.py in our basis. Run like psi4_gradients.py:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/gradient/psi4_one_electron.py <build dir>
import os
import sys

import subprocess

import numpy as np
import psi4

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import psi4_gradients as pg  # noqa: E402  (its table runs only as a script)

OUT = "backend/abinitio/gradient/tests/psi4_one_electron.inc"
CASES = [("water", "3-21G", 0, 1), ("hydroxyl", "6-31G", 0, 2), ("nhfcl", "6-31G", 0, 1)]


DENSITIES = os.path.join(pg.BUILD, "backend/abinitio/gradient/tests/qv_gradient_density_export")


def densities(mol, basis, charge, mult):
    out = subprocess.run([DENSITIES, mol, basis, str(charge), str(mult)], check=True, capture_output=True,
                         text=True).stdout.split()
    n = int(out[0])
    v = np.array([float(x) for x in out[1:]])
    return v[:n * n].reshape(n, n), v[n * n:].reshape(n, n)


def one_electron(mol, basis, charge, mult):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.geometry(pg.geometry(pg.MOLS[mol], charge, mult))
    block = pg.export(mol, basis)
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical")})
    mol_ = psi4.core.get_active_molecule()
    bs = psi4.core.BasisSet.build(mol_, "ORBITAL", psi4.core.get_global_option("BASIS"))
    D, W = densities(mol, basis, charge, mult)
    mints = psi4.core.MintsHelper(bs)
    g = []
    for a in range(mol_.natom()):
        T = mints.ao_oei_deriv1("KINETIC", a)
        V = mints.ao_oei_deriv1("POTENTIAL", a)
        S = mints.ao_oei_deriv1("OVERLAP", a)
        for k in range(3):
            g.append(np.sum(D * (np.asarray(T[k]) + np.asarray(V[k]))) - np.sum(W * np.asarray(S[k])))
    return g


if __name__ == "__main__":
    psi4.core.be_quiet()
    rows = []
    for mol, basis, charge, mult in CASES:
        g = one_electron(mol, basis, charge, mult)
        rows.append('{"%s", "%s", %d, %d, {%s}},' % (mol, basis, charge, mult, ", ".join("%.12f" % v for v in g)))
        print(rows[-1], flush=True)
    with open(OUT, "w") as f:
        f.write("// psi4 1.3.2 (tests/reference/gradient/psi4_one_electron.py): ao_oei_deriv1 with psi4's densities.\n")
        f.write("\n".join(rows) + "\n")
