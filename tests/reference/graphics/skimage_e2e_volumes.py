#!/usr/bin/env python3
"""Reference volumes for the isosurface job test (tests/e2e/isosurface/skimage_volumes.txt).

Program: scikit-image 0.19 (Debian python3-skimage), skimage.measure.marching_cubes(volume, level,
spacing=steps, method='lorensen'); volume by the divergence theorem over its triangles.
Input: the binary grid files that the job test's qv_graphics run writes with writevolume=
(big-endian: minimum, maximum, step and count per axis, then the values, x fastest; Ångström).
Usage: /usr/bin/python3 skimage_e2e_volumes.py <job directory>   (density.grd and homo.grd)
"""
import os
import sys

import numpy as np
import skimage
from skimage import measure

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "e2e", "isosurface", "skimage_volumes.txt")
LEVELS = {"density": [0.002], "homo": [0.05, -0.05]}


def read_grid(path):
    raw = open(path, "rb").read()
    head = np.frombuffer(raw[:48], dtype=">f4").astype(np.float64).reshape(3, 4)
    counts = [int(round(c)) for c in head[:, 3]]
    values = np.frombuffer(raw[48:48 + 4 * counts[0] * counts[1] * counts[2]], dtype=">f4")
    vol = values.reshape(counts[2], counts[1], counts[0]).transpose(2, 1, 0).astype(np.float32)
    return head[:, 0], head[:, 2].astype(np.float32), vol


def volume_of(vol, level, origin, steps):
    verts, faces, _, _ = measure.marching_cubes(vol, level=level, spacing=tuple(float(s) for s in steps),
                                                method="lorensen")
    verts = verts.astype(np.float64) + origin
    tri = verts[faces]
    return abs(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2])).sum() / 6.0)


def main():
    job = sys.argv[1]
    with open(OUT, "w") as out:
        out.write("# scikit-image %s measure.marching_cubes method=lorensen spacing=steps on the written "
                  "grids; volume by divergence, Angstrom^3\n" % skimage.__version__)
        for name, levels in LEVELS.items():
            origin, steps, vol = read_grid(os.path.join(job, name + ".grd"))
            out.write("grid %s %d %.12g\n" % (name, vol.size, float(vol.astype(np.float64).sum())))
            for level in levels:
                v = volume_of(vol, level, origin, steps)
                out.write("volume %s %g %.12g\n" % (name, level, v))
                print(name, level, v)


if __name__ == "__main__":
    main()
