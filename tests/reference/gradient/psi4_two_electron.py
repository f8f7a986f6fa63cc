#!/usr/bin/python3
# Writes backend/abinitio/gradient/tests/psi4_two_electron.inc: the two-electron part of the RHF
# gradient, 1/2 sum D(mn) D(ls) (mn|ls)' - 1/4 sum D(ml) D(ns) (mn|ls)', over psi4's derivative
# integrals (mints ao_tei_deriv1) contracted with our converged total density
# (qv_gradient_density_export), for molecules of psi4_gradients.py in bases with Cartesian d
# shells. Our d functions are xx, yy, zz, xy, xz, yz with xy, xz, yz normalised on their own;
# psi4's are xx, xy, xz, yy, yz, zz, all with the normalisation of xx, so our density is reordered
# and its xy, xz, yz rows and columns scaled by sqrt(3). Run like psi4_gradients.py:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/gradient/psi4_two_electron.py <build dir>
import os
import sys

import numpy as np
import psi4

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import psi4_gradients as pg  # noqa: E402  (its table runs only as a script)
import psi4_one_electron as po  # noqa: E402

OUT = "backend/abinitio/gradient/tests/psi4_two_electron.inc"
CASES = [("water", "6-31G*", 0, 1), ("hcn", "6-31G*", 0, 1)]

ROOT3 = 1.73205080756888  # the integral code's value
# psi4's Cartesian d position of each of ours (xx, yy, zz, xy, xz, yz) and our scale of it.
D_ORDER = [0, 3, 5, 1, 2, 4]
D_SCALE = [1.0, 1.0, 1.0, ROOT3, ROOT3, ROOT3]


def to_psi4(D, bs):
    """Our density over psi4's functions: reorder and scale inside every d shell."""
    n = D.shape[0]
    perm = np.arange(n)
    scale = np.ones(n)
    for s in range(bs.nshell()):
        sh = bs.shell(s)
        if sh.am != 2:
            continue
        f = sh.function_index
        for ours, theirs in enumerate(D_ORDER):
            perm[f + theirs] = f + ours
            scale[f + theirs] = D_SCALE[ours]
    return D[np.ix_(perm, perm)] * np.outer(scale, scale)


def two_electron(mol, basis, charge, mult):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.geometry(pg.geometry(pg.MOLS[mol], charge, mult))
    block = pg.export(mol, basis)
    assert block.startswith("cartesian")
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": False})
    mol_ = psi4.core.get_active_molecule()
    bs = psi4.core.BasisSet.build(mol_, "ORBITAL", psi4.core.get_global_option("BASIS"))
    D, _ = po.densities(mol, basis, charge, mult)
    D = to_psi4(D, bs)
    mints = psi4.core.MintsHelper(bs)
    g = []
    for a in range(mol_.natom()):
        for k, I in enumerate(mints.ao_tei_deriv1(a)):
            I = np.asarray(I).reshape((D.shape[0],) * 4)
            g.append(0.5 * np.einsum("mn,ls,mnls->", D, D, I) - 0.25 * np.einsum("ml,ns,mnls->", D, D, I))
    return g


if __name__ == "__main__":
    psi4.core.be_quiet()
    rows = []
    for mol, basis, charge, mult in CASES:
        g = two_electron(mol, basis, charge, mult)
        rows.append('{"%s", "%s", %d, %d, {%s}},' % (mol, basis, charge, mult, ", ".join("%.12f" % v for v in g)))
        print(rows[-1], flush=True)
    with open(OUT, "w") as f:
        f.write("// psi4 1.3.2 (tests/reference/gradient/psi4_two_electron.py): ao_tei_deriv1 with our densities.\n")
        f.write("\n".join(rows) + "\n")
