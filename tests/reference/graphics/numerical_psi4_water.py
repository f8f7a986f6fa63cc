#!/usr/bin/python3
# Writes backend/graphics/numerical/tests/reference/: BASIS.99au, a numerical basis file whose
# H and O radial functions are the radial parts of psi4's 6-31G contractions on a logarithmic grid
# of 300 points (each l orthonormalised in file order on the file's own Simpson rule, so set-up
# keeps them), and water_dn.txt: psi4's RHF orbitals of water carried into that basis, with psi4's
# density, HOMO and LUMO at points (psi4's contractions evaluated analytically by numpy).
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/numerical_psi4_water.py
# psi4 1.3.2: 6-31G, puream false, bohr, nocom, noreorient, c1, scf_type pk, e_convergence 1e-12,
# d_convergence 1e-10.
import os
import struct

import numpy as np
import psi4

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../backend/graphics/numerical/tests/reference")
NPTS, R0, R1 = 300, 1e-6, 40.0
INV = (NPTS - 1) / np.log(R1 / R0)
RADII = R0 * np.exp(np.arange(NPTS) / INV)
WSIMP = np.array([1.0] + [4.0 if k % 2 else 2.0 for k in range(1, NPTS)])
Y00, Y1 = 0.282094791773878, 0.4886025119029176


def overlap(f, g, l):
    return np.sum(WSIMP * RADII * f * g) / (3 * INV) + RADII[0] * f[0] * g[0] / (2 * l + 3)


psi4.core.be_quiet()
psi4.set_options({"basis": "6-31G", "puream": False, "scf_type": "pk", "e_convergence": 1e-12,
                  "d_convergence": 1e-10})
mol = psi4.geometry("""
units bohr
nocom
noreorient
symmetry c1
O 0 0 0.2217
H 0 1.4309 -0.8867
H 0 -1.4309 -0.8867
""")
energy, wfn = psi4.energy("scf", return_wfn=True)
bs = wfn.basisset()


def shell_norm(s):
    a = np.array([s.exp(j) for j in range(s.nprimitive)])
    c = np.array([s.coef(j) for j in range(s.nprimitive)])
    p = a[:, None] + a[None, :]
    integral = (np.pi / p) ** 1.5 * (1.0 if s.am == 0 else 0.5 / p)
    return a, c / np.sqrt(c @ integral @ c)


def radial_u(s):
    a, c = shell_norm(s)
    g = (c[None, :] * np.exp(-a[None, :] * RADII[:, None] ** 2)).sum(1)
    return RADII * g / Y00 if s.am == 0 else RADII ** 2 * g / Y1


# Radial functions of each element in psi4's shell order (= the file order of the class table).
shells_of = {}
for i in range(bs.nshell()):
    s = bs.shell(i)
    z = int(mol.Z(s.ncenter))
    if z not in shells_of or s.ncenter == shells_of[z][0]:
        shells_of.setdefault(z, [s.ncenter, []])[1].append(s)

occupied = {1: [1.0], 8: [2.0, 2.0, 4.0]}  # minimal group: H 1s; O 1s 2s 2p
fillers = {1: 3, 8: 5}                       # functions of the row no DN selects


def orthonormal(us, ls):
    # Gram-Schmidt per l in file order; returns new functions and A with old_j = sum_i A[j, i] new_i.
    n = len(us)
    new, A = [], np.zeros((n, n))
    for j in range(n):
        u = us[j].copy()
        for i in range(j):
            if ls[i] == ls[j]:
                s = overlap(new[i], us[j], ls[j])
                A[j, i] = s
                u = u - s * new[i]
        nrm = np.sqrt(overlap(u, u, ls[j]))
        A[j, j] = nrm
        new.append(u / nrm)
    return new, A


def hartree_potential(rho):
    # V_H(r) = 4π[(1/r)∫0^r ρ s² ds + ∫r^∞ ρ s ds] by trapezoids on the grid.
    from scipy.integrate import cumulative_trapezoid
    inner = cumulative_trapezoid(rho * RADII ** 2, RADII, initial=0) + rho[0] * RADII[0] ** 3 / 3
    outer_all = cumulative_trapezoid(rho * RADII, RADII, initial=0)
    outer = outer_all[-1] - outer_all
    return 4 * np.pi * (inner / RADII + outer)


def lda_potential(rho):
    rho = np.maximum(rho, 1e-300)
    rs = (3 / (4 * np.pi * rho)) ** (1 / 3)
    x = rs / 21
    return 4 / 3 * (-0.458165293283143 / rs) - 0.0225 * np.log((1 + x) / x)


transforms, blob = {}, b""
for z in sorted(shells_of):
    shells = shells_of[z][1]
    us = [radial_u(s) for s in shells]
    ls = [s.am for s in shells]
    new, A = orthonormal(us, ls)
    transforms[z] = (A, ls)
    nmin = len(occupied[z])
    rho = sum(o * new[i] ** 2 for i, o in enumerate(occupied[z])) / (4 * np.pi) / RADII ** 2
    rv = -z + RADII * hartree_potential(rho) + RADII * lda_potential(rho)
    begin = len(blob)
    body = (("H" if z == 1 else "O").encode().ljust(16, b"\0") +
            struct.pack("<ddddi", z, -0.5, INV, 0.0, NPTS) + struct.pack("<%dd" % NPTS, *RADII))

    def group(funcs, last):
        out = struct.pack("<i", len(funcs)) + struct.pack("<%dd" % NPTS, *rv)
        for n, l, occ, u in funcs:
            out += struct.pack("<iidd", n, l, occ, -0.5) + struct.pack("<%dd" % NPTS, *u)
        return out + struct.pack("<i", 0 if last else 1)

    first = [(1, ls[i], occupied[z][i], new[i]) for i in range(nmin)]
    extra = [(2, ls[i], 0.0, new[i]) for i in range(nmin, len(new))]
    extra += [(3, 0, 0.0, RADII * np.exp(-RADII))] * fillers[z]
    body += group(first, False) + group(extra, True)
    end = begin + len(body) + 24
    blob += body + struct.pack("<ddd", z, begin, end)

with open(os.path.join(OUT, "BASIS.99au"), "wb") as f:
    f.write(blob)

# Orbitals in the new basis: per atom, per (l, m), C_new = A^T C over that atom's functions.
C = np.asarray(wfn.Ca())
nbf = C.shape[0]
Cn = np.zeros_like(C)
for atom in range(mol.natom()):
    z = int(mol.Z(atom))
    A, ls = transforms[z]
    idx = [[bs.shell(i).function_index + m for m in range(2 * bs.shell(i).am + 1)]
           for i in range(bs.nshell()) if bs.shell(i).ncenter == atom]
    for j, lj in enumerate(ls):
        for i, li in enumerate(ls):
            if li != lj:
                continue
            for m in range(2 * lj + 1):
                Cn[idx[i][m]] += A[j, i] * C[idx[j][m]]

# Reference values at points: psi4's contractions evaluated by numpy.
rng = np.random.default_rng(11)
pts = list(rng.uniform(-3.5, 3.5, size=(40, 3)))
geom = np.asarray(mol.geometry())
for a in range(3):
    for d in (0.05, 0.3):
        pts.append(geom[a] + d * np.array([0.6, -0.48, 0.64]))
pts = np.array(pts)


def ao_values(p):
    out = np.zeros(nbf)
    for i in range(bs.nshell()):
        s = bs.shell(i)
        a, c = shell_norm(s)
        d = p - geom[s.ncenter]
        g = (c * np.exp(-a * (d @ d))).sum()
        if s.am == 0:
            out[s.function_index] = g
        else:
            out[s.function_index:s.function_index + 3] = g * d
    return out


nocc = wfn.nalpha()
phi = np.array([ao_values(p) for p in pts])
psi = phi @ C
rho = 2 * (psi[:, :nocc] ** 2).sum(1)
with open(os.path.join(OUT, "water_dn.txt"), "w") as f:
    f.write("# psi4 %s RHF/6-31G water (puream false, bohr, scf_type pk, e 1e-12, d 1e-10), E = %.12f;"
            " orbitals in the file's orthonormalised radial functions; numpy values at points\n"
            % (psi4.__version__, energy))
    f.write("atoms 3\n")
    for a in range(3):
        f.write("%d %.17e %.17e %.17e\n" % (int(mol.Z(a)), *geom[a]))
    f.write("basis %d orbitals %d occupied %d\n" % (nbf, nocc + 1, nocc))
    for k in range(nocc + 1):
        f.write(" ".join("%.17e" % v for v in Cn[:, k]) + "\n")
    f.write("points %d\n" % len(pts))
    for p, r, h, l in zip(pts, rho, psi[:, nocc - 1], psi[:, nocc]):
        f.write("%.17e %.17e %.17e %.17e %.17e %.17e\n" % (*p, r, h, l))
