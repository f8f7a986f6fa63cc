#!/usr/bin/python3
# Writes backend/graphics/potential/tests/psi4_potential_reference.inc: psi4's electrostatic
# potential (GRID_ESP) and field (GRID_FIELD) at points at least 1 Angstrom from every nucleus,
# the same at points shifted by h = 0.05 bohr along x, y and z, the multipole potential at 40 bohr
# from psi4's charge, dipole and second moments (oeprop, about psi4's origin), and the
# second-order polarisation energy of a unit charge, E2 = 2 sum_o sum_v (C_o^T V(Q) C_v)^2 /
# (e_o - e_v), numpy on psi4's orbitals with V(Q) from psi4's ExternalPotential (+1 at Q).
# psi4 1.3.2: our basis (qv_scf_basis_export), bohr, nocom, noreorient, symmetry c1, puream as
# asked, scf_type pk, guess core, e_convergence 1e-12, d_convergence 1e-10. GRID_ESP reads grid.dat
# in the molecule's units (bohr here). Run from the top folder after building the export tool:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/graphics/psi4_potential_reference.py <build dir>
import os
import subprocess
import sys
import tempfile

import numpy as np
import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
OUT = "backend/graphics/potential/tests/psi4_potential_reference.inc"
SYM = {1: "H", 6: "C", 8: "O"}
ANGSTROM = 1.8897269

# The molecules of the potential tests (bohr): atoms, charge, multiplicity.
MOLS = {
    "water": ([(8, 0, 0, 0.2217), (1, 0, 1.4309, -0.8867), (1, 0, -1.4309, -0.8867)], 0, 1),
    "hydroxide": ([(8, 0, 0, 0), (1, 0, 0, 1.8324)], -1, 1),
    "hydroxyl": ([(8, 0, 0, 0), (1, 0, 0, 1.8324)], 0, 2),
    "formaldehyde": ([(6, 0, 0, -1.0), (8, 0, 0, 1.2765), (1, 0, 1.7716, -2.0977), (1, 0, -1.7716, -2.0977)], 0, 1),
}
# (tag, molecule, basis, pure d)
CASES = [("Water631gs", "water", "6-31G*", False), ("Water631gsPure", "water", "6-31G*", True),
         ("Formaldehyde631gs", "formaldehyde", "6-31G*", False),
         ("Formaldehyde631gsPure", "formaldehyde", "6-31G*", True),
         ("Hydroxyl631gs", "hydroxyl", "6-31G*", False), ("Hydroxide631pgs", "hydroxide", "6-31+G*", False)]


def scf(mol, basis, pure):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    atoms, charge, mult = MOLS[mol]
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    lines += ["%s %.10f %.10f %.10f" % (SYM[z], x, y, w) for z, x, y, w in atoms]
    psi4.geometry("\n".join(lines))
    text = subprocess.run([EXPORT, basis] + [str(a[0]) for a in atoms], check=True, capture_output=True,
                          text=True).stdout
    text = ("spherical" if pure else "cartesian") + text[text.index("\n"):]
    psi4.basis_helper(text, name="qvown")
    psi4.set_options({"puream": pure, "scf_type": "pk", "reference": "rhf" if mult == 1 else "uhf",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "guess": "core", "maxiter": 200})
    e, wfn = psi4.energy("scf", return_wfn=True)
    return wfn


def grid(wfn, pts):
    with tempfile.TemporaryDirectory() as tmp:
        cwd = os.getcwd()
        os.chdir(tmp)
        np.savetxt("grid.dat", pts, fmt="%.17e")
        psi4.oeprop(wfn, "GRID_ESP", "GRID_FIELD")
        esp = np.loadtxt("grid_esp.dat").reshape(-1)
        field = np.loadtxt("grid_field.dat").reshape(-1, 3)
        os.chdir(cwd)
    return esp, field


def points(mol, count, seed):
    atoms = np.array([a[1:] for a in MOLS[mol][0]], dtype=float)
    rng = np.random.default_rng(seed)
    lo, hi = atoms.min(axis=0) - 4.0, atoms.max(axis=0) + 4.0
    out = []
    while len(out) < count:
        p = rng.uniform(lo, hi)
        if np.min(np.linalg.norm(atoms - p, axis=1)) >= 1.02 * ANGSTROM:
            out.append(p)
    return np.array(out)


def variable(*names):
    get = psi4.core.variable if hasattr(psi4.core, "variable") else psi4.core.get_variable
    for name in names:
        if psi4.core.has_variable(name):
            return get(name)
    raise KeyError(names)


def far_field(wfn, mol):
    psi4.oeprop(wfn, "DIPOLE", "QUADRUPOLE")
    au_debye = psi4.constants.dipmom_au2debye
    dip = np.array([variable("CURRENT DIPOLE " + c, "DIPOLE " + c) for c in "XYZ"]) / au_debye
    quad = np.zeros((3, 3))
    for i, a in enumerate("XYZ"):
        for j, b in enumerate("XYZ"):
            key = a + b if i <= j else b + a
            quad[i, j] = variable("CURRENT QUADRUPOLE " + key, " QUADRUPOLE " + key) / (
                au_debye * psi4.constants.bohr2angstroms)
    charge = MOLS[mol][1]
    dirs = np.array([[1, 0, 0], [0, 1, 0], [0, 0, 1], [-1, 0, 0], [0, -1, 0], [0, 0, -1],
                     [1, 1, 1], [-1, 2, 0.5]], dtype=float)
    dirs /= np.linalg.norm(dirs, axis=1)[:, None]
    pts = 40.0 * dirs
    vals = []
    for R in pts:
        r = np.linalg.norm(R)
        v = charge / r + dip @ R / r ** 3
        v += 0.5 * sum(quad[i, j] * (3 * R[i] * R[j] - (r * r if i == j else 0.0)) for i in range(3) for j in range(3)) / r ** 5
        vals.append(v)
    return pts, np.array(vals)


def polarisation(wfn, mol, pts):
    C = np.asarray(wfn.Ca())
    eps = np.asarray(wfn.epsilon_a())
    nocc = wfn.nalpha()
    D = np.asarray(wfn.Da()) + np.asarray(wfn.Db())
    atoms = MOLS[mol][0]
    out = []
    for Q in pts:
        ext = psi4.core.ExternalPotential()
        ext.addCharge(1.0, float(Q[0]), float(Q[1]), float(Q[2]))
        V = np.asarray(ext.computePotentialMatrix(wfn.basisset()))
        # The charge's coordinates are bohr: its matrix gives back the electronic potential.
        nuclear = sum(z / np.linalg.norm(np.array(a) - Q) for z, *a in atoms)
        check = nuclear + np.sum(D * V)
        esp, _ = grid(wfn, Q.reshape(1, 3))
        assert abs(check - esp[0]) < 1e-8, (check, esp[0])
        A = C[:, :nocc].T @ V @ C[:, nocc:]
        denom = eps[:nocc, None] - eps[None, nocc:]
        out.append(2.0 * np.sum(A * A / denom))
    return np.array(out)


def arr(name, values, per_line=4):
    vals = list(np.asarray(values).reshape(-1))
    body = ",\n".join("    " + ", ".join("%.17e" % v for v in vals[i:i + per_line]) for i in range(0, len(vals), per_line))
    return "inline const std::vector<double> %s = {\n%s};\n" % (name, body)


def main():
    out = ["// Generated by tests/reference/graphics/psi4_potential_reference.py (psi4 %s, GRID_ESP/GRID_FIELD,"
           " ExternalPotential; our basis, bohr, c1, scf_type pk, e_convergence 1e-12, d_convergence 1e-10); do not edit."
           % psi4.__version__, "#pragma once", "#include <vector>", "namespace qv::graphics::potential::reference {"]
    h = 0.05
    for seed, (tag, mol, basis, pure) in enumerate(CASES):
        wfn = scf(mol, basis, pure)
        pts = points(mol, 40, 1000 + seed)
        esp, _ = grid(wfn, pts)
        out.append(arr("kPoints%s" % tag, pts, 3))
        out.append(arr("kEsp%s" % tag, esp))
        if mol == "hydroxyl":
            # The same points turned by 90 degrees about the bond: which of the two degenerate pi
            # orbitals holds the hole is the SCF's choice, and the average over both is not.
            turned, _ = grid(wfn, np.column_stack([-pts[:, 1], pts[:, 0], pts[:, 2]]))
            out.append(arr("kEspTurned%s" % tag, turned))
        if tag in ("Water631gs", "Hydroxide631pgs"):
            fp, fv = far_field(wfn, mol)
            out.append(arr("kFarPoints%s" % tag, fp, 3))
            out.append(arr("kFarMultipole%s" % tag, fv))
            gp = pts[:8]
            shifted = np.concatenate([gp, gp + [h, 0, 0], gp + [0, h, 0], gp + [0, 0, h]])
            gesp, gfield = grid(wfn, shifted)
            out.append(arr("kGradPoints%s" % tag, gp, 3))
            out.append("// potential at the points, then shifted by h along x, y, z; field at the points")
            out.append(arr("kGradEsp%s" % tag, gesp))
            out.append(arr("kGradField%s" % tag, gfield[:8], 3))
        if tag == "Water631gs":
            # A regular grid for the volume request: x fastest, then y, then z.
            origin, step, n = np.array([-3.5, -3.5, -3.3]), 1.4, 6
            grid_pts = np.array([origin + step * np.array([i, j, k]) for k in range(n) for j in range(n) for i in range(n)])
            vol, _ = grid(wfn, grid_pts)
            out.append(arr("kVolumeOrigin%s" % tag, origin, 3))
            out.append("inline constexpr double kVolumeStep%s = %r;" % (tag, step))
            out.append("inline constexpr int kVolumeCount%s = %d;" % (tag, n))
            out.append(arr("kVolumeEsp%s" % tag, vol))
        if tag in ("Water631gs", "Formaldehyde631gs", "Water631gsPure"):
            out.append(arr("kPolarisation%s" % tag, polarisation(wfn, mol, pts[:6])))
    out.append("}  // namespace qv::graphics::potential::reference")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
