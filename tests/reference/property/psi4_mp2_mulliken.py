#!/usr/bin/python3
# Prints the Mulliken charges of water RHF/3-21G with the unrelaxed MP2 density correction added
# (frozen core and all electrons), for the property program's correlated-density test.
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/psi4_mp2_mulliken.py <build dir>
# Settings: our basis exported (qv_scf_basis_export), bohr, nocom, noreorient, symmetry c1,
# scf_type pk, e_convergence 1e-12, d_convergence 1e-10; the correction as in
# tests/reference/mp2/psi4_mp2_densities.py, by numpy over psi4's orbitals and integrals.
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
WATER = [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)]
SYM = {1: "H", 8: "O"}

psi4.core.be_quiet()
psi4.set_memory("1 GB")
lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 1"]
lines += ["%s %.10f %.10f %.10f" % (SYM[z], x, y, w) for z, x, y, w in WATER]
psi4.geometry("\n".join(lines))
block = subprocess.run([EXPORT, "3-21G"] + [str(a[0]) for a in WATER], check=True, capture_output=True,
                       text=True).stdout
psi4.basis_helper(block, name="qvown")
psi4.set_options({"puream": False, "scf_type": "pk", "e_convergence": 1e-12, "d_convergence": 1e-10,
                  "guess": "core"})
_, wfn = psi4.energy("scf", return_wfn=True)
C = np.asarray(wfn.Ca())
e = np.asarray(wfn.epsilon_a())
nocc = wfn.nalpha()
mints = psi4.core.MintsHelper(wfn.basisset())
S = np.asarray(mints.ao_overlap())
ao = np.asarray(mints.ao_eri())
mo = np.einsum("pqrs,pi,qj,rk,sl->ijkl", ao, C, C, C, C, optimize=True)
n = C.shape[0]
bs = wfn.basisset()
centre = [bs.function_to_center(k) for k in range(n)]
Phf = 2 * C[:, :nocc] @ C[:, :nocc].T


def mulliken(P):
    pop = np.diag(P @ S)
    return [WATER[a][0] - sum(pop[k] for k in range(n) if centre[k] == a) for a in range(len(WATER))]


print("HF", " ".join("%.10f" % q for q in mulliken(Phf)))
for nfc in (1, 0):
    o = slice(nfc, nocc)
    v = slice(nocc, n)
    eo, ev = e[o], e[v]
    iajb = mo[o, v, o, v]
    D = ev[None, :, None, None] + ev[None, None, None, :] - eo[:, None, None, None] - eo[None, None, :, None]
    t = iajb / D
    u = (2 * iajb - iajb.transpose(0, 3, 2, 1)) / D
    P = np.zeros((n, n))
    P[o, o] = -2 * np.einsum("kajb,iajb->ki", t, u)
    P[v, v] = 2 * np.einsum("jckb,jakb->ca", t, u)
    ov = 2 * (np.einsum("abjc,ibjc->ia", mo[v, v, o, v], u) - np.einsum("jikb,jakb->ia", mo[o, o, o, v], u))
    ov /= ev[None, :] - eo[:, None]
    P[o, v] = ov
    P[v, o] = ov.T
    print("MP2 frozen core" if nfc else "MP2 all electrons", " ".join("%.10f" % q for q in mulliken(Phf + C @ P @ C.T)))
