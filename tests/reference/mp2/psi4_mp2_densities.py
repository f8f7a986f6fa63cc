#!/usr/bin/python3
# Writes backend/abinitio/mp2/tests/psi4_mp2_densities.inc and psi4_mp2_densities_uhf.inc: the unrelaxed MP2 density corrections
# (occupied, virtual and occupied-virtual blocks) of water (RHF, both spins in one array) and of
# amidogen (UHF, alpha and beta) in 3-21G, frozen core and all electrons, from psi4's orbitals and
# its MO integrals by numpy, as packed lower triangles over the basis functions (invariant to the
# orbitals' phases).
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mp2/psi4_mp2_densities.py <build dir>
# Settings: our basis exported (qv_scf_basis_export), bohr, nocom, noreorient, symmetry c1,
# scf_type pk, e_convergence 1e-12, d_convergence 1e-10.
#   t(ij,ab) = (ia|jb)/D, u(ij,ab) = [2(ia|jb) - (ib|ja)]/D, D = e_a + e_b - e_i - e_j;
#   P(k,i) = -2 sum_j,a,b t(kj,ab) u(ij,ab); P(c,a) = 2 sum_j,k,b t(jk,cb) u(jk,ab);
#   P(i,a) = 2 [sum_j,b,c (ab|jc) u(ij,bc) - sum_j,k,b (ji|kb) u(jk,ab)] / (e_a - e_i).
# UHF, per spin s with same-spin tau(ij,ab) = [(ia|jb) - (ib|ja)]/D and opposite-spin
# tau(iJ,aB) = (ia|JB)/D (the other spin in capitals):
#   P(j,k) = -1/2 sum_i,a,b tau(ij,ab) tau(ik,ab) - sum_J,a,B tau(jJ,aB) tau(kJ,aB);
#   P(b,c) = 1/2 sum_i,j,a tau(ij,ab) tau(ij,ac) + sum_i,J,B tau(iJ,bB) tau(iJ,cB);
#   P(j,c) = [1/2 sum_i,a,b ((ia|cb) - (ib|ca)) tau(ij,ab) + 1/2 sum_i,k,a ((ij|ka) - (ia|kj)) tau(ik,ac)
#            + sum_J,a,B (ca|JB) tau(jJ,aB) - sum_i,J,B (ji|JB) tau(iJ,cB)] / (e_c - e_j).
import os
import subprocess
import sys

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/abinitio/mp2/tests/psi4_mp2_densities.inc"
WATER = [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)]
SYM = {1: "H", 7: "N", 8: "O"}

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


def uhf_densities(mol, nfcs):
    psi4.core.clean()
    psi4.core.clean_options()
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 2"]
    lines += ["%s %.10f %.10f %.10f" % (SYM[z], x, y, w) for z, x, y, w in mol]
    psi4.geometry("\n".join(lines))
    block = subprocess.run([EXPORT, "3-21G"] + [str(a[0]) for a in mol], check=True, capture_output=True,
                           text=True).stdout
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": False, "scf_type": "pk", "reference": "uhf", "e_convergence": 1e-12,
                      "d_convergence": 1e-10, "guess": "core"})
    _, wfn = psi4.energy("scf", return_wfn=True)
    Cs = [np.asarray(wfn.Ca()), np.asarray(wfn.Cb())]
    es = [np.asarray(wfn.epsilon_a()), np.asarray(wfn.epsilon_b())]
    nocc = [wfn.nalpha(), wfn.nbeta()]
    ao = np.asarray(psi4.core.MintsHelper(wfn.basisset()).ao_eri())
    n = Cs[0].shape[0]
    out = []
    for nfc in nfcs:
        P = []
        for s in (0, 1):
            r = 1 - s
            C, e, no = Cs[s], es[s], nocc[s]
            o, v = slice(nfc, no), slice(no, n)
            Co, Cv = C[:, o], C[:, v]
            Ro, Rv = Cs[r][:, nfc:nocc[r]], Cs[r][:, nocc[r]:]
            eo, ev = e[o], e[v]
            fo, fv = es[r][nfc:nocc[r]], es[r][nocc[r]:]
            g = lambda A, B, Cc, Dd: np.einsum("pqrs,pi,qj,rk,sl->ijkl", ao, A, B, Cc, Dd, optimize=True)
            ss = g(Co, Cv, Co, Cv)  # (ia|jb)
            Dss = ev[None, :, None, None] + ev[None, None, None, :] - eo[:, None, None, None] - eo[None, None, :, None]
            tss = (ss - ss.transpose(0, 3, 2, 1)) / Dss  # tau[i,a,j,b]
            os_ = g(Co, Cv, Ro, Rv)  # (ia|JB)
            Dos = ev[None, :, None, None] + fv[None, None, None, :] - eo[:, None, None, None] - fo[None, None, :, None]
            tos = os_ / Dos
            Ps = np.zeros((n, n))
            Ps[o, o] = -0.5 * np.einsum("iajb,iakb->jk", tss, tss) - np.einsum("jaJB,kaJB->jk", tos, tos)
            Ps[v, v] = 0.5 * np.einsum("iajb,iajc->bc", tss, tss) + np.einsum("ibJB,icJB->bc", tos, tos)
            iacb = g(Co, Cv, Cv, Cv)  # (ia|cb)
            ijka = g(Co, Co, Co, Cv)  # (ij|ka)
            cajb = g(Cv, Cv, Ro, Rv)  # (ca|JB)
            jiJB = g(Co, Co, Ro, Rv)  # (ji|JB)
            ov = (0.5 * np.einsum("iacb,iajb->jc", iacb - iacb.transpose(0, 3, 2, 1), tss)
                  + 0.5 * np.einsum("ijka,iakc->jc", ijka - ijka.transpose(2, 1, 0, 3), tss)
                  + np.einsum("caJB,jaJB->jc", cajb, tos) - np.einsum("jiJB,icJB->jc", jiJB, tos))
            ov /= ev[None, :] - eo[:, None]
            Ps[o, v] = ov
            Ps[v, o] = ov.T
            A = C @ Ps @ C.T
            P.append([A[p, q] for p in range(n) for q in range(p + 1)])
        out.append(P)
    return out


# Amidogen has no degenerate open shell, so the UHF state (and its density) is unique.
AMIDOGEN = [(7, 0.0, 0.0, 0.2837), (1, 0.0, 1.5193, -0.9849), (1, 0.0, -1.5193, -0.9849)]
urows = []
for nfc, (pa, pb) in zip((1, 0), uhf_densities(AMIDOGEN, (1, 0))):
    urows.append("{%s, {%s}, {%s}}," % ("true" if nfc else "false", ", ".join("%.15e" % x for x in pa),
                                         ", ".join("%.15e" % x for x in pb)))
with open(OUT.replace(".inc", "_uhf.inc"), "w") as f:
    f.write("// psi4 1.3.2 (tests/reference/mp2/psi4_mp2_densities.py): amidogen 3-21G UHF, our basis, pk, c1, tight; numpy.\n")
    f.write("\n".join(urows) + "\n")
with open(OUT, "w") as f:
    f.write("// psi4 1.3.2 (tests/reference/mp2/psi4_mp2_densities.py): water 3-21G, our basis, pk, c1, tight; numpy.\n")
    f.write("\n".join(rows) + "\n")
print("wrote", OUT)
