#!/usr/bin/python3
# psi4 energies of the QM/MM water job tests/e2e/abinitio/qmmm_water.qmol_Fld: its quantum water
# (the first three atoms) alone and in the field of the other eight waters, whose charges are
# RDKit's MMFF94 partial charges at the input coordinates (an ExternalPotential in bohr, no
# cut-off: the mechanics defaults put both radii far beyond the box). The nuclei go to bohr as
# our deck reader takes them (x 1.8897259885789233), the charges as the QM/MM loop does
# (/ 0.5291769937761905). Our 6-31G* comes from qv_scf_basis_export (Cartesian d).
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/qmmm/psi4_qmmm_water.py <build dir>
# Settings: bohr, nocom, noreorient, symmetry c1, scf_type pk, guess core, e_convergence 1e-12,
# d_convergence 1e-10. Prints the values for qmmm_water_job_test.cpp.
import os
import subprocess
import sys

import psi4
from rdkit import Chem
from rdkit.Chem import AllChem

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
DECK = "tests/e2e/abinitio/qmmm_water.qmol_Fld/input"
DECK_BOHR = 1.8897259885789233
LOOP_ANGSTROM = 0.5291769937761905

lines = open(DECK).read().splitlines()
atoms, bonds, part = [], [], "atoms"
for line in lines[3:]:
    w = line.split()
    if not w:
        continue
    if w[0] == "END":
        part = None
        continue
    if w[0] == "BONDS":
        part = "bonds"
        continue
    if part == "atoms":
        atoms.append((w[0], float(w[1]), float(w[2]), float(w[3])))
    elif part == "bonds":
        bonds.append((int(w[0]) - 1, int(w[1]) - 1))

# RDKit's MMFF94 charges of the surroundings at the input coordinates.
rw = Chem.RWMol()
for sym, *_ in atoms[3:]:
    rw.AddAtom(Chem.Atom(sym))
for a, b in bonds:
    if a >= 3 and b >= 3:
        rw.AddBond(a - 3, b - 3, Chem.BondType.SINGLE)
mol = rw.GetMol()
Chem.SanitizeMol(mol)
props = AllChem.MMFFGetMoleculeProperties(mol)
charges = [props.GetMMFFPartialCharge(i) for i in range(mol.GetNumAtoms())]


def energy(points):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_memory("1 GB")
    psi4.core.be_quiet()
    geom = ["units bohr", "nocom", "noreorient", "symmetry c1", "0 1"]
    geom += ["%s %.12f %.12f %.12f" % (s, x * DECK_BOHR, y * DECK_BOHR, z * DECK_BOHR) for s, x, y, z in atoms[:3]]
    psi4.geometry("\n".join(geom))
    basis = subprocess.run([EXPORT, "6-31G*", "8", "1"], check=True, capture_output=True, text=True).stdout
    psi4.basis_helper(basis, name="qvown")
    psi4.set_options({"puream": basis.startswith("spherical"), "scf_type": "pk", "reference": "rhf",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "guess": "core"})
    if points:
        extern = psi4.core.ExternalPotential()
        for q, x, y, z in points:
            extern.addCharge(q, x, y, z)
        psi4.core.set_global_option_python("EXTERN", extern)
    e = psi4.energy("scf")
    psi4.core.set_global_option_python("EXTERN", None)
    return e


points = [(q, x / LOOP_ANGSTROM, y / LOOP_ANGSTROM, z / LOOP_ANGSTROM) for q, (_, x, y, z) in zip(charges, atoms[3:])]
print("// psi4 1.3.2: RHF, our 6-31G* (Cartesian d), c1, pk, e/d_convergence 1e-12/1e-10; RDKit MMFF94 charges;")
print("// tests/reference/qmmm/psi4_qmmm_water.py")
print("// MMFF94 charges: " + " ".join("%.4f" % q for q in charges[:3]))
print("constexpr double kPsi4WaterVacuum = %.10f;" % energy([]))
print("constexpr double kPsi4WaterInWaters = %.10f;" % energy(points))
