#!/usr/bin/env python3
"""Van der Waals energy of a methane dimer with the parm99 CT and HC values, from OpenMM.

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/amber/methane_dimer_openmm.py
(Debian python3-simtk 7.7.0, Reference platform). NonbondedForce without cut-off and without
charges; sigma = 2 R* / 2^(1/6) per atom (R* and epsilon from data/params/params.AMBER99's VDW
section: CT 1.908 / 0.1094, HC 1.487 / 0.0157), Lorentz-Berthelot combination; the pairs inside a
molecule are excluded, so only the 25 pairs between the molecules count. kcal/mol.
"""
import openmm as mm
from openmm import unit

A = [(0.0, 0.0, 0.0), (0.63, 0.63, 0.63), (-0.63, -0.63, 0.63), (-0.63, 0.63, -0.63), (0.63, -0.63, -0.63)]
B = [(x + 3.6, y + 0.4, z - 0.2) for x, y, z in A]
TYPES = [("CT", 1.908, 0.1094)] + [("HC", 1.487, 0.0157)] * 4
system = mm.System()
nb = mm.NonbondedForce()
nb.setNonbondedMethod(mm.NonbondedForce.NoCutoff)
for _ in range(2):
    for name, rstar, eps in TYPES:
        system.addParticle(1.0)
        nb.addParticle(0.0, 2 * rstar / 2 ** (1 / 6) * 0.1, eps * 4.184)
for m in range(2):
    for i in range(5):
        for j in range(i + 1, 5):
            nb.addException(5 * m + i, 5 * m + j, 0.0, 0.1, 0.0)
system.addForce(nb)
ctx = mm.Context(system, mm.VerletIntegrator(0.001), mm.Platform.getPlatformByName("Reference"))
ctx.setPositions([mm.Vec3(*p) * 0.1 for p in A + B] * unit.nanometer)
e = ctx.getState(getEnergy=True).getPotentialEnergy().value_in_unit(unit.kilocalorie_per_mole)
print("vdw %.12f" % e)
