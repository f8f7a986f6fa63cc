# PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/periodic_water_lattice.py
# Writes mechanics/energy/tests/periodic_water.inc: boxes of waters (charges O -0.8, H +0.4, the
# grid tests' water) and the Coulomb energy of the infinite lattice of each box summed cube by
# cube (332.0716 kcal A / mol e^2, each water's own pairs left out at its own position only).
# That sum is the Ewald sum with conducting surroundings plus 2 pi / 3V |M|^2 (M the box's dipole):
# numpy Ewald, beta 0.3 / A, real space over 5 x 5 x 5 boxes, reciprocal |m| <= 14; checked
# against the direct sum over growing cubes of images (printed).
import os
import sys

import numpy as np
from scipy.special import erf, erfc

K = 332.0716


def waters(side, spacing, seed):
    rng = np.random.default_rng(seed)
    local = np.array([[0, 0, 0], [0.96, 0, 0], [-0.24, 0.93, 0]])
    xyz = []
    for i in range(side):
        for j in range(side):
            for k in range(side):
                p = spacing * (np.array([i, j, k]) + 0.5) + rng.uniform(-0.3, 0.3, 3)
                q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
                rel = local @ q.T
                rel -= rel.mean(axis=0)  # the group's centroid at p: every water filed in the box
                xyz.extend(p + rel)
    return np.array(xyz)


def charges(n):
    return np.tile([-0.8, 0.4, 0.4], n // 3)


def ewald(x, q, L, beta=0.3, images=2, mmax=14):
    n = len(q)
    mol = np.arange(n) // 3
    e_real = 0.0
    for a in range(-images, images + 1):
        for b in range(-images, images + 1):
            for c in range(-images, images + 1):
                d = x[:, None, :] - x[None, :, :] + L * np.array([a, b, c])
                r = np.sqrt((d * d).sum(-1))
                if a == 0 and b == 0 and c == 0:
                    keep = mol[:, None] != mol[None, :]
                    r = np.where(keep, r, 1.0)
                    e_real += 0.5 * (q[:, None] * q[None, :] * erfc(beta * r) / r * keep).sum()
                else:
                    e_real += 0.5 * (q[:, None] * q[None, :] * erfc(beta * r) / r).sum()
    V = L ** 3
    m = np.arange(-mmax, mmax + 1)
    mv = np.array(np.meshgrid(m, m, m, indexing="ij")).reshape(3, -1).T
    mv = mv[(mv != 0).any(axis=1)]
    k = 2 * np.pi * mv / L
    k2 = (k * k).sum(1)
    S = np.exp(1j * (x @ k.T)).T @ q
    e_recip = 2 * np.pi / V * (np.exp(-k2 / (4 * beta * beta)) / k2 * np.abs(S) ** 2).sum()
    e_self = -beta / np.sqrt(np.pi) * (q * q).sum()
    e_excl = 0.0
    for w in range(n // 3):
        for i in range(3 * w, 3 * w + 3):
            for j in range(i + 1, 3 * w + 3):
                r = np.linalg.norm(x[i] - x[j])
                e_excl -= q[i] * q[j] * erf(beta * r) / r
    M = (q[:, None] * x).sum(0)
    e_surf = 2 * np.pi / (3 * V) * (M * M).sum()
    return K * (e_real + e_recip + e_self + e_excl + e_surf)


def cubes(x, q, L, reach):
    n = len(q)
    mol = np.arange(n) // 3
    e = 0.0
    for a in range(-reach, reach + 1):
        for b in range(-reach, reach + 1):
            for c in range(-reach, reach + 1):
                d = x[:, None, :] - x[None, :, :] + L * np.array([a, b, c])
                r = np.sqrt((d * d).sum(-1))
                keep = np.ones_like(r, bool)
                if a == 0 and b == 0 and c == 0:
                    keep = mol[:, None] != mol[None, :]
                r = np.where(keep, r, 1.0)
                e += 0.5 * (q[:, None] * q[None, :] / r * keep).sum()
    return K * e


def main():
    out = os.path.join(os.path.dirname(__file__), "../../../mechanics/energy/tests/periodic_water.inc")
    boxes = [("small", 3, 3.1, 5), ("large", 6, 3.1, 7)]
    lines = [
        "// numpy " + np.__version__ + " Ewald (beta 0.3 / A, real space 5 x 5 x 5 boxes, |m| <= 14) plus",
        "// 2 pi / 3V |M|^2: the cube-by-cube lattice Coulomb energy, 332.0716, own water pairs left out;",
        "// from tests/reference/mechanics/periodic_water_lattice.py. Rows: x y z of O, H, H per water.",
    ]
    for name, side, spacing, seed in boxes:
        L = side * spacing
        x = waters(side, spacing, seed)
        q = charges(len(x))
        e = ewald(x, q, L)
        print(name, len(x), "atoms, L", L, "lattice energy", repr(e), file=sys.stderr)
        if len(x) < 100:
            for reach in (4, 8, 16):
                print("  cubes to", reach, repr(cubes(x, q, L, reach)), file=sys.stderr)
        lines.append(f"constexpr double k{name.capitalize()}Box = {L!r};")
        lines.append(f"constexpr double k{name.capitalize()}Lattice = {e!r};")
        lines.append(f"constexpr double k{name.capitalize()}Waters[] = {{")
        for a in x:
            lines.append(f"    {a[0]:.10f}, {a[1]:.10f}, {a[2]:.10f},")
        lines.append("};")
    open(out, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
