#!/usr/bin/python3
"""Reference values for slices: trilinear values of a small analytic grid by scipy's
RegularGridInterpolator, and slice placements turned, moved and scaled by numpy matrices.
Writes app_iso_slices.txt. Run: /usr/bin/python3 app_iso_slices.py
"""
import numpy as np
import scipy
from scipy.interpolate import RegularGridInterpolator

nx, ny, nz, origin, step = 7, 6, 5, (-1.0, -0.5, 0.25), 0.4


def value(i, j, k):
    return np.sin(0.7 * i) + np.cos(0.3 * j) * k * 0.5 + 0.1 * i * j


def column_major(m):
    return " ".join(repr(float(x)) for x in m.T.reshape(-1))


def translate(x, y, z):
    m = np.eye(4)
    m[:3, 3] = (x, y, z)
    return m


def scale(s):
    return np.diag([s, s, s, 1.0])


def rotation(axis, angle):
    axis = np.asarray(axis, float) / np.linalg.norm(axis)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    m = np.eye(4)
    m[:3, :3] = np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k
    return m


with open("app_iso_slices.txt", "w") as out:
    out.write(f"# scipy {scipy.__version__} RegularGridInterpolator(method='linear'); numpy {np.__version__} "
              f"matrices in float64\n")
    out.write(f"# grid {nx} {ny} {nz} origin {origin} step {step}: v = sin(0.7i) + cos(0.3j) k / 2 + ij / 10\n")
    axes = [origin[a] + step * np.arange(n) for a, n in enumerate((nx, ny, nz))]
    i, j, k = np.meshgrid(np.arange(nx), np.arange(ny), np.arange(nz), indexing="ij")
    interp = RegularGridInterpolator(axes, value(i, j, k))
    rng = np.random.default_rng(20261229)
    far = [axes[a][-1] for a in range(3)]
    points = [origin + rng.random(3) * (np.array(far) - origin) for _ in range(24)]
    points += [np.array(far), np.array(origin), np.array([far[0], axes[1][2], axes[2][1]])]
    for p in points:
        out.write("trilinear %r %r %r %r\n" % (*map(float, p), float(interp(p)[0])))
    # The view and a fresh slice placement: (x, y, z) -> (2z, 2y, -2x).
    centre = np.array([0.3, -0.2, 0.5])
    view_rot = rotation((1, 2, 0.5), 0.8)
    translation, s = np.array([0.1, -0.3, -12.0]), 0.7
    V = translate(*translation) @ scale(s) @ view_rot @ translate(*-centre)
    P = np.array([[0, 0, 2, 0], [0, 2, 0, 0], [-2, 0, 0, 0], [0, 0, 0, 1.0]])
    P = translate(0.4, -0.1, 0.2) @ P
    Vinv = translate(*centre) @ view_rot.T @ scale(1 / s) @ translate(*-translation)
    M = V @ P
    size = np.linalg.norm(M[0, :3])
    T = M[:3, 3].copy()
    Mn = M.copy()
    Mn[:3, 3] = 0
    Mn[:3, :] /= size
    R = rotation((0.2, -1, 0.3), 0.5)
    out.write("view " + " ".join(map(repr, map(float, translation))) + f" {s!r} " + column_major(view_rot) + " "
              + " ".join(map(repr, map(float, centre))) + "\n")
    out.write("placement " + column_major(P) + "\n")
    out.write("turn " + column_major(R) + "\n")
    out.write("rotated " + column_major(Vinv @ translate(*T) @ scale(size) @ R @ Mn) + "\n")
    out.write("moved_x " + column_major(Vinv @ translate(*T) @ translate(0.3, 0, 0) @ scale(size) @ Mn) + "\n")
    out.write("moved_y " + column_major(Vinv @ translate(*T) @ translate(0, -0.6, 0) @ scale(size) @ Mn) + "\n")
    out.write("scaled " + column_major(Vinv @ translate(*T) @ scale(size) @ scale(1.5) @ Mn) + "\n")
