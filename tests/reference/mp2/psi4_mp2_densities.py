#!/usr/bin/python3
# Writes backend/abinitio/mp2/tests/psi4_mp2_densities.inc: the closed-shell unrelaxed MP2 density
# correction (occupied, virtual and occupied-virtual blocks, both spins) of water in 3-21G, frozen
# core and all electrons, from psi4's RHF orbitals and its MO integrals by numpy, as the packed
# lower triangle over the basis functions (invariant to the orbitals' phases).
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mp2/psi4_mp2_densities.py <build dir>
# Settings: our basis exported (qv_scf_basis_export), bohr, nocom, noreorient, symmetry c1,
# scf_type pk, e_convergence 1e-12, d_convergence 1e-10.
#   t(ij,ab) = (ia|jb)/D, u(ij,ab) = [2(ia|jb) - (ib|ja)]/D, D = e_a + e_b - e_i - e_j;
#   P(k,i) = -2 sum_j,a,b t(kj,ab) u(ij,ab); P(c,a) = 2 sum_j,k,b t(jk,cb) u(jk,ab);
#   P(i,a) = 2 [sum_j,b,c (ab|jc) u(ij,bc) - sum_j,k,b (ji|kb) u(jk,ab)] / (e_a - e_i).
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/abinitio/mp2/tests/psi4_mp2_densities.inc"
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
ao = np.asarray(psi4.core.MintsHelper(wfn.basisset()).ao_eri())
mo = np.einsum("pqrs,pi,qj,rk,sl->ijkl", ao, C, C, C, C, optimize=True)
n = C.shape[0]

rows = []
for nfc in (1, 0):
    o = slice(nfc, nocc)
    v = slice(nocc, n)
    eo, ev = e[o], e[v]
    iajb = mo[o, v, o, v]  # (ia|jb)
    D = ev[None, :, None, None] + ev[None, None, None, :] - eo[:, None, None, None] - eo[None, None, :, None]
    t = iajb / D
    u = (2 * iajb - iajb.transpose(0, 3, 2, 1)) / D
    P = np.zeros((n, n))
    P[o, o] = -2 * np.einsum("kajb,iajb->ki", t, u)
    P[v, v] = 2 * np.einsum("jckb,jakb->ca", t, u)
    abjc = mo[v, v, o, v]  # (ab|jc)
    jikb = mo[o, o, o, v]  # (ji|kb)
    ov = 2 * (np.einsum("abjc,ibjc->ia", abjc, u) - np.einsum("jikb,jakb->ia", jikb, u))
    ov /= ev[None, :] - eo[:, None]
    P[o, v] = ov
    P[v, o] = ov.T
    A = C @ P @ C.T
    packed = [A[p, q] for p in range(n) for q in range(p + 1)]
    rows.append("{%s, {%s}}," % ("true" if nfc else "false", ", ".join("%.15e" % x for x in packed)))
with open(OUT, "w") as f:
    f.write("// psi4 1.3.2 (tests/reference/mp2/psi4_mp2_densities.py): water 3-21G, our basis, pk, c1, tight; numpy.\n")
    f.write("\n".join(rows) + "\n")
print("wrote", OUT)
