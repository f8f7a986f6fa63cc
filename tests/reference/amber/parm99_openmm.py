#!/usr/bin/env python3
"""Reference energies of butane and benzene with the parm99 numbers of data/params/params.AMBER99.

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/amber/ethanol_openmm.py
(Debian python3-simtk 7.7.0). Types are the standard AMBER ones (CT/HC; CA/HA); each term takes
the file's rule (exact, else X-j-k-X for torsions; impropers X-X-CA-HA, three per trigonal centre
in the field's atom orders) and OpenMM's own force classes: HarmonicBondForce,
HarmonicAngleForce, PeriodicTorsionForce (group 3: impropers), energies in kcal/mol.
"""
import math
import sys

import openmm as mm
from openmm import unit

PARAMS = sys.argv[1] if len(sys.argv) > 1 else "data/params/params.AMBER99"
BUTANE = (["CT"] * 4 + ["HC"] * 10,
          [(-1.9500, 0.2300, 0.0400), (-0.5100, -0.2700, -0.0300), (0.5000, 0.8500, 0.1200),
           (1.9400, 0.3600, -0.0500), (-2.6400, -0.6100, -0.0500), (-2.1100, 0.7500, 0.9900),
           (-2.1500, 0.9500, -0.7800), (-0.3500, -0.8200, -0.9600), (-0.3200, -0.9600, 0.7800),
           (0.3300, 1.4000, 1.0500), (0.3800, 1.5800, -0.6800), (2.6300, 1.1900, 0.0900),
           (2.1200, -0.0900, -1.0300), (2.1000, -0.4000, 0.7100)],
          [(0, 1), (1, 2), (2, 3), (0, 4), (0, 5), (0, 6), (1, 7), (1, 8), (2, 9), (2, 10), (3, 11), (3, 12),
           (3, 13)])
RING = [(1.40 * math.cos(k * math.pi / 3) + 0.02 * (k % 2), 1.40 * math.sin(k * math.pi / 3), 0.03 * (k % 3 - 1))
        for k in range(6)]
HYD = [(2.49 * math.cos(k * math.pi / 3), 2.47 * math.sin(k * math.pi / 3), 0.10 * (k % 2)) for k in range(6)]
BENZENE = (["CA"] * 6 + ["HA"] * 6, RING + HYD, [(k, (k + 1) % 6) for k in range(6)] + [(k, k + 6) for k in range(6)])


def sections(path):
    out, kind = {}, None
    for line in open(path):
        if line.startswith("$BEGIN"):
            kind = line.split()[1]
            out.setdefault(kind, [])
        elif line.startswith("$END"):
            kind = None
        elif kind and line.strip() and line[0] not in "#*":
            out[kind].append(line)
    return out


def names(line, n):
    text = line.replace("-", " ").split()
    return text[:n], text[n:]


def evaluate(s, TYPES, XYZ, BONDS):
    bond, ang, tor = {}, {}, {}
    for l in s["BOND"]:
        t, w = names(l, 2)
        bond[tuple(sorted(t))] = (float(w[0]), float(w[1]))
    for l in s["ANG"]:
        t, w = names(l, 3)
        ang[(min(t[0], t[2]), t[1], max(t[0], t[2]))] = (float(w[0]), float(w[1]))
    for l in s["TOR"]:
        t, w = names(l, 4)
        key = tuple(t)
        tor.setdefault(key, []).append((int(w[0]), float(w[1]), float(w[2]), abs(int(float(w[3])))))
    nb = {i: set() for i in range(len(TYPES))}
    for a, b in BONDS:
        nb[a].add(b)
        nb[b].add(a)
    system = mm.System()
    for _ in TYPES:
        system.addParticle(1.0)
    fb, fa, ft, fi = mm.HarmonicBondForce(), mm.HarmonicAngleForce(), mm.PeriodicTorsionForce(), \
        mm.PeriodicTorsionForce()
    for f, g in ((fb, 0), (fa, 1), (ft, 2), (fi, 3)):
        f.setForceGroup(g)
        system.addForce(f)
    kcal = 4.184
    for a, b in BONDS:
        k, r0 = bond[tuple(sorted((TYPES[a], TYPES[b])))]
        fb.addBond(a, b, r0 * 0.1, 2 * k * kcal * 100)
    for c in range(len(TYPES)):
        ns = sorted(nb[c])
        for x in range(len(ns)):
            for y in range(x + 1, len(ns)):
                a, b = ns[x], ns[y]
                k, th = ang[(min(TYPES[a], TYPES[b]), TYPES[c], max(TYPES[a], TYPES[b]))]
                fa.addAngle(a, c, b, math.radians(th), 2 * k * kcal)
    constant = 0.0
    for j, k in BONDS:
        for i in nb[j] - {k}:
            for l in nb[k] - {j, i}:
                t = (TYPES[i], TYPES[j], TYPES[k], TYPES[l])
                rule = tor.get(t) or tor.get(t[::-1]) or tor.get(("X", t[1], t[2], "X")) or \
                    tor.get(("X", t[2], t[1], "X"))
                for idivf, pk, phase, pn in rule:
                    ft.addTorsion(i, j, k, l, pn, math.radians(phase), pk / idivf * kcal)
                    # the part the four-coefficient form leaves out
                    if (pn == 2) != (phase >= 179.999):
                        constant += 2 * pk / idivf
    oop = {}
    for l in s["OOP"]:
        t, w = names(l, 4)
        oop[tuple(t)] = float(w[0])
    for c in range(len(TYPES)):
        if len(nb[c]) != 3:
            continue
        P, Q, R = sorted(nb[c])
        v = oop.get(("X", "X", TYPES[c], "HA"))
        if v is None:
            continue
        for a, b, d in ((Q, R, P), (R, P, Q), (P, Q, R)):
            fi.addTorsion(a, b, c, d, 2, math.pi, v * kcal)
    ctx = mm.Context(system, mm.VerletIntegrator(0.001), mm.Platform.getPlatformByName("Reference"))
    ctx.setPositions([mm.Vec3(*p) * 0.1 for p in XYZ] * unit.nanometer)
    for g, name in ((0, "stretch"), (1, "bend"), (2, "torsion"), (3, "improper")):
        e = ctx.getState(getEnergy=True, groups={g}).getPotentialEnergy().value_in_unit(unit.kilocalorie_per_mole)
        print("  %s %.12f" % (name, e))
    print("  torsion constant %.12f" % constant)


s = sections(PARAMS)
for name, mol in (("butane", BUTANE), ("benzene", BENZENE)):
    print(name)
    evaluate(s, *mol)
