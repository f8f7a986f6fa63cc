#!/usr/bin/python3
# Writes the vibrational fixtures of the properties back end from psi4 1.3.2:
#   backend/property/tests/fixtures/<name>.qmol_Fld/archive   geometry (bohr), energies, Hessian
#   backend/property/tests/psi4_vib_reference.inc              dipole derivatives, psi4's wavenumbers,
#                                                              IR intensities, rotational constants and thermo
# Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/psi4_frequencies.py
# Settings: SCF/3-21G (psi4's 3-21G; the analysis reads only geometry and Hessian), units bohr, nocom,
# noreorient, symmetry c1, scf_type pk, e_convergence 1e-12, d_convergence 1e-10, optimiser g_convergence
# gau_verytight; our masses (H 1.00797, C 12.0, O 15.999, N its most abundant isotope); the geometry is
# rounded to the archive's 7 decimals before the Hessian (UHF: by differences of analytic gradients); dipole derivatives by central differences of
# the SCF dipole (step 0.001 bohr); thermo by psi4's qcdb.vib.thermo at P = 101317 Pa with the
# symmetry number of the point group and the rotational constants of the molecule moved to its centre of mass.
import os

import numpy as np
import psi4
from psi4.driver.qcdb import vib

OUT_DIR = "backend/property/tests/fixtures"
INC = "backend/property/tests/psi4_vib_reference.inc"
MASS = {1: 1.00797, 6: 12.0, 7: 14.00307400443, 8: 15.999}
SYM = {1: "H", 6: "C", 7: "N", 8: "O"}
ANG = 1.0 / 0.52917721067

# name: (atoms (Z, x, y, z in bohr), multiplicity, sigma, rotor type, optimise)
r = 1.0 * ANG
MOLS = {
    "water": ([(8, 0.0, 0.0, 0.22), (1, 0.0, 1.43, -0.89), (1, 0.0, -1.43, -0.89)], 1, 2, "RT_ASYMMETRIC_TOP", True),
    "ammonia": ([(7, 0.0, 0.0, 0.2), (1, 0.0, 1.77, -0.47), (1, 1.533, -0.885, -0.47), (1, -1.533, -0.885, -0.47)],
                1, 3, "RT_SYMMETRIC_TOP", True),
    "methane": ([(6, 0.0, 0.0, 0.0), (1, 1.19, 1.19, 1.19), (1, -1.19, -1.19, 1.19), (1, -1.19, 1.19, -1.19),
                 (1, 1.19, -1.19, -1.19)], 1, 12, "RT_SPHERICAL_TOP", True),
    "co2": ([(6, 0.0, 0.0, 0.0), (8, 0.0, 0.0, 2.19), (8, 0.0, 0.0, -2.19)], 1, 2, "RT_LINEAR", True),
    "planar_ammonia": ([(7, 0.0, 0.0, 0.0), (1, 0.0, 1.88, 0.0), (1, 0.94 * 3 ** 0.5, -0.94, 0.0),
                        (1, -0.94 * 3 ** 0.5, -0.94, 0.0)],
                       1, 6, "RT_SYMMETRIC_TOP", False),
    "amidogen": ([(7, 0.0, 0.0, 0.28), (1, 0.0, 1.52, -0.98), (1, 0.0, -1.52, -0.98)], 2, 2, "RT_ASYMMETRIC_TOP",
                 True),
    "benzene": ([(6, 0.0, 2.64 * np.cos(k * np.pi / 3), 2.64 * np.sin(k * np.pi / 3)) for k in range(6)] +
                [(1, 0.0, 4.68 * np.cos(k * np.pi / 3), 4.68 * np.sin(k * np.pi / 3)) for k in range(6)],
                1, 12, "RT_SYMMETRIC_TOP", True),
}

psi4.set_memory("1 GB")
psi4.core.set_output_file("/tmp/psi4_property_freq.out", False)
psi4.set_options({"basis": "3-21G", "scf_type": "pk", "e_convergence": 1e-12, "d_convergence": 1e-10,
                  "g_convergence": "gau_verytight", "puream": False})


def molecule(atoms, mult, fixed=True):
    lines = ["units bohr", "symmetry c1", "0 %d" % mult] + (["nocom", "noreorient"] if fixed else [])
    for z, x, y, w in atoms:
        lines.append("%s@%.11f %.10f %.10f %.10f" % (SYM[z], MASS[z], x, y, w))
    return psi4.geometry("\n".join(lines))


def e19(v):
    return "%19.10E" % v


def write_archive(name, atoms, mult, energy, hess, open_shell):
    d = os.path.join(OUT_DIR, name + ".qmol_Fld")
    os.makedirs(d, exist_ok=True)
    n = 3 * len(atoms)
    method = "UHF     " if open_shell else "RHF     "
    with open(os.path.join(d, "archive"), "w") as f:
        f.write("%-79s\n" % ("psi4 1.3.2 SCF/3-21G Hessian of " + name))
        f.write("%-79s\n" % "")
        f.write("".join("%4d" % v for v in (len(atoms), 0, 0, 0, 0, mult, 0, 0)))
        f.write(" %-8s %-15s %-8s %-4s %-3s\n" % (method, "3-21G", "NOOPT", "FREQ", "C1"))
        f.write("GEOMETRY\n")
        for z, x, y, w in atoms:
            f.write("%3d%14.7f%14.7f%14.7f\n" % (z, x, y, w))
        f.write("ENERGY  \n" + e19(energy) + e19(0.0) + "\n")
        f.write("HESSIAN   %-15s\n%4d\n" % ("3-21G", n))
        for i in range(n):
            row = [hess[i, j] for j in range(i + 1)]
            for k in range(0, len(row), 4):
                f.write("".join(e19(v) for v in row[k:k + 4]) + "\n")


def dipole_derivatives(atoms, mult, ref):
    h = 0.001
    n = 3 * len(atoms)
    D = np.zeros((n, 3))
    for k in range(n):
        mu = []
        for s in (1, -1):
            moved = [list(a) for a in atoms]
            moved[k // 3][1 + k % 3] += s * h
            molecule(moved, mult)
            psi4.energy("scf")
            psi4.core.clean()
            mu.append(np.array([psi4.variable("SCF DIPOLE " + c) for c in "XYZ"]) /
                      psi4.constants.dipmom_au2debye)
        D[k] = (mu[0] - mu[1]) / (2 * h)
    return D


out = ["// Written by tests/reference/property/psi4_frequencies.py (psi4 1.3.2 SCF/3-21G, settings there)."]
for name, (atoms, mult, sigma, rotor, optimise) in MOLS.items():
    psi4.core.clean()
    ref = "uhf" if mult > 1 else "rhf"
    psi4.set_options({"reference": ref})
    mol = molecule(atoms, mult)
    if optimise:
        psi4.optimize("scf", molecule=mol)
        psi4.core.clean()
        geom = np.array(mol.geometry())
        atoms = [(a[0], *geom[i]) for i, a in enumerate(atoms)]
    atoms = [(a[0], round(a[1], 7), round(a[2], 7), round(a[3], 7)) for a in atoms]
    mol = molecule(atoms, mult)
    # psi4 has analytic Hessians of RHF only: UHF by differences of analytic gradients
    H, wfn = psi4.hessian("scf", molecule=mol, return_wfn=True, dertype=2 if mult == 1 else 1)
    H = np.array(H)
    energy = wfn.energy()
    D = dipole_derivatives(atoms, mult, ref)
    mol = molecule(atoms, mult)
    masses = np.array([MASS[a[0]] for a in atoms])
    geom = np.array([a[1:] for a in atoms])
    vibinfo, _ = vib.harmonic_analysis(H, geom, masses, wfn.basisset(), mol.irrep_labels(), dipder=D.T)
    write_archive(name, atoms, mult, energy, H, mult > 1)
    freqs = [float(np.real(v)) if np.isreal(v) else -float(np.abs(v)) for v in vibinfo["omega"].data]
    ir = list(vibinfo["IR_intensity"].data) if "IR_intensity" in vibinfo else []
    keep = [i for i, v in enumerate(vibinfo["omega"].data) if abs(v) > 1.0e-3 and
            vibinfo["TRV"].data[i] == "V"]
    # psi4 1.3.2 takes the moments about the origin, not the centre of mass: a free copy for them.
    rc = molecule(atoms, mult, fixed=False).rotational_constants().np  # cm-1
    mol = molecule(atoms, mult)
    cases = []
    for T, P in ((298.15, 101317.0), (500.0, 2 * 101317.0)):
        th, _ = vib.thermo(vibinfo, T=T, P=P, multiplicity=mult, molecular_mass=float(np.sum(masses)), E0=energy,
                           sigma=sigma, rot_const=np.array(rc), rotor_type=rotor)
        cases.append(th)
    out.append("const Psi4Vib k_%s = {" % name)
    out.append("  \"%s.qmol_Fld\", %d," % (name, mult))
    out.append("  {%s}," % ", ".join("%.6f" % freqs[i] for i in keep))
    out.append("  {%s}," % ", ".join("%.6f" % ir[i] for i in keep) if ir else "  {},")
    out.append("  {%s}," % ", ".join("%.10e" % v for v in rc))
    out.append("  {%s}," % ", ".join("%.12e" % v for v in D.flatten()))
    for th in cases:
        # Eh -> kcal/mol; mEh/K -> cal/(mol K)
        k = psi4.constants.hartree2kcalmol
        vals = [th["ZPE_vib"].data * k, th["H_tot"].data * k - energy * k,
                th["G_tot"].data * k - energy * k, th["S_tot"].data * k,
                th["Cv_tot"].data * k, th["S_elec"].data * k]
        out.append("  {%s}," % ", ".join("%.8f" % v for v in vals))
    out.append("};")
    print(name, [round(freqs[i], 2) for i in keep], flush=True)

with open(INC, "w") as f:
    f.write("\n".join(out) + "\n")
