#!/usr/bin/python3
# Constrained minima of the constrained optimisation tests from psi4 (optking with fixed_distance
# and fixed_bend, which drive the coordinate to the value given, and frozen_dihedral from a start
# already at its target), on our own basis
# exported as a psi4 basis block (qv_scf_basis_export). Settings as psi4_optimisations.py beside
# this file: angstrom starts, nocom, noreorient, symmetry c1, scf_type pk, e/d_convergence 1e-10,
# g_convergence gau_verytight (gau_tight for ethane, where optking does not converge tighter with a
# frozen dihedral in 100 cycles).
# The MP2 case: frozen core, mp2_type conv, gradients by psi4's finite differences of energies.
# Run with Debian's interpreter from the repository root, after building the exporter:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/opt/psi4_constrained_optimisations.py <build dir>
# With "--steps NAME ..." after the build dir: psi4's gradient count to its default convergence.
import importlib.machinery
import importlib.util
import math
import os
import sys

import numpy as np
import psi4

HERE = os.path.dirname(os.path.abspath(__file__))
loader = importlib.machinery.SourceFileLoader("plain", os.path.join(HERE, "psi4_optimisations.py"))
spec = importlib.util.spec_from_loader("plain", loader)
plain = importlib.util.module_from_spec(spec)
loader.exec_module(plain)


def methyl(phi, z):
    return (1, math.cos(math.radians(phi)), math.sin(math.radians(phi)), z)


# Ethane in D3 with the H3-C1-C2-H6 dihedral at -30 degrees (our job starts at -40: the lower methyl
# turned 20 degrees from staggered; optking's fixed_dihedral does not converge from there). The
# minimum keeps only a C2 axis.
plain.MOLS["ethane_d3"] = [(6, 0.0, 0.0, 0.78), (6, 0.0, 0.0, -0.78), methyl(0, 1.15), methyl(120, 1.15),
                           methyl(240, 1.15), methyl(30, -1.15), methyl(150, -1.15), methyl(270, -1.15)]

# Ammonia a little off C3v (the job's start, H3 turned by 0.0003 A) and hypofluorous acid (Cs).
plain.MOLS["ammonia_near_c3v"] = [(7, 0.0, 0.0, 0.10), (1, 0.98, 0.0, -0.30), (1, -0.49, 0.849005, -0.30),
                                  (1, -0.49, -0.848705, -0.30)]
plain.SYM[9] = "F"
plain.MOLS["hof"] = [(8, 0.0, 0.0, 0.0), (1, 0.95, 0.0, 0.0), (9, -0.35, 1.35, 0.0)]

# name, molecule, option, value; atoms numbered from 1, Angstrom and degrees.
CASES = [
    ("opt_ammonia_fixed_nh", "ammonia_near_c3v", "fixed_distance", "1 2 1.00 1 3 1.00 1 4 1.00"),
    ("opt_ammonia_bend_100", "ammonia", "fixed_bend", "2 1 3 100.0 2 1 4 100.0 3 1 4 100.0"),
    ("opt_hof_fixed_oh", "hof", "fixed_distance", "1 2 1.00"),
    ("opt_water_fixed_oh", "water", "fixed_distance", "1 2 1.00 1 3 1.00"),
    ("opt_water_bend_120", "water", "fixed_bend", "2 1 3 120.0"),
    ("opt_ethane_torsion_30", "ethane_d3", "frozen_dihedral", "3 1 2 6"),
    ("opt_water_mp2_bend_numerical", "water", "fixed_bend", "2 1 3 120.0"),
]


def dihedral(x, a, b, c, d):
    # Our convention: looking from b to c, positive turns b-a clockwise onto c-d.
    u = np.cross(x[a] - x[b], x[c] - x[b])
    w = np.cross(x[d] - x[c], x[c] - x[b])
    v = math.degrees(math.acos(np.dot(u, w) / np.linalg.norm(u) / np.linalg.norm(w)))
    return v if np.dot(np.cross(u, w), x[c] - x[b]) >= 0 else -v


def run(name, mol, option, value):
    m = plain.setup(mol, "3-21G")
    psi4.set_options({option: value})
    if option == "frozen_dihedral":
        psi4.set_options({"g_convergence": "gau_tight", "geom_maxiter": 300})
    if "mp2" in name:
        psi4.set_options({"mp2_type": "conv", "freeze_core": True})
        e = psi4.optimize("mp2", molecule=m, dertype="energy")
        return e, np.asarray(m.geometry()) * psi4.constants.bohr2angstroms
    e = psi4.optimize("scf", molecule=m)
    return e, np.asarray(m.geometry()) * psi4.constants.bohr2angstroms


def steps(name, mol, option, value):
    """psi4's gradients to its default convergence (qchem) from the same start: the count the
    tests bound our cycles by."""
    m = plain.setup(mol, "3-21G")
    psi4.set_options({option: value, "g_convergence": "qchem"})
    e, history = psi4.optimize("scf", molecule=m, return_history=True)
    return len(history["energy"]), e


if __name__ == "__main__":
    psi4.core.be_quiet()
    if len(sys.argv) > 2 and sys.argv[2] == "--steps":
        # Gradient counts of the symmetric constrained decks at psi4's default convergence.
        for name, mol, option, value in CASES:
            if name in sys.argv[3:]:
                n, e = steps(name, mol, option, value)
                print("%s: %d gradients, %.10f" % (name, n, e), flush=True)
        sys.exit(0)
    only = sys.argv[2:]
    for name, mol, option, value in CASES:
        if only and name not in only:
            continue
        e, xyz = run(name, mol, option, value)
        if option == "frozen_dihedral":
            assert abs(dihedral(xyz, 2, 0, 1, 5) + 30.0) < 0.01
        print('{"%s", %.10f, {%s}},' % (name, e, ", ".join("%.6f" % v for v in xyz.ravel())), flush=True)
