#!/usr/bin/env python3
"""The value under the slice-click test's click, from the camera the test stored.

Reads slice_click_camera.txt (the slice-to-eye and projection matrices, the viewport, the slice's
placement and the click) and water_density.vol with its own reader, unprojects the click, meets the
slice plane z = 0, names the grid triangle under it as the viewer does (2q for (q+K, q, q+K+1),
2q + 1 for (q, q+1, q+K+1); K = 60 columns) and takes the grid's trilinear value there with scipy
RegularGridInterpolator. Writes slice_click.txt.

Run: /usr/bin/python3 tests/reference/surfaces/slice_click.py
"""
import os
import struct

import numpy as np
import scipy
from scipy.interpolate import RegularGridInterpolator

HERE = os.path.dirname(os.path.abspath(__file__))


def numbers(key):
    with open(os.path.join(HERE, "slice_click_camera.txt")) as f:
        for line in f:
            words = line.split()
            if words and words[0] == key:
                return [float(w) for w in words[1:]]
    raise KeyError(key)


def read_volume(path):
    data = open(path, "rb").read()
    at = 60  # type word and title
    (n_atoms,) = struct.unpack(">i", data[at:at + 4])
    at += 4 + 4 * n_atoms + 12 * n_atoms
    nx, ny, nz = struct.unpack(">3i", data[at:at + 12])
    at += 12
    origin = np.frombuffer(data[at:at + 12], dtype=">f4").astype(float)
    at += 12
    (step,) = struct.unpack(">f", data[at:at + 4])
    at += 4
    values = np.frombuffer(data[at:at + 4 * nx * ny * nz], dtype=">f4").astype(float)
    return values.reshape(nz, ny, nx).transpose(2, 1, 0), origin, float(np.float32(step))


def column_major(v):
    return np.array(v).reshape(4, 4).T


def main():
    model = column_major(numbers("modelview"))
    projection = column_major(numbers("projection"))
    width, height = numbers("viewport")
    placement = column_major(numbers("placement"))
    cx, cy = numbers("click")
    inverse = np.linalg.inv(projection @ model)
    wy = height - cy - 1
    ends = []
    for depth in (0.0, 1.0):
        ndc = np.array([2 * cx / width - 1, 2 * wy / height - 1, 2 * depth - 1, 1.0])
        p = inverse @ ndc
        ends.append(p[:3] / p[3])
    near, far = ends
    t = (0 - near[2]) / (far[2] - near[2])
    point = near + t * (far - near)
    step = np.float32(2.0) / np.float32(59.0)
    c = int(np.floor((point[0] + 1) / step))
    r = int(np.floor((point[1] + 1) / step))
    fx, fy = (point[0] + 1) / step - c, (point[1] + 1) / step - r
    q = r * 60 + c
    # The diagonal runs from (c, r) to (c + 1, r + 1); 2q + 1 lies below it (fy < fx).
    element = 2 * q + 1 if fx > fy else 2 * q
    molecule = placement @ np.array([point[0], point[1], point[2], 1.0])
    grid, origin, gstep = read_volume(os.path.join(HERE, "water_density.vol"))
    axes = [origin[a] + gstep * np.arange(grid.shape[a]) for a in range(3)]
    value = RegularGridInterpolator(axes, grid)(molecule[:3])[0]
    with open(os.path.join(HERE, "slice_click.txt"), "w") as f:
        f.write("# slice_click.py: numpy %s, scipy %s RegularGridInterpolator (linear) on water_density.vol\n"
                % (np.__version__, scipy.__version__))
        f.write("element %d\n" % element)
        f.write("point %.7f %.7f %.7f\n" % tuple(point))
        f.write("molecule %.7f %.7f %.7f\n" % tuple(molecule[:3]))
        f.write("trilinear %.7f\n" % value)


if __name__ == "__main__":
    main()
