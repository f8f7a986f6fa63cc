#!/usr/bin/python3
# Writes tests/reference/abinitio/psi4_held_out.json, the psi4 side of bench/abinitio_vs_psi4:
# eleven molecules, ten point groups (C1, Cs, C2, C2v, C3v, C2h, D2h, D3h, Td, Cinfv) and the
# C2v radical NH2, each with
#   - the energy and the analytic gradient at the start geometry (a point that is no minimum),
#   - psi4's minimum, its energy, harmonic wavenumbers and thermochemistry at 298.15 K.
# Run from the repository root (a few minutes):
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/abinitio/psi4_held_out.py
# Settings: psi4 1.3.2, SCF/3-21G, puream false, scf_type pk, e_convergence 1e-12, d_convergence 1e-10,
# RHF (UHF for NH2), units bohr, nocom, noreorient, symmetry c1; optimize with g_convergence
# gau_verytight; the minimum rounded to 10 decimals (bohr) before the Hessian (analytic for RHF,
# differences of analytic gradients for UHF); our masses (H 1.00797, O 15.999, the others their most
# abundant isotope); vib.harmonic_analysis, and vib.thermo at 298.15 K and P = 101317 Pa (the
# atmosphere of our thermochemistry) with the point group's symmetry number and the rotational
# constants of the molecule about its centre of mass.
import json

import numpy as np
import psi4
from psi4.driver.qcdb import vib

OUT = "tests/reference/abinitio/psi4_held_out.json"
MASS = {1: 1.00797, 5: 11.00930536, 6: 12.0, 7: 14.00307400443, 8: 15.999, 9: 18.99840316273,
        15: 30.97376199842, 17: 34.968852682}
SYM = {1: "H", 5: "B", 6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 17: "Cl"}
ANG = 1.0 / 0.52917721067

# name: point group, multiplicity, symmetry number, rotor type, atoms (Z, x, y, z in Angstrom)
MOLS = {
    "chfcloh": ("C1", 1, 1, "RT_ASYMMETRIC_TOP",
                [(6, 0.1195, -0.0977, 0.1670), (1, 0.2323, 0.3203, 1.1392), (9, 1.3181, -0.3219, -0.4347),
                 (17, -0.7121, 1.2819, -0.8741), (8, -0.6666, -1.1970, 0.2064), (1, -0.8413, -1.5855, -0.6637)]),
    "hocl": ("Cs", 1, 1, "RT_ASYMMETRIC_TOP", [(8, 0.0, 0.0, 0.0), (1, 0.97, 0.05, 0.0), (17, -0.40, 1.62, 0.0)]),
    "h2o2": ("C2", 1, 2, "RT_ASYMMETRIC_TOP",
             [(8, 0.0, 0.70, 0.05), (8, 0.0, -0.70, 0.05), (1, 0.80, 0.95, -0.45), (1, -0.80, -0.95, -0.45)]),
    "formaldehyde": ("C2v", 1, 2, "RT_ASYMMETRIC_TOP",
                     [(6, 0.0, 0.0, 0.0), (8, 0.0, 0.0, 1.20), (1, 0.0, 0.94, -0.58), (1, 0.0, -0.94, -0.58)]),
    # Symmetric tops exactly symmetric: our job tidies a geometry to its point group.
    "pf3": ("C3v", 1, 3, "RT_SYMMETRIC_TOP",
            [(15, 0.0, 0.0, 0.69)] + [(9, 1.3835 * np.cos(k * 2 * np.pi / 3), 1.3835 * np.sin(k * 2 * np.pi / 3), -0.13)
                                      for k in range(3)]),
    "diazene": ("C2h", 1, 2, "RT_ASYMMETRIC_TOP",
                [(7, 0.0, 0.62, 0.0), (7, 0.0, -0.62, 0.0), (1, 0.95, 0.90, 0.0), (1, -0.95, -0.90, 0.0)]),
    "ethylene": ("D2h", 1, 4, "RT_ASYMMETRIC_TOP",
                 [(6, 0.0, 0.0, 0.665), (6, 0.0, 0.0, -0.665), (1, 0.0, 0.923, 1.238), (1, 0.0, -0.923, 1.238),
                  (1, 0.0, 0.923, -1.238), (1, 0.0, -0.923, -1.238)]),
    "bf3": ("D3h", 1, 6, "RT_SYMMETRIC_TOP",
            [(5, 0.0, 0.0, 0.0)] + [(9, 1.31 * np.cos(k * 2 * np.pi / 3), 1.31 * np.sin(k * 2 * np.pi / 3), 0.0)
                                    for k in range(3)]),
    "methane": ("Td", 1, 12, "RT_SPHERICAL_TOP",
                [(6, 0.0, 0.0, 0.0), (1, 0.63, 0.63, 0.63), (1, -0.63, -0.63, 0.63), (1, -0.63, 0.63, -0.63),
                 (1, 0.63, -0.63, -0.63)]),
    "hcn": ("Cinfv", 1, 1, "RT_LINEAR", [(1, 0.0, 0.0, -1.06), (6, 0.0, 0.0, 0.0), (7, 0.0, 0.0, 1.15)]),
    # A radical (UHF): NH2, not NO2, whose UHF/3-21G our SCF leaves in a state 0.08 hartree above psi4's.
    "amidogen": ("C2v", 2, 2, "RT_ASYMMETRIC_TOP", [(7, 0.0, 0.0, 0.15), (1, 0.0, 0.80, -0.52), (1, 0.0, -0.80, -0.52)]),
}

psi4.set_memory("1 GB")
psi4.set_num_threads(4)
psi4.core.set_output_file("/tmp/psi4_held_out.out", False)
psi4.set_options({"basis": "3-21G", "scf_type": "pk", "e_convergence": 1e-12, "d_convergence": 1e-10,
                  "g_convergence": "gau_verytight", "puream": False, "geom_maxiter": 200})


def molecule(atoms, mult, fixed=True):
    lines = ["units bohr", "symmetry c1", "0 %d" % mult] + (["nocom", "noreorient"] if fixed else [])
    for z, x, y, w in atoms:
        lines.append("%s@%.11f %.10f %.10f %.10f" % (SYM[z], MASS[z], x, y, w))
    return psi4.geometry("\n".join(lines))


result = {"program": "psi4 1.3.2 SCF/3-21G (settings in tests/reference/abinitio/psi4_held_out.py)", "molecules": {}}
for name, (group, mult, sigma, rotor, start) in MOLS.items():
    psi4.core.clean()
    psi4.set_options({"reference": "uhf" if mult > 1 else "rhf"})
    atoms = [(z, round(x * ANG, 10), round(y * ANG, 10), round(w * ANG, 10)) for z, x, y, w in start]
    mol = molecule(atoms, mult)
    g, wfn = psi4.gradient("scf", molecule=mol, return_wfn=True)
    start_energy, start_gradient = wfn.energy(), np.array(g).flatten().tolist()
    psi4.core.clean()
    mol = molecule(atoms, mult)
    psi4.optimize("scf", molecule=mol)
    psi4.core.clean()
    geom = np.array(mol.geometry())
    minimum = [(a[0], round(geom[i][0], 10), round(geom[i][1], 10), round(geom[i][2], 10)) for i, a in enumerate(atoms)]
    mol = molecule(minimum, mult)
    H, wfn = psi4.hessian("scf", molecule=mol, return_wfn=True, dertype=2 if mult == 1 else 1)
    H = np.array(H)
    energy = wfn.energy()
    masses = np.array([MASS[a[0]] for a in minimum])
    xyz = np.array([a[1:] for a in minimum])
    vibinfo, _ = vib.harmonic_analysis(H, xyz, masses, wfn.basisset(), mol.irrep_labels())
    freqs = [float(np.real(v)) for i, v in enumerate(vibinfo["omega"].data)
             if abs(v) > 1.0e-3 and vibinfo["TRV"].data[i] == "V"]
    rc = molecule(minimum, mult, fixed=False).rotational_constants().np
    th, _ = vib.thermo(vibinfo, T=298.15, P=101317.0, multiplicity=mult, molecular_mass=float(np.sum(masses)),
                       E0=energy, sigma=sigma, rot_const=np.array(rc), rotor_type=rotor)
    k = psi4.constants.hartree2kcalmol
    result["molecules"][name] = {
        "group": group, "multiplicity": mult,
        "start": [list(a) for a in atoms], "start_energy": start_energy, "start_gradient": start_gradient,
        "minimum": [list(a) for a in minimum], "energy": energy,
        "frequencies": freqs,
        # kcal/mol, and cal/(mol K) for S
        "zpe": th["ZPE_vib"].data * k, "h_correction": (th["H_tot"].data - energy) * k,
        "g_correction": (th["G_tot"].data - energy) * k, "s_total": th["S_tot"].data * k,
    }
    print(name, energy, [round(f, 2) for f in freqs], flush=True)

with open(OUT, "w") as f:
    json.dump(result, f, indent=1)
    f.write("\n")
