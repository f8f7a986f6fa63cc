#!/usr/bin/python3
# Writes backend/graphics/numerical/tests/reference/: BASIS.99au, a numerical basis file whose
# H, C, N and O radial functions are the radial parts of psi4's 6-31G and 6-31G* (pure d) contractions on
# a logarithmic grid of 300 points (each l orthonormalised in file order on the file's own Simpson
# rule, so set-up keeps them; O's d where the class row puts DN*), and water_dn.txt and
# water_dnstar.txt: psi4's RHF orbitals of water carried into that basis (m order of our set-up),
# with psi4's density, HOMO and LUMO at points (psi4's contractions evaluated analytically by numpy,
# checked against psi4's cubeprop HOMO cube).
# Also hydroxyl_spin.txt: UHF hydroxyl 6-31G, both spins occupied orbitals and the spin density; and the
# qv_graphics job folders of water, methane (DN, DN*), ammonia (DN*) and UHF hydroxyl (DN), see write_job.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/numerical_psi4_water.py
# psi4 1.3.2: 6-31G puream false, 6-31G* puream true, bohr, nocom, noreorient, c1, scf_type pk, e_convergence 1e-12,
# d_convergence 1e-10.
import glob
import os
import struct
import tempfile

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
GEOMETRY = """
units bohr
nocom
noreorient
symmetry c1
O 0 0 0.2217
H 0 1.4309 -0.8867
H 0 -1.4309 -0.8867
"""


HYDROXYL = """
units bohr
nocom
noreorient
symmetry c1
0 2
O 0 0 0
H 0 0 1.8324
"""


def run(basis, puream, geometry=GEOMETRY, reference="rhf"):
    psi4.core.clean()
    psi4.set_options({"basis": basis, "puream": puream, "scf_type": "pk", "e_convergence": 1e-12,
                      "d_convergence": 1e-10, "reference": reference})
    m = psi4.geometry(geometry)
    e, w = psi4.energy("scf", return_wfn=True)
    return m, e, w


# The radial functions of H, C, N and O: psi4's 6-31G* (pure d) shells on one molecule holding each once.
mol = psi4.geometry("""
units bohr
nocom
noreorient
symmetry c1
O 0 0 0
H 0 0 4
C 0 4 0
N 4 0 0
""")
bs = psi4.core.BasisSet.build(mol, "BASIS", "6-31G*", puream=True)


def shell_norm(s):
    a = np.array([s.exp(j) for j in range(s.nprimitive)])
    c = np.array([s.coef(j) for j in range(s.nprimitive)])
    p = a[:, None] + a[None, :]
    integral = (np.pi / p) ** 1.5 * (1.0 if s.am == 0 else 0.5 / p)
    return a, c / np.sqrt(c @ integral @ c)


def radial_norm(s):
    # R(r) = N r^l sum c e^(-a r^2) with ∫ r^2 R^2 dr = 1.
    from math import gamma
    a = np.array([s.exp(j) for j in range(s.nprimitive)])
    c = np.array([s.coef(j) for j in range(s.nprimitive)])
    p = a[:, None] + a[None, :]
    l = s.am
    integral = gamma(l + 1.5) / (2 * p ** (l + 1.5))
    return a, c / np.sqrt(c @ integral @ c)


def radial_u(s):
    a, c = radial_norm(s)
    g = (c[None, :] * np.exp(-a[None, :] * RADII[:, None] ** 2)).sum(1)
    return RADII ** (s.am + 1) * g


# Radial functions of each element in psi4's shell order (= the file order of the class table).
shells_of = {}
for i in range(bs.nshell()):
    s = bs.shell(i)
    z = int(mol.Z(s.ncenter))
    if z not in shells_of or s.ncenter == shells_of[z][0]:
        shells_of.setdefault(z, [s.ncenter, []])[1].append(s)

occupied = {1: [1.0], 6: [2.0, 2.0, 2.0], 7: [2.0, 2.0, 3.0], 8: [2.0, 2.0, 4.0]}  # minimal group: 1s (2s 2p)
SYMBOL = {1: "H", 6: "C", 7: "N", 8: "O"}
# Class rows: H 1 1 8 4 8 (1s, 2s', three others); C, N, O 1 1 1 1 1 8 8 8 2 8 (d at position 8).
def file_order(z, real):
    filler = (3, 0, 0.0, RADII * np.exp(-RADII))
    if z == 1:
        return real + [filler] * 3
    return real[:5] + [filler] * 3 + [real[5], filler]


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
    # V_H(r) = 4π[(1/r)∫0^r ρ s² ds + ∫r^∞ ρ s ds]: scipy quad over a cubic spline of ρ in ln r,
    # interval by interval of the grid.
    from scipy.integrate import quad
    from scipy.interpolate import CubicSpline
    spline = CubicSpline(np.log(RADII), rho)
    f = lambda s, k: float(spline(np.log(s))) * s ** k
    inner_parts = [rho[0] * RADII[0] ** 3 / 3] + [quad(f, RADII[i], RADII[i + 1], args=(2,), epsabs=1e-14)[0]
                                                  for i in range(NPTS - 1)]
    outer_parts = [quad(f, RADII[i], RADII[i + 1], args=(1,), epsabs=1e-14)[0] for i in range(NPTS - 1)] + [0.0]
    inner = np.cumsum(inner_parts)
    outer = np.concatenate([np.cumsum(outer_parts[:-1][::-1])[::-1], [0.0]])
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
    body = (SYMBOL[z].encode().ljust(16, b"\0") +
            struct.pack("<ddddi", z, -0.5, INV, 0.0, NPTS) + struct.pack("<%dd" % NPTS, *RADII))

    def group(funcs, last):
        out = struct.pack("<i", len(funcs)) + struct.pack("<%dd" % NPTS, *rv)
        for n, l, occ, u in funcs:
            out += struct.pack("<iidd", n, l, occ, -0.5) + struct.pack("<%dd" % NPTS, *u)
        return out + struct.pack("<i", 0 if last else 1)

    real = [(1 if i < nmin else 2, ls[i], occupied[z][i] if i < nmin else 0.0, new[i]) for i in range(len(new))]
    funcs = file_order(z, real)
    body += group(funcs[:nmin], False) + group(funcs[nmin:], True)
    end = begin + len(body) + 24
    blob += body + struct.pack("<ddd", z, begin, end)

with open(os.path.join(OUT, "BASIS.99au"), "wb") as f:
    f.write(blob)

Y = {(0, 0): lambda x, y, z: Y00 + 0 * x,
     (1, 1): lambda x, y, z: Y1 * x, (1, -1): lambda x, y, z: Y1 * y, (1, 0): lambda x, y, z: Y1 * z,
     (2, 0): lambda x, y, z: 0.31539156525251844 * (3 * z * z - 1),
     (2, 1): lambda x, y, z: 1.0925484305920692 * x * z, (2, -1): lambda x, y, z: 1.0925484305920692 * y * z,
     (2, 2): lambda x, y, z: 0.5462742152960346 * (x * x - y * y),
     (2, -2): lambda x, y, z: 1.0925484305920692 * x * y}
OUR_POSITION = {(0, 0): 0, (1, 1): 0, (1, -1): 1, (1, 0): 2,
                (2, -2): 0, (2, 2): 1, (2, -1): 2, (2, 1): 3, (2, 0): 4}


def psi4_m(l, puream):
    if l == 0:
        return [0]
    if l == 1 and not puream:
        return [1, -1, 0]  # x, y, z
    out = [0]
    for k in range(1, l + 1):
        out += [k, -k]
    return out


def to_our_basis(m, b, C, order):
    Cn = np.zeros_like(C)
    for atom in range(m.natom()):
        z = int(m.Z(atom))
        A, ls = transforms[z]
        shells = [b.shell(i) for i in range(b.nshell()) if b.shell(i).ncenter == atom]
        for j, sj in enumerate(shells):
            for i, si in enumerate(shells):
                if si.am != sj.am:
                    continue
                for k in range(2 * sj.am + 1):
                    Cn[order[si.function_index + k]] += A[j, i] * C[sj.function_index + k]
    return Cn


def write_run(name, basis, puream, label):
    m, energy, w = run(basis, puream)
    b = w.basisset()
    geom = np.asarray(m.geometry())
    C = np.asarray(w.Ca())
    nbf = C.shape[0]
    # psi4 function index -> our index, and the (l, m) of each function.
    order, lm = np.zeros(nbf, dtype=int), [None] * nbf
    for i in range(b.nshell()):
        sh = b.shell(i)
        for k, mm in enumerate(psi4_m(sh.am, puream)):
            order[sh.function_index + k] = sh.function_index + OUR_POSITION[(sh.am, mm)]
            lm[sh.function_index + k] = (sh.am, mm)
    Cn = np.zeros_like(C)
    for atom in range(m.natom()):
        z = int(m.Z(atom))
        A, ls = transforms[z]
        shells = [b.shell(i) for i in range(b.nshell()) if b.shell(i).ncenter == atom]
        for j, sj in enumerate(shells):
            for i, si in enumerate(shells):
                if si.am != sj.am:
                    continue
                for k in range(2 * sj.am + 1):
                    Cn[order[si.function_index + k]] += A[j, i] * C[sj.function_index + k]

    def ao_values(p):
        out = np.zeros(nbf)
        for i in range(b.nshell()):
            sh = b.shell(i)
            a, c = radial_norm(sh)
            d = p - geom[sh.ncenter]
            r = np.sqrt(d @ d)
            radial = r ** sh.am * (c * np.exp(-a * r * r)).sum()
            u = d / r
            for k, mm in enumerate(psi4_m(sh.am, puream)):
                out[sh.function_index + k] = radial * Y[(sh.am, mm)](*u)
        return out

    nocc = w.nalpha()
    # psi4's own HOMO cube on a few of its points.
    with tempfile.TemporaryDirectory() as tmp:
        cwd = os.getcwd()
        os.chdir(tmp)
        psi4.set_options({"cubeprop_tasks": ["orbitals"], "cubeprop_orbitals": [nocc],
                          "cubic_grid_spacing": [0.5, 0.5, 0.5]})
        psi4.cubeprop(w)
        cube = open(glob.glob("Psi_a_%d_*.cube" % nocc)[0]).read().split("\n")
        os.chdir(cwd)
    head = cube[2].split()
    origin = np.array([float(v) for v in head[1:4]])
    counts = [int(cube[3 + k].split()[0]) for k in range(3)]
    steps = np.array([[float(v) for v in cube[3 + k].split()[1:4]] for k in range(3)])
    values = np.array([float(v) for line in cube[6 + m.natom():] for v in line.split()])
    worst = 0
    for flat in range(0, len(values), 97):
        i, rest = divmod(flat, counts[1] * counts[2])
        j, k = divmod(rest, counts[2])
        p = origin + i * steps[0] + j * steps[1] + k * steps[2]
        worst = max(worst, abs(ao_values(p) @ C[:, nocc - 1] - values[flat]))
    assert worst < 1e-4 * np.abs(values).max(), worst

    rng = np.random.default_rng(11)
    pts = list(rng.uniform(-3.5, 3.5, size=(40, 3)))
    for a in range(3):
        for dist in (0.05, 0.3):
            pts.append(geom[a] + dist * np.array([0.6, -0.48, 0.64]))
    pts = np.array(pts)
    phi = np.array([ao_values(p) for p in pts])
    psi = phi @ C
    rho = 2 * (psi[:, :nocc] ** 2).sum(1)
    with open(os.path.join(OUT, name), "w") as f:
        f.write("# psi4 %s RHF/%s water (puream %s, bohr, scf_type pk, e 1e-12, d 1e-10), E = %.12f;"
                " orbitals in the file's orthonormalised radial functions (our order); numpy values at"
                " points, HOMO within %.1e of psi4's cube\n" % (psi4.__version__, basis, puream, energy, worst))
        f.write("word %s\natoms 3\n" % label)
        for a in range(3):
            f.write("%d %.17e %.17e %.17e\n" % (int(m.Z(a)), *geom[a]))
        f.write("basis %d orbitals %d occupied %d\n" % (nbf, nocc + 1, nocc))
        for k in range(nocc + 1):
            f.write(" ".join("%.17e" % v for v in Cn[:, k]) + "\n")
        f.write("points %d\n" % len(pts))
        for p, r, h, l in zip(pts, rho, psi[:, nocc - 1], psi[:, nocc]):
            f.write("%.17e %.17e %.17e %.17e %.17e %.17e\n" % (*p, r, h, l))


write_run("water_dn.txt", "6-31G", False, "DN")
write_run("water_dnstar.txt", "6-31G*", True, "DN*")


def write_spin(name):
    # UHF hydroxyl, 6-31G: both spins' occupied orbitals and the spin density at points.
    m, energy, w = run("6-31G", False, HYDROXYL, "uhf")
    b = w.basisset()
    geom = np.asarray(m.geometry())
    nbf = b.nbf()
    order = np.zeros(nbf, dtype=int)
    for i in range(b.nshell()):
        sh = b.shell(i)
        for k, mm in enumerate(psi4_m(sh.am, False)):
            order[sh.function_index + k] = sh.function_index + OUR_POSITION[(sh.am, mm)]
    Ca, Cb = np.asarray(w.Ca()), np.asarray(w.Cb())
    na, nb = w.nalpha(), w.nbeta()

    def ao_values(p):
        out = np.zeros(nbf)
        for i in range(b.nshell()):
            sh = b.shell(i)
            a, c = radial_norm(sh)
            d = p - geom[sh.ncenter]
            r = np.sqrt(d @ d)
            radial = r ** sh.am * (c * np.exp(-a * r * r)).sum()
            for k, mm in enumerate(psi4_m(sh.am, False)):
                out[sh.function_index + k] = radial * Y[(sh.am, mm)](*(d / r))
        return out

    rng = np.random.default_rng(5)
    pts = rng.uniform(-3.0, 3.0, size=(40, 3)) + np.array([0, 0, 0.9])
    phi = np.array([ao_values(p) for p in pts])
    spin = ((phi @ Ca[:, :na]) ** 2).sum(1) - ((phi @ Cb[:, :nb]) ** 2).sum(1)
    with open(os.path.join(OUT, name), "w") as f:
        f.write("# psi4 %s UHF/6-31G hydroxyl doublet (puream false, bohr, scf_type pk, e 1e-12, d 1e-10),"
                " E = %.12f; occupied orbitals of both spins in the file's radial functions (our order);"
                " numpy spin density at points\n" % (psi4.__version__, energy))
        f.write("atoms 2\n")
        for a in range(2):
            f.write("%d %.17e %.17e %.17e\n" % (int(m.Z(a)), *geom[a]))
        f.write("basis %d alpha %d beta %d\n" % (nbf, na, nb))
        for C, n in ((Ca, na), (Cb, nb)):
            Cn = to_our_basis(m, b, C, order)
            for k in range(n):
                f.write(" ".join("%.17e" % v for v in Cn[:, k]) + "\n")
        f.write("points %d\n" % len(pts))
        for p, sp in zip(pts, spin):
            f.write("%.17e %.17e %.17e %.17e\n" % (*p, sp))


write_spin("hydroxyl_spin.txt")


def free_atom_potential(name, z):
    # The free O atom's electrostatic potential Z/r - 4π[(1/r)∫0^r ρ s² ds + ∫r^∞ ρ s ds] by scipy
    # quadrature over a cubic spline of the minimal group's density (the file's functions).
    from scipy.integrate import quad
    from scipy.interpolate import CubicSpline
    A, ls = transforms[z]
    shells = shells_of[z][1]
    new, _ = orthonormal([radial_u(s) for s in shells], [s.am for s in shells])
    r2rho = sum(o * new[i] ** 2 for i, o in enumerate(occupied[z])) / (4 * np.pi)
    spline = CubicSpline(np.log(RADII), r2rho / RADII ** 2)
    rho = lambda s: float(spline(np.log(s))) if s > RADII[0] else float(spline(np.log(RADII[0])))
    with open(os.path.join(OUT, name), "w") as f:
        f.write("# scipy %s quad (epsabs 1e-13, limit 400) of the free O atom of BASIS.99au: r, V(r) in hartree\n"
                % __import__("scipy").__version__)
        for r in (0.05, 0.2, 0.5, 1.0, 1.7, 2.5, 4.0):
            inner = quad(lambda s: rho(s) * s * s, RADII[0], r, epsabs=1e-13, limit=400)[0]
            outer = quad(lambda s: rho(s) * s, r, R1, epsabs=1e-13, limit=400)[0]
            f.write("%.17e %.17e\n" % (r, z / r - 4 * np.pi * (inner / r + outer)))


free_atom_potential("oxygen_potential.txt", 8)


# Job folders for qv_graphics (tests/e2e/graphics/*_numerical.qmol_Fld): an archive naming the numerical
# basis, with every orbital in the file's radial functions and a POTENTIAL block of free atoms (F = 0 on
# the radial mapping), points in ångström, and psi4's values at those points.
E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../e2e/graphics")
BOHR = 0.529177249


def slice_radius(i, n):
    scale = 2.7 if n < 20 else (2.7 - 0.5 * (n - 20) / 40 if n <= 60 else 2.2)
    x = i / n
    s = np.sqrt(x / (1 - x))
    return (scale * s ** 4 + 0.0002) / (1.5 + s ** 3)


def block(values):
    out = ""
    for k in range(0, len(values), 4):
        out += "".join("%18.10E" % v for v in values[k:k + 4]) + "\n"
    return out


def free_potential_sum(m, pts):
    # Σ_A Z_A/r − 4π[(1/r)∫0^r ρ_A s² ds + ∫r^∞ ρ_A s ds] in kcal/mol (627.51 per hartree).
    from scipy.integrate import quad
    from scipy.interpolate import CubicSpline
    geom = np.asarray(m.geometry())
    total = np.zeros(len(pts))
    for a in range(m.natom()):
        z = int(m.Z(a))
        shells = shells_of[z][1]
        new, _ = orthonormal([radial_u(s) for s in shells], [s.am for s in shells])
        r2rho = sum(o * new[i] ** 2 for i, o in enumerate(occupied[z])) / (4 * np.pi)
        spline = CubicSpline(np.log(RADII), r2rho / RADII ** 2)
        rho = lambda s: float(spline(np.log(max(s, RADII[0]))))
        for k, p in enumerate(pts):
            r = np.linalg.norm(p - geom[a])
            inner = quad(lambda s: rho(s) * s * s, RADII[0], r, epsabs=1e-13, limit=400)[0]
            outer = quad(lambda s: rho(s) * s, r, R1, epsabs=1e-13, limit=400)[0]
            total[k] += z / r - 4 * np.pi * (inner / r + outer)
    return 627.51 * total


def write_job(folder, basis, puream, word, geometry, reference, requests, title):
    m, energy, w = run(basis, puream, geometry, reference)
    b = w.basisset()
    geom = np.asarray(m.geometry())
    nbf = b.nbf()
    order = np.zeros(nbf, dtype=int)
    for i in range(b.nshell()):
        sh = b.shell(i)
        for k, mm in enumerate(psi4_m(sh.am, puream)):
            order[sh.function_index + k] = sh.function_index + OUR_POSITION[(sh.am, mm)]
    spins = [(np.asarray(w.Ca()), np.asarray(w.epsilon_a()), w.nalpha())]
    if reference == "uhf":
        spins.append((np.asarray(w.Cb()), np.asarray(w.epsilon_b()), w.nbeta()))

    def ao_values(p):
        out = np.zeros(nbf)
        for i in range(b.nshell()):
            sh = b.shell(i)
            a, c = radial_norm(sh)
            d = p - geom[sh.ncenter]
            r = np.sqrt(d @ d)
            radial = r ** sh.am * (c * np.exp(-a * r * r)).sum()
            for k, mm in enumerate(psi4_m(sh.am, puream)):
                out[sh.function_index + k] = radial * Y[(sh.am, mm)](*(d / r))
        return out

    rng = np.random.default_rng(17)
    centre = geom.mean(0)
    pts_a = list(np.round((rng.uniform(-3.0, 3.0, size=(24, 3)) + centre) * BOHR, 6))
    for a in range(m.natom()):
        pts_a.append(np.round((geom[a] + 0.4 * np.array([0.6, -0.48, 0.64])) * BOHR, 6))
    base = len(pts_a)
    h = 2e-3  # ångström, central differences of our own values
    for p in pts_a[:6]:
        for axis in range(3):
            for sign in (1, -1):
                q = p.copy()
                q[axis] += sign * h
                pts_a.append(q)
    pts_a = np.array(pts_a)
    pts = pts_a.astype(np.float32).astype(np.float64) * np.float64(np.float32(1 / BOHR))
    phi = np.array([ao_values(p) for p in pts])
    rho = sum(((phi @ C[:, :n]) ** 2).sum(1) for C, _, n in spins) * (2 if len(spins) == 1 else 1)
    C, _, n = spins[0]
    homo, lumo = phi @ C[:, n - 1], phi @ C[:, n]
    spin = ((phi @ spins[0][0][:, :spins[0][2]]) ** 2).sum(1) - \
        ((phi @ spins[-1][0][:, :spins[-1][2]]) ** 2).sum(1) if len(spins) == 2 else np.zeros(len(pts))
    potential = free_potential_sum(m, pts)

    d = os.path.join(E2E, folder)
    os.makedirs(d, exist_ok=True)
    nshell = b.nshell()
    charge, mult = m.molecular_charge(), m.multiplicity()
    text = "QUORVEL KESTRIN DFT Program:  (x86/Darwin)                    build  126       \n"
    text += "%-79s\n" % title.upper()
    text += "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s NOOPT         C1\n" % (
        m.natom(), nbf, nshell, nshell, charge, mult, nbf, 0, "LDA", word)
    text += "GEOMETRY\n"
    for a in range(m.natom()):
        text += "%3d %13.7f %13.7f %13.7f\n" % (int(m.Z(a)), *geom[a])
    text += "BASIS   \n"
    # One shell per radial function (s, p, pure d), each with a placeholder primitive: the numerical
    # route reads only the counts.
    for i in range(nshell):
        sh = b.shell(i)
        text += "%4d%4d%4d%4d%4d\n" % (sh.am, 1, i + 1, sh.ncenter + 1, 0 if sh.am == 0 else 1)
    for i in range(nshell):
        text += "%18.10E\n" % 1.0 + block([1.0, 0.0, 0.0, 0.0])
    text += "ENERGY  \n" + block([energy, 0.0])
    text += "WAVEFUNC    %-15s\n" % word
    for k, (C, eps, n) in enumerate(spins):
        if k == 1:
            text += "BETA\n"
        Cn = to_our_basis(m, b, C, order)
        text += block(eps)
        for o in range(nbf):
            text += block(Cn[:, o])
    text += "POTENTIAL\n 0 %d\n" % m.natom()
    for a in range(m.natom()):
        text += " 0 30 30\n" + block([slice_radius(i, 30) for i in range(30)])
    with open(os.path.join(d, "archive"), "w") as f:
        f.write(text)
    with open(os.path.join(d, "input"), "w") as f:
        f.write("LDA %s\n%s\n%d %d\n" % (word, title, charge, mult))
        for a in range(m.natom()):
            f.write("%d %.10f %.10f %.10f\n" % (int(m.Z(a)), *(geom[a] * BOHR)))
        f.write("ENDCART\nENDJOB\n")
    with open(os.path.join(d, "info"), "w") as f:
        for k, r in enumerate(requests):
            f.write("%s pending\ngr_request.%d\n" % (r, k + 1))
    with open(os.path.join(d, "pts.txt"), "w") as f:
        f.write("%d\n" % len(pts_a))
        for p in pts_a:
            f.write("%.6f %.6f %.6f\n" % tuple(p))
    with open(os.path.join(d, "reference.txt"), "w") as f:
        f.write("# psi4 %s %s/%s %s (puream %s, bohr, scf_type pk, e 1e-12, d 1e-10), E = %.12f; numpy values of"
                " psi4's orbitals at pts.txt: density spin homo lumo, and scipy quad free-atom potential"
                " (kcal/mol) of BASIS.99au; the first %d points are the base points\n"
                % (psi4.__version__, reference.upper(), basis, title, puream, energy, base))
        f.write("%d %d\n" % (len(pts_a), base))
        for v in zip(rho, spin, homo, lumo, potential):
            f.write("%.17e %.17e %.17e %.17e %.17e\n" % v)


WATER_REQUESTS = ["readsurface=pts.txt_ascii property=density writesurface=rho.txt_ascii",
                  "readsurface=pts.txt_ascii property=densityg writesurface=rhog.txt_ascii",
                  "readsurface=pts.txt_ascii property=homo writesurface=homo.txt_ascii",
                  "readsurface=pts.txt_ascii property=homog writesurface=homog.txt_ascii",
                  "readsurface=pts.txt_ascii property=lumo writesurface=lumo.txt_ascii",
                  "readsurface=pts.txt_ascii property=elpot writesurface=pot.txt_ascii",
                  "volume=density writevolume=rho.grd"]
write_job("water_dn.qmol_Fld", "6-31G", False, "DN", GEOMETRY, "rhf", WATER_REQUESTS, "Water DN")
write_job("water_dnstar.qmol_Fld", "6-31G*", True, "DN*", GEOMETRY, "rhf", WATER_REQUESTS, "Water DN*")
write_job("hydroxyl_dn.qmol_Fld", "6-31G", False, "DN", HYDROXYL, "uhf",
          ["readsurface=pts.txt_ascii property=spin writesurface=spin.txt_ascii",
           "readsurface=pts.txt_ascii property=density writesurface=rho.txt_ascii",
           "readsurface=pts.txt_ascii property=homo writesurface=homo.txt_ascii"], "Hydroxyl DN")

METHANE = """
units bohr
nocom
noreorient
symmetry c1
C 0 0 0
H 1.1860 1.1860 1.1860
H -1.1860 -1.1860 1.1860
H -1.1860 1.1860 -1.1860
H 1.1860 -1.1860 -1.1860
"""
AMMONIA = """
units bohr
nocom
noreorient
symmetry c1
N 0 0 0.1270
H 0 1.7720 -0.5880
H 1.5346 -0.8860 -0.5880
H -1.5346 -0.8860 -0.5880
"""
write_job("methane_dn.qmol_Fld", "6-31G", False, "DN", METHANE, "rhf", WATER_REQUESTS, "Methane DN")
write_job("methane_dnstar.qmol_Fld", "6-31G*", True, "DN*", METHANE, "rhf", WATER_REQUESTS, "Methane DN*")
write_job("ammonia_dnstar.qmol_Fld", "6-31G*", True, "DN*", AMMONIA, "rhf", WATER_REQUESTS, "Ammonia DN*")


# A POTENTIAL block of the molecule's own charge: psi4's density less the file's free atoms, split
# into atoms by Becke's cells and projected on the real harmonics (no Condon-Shortley sign) of each
# atom's components (l up to its basis's l + 1, m order of our set-up) on the 60-point radial mapping.
# A component is stored as f = r²ρ_lm / ((2l + 1)·√(4π/(2l + 1))), so that √(4π/(2l + 1))·Y·U/r is
# its potential. The reference is psi4's GRID_ESP (kcal/mol, 627.51 per hartree) at the points.
def real_harmonic(l, m, u):
    from scipy.special import sph_harm
    polar = np.arccos(np.clip(u[:, 2], -1, 1))
    azimuth = np.arctan2(u[:, 1], u[:, 0])
    y = sph_harm(abs(m), l, azimuth, polar)
    if m == 0:
        return y.real
    return np.sqrt(2) * (-1) ** m * (y.real if m > 0 else y.imag)


COMPONENT_M = {0: [0], 1: [1, -1, 0], 2: [0, 1, -1, 2, -2], 3: [0, 1, -1, 2, -2, 3, -3]}


def becke_weights(points, geom, atom):
    dist = np.linalg.norm(points[:, None, :] - geom[None, :, :], axis=2)
    cells = np.ones((len(points), len(geom)))
    for a in range(len(geom)):
        for b in range(len(geom)):
            if a == b:
                continue
            mu = (dist[:, a] - dist[:, b]) / np.linalg.norm(geom[a] - geom[b])
            for _ in range(3):
                mu = 1.5 * mu - 0.5 * mu ** 3
            cells[:, a] *= 0.5 * (1 - mu)
    return cells[:, atom] / cells.sum(1)


def write_potential_job(folder, basis, puream, word, geometry, title):
    m, energy, w = run(basis, puream, geometry, "rhf")
    b = w.basisset()
    geom = np.asarray(m.geometry())
    nbf = b.nbf()
    order = np.zeros(nbf, dtype=int)
    for i in range(b.nshell()):
        sh = b.shell(i)
        for k, mm in enumerate(psi4_m(sh.am, puream)):
            order[sh.function_index + k] = sh.function_index + OUR_POSITION[(sh.am, mm)]
    C, eps, nocc = np.asarray(w.Ca()), np.asarray(w.epsilon_a()), w.nalpha()
    D = 2 * C[:, :nocc] @ C[:, :nocc].T

    def ao_block(p):
        out = np.zeros((len(p), nbf))
        for i in range(b.nshell()):
            sh = b.shell(i)
            a, c = radial_norm(sh)
            d = p - geom[sh.ncenter]
            r = np.maximum(np.linalg.norm(d, axis=1), 1e-12)
            radial = r ** sh.am * (c[None, :] * np.exp(-a[None, :] * (r * r)[:, None])).sum(1)
            u = d / r[:, None]
            for k, mm in enumerate(psi4_m(sh.am, puream)):
                out[:, sh.function_index + k] = radial * Y[(sh.am, mm)](u[:, 0], u[:, 1], u[:, 2])
        return out

    def molecule_density(p):
        phi = ao_block(p)
        return np.einsum("pi,ij,pj->p", phi, D, phi)

    from scipy.interpolate import CubicSpline
    free = {}
    for z in set(int(m.Z(a)) for a in range(m.natom())):
        shells = shells_of[z][1]
        new, _ = orthonormal([radial_u(s) for s in shells], [s.am for s in shells])
        r2rho = sum(o * new[i] ** 2 for i, o in enumerate(occupied[z])) / (4 * np.pi)
        free[z] = CubicSpline(np.log(RADII), r2rho / RADII ** 2)

    def free_density(p):
        total = np.zeros(len(p))
        for a in range(m.natom()):
            r = np.maximum(np.linalg.norm(p - geom[a], axis=1), RADII[0])
            total += free[int(m.Z(a))](np.log(r))
        return total

    N = 60
    radii = np.array([slice_radius(i, N) for i in range(N)])
    ct, wt = np.polynomial.legendre.leggauss(40)
    phis = np.arange(80) * 2 * np.pi / 80
    cos_t, phi_g = np.meshgrid(ct, phis, indexing="ij")
    sin_t = np.sqrt(1 - cos_t ** 2)
    dirs = np.stack([sin_t * np.cos(phi_g), sin_t * np.sin(phi_g), cos_t], -1).reshape(-1, 3)
    wang = (wt[:, None] * np.full(80, 2 * np.pi / 80)[None, :]).reshape(-1)
    lmax = {}
    for i in range(b.nshell()):
        sh = b.shell(i)
        lmax[sh.ncenter] = max(lmax.get(sh.ncenter, 0), sh.am)
    groups, tables = "", []
    for a in range(m.natom()):
        top = min(4, lmax[a] + 1)
        comps = [(l, mm) for l in range(top + 1) for mm in COMPONENT_M[l]]
        f = np.zeros((len(comps), N))
        for i in range(1, N):
            p = geom[a] + radii[i] * dirs
            rho = (molecule_density(p) - free_density(p)) * becke_weights(p, geom, a)
            for k, (l, mm) in enumerate(comps):
                norm = np.sqrt(4 * np.pi / (2 * l + 1))
                f[k, i] = radii[i] ** 2 * (wang * rho * real_harmonic(l, mm, dirs)).sum() / ((2 * l + 1) * norm)
        tables.append((comps, f))
        groups += " %d %d %d\n" % (len(comps), N, N) + block(radii)
        for k in range(len(comps)):
            groups += block(f[k])

    d = os.path.join(E2E, folder)
    os.makedirs(d, exist_ok=True)
    rng = np.random.default_rng(23)
    pts_a = []
    while len(pts_a) < 30:  # outside every atom's first 1.2 bohr, where the expansion holds best
        p = rng.uniform(-4.0, 4.0, size=3) + geom.mean(0)
        if np.min(np.linalg.norm(geom - p, axis=1)) > 1.2:
            pts_a.append(np.round(p * BOHR, 6))
    pts_a = np.array(pts_a)
    pts = pts_a.astype(np.float32).astype(np.float64) * np.float64(np.float32(1 / BOHR))
    # The block's own model by scipy: natural cubic splines of f over the slice radii, the radial
    # Poisson integrals by quad, the free atoms as above.
    from scipy.integrate import quad
    model = free_potential_sum(m, pts)
    for a, (comps, f) in enumerate(tables):
        for k, (l, mm) in enumerate(comps):
            spline = CubicSpline(radii, f[k], bc_type="natural")
            norm = np.sqrt(4 * np.pi / (2 * l + 1))
            for q, p in enumerate(pts):
                dv = p - geom[a]
                r = np.linalg.norm(dv)
                inner = quad(lambda x: float(spline(x)) * x ** l, radii[0], r, points=radii[radii < r],
                             limit=400, epsabs=1e-13)[0]
                outer = quad(lambda x: float(spline(x)) * x ** (-l - 1), r, radii[-1],
                             points=radii[radii > r], limit=400, epsabs=1e-13)[0]
                u = 4 * np.pi * (inner / r ** (l + 1) + r ** l * outer)
                model[q] -= 627.51 * norm * real_harmonic(l, mm, (dv / r)[None, :])[0] * u
    with tempfile.TemporaryDirectory() as tmp:
        cwd = os.getcwd()
        os.chdir(tmp)
        np.savetxt("grid.dat", pts, fmt="%.17e")
        psi4.oeprop(w, "GRID_ESP")
        esp = np.loadtxt("grid_esp.dat") * 627.51
        os.chdir(cwd)
    # The archive of write_job with this block in place of the free atoms' one.
    nshell = b.nshell()
    text = "QUORVEL KESTRIN DFT Program:  (x86/Darwin)                    build  126       \n"
    text += "%-79s\n" % title.upper()
    text += "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s NOOPT         C1\n" % (
        m.natom(), nbf, nshell, nshell, 0, 1, nbf, 0, "LDA", word)
    text += "GEOMETRY\n"
    for a in range(m.natom()):
        text += "%3d %13.7f %13.7f %13.7f\n" % (int(m.Z(a)), *geom[a])
    text += "BASIS   \n"
    for i in range(nshell):
        sh = b.shell(i)
        text += "%4d%4d%4d%4d%4d\n" % (sh.am, 1, i + 1, sh.ncenter + 1, 0 if sh.am == 0 else 1)
    for i in range(nshell):
        text += "%18.10E\n" % 1.0 + block([1.0, 0.0, 0.0, 0.0])
    text += "ENERGY  \n" + block([energy, 0.0]) + "WAVEFUNC    %-15s\n" % word
    Cn = to_our_basis(m, b, C, order)
    text += block(eps)
    for o in range(nbf):
        text += block(Cn[:, o])
    text += "POTENTIAL\n 0 %d\n" % m.natom() + groups
    with open(os.path.join(d, "archive"), "w") as fh:
        fh.write(text)
    with open(os.path.join(d, "input"), "w") as fh:
        fh.write("LDA %s\n%s\n0 1\n" % (word, title))
        for a in range(m.natom()):
            fh.write("%d %.10f %.10f %.10f\n" % (int(m.Z(a)), *(geom[a] * BOHR)))
        fh.write("ENDCART\nENDJOB\n")
    with open(os.path.join(d, "info"), "w") as fh:
        fh.write("readsurface=pts.txt_ascii property=elpot writesurface=pot.txt_ascii pending\ngr_request.1\n")
    with open(os.path.join(d, "pts.txt"), "w") as fh:
        fh.write("%d\n" % len(pts_a))
        for p in pts_a:
            fh.write("%.6f %.6f %.6f\n" % tuple(p))
    with open(os.path.join(d, "reference.txt"), "w") as fh:
        fh.write("# psi4 %s RHF/%s %s (puream %s, bohr, scf_type pk, e 1e-12, d 1e-10), E = %.12f: GRID_ESP at"
                 " pts.txt in kcal/mol (627.51 per hartree); POTENTIAL block from psi4's density less the"
                 " free atoms, Becke cells, 40x80 Gauss-Legendre x uniform angular rule, 60 radii; and the block's"
                 " potential by scipy quad over natural splines of its components (kcal/mol)\n"
                 % (psi4.__version__, basis, title, puream, energy))
        fh.write("%d\n" % len(pts_a))
        for v in zip(esp, model):
            fh.write("%.17e %.17e\n" % v)


write_potential_job("water_potential.qmol_Fld", "6-31G*", True, "DN*", GEOMETRY, "Water DN* potential")
