#!/usr/bin/python3
# Writes backend/property/tests/recipe_formulas.inc: G1, G2, G3 and G3(MP2) energies and heats of
# formation of open shells, ions and atoms from invented component energies, by numpy from the
# published formulas (J. Chem. Phys. 94, 7221; 109, 7764; 110, 4703): HLC constants, spin-orbit
# terms, atomic energies and heats of formation as data/README.md lists them.
# Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/recipe_formulas.py
import numpy as np

OUT = "backend/property/tests/recipe_formulas.inc"
KCAL = 627.5095602
KJ_EH = 1.0 / 2625.4999998768003
ATOM = {  # z: (G1/G2, G3, G3(MP2), dHf 298 kJ/mol)
    1: (-0.5, -0.501, -0.50184, 217.998), 6: (-37.78464, -37.82772, -37.78934, 716.68),
    7: (-54.51776, -54.56434, -54.52519, 472.68), 8: (-74.98204, -75.03099, -74.98977, 249.18),
    9: (-99.63275, -99.68421, -99.64094, 79.38)}
SO_ATOM = {(6, 0): 0.14, (8, 0): 0.36, (9, 0): 0.61, (6, 1): 0.2, (7, 1): 0.43, (8, -1): 0.26}
SO_PAIR = {(8, 1, 0): -0.3, (6, 1, 0): -0.07}
VALENCE = {1: 1, 6: 4, 7: 5, 8: 6, 9: 7}
rng = np.random.default_rng(41)


def electrons(z, charge, mult):
    n = sum(VALENCE[a] for a in z) - charge
    half = n // 2
    if mult == 1:
        na = nb = half
    elif mult % 2 == 0:
        na, nb = half + mult // 2, half - mult // 2 + 1
    else:
        na, nb = half + (mult - 1) // 2, half - (mult - 1) // 2
    return max(na, nb), min(na, nb)


def recipe(kind, z, charge, mult, thermal, e):
    na, nb = electrons(z, charge, mult)
    so = 0.0
    if nb < na and len(z) == 1:
        so = -SO_ATOM.get((z[0], charge), 0.0) * 1e-3
    elif nb < na and len(z) == 2:
        so = SO_PAIR.get((max(z), min(z), charge), 0.0) * 1e-3
    if kind in ("G1", "G2"):
        d2df = min(0.0, e["mp4_2df"] - e["mp4"])
        ee = e["qci"] + (e["mp4_plus"] - e["mp4"]) + d2df - 0.00019 * na - 0.00595 * nb
        if kind == "G2":
            ee += e["mp2_big"] - e["mp2_2df"] - e["mp2_plus"] + e["mp2"] + 0.00114 * nb
        col = 0
    elif kind == "G3":
        a, b = (0.006219, 0.001185) if len(z) == 1 else (0.006386, 0.002977)
        ee = (e["mp4"] + (e["mp4_plus"] - e["mp4"]) + (e["mp4_2df"] - e["mp4"]) + (e["qci"] - e["mp4"])
              + (e["mp2_large"] - e["mp2_2df"] - e["mp2_plus"] + e["mp2"]) + so - a * nb - b * (na - nb))
        col = 1
    else:
        a, b = (0.009345, 0.002021) if len(z) == 1 else (0.009279, 0.004471)
        ee = e["qci"] + (e["mp2_large"] - e["mp2"]) + so - a * nb - b * (na - nb)
        col = 2
    zpe, vib, trans, rot, rt = (np.array(thermal) / KCAL) if thermal else (0, 0, 1.5 * 0.5924813854421607 / KCAL,
                                                                            0, 0.5924813854421607 / KCAL)
    h298 = ee + vib + trans + rot + rt
    ref = sum(ATOM[a][col] - (ATOM[a][3] - 6.197) * KJ_EH for a in z)
    return ee, ee + zpe, h298, h298 - ref


CASES = [  # kind, name, z, charge, multiplicity, thermal step (GX_THERMO kcal/mol) or None
    ("G3", "methyl", [6, 1, 1, 1], 0, 2, [18.5, 18.9, 0.889, 0.889, 0.592]),
    ("G3", "oxygen atom", [8], 0, 3, None),
    ("G3", "carbon cation", [6], 1, 2, None),
    ("G3", "methane", [6, 1, 1, 1, 1], 0, 1, [27.7, 28.1, 0.889, 0.889, 0.592]),
    ("G3(MP2)", "hydroxyl", [8, 1], 0, 2, [5.2, 5.2, 0.889, 0.592, 0.592]),
    ("G3(MP2)", "water", [8, 1, 1], 0, 1, [13.2, 13.3, 0.889, 0.889, 0.592]),
    ("G3(MP2)", "fluorine atom", [9], 0, 2, None),
    ("G2", "amidogen", [7, 1, 1], 0, 2, [11.6, 11.7, 0.889, 0.889, 0.592]),
    ("G1", "fluorine atom", [9], 0, 2, None),
    ("G2", "oxygen anion", [8], -1, 2, None),
]
rows = ["// Written by tests/reference/property/recipe_formulas.py (numpy, the published recipe formulas)."]
for kind, name, z, charge, mult, thermal in CASES:
    base = {"G1": -40.0, "G2": -40.0, "G3": -40.0, "G3(MP2)": -40.0}[kind] * len(z)
    keys = ["hf", "mp2", "mp4", "mp2_plus", "mp4_plus", "mp2_2df", "mp4_2df", "qci", "mp2_big", "mp2_large"]
    e = {k: base + rng.uniform(-0.3, 0.0) for k in keys}
    ee, e0, h298, dh = recipe(kind, z, charge, mult, thermal, e)
    code = {"G1": 10, "G2": 20, "G3": 30, "G3(MP2)": 31}[kind] * 10 + (1 if thermal else 0)
    rows.append('  {"%s %s", %d, {%s}, %d, %d, {%s}, {%s}, %.12f, %.12f, %.12f, %.12f},' % (
        kind, name, code, ", ".join(map(str, z)), charge, mult,
        ", ".join("%.6f" % v for v in (thermal or [])), ", ".join("%.12f" % e[k] for k in keys), ee, e0, h298, dh))
with open(OUT, "w") as f:
    f.write("\n".join(rows) + "\n")
