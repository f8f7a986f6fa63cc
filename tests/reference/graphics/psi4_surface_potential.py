#!/usr/bin/python3
# Writes backend/graphics/potential/tests/psi4_surface_potential.inc: the vertices of two surfaces
# qv_graphics makes for water RHF/6-31G* (the deck of the potential job tests), with psi4's
# electrostatic potential (GRID_ESP) and field (GRID_FIELD) at every vertex:
#   1. surface=density property=elpot value=0.002 resolution=medium  (values mapped on the surface)
#   2. surface=elpot value=-20 resolution=medium exact               (normals from the gradient)
#   3. surface=elpot value=-20 resolution=high exact                 (the same at half the step)
# and, for the second, psi4's forward differences of GRID_ESP at h = 0.05 bohr (a tenth of the
# medium step) along x, y and z, in hartree/bohr.
# Our side: qv_abinitio and qv_graphics of the build, OMP_NUM_THREADS=2. psi4 1.3.2: our basis
# (qv_scf_basis_export), the archive's geometry in bohr, nocom, noreorient, symmetry c1, cartesian
# d, scf_type pk, guess core, e_convergence 1e-12, d_convergence 1e-10; GRID_ESP/GRID_FIELD read
# grid.dat in bohr. Run from the top folder after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/psi4_surface_potential.py <build dir>
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import psi4

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from psi4_potential_reference import grid  # noqa: E402  GRID_ESP and GRID_FIELD at points (bohr)

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
PROGRAMS = os.path.join(BUILD, "root/SharedSupport/P4")
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/graphics/potential/tests/psi4_surface_potential.inc"
ANGSTROM = 1.8897269  # bohr per Angstrom in the graphics files' conversion
DECK = ("RHF 6-31G* UNITS=AU CONVERGE=1.0E-10\nWater\n0 1\nO 0.0 0.0 0.2217\nH 0.0 1.4309 -0.8867\n"
        "H 0.0 -1.4309 -0.8867\nENDCART\nENDJOB\n")
REQUESTS = [("DensityElpot", "surface=density property=elpot value=0.002 resolution=medium", 7),
            ("ElpotSurface", "surface=elpot value=-20 resolution=medium exact", 7),
            ("ElpotSurfaceHigh", "surface=elpot value=-20 resolution=high exact", 29)]
H = 0.05  # bohr: a tenth of the medium grid step, the forward difference of exact normals


def run_ours(folder):
    env = dict(os.environ, QUOR_EXEC=os.path.abspath(PROGRAMS), OMP_NUM_THREADS="2", HOME=folder)
    with open(os.path.join(folder, "input"), "w") as f:
        f.write(DECK)
    subprocess.run([os.path.join(PROGRAMS, "qv_abinitio"), "input"], cwd=folder, env=env, check=True,
                   capture_output=True)
    with open(os.path.join(folder, "info"), "w") as f:
        for k, (_, req, _) in enumerate(REQUESTS):
            f.write("%s pending\ngr_request.%d\n" % (req, k + 1))
    subprocess.run([os.path.join(PROGRAMS, "qv_graphics"), "input"], cwd=folder, env=env, check=True,
                   capture_output=True)


def archive_atoms(folder):
    atoms, inside = [], False
    for line in open(os.path.join(folder, "archive")):
        if line.startswith("GEOMETRY"):
            inside = True
            continue
        if inside:
            w = line.split()
            try:
                atoms.append((int(w[0]), float(w[1]), float(w[2]), float(w[3])))
            except (ValueError, IndexError):
                break
    return atoms


def read_surface(path):
    b = open(path, "rb").read()
    p = 60  # header and title words
    ints = lambda n: (struct.unpack(">%di" % n, b[p:p + 4 * n]), p + 4 * n)
    floats = lambda n: (np.array(struct.unpack(">%df" % n, b[p:p + 4 * n])), p + 4 * n)
    (natoms,), p = ints(1)
    _, p = ints(natoms)
    _, p = floats(3 * natoms)
    (nidx,), p = ints(1)
    _, p = ints(nidx)
    (npts,), p = ints(1)
    pts, p = floats(3 * npts)
    normals, p = floats(3 * npts)
    values, p = floats(npts)
    return pts.reshape(-1, 3), normals.reshape(-1, 3), values


def scf(atoms):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    sym = {1: "H", 8: "O"}
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 1"]
    lines += ["%s %.10f %.10f %.10f" % (sym[z], x, y, w) for z, x, y, w in atoms]
    psi4.geometry("\n".join(lines))
    text = subprocess.run([EXPORT, "6-31G*"] + [str(a[0]) for a in atoms], check=True, capture_output=True,
                          text=True).stdout
    psi4.basis_helper("cartesian" + text[text.index("\n"):], name="qvown")
    psi4.set_options({"puream": False, "scf_type": "pk", "reference": "rhf", "e_convergence": 1e-12,
                      "d_convergence": 1e-10, "guess": "core", "maxiter": 200})
    return psi4.energy("scf", return_wfn=True)[1]


def array(name, values, per_line=4):
    rows = ["    " + ", ".join("%.9e" % v for v in values[k:k + per_line]) for k in range(0, len(values), per_line)]
    return "inline const std::vector<double> %s = {\n%s};\n" % (name, ",\n".join(rows))


def main():
    psi4.core.set_output_file("/dev/null", False)
    psi4.set_num_threads(2)
    with tempfile.TemporaryDirectory() as folder:
        run_ours(folder)
        atoms = archive_atoms(folder)
        wfn = scf(atoms)
        out = ["// Written by tests/reference/graphics/psi4_surface_potential.py (psi4 %s, water RHF/6-31G*,"
               % psi4.__version__, "// our basis, archive geometry, c1, pk, 1e-12/1e-10; every k-th vertex, k the stride).",
               "#pragma once", "#include <vector>", "namespace qv::graphics::potential::reference {"]
        for k, (tag, _, stride) in enumerate(REQUESTS):
            pts, normals, values = read_surface(os.path.join(folder, "gr_request.%d" % (k + 1)))
            keep = np.arange(0, len(pts), stride)
            esp, field = grid(wfn, pts[keep] * ANGSTROM)
            out.append("inline constexpr int kVertexCount%s = %d;" % (tag, len(pts)))
            out.append("inline constexpr int kVertexStride%s = %d;" % (tag, stride))
            out.append(array("kVertices%s" % tag, pts[keep].reshape(-1)))
            out.append(array("kEsp%s" % tag, esp))
            out.append(array("kField%s" % tag, field.reshape(-1)))
            if k == 1:
                diff = []
                for axis in range(3):
                    shifted = pts[keep] * ANGSTROM
                    shifted[:, axis] += H
                    diff.append((grid(wfn, shifted)[0] - esp) / H)
                out.append(array("kForwardGradient%s" % tag, np.array(diff).T.reshape(-1)))
            if k == 0:
                print(tag, len(pts), "vertices; ours - psi4 (kcal/mol) max",
                      np.max(np.abs(values[keep] - 627.51 * esp)))
        out.append("}  // namespace qv::graphics::potential::reference")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


main()
