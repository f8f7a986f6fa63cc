#!/usr/bin/python3
# Makes the surface readers' stored fixtures once (CI runs no peer program), with its own encoder
# of the graphics back end's big-endian surface and grid files:
#   water RHF/6-31G*, psi4 1.3.2 cubeprop (CUBIC_GRID_SPACING 0.3 bohr, CUBIC_GRID_OVERAGE 4 bohr,
#   nocom, noreorient): the total density and the HOMO (orbital 5);
#   scikit-image 0.19 marching_cubes (step 1, no gradient direction) for the 0.002 density
#   isosurface and the +-0.032 HOMO lobes; vertex normals from the trilinear gradient, pointing
#   toward lower values; property values psi4 GRID_ESP (hartree/e) x 627.51 at the vertices.
# The title record of each file names the program and settings (30 bytes; 120 in the PC forms);
# reference.txt holds the counts, area (skimage mesh_surface_area) and enclosed volume (signed
# tetrahedra of the same triangles) the tests compare with.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/surfaces/make_fixtures.py
import os
import struct
import sys
import tempfile

import numpy as np
from scipy import ndimage
from skimage import measure

HERE = os.path.dirname(os.path.abspath(__file__))
BOHR = 0.529177249
TITLE = b"psi4 1.3.2 RHF/6-31G* cubeprop"  # 30 bytes
assert len(TITLE) == 30
PC_TITLE = (b"psi4 1.3.2 RHF/6-31G* cubeprop 0.3 bohr; skimage 0.19 marching_cubes; ESP x 627.51 kcal/mol"
            ).ljust(120, b" ")

WATER = [(8, 0.0, 0.0, 0.1173), (1, 0.0, 0.7572, -0.4692), (1, 0.0, -0.7572, -0.4692)]


def be_i(*v):
    return struct.pack(">%di" % len(v), *v)


def be_f(a):
    a = np.asarray(a, dtype=">f4").ravel()
    return a.tobytes()


def atoms_block(atoms):
    out = be_i(len(atoms)) + be_i(*[a[0] for a in atoms])
    return out + be_f([c for a in atoms for c in a[1:]])


def header(word, pc):
    h = (word + (b"PC" if pc else b"")).ljust(30, b" ")
    return h + (PC_TITLE if pc else TITLE)


def mesh_part(strips, verts, normals):
    out = be_i(len(strips)) + be_i(*strips) if strips else be_i(0)
    if not strips:
        return out
    return out + be_i(len(verts)) + be_f(verts) + be_f(normals)


def su_file(atoms, blocks, pc=False):
    out = header(b"su_march", pc) + atoms_block(atoms)
    for strips, verts, normals, values in blocks:
        out += mesh_part(strips, verts, normals)
        if strips:
            out += be_f(values)
    return out


def mo_file(atoms, blocks, pc=False):
    out = header(b"mo_march", pc) + atoms_block(atoms)
    for first, second in blocks:
        out += mesh_part(*first) + mesh_part(*second)
    return out


def volume_file(atoms, grid, origin, step, pc=False):
    out = (b"volume  PC" if pc else b"volume").ljust(30, b" ") + (PC_TITLE if pc else TITLE)
    nx, ny, nz = grid.shape
    out += atoms_block(atoms) + be_i(nx, ny, nz) + be_f(origin) + be_f([step])
    # x fastest, then y, then z
    return out + be_f(grid.transpose(2, 1, 0))


def read_cube(path):
    with open(path) as f:
        lines = f.readlines()
    n_atoms, *org = lines[2].split()
    n_atoms = int(n_atoms)
    org = np.array([float(x) for x in org[:3]])
    dims, steps = [], []
    for k in range(3):
        p = lines[3 + k].split()
        dims.append(int(p[0]))
        steps.append(float(p[1 + k]))
    data = np.array(" ".join(lines[6 + n_atoms:]).split(), dtype=float)
    return data.reshape(dims), org, steps


def psi4_run(work):
    import psi4
    psi4.core.set_output_file(os.path.join(work, "psi4.out"), False)
    psi4.set_memory("500 MB")
    psi4.core.set_num_threads(1)
    geom = "\n".join("%s %.4f %.4f %.4f" % ({8: "O", 1: "H"}[z], x, y, zz) for z, x, y, zz in WATER)
    psi4.geometry(geom + "\nunits angstrom\nnocom\nnoreorient\nsymmetry c1\n")
    psi4.set_options({"basis": "6-31G*", "scf_type": "pk", "reference": "rhf", "e_convergence": 1e-10,
                      "d_convergence": 1e-8, "cubeprop_tasks": ["density", "orbitals"],
                      "cubeprop_orbitals": [5], "cubic_grid_spacing": [0.3, 0.3, 0.3],
                      "cubic_grid_overage": [4.0, 4.0, 4.0]})
    e, wfn = psi4.energy("scf", return_wfn=True)
    os.chdir(work)
    psi4.cubeprop(wfn)
    return wfn


def grid_esp(wfn, work, points_angstrom):
    import psi4
    os.chdir(work)
    np.savetxt(os.path.join(work, "grid.dat"), points_angstrom, fmt="%.8f")
    psi4.oeprop(wfn, "GRID_ESP")
    return np.loadtxt(os.path.join(work, "grid_esp.dat"))


def gradient_normals(grid, verts_index):
    g = np.gradient(grid)
    n = np.stack([ndimage.map_coordinates(gk, verts_index.T, order=1) for gk in g], axis=1)
    n = -n  # toward lower values
    n /= np.linalg.norm(n, axis=1)[:, None]
    return n


def isosurface(grid, level, origin, step):
    verts, faces, _, _ = measure.marching_cubes(grid, level, step_size=1, allow_degenerate=False)
    normals = gradient_normals(grid, verts)
    pos = origin + verts * step
    return pos, faces, normals


def strip_arrays(pos, faces, normals):
    # One three-vertex strip a triangle, oriented like its vertex normals.
    tri = pos[faces]
    nrm = normals[faces]
    cross = np.cross(tri[:, 1] - tri[:, 0], tri[:, 2] - tri[:, 0])
    flip = (cross * nrm.sum(axis=1)).sum(axis=1) < 0
    f = faces.copy()
    f[flip] = f[flip][:, [0, 2, 1]]
    idx = f.ravel()
    return [3] * len(faces), pos[idx], normals[idx], idx


def enclosed_volume(pos, faces, normals):
    tri = pos[faces]
    cross = np.cross(tri[:, 1] - tri[:, 0], tri[:, 2] - tri[:, 0])
    sgn = np.sign((cross * normals[faces].sum(axis=1)).sum(axis=1))
    return abs((sgn * (cross * tri[:, 0]).sum(axis=1)).sum() / 6.0)


def main():
    work = tempfile.mkdtemp(prefix="qv_surf_ref_")
    cwd = os.getcwd()
    wfn = psi4_run(work)
    rho, org_b, steps_b = read_cube(os.path.join(work, "Dt.cube"))
    homo_cube = [f for f in os.listdir(work) if f.startswith("Psi_a_5_")][0]
    psi, _, _ = read_cube(os.path.join(work, homo_cube))
    assert np.allclose(steps_b, steps_b[0])
    step = float(np.float32(steps_b[0] * BOHR))
    origin = np.float32(org_b * BOHR).astype(float)
    atoms = [(z, x, y, zz) for z, x, y, zz in WATER]
    # psi4 writes the atoms in bohr; the files carry Angstrom

    # density surface with the potential mapped
    pos, faces, normals = isosurface(rho, 0.002, origin, step)
    esp_v = grid_esp(wfn, work, pos) * 627.51
    os.chdir(cwd)
    strips, sp, sn, idx = strip_arrays(pos, faces, normals)
    values = esp_v[idx]
    out = {}
    out["water_density.su"] = su_file(atoms, [(strips, sp, sn, values)])
    out["water_density_pc.su"] = su_file(atoms, [(strips, sp, sn, values)], pc=True)
    # the same mesh in three blocks
    t = len(strips)
    cuts = [0, t // 3, 2 * t // 3, t]
    blocks = [(strips[a:b], sp[3 * a:3 * b], sn[3 * a:3 * b], values[3 * a:3 * b]) for a, b in zip(cuts, cuts[1:])]
    out["water_density_3blocks.su"] = su_file(atoms, blocks)
    area = measure.mesh_surface_area(pos, faces)
    vol = enclosed_volume(pos, faces, normals)
    # the grid
    out["water_density.vol"] = volume_file(atoms, rho, origin, step)
    out["water_density_pc.vol"] = volume_file(atoms, rho, origin, step, pc=True)
    # HOMO lobes
    ppos, pfaces, pnorm = isosurface(psi, 0.032, origin, step)
    npos, nfaces, nnorm = isosurface(-psi, 0.032, origin, step)
    ps, pp, pn, _ = strip_arrays(ppos, pfaces, pnorm)
    ns, np_, nn, _ = strip_arrays(npos, nfaces, nnorm)
    out["water_homo.mo"] = mo_file(atoms, [((ps, pp, pn), (ns, np_, nn))])
    out["water_homo_pc.mo"] = mo_file(atoms, [((ps, pp, pn), (ns, np_, nn))], pc=True)
    homo_area = measure.mesh_surface_area(ppos, pfaces) + measure.mesh_surface_area(npos, nfaces)
    homo_vol = enclosed_volume(ppos, pfaces, pnorm) + enclosed_volume(npos, nfaces, nnorm)

    # damaged copies
    good = out["water_density.su"]
    body = 60 + 4 + 16 * len(atoms)
    dmg = {}
    dmg["damaged_truncated.su"] = good[: len(good) - 1000]
    # (cut short after the field that fails: the readers stop there)
    lengths_end = body + 4 + 4 * len(strips)
    dmg["damaged_type.su"] = (b"xx_march" + good[8:])[:body + 64]
    dmg["damaged_short_strip.su"] = (good[:body + 4] + be_i(2) + good[body + 8:])[:lengths_end + 64]
    dmg["damaged_strip_sum.su"] = (good[:lengths_end] + be_i(len(sp) + 3) + good[lengths_end + 4:])[:lengths_end + 64]
    dmg["damaged_atoms.su"] = (good[:60] + be_i(0x7fffffff) + good[64:])[:body + 64]
    dmg["damaged_no_block.su"] = good[:body]
    vgood = out["water_density.vol"]
    vbody = 60 + 4 + 16 * len(atoms)
    dmg["damaged_divisions.vol"] = (vgood[:vbody] + be_i(-5) + vgood[vbody + 4:])[:vbody + 64]
    dmg["damaged_product.vol"] = (vgood[:vbody] + be_i(70000, 70000, 70000) + vgood[vbody + 12:])[:vbody + 64]
    dmg["damaged_truncated.vol"] = vgood[: len(vgood) - 400]
    dmg["damaged_header.vol"] = (b"notvol" + vgood[6:])[:vbody + 64]
    out.update(dmg)
    for name, data in out.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    lo, hi = float(np.min(values.astype(np.float32))), float(np.max(values.astype(np.float32)))
    with open(os.path.join(HERE, "reference.txt"), "w") as f:
        f.write("# psi4 1.3.2 RHF/6-31G* water cubeprop 0.3 bohr overage 4; scikit-image 0.19.3 marching_cubes; "
                "area mesh_surface_area, volume signed tetrahedra\n")
        f.write("density_strips %d\ndensity_vertices %d\n" % (len(strips), len(sp)))
        f.write("density_area %.10g\ndensity_volume %.10g\n" % (area, vol))
        f.write("density_value_low %.8g\ndensity_value_high %.8g\n" % (lo, hi))
        f.write("density_box_min %.6f %.6f %.6f\n" % tuple(sp.min(axis=0)))
        f.write("density_box_max %.6f %.6f %.6f\n" % tuple(sp.max(axis=0)))
        f.write("homo_strips %d %d\nhomo_vertices %d %d\n" % (len(ps), len(ns), len(pp), len(np_)))
        f.write("homo_area %.10g\nhomo_volume %.10g\n" % (homo_area, homo_vol))
        f.write("grid %d %d %d\ngrid_origin %.7g %.7g %.7g\ngrid_step %.7g\n" % (rho.shape + tuple(origin) + (step,)))
        f.write("grid_max %.8g\n" % float(np.max(rho.astype(np.float32))))
    print("wrote", len(out), "files to", HERE)


if __name__ == "__main__":
    sys.exit(main())
