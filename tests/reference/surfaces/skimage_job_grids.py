#!/usr/bin/env python3
"""Reference area and volume for the application's reading of a job's surfaces
(tests/reference/surfaces/job_grids.txt, read by tests/e2e/surfaces/surface_job_test.cpp).

Program: scikit-image 0.19 (Debian python3-skimage), skimage.measure.marching_cubes(volume, level,
spacing=steps, method='lorensen'), area by skimage.measure.mesh_surface_area, volume by the
divergence theorem over its triangles; the HOMO's area and volume are those of +0.032 and -0.032
added, as the application adds its two lobes.
Input: the grid files a water RHF/6-31G* qv_graphics run writes with writevolume= (big-endian:
minimum, maximum, step and count per axis, then the values, x fastest; Angstrom).
Usage: /usr/bin/python3 skimage_job_grids.py <job directory>   (density.grd and homo.grd)
"""
import os
import sys

import numpy as np
import skimage
from skimage import measure

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "job_grids.txt")
LEVELS = {"density": [0.002], "homo": [0.032, -0.032]}


def read_grid(path):
    raw = open(path, "rb").read()
    head = np.frombuffer(raw[:48], dtype=">f4").astype(np.float64).reshape(3, 4)
    counts = [int(round(c)) for c in head[:, 3]]
    values = np.frombuffer(raw[48:48 + 4 * counts[0] * counts[1] * counts[2]], dtype=">f4")
    vol = values.reshape(counts[2], counts[1], counts[0]).transpose(2, 1, 0).astype(np.float32)
    return head[:, 0], head[:, 2].astype(np.float32), vol


def area_and_volume(vol, level, origin, steps):
    verts, faces, _, _ = measure.marching_cubes(vol, level=level, spacing=tuple(float(s) for s in steps),
                                                method="lorensen")
    verts = verts.astype(np.float64) + origin
    tri = verts[faces]
    volume = abs(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2])).sum() / 6.0)
    return measure.mesh_surface_area(verts, faces), volume


def main():
    job = sys.argv[1]
    with open(OUT, "w") as out:
        out.write("# scikit-image %s measure.marching_cubes method=lorensen spacing=steps on the grids a water "
                  "RHF/6-31G* qv_graphics run wrote (writevolume=); mesh_surface_area, volume by divergence; "
                  "Angstrom^2, Angstrom^3\n" % skimage.__version__)
        for name, levels in LEVELS.items():
            origin, steps, vol = read_grid(os.path.join(job, name + ".grd"))
            out.write("grid %s %d %.12g\n" % (name, vol.size, float(vol.astype(np.float64).sum())))
            area = volume = 0.0
            for level in levels:
                a, v = area_and_volume(vol, level, origin, steps)
                area += a
                volume += v
            out.write("area %s %.12g\nvolume %s %.12g\n" % (name, area, name, volume))
            print(name, area, volume)


if __name__ == "__main__":
    main()
