#!/usr/bin/python3
"""Fields and reference measures for the application's marching cubes.

Writes app_iso_sphere.f32 and app_iso_torus.f32 (float32, little-endian, x fastest, then y, then
z) and app_iso_reference.txt: per field its grid, iso value, and the area and enclosed volume of
scikit-image's marching_cubes mesh and of the analytic shape. Run: /usr/bin/python3 app_iso_make.py
"""
import numpy as np
import skimage
from skimage import measure


def grid(lo, n, step):
    return lo + step * np.arange(n)


def enclosed_volume(verts, faces):
    a, b, c = verts[faces[:, 0]], verts[faces[:, 1]], verts[faces[:, 2]]
    return abs(np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6.0)


def write(name, field, origin, step, iso, exact_area, exact_volume, out):
    # field[k, j, i]: C order flattens with x fastest.
    field.astype("<f4").tofile(name + ".f32")
    verts, faces, _, _ = measure.marching_cubes(field.astype(np.float32), level=iso, spacing=(step,) * 3)
    area = measure.mesh_surface_area(verts, faces)
    volume = enclosed_volume(verts, faces)
    nz, ny, nx = field.shape
    out.write(f"{name} {nx} {ny} {nz} {origin[0]!r} {origin[1]!r} {origin[2]!r} {step!r} {iso!r} "
              f"{area:.9g} {volume:.9g} {exact_area:.9g} {exact_volume:.9g}\n")


with open("app_iso_reference.txt", "w") as out:
    out.write(f"# scikit-image {skimage.__version__} measure.marching_cubes(level, spacing), "
              f"mesh_surface_area, divergence volume; numpy {np.__version__}\n")
    out.write("# name nx ny nz x0 y0 z0 step iso area volume exact_area exact_volume\n")
    # Sphere: distance from the centre, radius 1, step r/10.
    r, step = 1.0, 0.1
    ax = grid(-1.5, 31, step)
    z, y, x = np.meshgrid(ax, ax, ax, indexing="ij")
    write("app_iso_sphere", np.sqrt(x * x + y * y + z * z), (-1.5, -1.5, -1.5), step, r,
          4 * np.pi * r * r, 4 / 3 * np.pi * r ** 3, out)
    # Torus: squared distance from the core circle (radius 1.2), tube radius 0.5, step r/10.
    big, small, step = 1.2, 0.5, 0.05
    axy, az = grid(-1.9, 77, step), grid(-0.7, 29, step)
    z, y, x = np.meshgrid(az, axy, axy, indexing="ij")
    field = (np.sqrt(x * x + y * y) - big) ** 2 + z * z
    write("app_iso_torus", field, (-1.9, -1.9, -0.7), step, small * small,
          4 * np.pi ** 2 * big * small, 2 * np.pi ** 2 * big * small ** 2, out)
