#!/usr/bin/python3
# psi4 run directly on the two minima the HCN-HNC reaction path of tests/e2e/engines leads to:
# HCN and HNC optimised at HF/3-21G in our own basis (qv_scf_basis_export). Writes
# tests/e2e/engines/reaction_path_minima.inc: the energies and geometries (bohr).
# Run from the repository root after building:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/engines/reaction_path_minima.py <build dir>
# Settings: scf_type pk, guess core, e_convergence 1e-10, d_convergence 1e-8, g_convergence
# gau_tight.
import os
import subprocess
import sys

import psi4

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
EXPORT = os.path.join(BUILD, "backend/abinitio/scf/engine/tests/qv_scf_basis_export")
# Angstrom: C, N, H.
MINIMA = [("HCN", [(0.0, 0.0, 0.0), (1.14, 0.0, 0.0), (-1.06, 0.0, 0.0)]),
          ("HNC", [(0.0, 0.0, 0.0), (1.17, 0.0, 0.0), (2.17, 0.0, 0.0)])]

psi4.core.be_quiet()
psi4.set_num_threads(2)
rows = ["// psi4 1.3.2 run directly (tests/reference/engines/reaction_path_minima.py): HF/3-21G (our basis), pk,",
        "// guess core, e/d_convergence 1e-10/1e-8, gau_tight; atoms C, N, H."]
block = subprocess.run([EXPORT, "3-21G", "6", "7", "1"], check=True, capture_output=True, text=True).stdout
for name, atoms in MINIMA:
    psi4.core.clean()
    psi4.core.clean_options()
    mol = psi4.geometry("\n".join(["nocom", "noreorient", "0 1"] +
                                  ["%s %.6f %.6f %.6f" % (s, *xyz) for s, xyz in zip("CNH", atoms)]))
    psi4.basis_helper(block, name="qvown")
    psi4.set_options({"puream": block.startswith("spherical"), "scf_type": "pk", "guess": "core",
                      "e_convergence": 1e-10, "d_convergence": 1e-8, "g_convergence": "gau_tight"})
    e = psi4.optimize("scf", molecule=mol)
    xyz = [x for row in mol.geometry().np for x in row]
    rows.append('{"%s", %.10f, {%s}},' % (name, e, ", ".join("%.8f" % x for x in xyz)))
with open("tests/e2e/engines/reaction_path_minima.inc", "w") as f:
    f.write("\n".join(rows) + "\n")
