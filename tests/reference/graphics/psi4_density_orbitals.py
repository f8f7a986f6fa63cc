#!/usr/bin/python3
# Writes backend/graphics/evaluate/tests/psi4_grids/<molecule>.txt: psi4's cubeprop cubes (total
# and spin density, orbitals) of water and hydroxyl 6-31G* and formaldehyde 6-31G* with pure d, and
# on the same points numpy's analytic density and orbital gradients and the average local
# ionization energy from psi4's orbitals and energies (both spins for hydroxyl).
# Run from the top folder after building qv_scf_basis_export:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/psi4_density_orbitals.py <build dir>
# psi4 1.3.2: our basis (qv_scf_basis_export), bohr, nocom, noreorient, symmetry c1, puream as our
# basis, scf_type pk, guess core, e_convergence 1e-12, d_convergence 1e-10; cubeprop with
# cubic_grid_spacing 0.5 bohr and cubic_grid_overage 2.5 bohr.
import glob
import os
import subprocess
import sys
import tempfile

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/graphics/evaluate/tests/psi4_grids"
SYM = {1: "H", 6: "C", 8: "O"}
HEADER = ("# psi4 1.3.2 cubeprop (cubic_grid_spacing 0.5, cubic_grid_overage 2.5), our 6-31G* basis, "
          "bohr, nocom, noreorient, symmetry c1, scf_type pk, e_convergence 1e-12, d_convergence 1e-10; "
          "gradients and local ionization by numpy from psi4's orbitals\n")

# name: atoms (Z, x, y, z in bohr), charge, multiplicity, pure d, orbitals {column: psi4 index}
MOLS = {
    "water": ([(8, 0, 0, 0.2217), (1, 0, 1.4309, -0.8867), (1, 0, -1.4309, -0.8867)], 0, 1, False,
              {"homo": 5, "homo-1": 4, "lumo": 6}),
    "formaldehyde": ([(6, 0, 0, -1.0), (8, 0, 0, 1.2765), (1, 0, 1.7716, -2.0977), (1, 0, -1.7716, -2.0977)],
                     0, 1, True, {}),
    "hydroxyl": ([(8, 0, 0, 0), (1, 0, 0, 1.8324)], 0, 2, False, {"ahomo": 5, "bhomo": -4}),
}


def scf(name):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    atoms, charge, mult, pure, _ = MOLS[name]
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    lines += ["%s %.10f %.10f %.10f" % (SYM[z], x, y, w) for z, x, y, w in atoms]
    psi4.geometry("\n".join(lines))
    text = subprocess.run([EXPORT, "6-31G*"] + [str(a[0]) for a in atoms], check=True, capture_output=True,
                          text=True).stdout
    if pure:  # the same primitives; our pure d functions are normalised as psi4's are
        text = text.replace("cartesian", "spherical", 1)
    psi4.basis_helper(text, name="qvown")
    psi4.set_options({"puream": pure, "scf_type": "pk", "reference": "rhf" if mult == 1 else "uhf",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "guess": "core", "maxiter": 200})
    e, wfn = psi4.energy("scf", return_wfn=True)
    return wfn


def read_cube(path):
    with open(path) as f:
        lines = f.readlines()
    natom, ox, oy, oz = lines[2].split()[:4]
    natom = abs(int(natom))
    axes = [lines[3 + k].split() for k in range(3)]
    counts = [int(a[0]) for a in axes]
    steps = [float(axes[k][1 + k]) for k in range(3)]
    vals = np.array([float(v) for line in lines[6 + natom:] for v in line.split()])
    return (float(ox), float(oy), float(oz)), counts, steps, vals  # x slowest, z fastest


def cartesian_exponents(l):
    return [(l - i, i - j, j) for i in range(l + 1) for j in range(i + 1)]  # psi4's order


def basis_values(wfn, pts):
    """Values and x, y, z derivatives of psi4's AO functions (Cartesian shells only)."""
    bs = wfn.basisset()
    mol = wfn.molecule()
    assert not bs.has_puream()
    rows, gx, gy, gz = [], [], [], []
    for i in range(bs.nshell()):
        sh = bs.shell(i)
        c = np.array([mol.x(sh.ncenter), mol.y(sh.ncenter), mol.z(sh.ncenter)])
        d = pts - c
        r2 = (d * d).sum(axis=1)
        rad = sum(sh.coef(k) * np.exp(-sh.exp(k) * r2) for k in range(sh.nprimitive))
        drad = sum(-2 * sh.exp(k) * sh.coef(k) * np.exp(-sh.exp(k) * r2) for k in range(sh.nprimitive))
        for a, b, e in cartesian_exponents(sh.am):
            ang = d[:, 0] ** a * d[:, 1] ** b * d[:, 2] ** e
            rows.append(ang * rad)
            da = [a * d[:, 0] ** max(a - 1, 0) * d[:, 1] ** b * d[:, 2] ** e,
                  b * d[:, 0] ** a * d[:, 1] ** max(b - 1, 0) * d[:, 2] ** e,
                  e * d[:, 0] ** a * d[:, 1] ** b * d[:, 2] ** max(e - 1, 0)]
            gx.append(da[0] * rad + ang * drad * d[:, 0])
            gy.append(da[1] * rad + ang * drad * d[:, 1])
            gz.append(da[2] * rad + ang * drad * d[:, 2])
    return np.array(rows), np.array(gx), np.array(gy), np.array(gz)


def main():
    os.makedirs(OUT, exist_ok=True)
    psi4.core.set_output_file(os.path.join(tempfile.gettempdir(), "psi4_density_orbitals.out"), False)
    for name, (atoms, charge, mult, pure, orbitals) in MOLS.items():
        wfn = scf(name)
        here = os.getcwd()
        with tempfile.TemporaryDirectory() as tmp:
            os.chdir(tmp)
            psi4.set_options({"cubeprop_tasks": ["density"] + (["orbitals"] if orbitals else []),
                              "cubeprop_orbitals": list(orbitals.values()),
                              "cubic_grid_spacing": [0.5, 0.5, 0.5], "cubic_grid_overage": [2.5, 2.5, 2.5]})
            psi4.cubeprop(wfn)
            origin, counts, steps, rho = read_cube("Dt.cube")
            spin = read_cube("Ds.cube")[3]
            orb = {}
            for col, idx in orbitals.items():
                tag = "Psi_%s_%d_" % ("a" if idx > 0 else "b", abs(idx))
                found = glob.glob(tag + "*.cube")
                assert found, (tag, os.listdir("."))
                orb[col] = read_cube(found[0])[3]
            os.chdir(here)
        ix, iy, iz = np.meshgrid(*[np.arange(n) for n in counts], indexing="ij")
        pts = np.stack([origin[0] + steps[0] * ix.ravel(), origin[1] + steps[1] * iy.ravel(),
                        origin[2] + steps[2] * iz.ravel()], axis=1)
        cols = {"rho": rho, "spin": spin}
        cols.update(orb)
        if not pure:
            phi, px, py, pz = basis_values(wfn, pts)
            Ca, Cb = wfn.Ca().to_array(), wfn.Cb().to_array()
            ea, eb = wfn.epsilon_a().to_array(), wfn.epsilon_b().to_array()
            na, nb = wfn.nalpha(), wfn.nbeta()
            D = wfn.Da().to_array() + wfn.Db().to_array()
            rho_np = np.einsum("mp,mn,np->p", phi, D, phi)
            assert np.max(np.abs(rho_np - rho)) < 1e-4 * np.max(rho), "numpy basis differs from psi4's"
            for comp, dphi in (("gx", px), ("gy", py), ("gz", pz)):
                cols["rho_" + comp] = 2 * np.einsum("mp,mn,np->p", phi, D, dphi)
            if "homo" in orbitals:
                c = Ca[:, orbitals["homo"] - 1]
                for comp, dphi in (("gx", px), ("gy", py), ("gz", pz)):
                    cols["homo_" + comp] = c @ dphi
                cols["homo_np"] = c @ phi
            psia, psib = Ca.T @ phi, Cb.T @ phi
            if mult == 1:
                num = (2 * 27.212 * np.abs(ea[:na])[:, None] * psia[:na] ** 2).sum(axis=0)
            else:
                num = (27.212 * np.abs(ea[:na])[:, None] * psia[:na] ** 2).sum(axis=0) + \
                      (27.212 * np.abs(eb[:nb])[:, None] * psib[:nb] ** 2).sum(axis=0)
            cols["locali"] = num / np.maximum(rho_np, 1e-30)
        with open(os.path.join(OUT, name + ".txt"), "w") as f:
            f.write(HEADER)
            f.write("grid %d %d %d %.10f %.10f %.10f %.10f %.10f %.10f\n" % (*counts, *origin, *steps))
            f.write("columns x y z " + " ".join(cols) + "\n")
            for k in range(len(pts)):
                f.write("%.6f %.6f %.6f " % tuple(pts[k]) + " ".join("%.7e" % cols[c][k] for c in cols) + "\n")
        print(name, len(pts), "points")


main()
