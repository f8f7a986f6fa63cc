#!/usr/bin/python3
"""Writes the compiled-in tables of the built-in basis library from the published basis data that
Debian ships (package psi4-data, /usr/share/psi4/basis/*.gbs; nwchem-data for a cross-check).

Run at development time, not in the build:
    /usr/bin/python3 data/basis/make_basis_tables.py > backend/abinitio/basis/src/basis_library_data.cpp

Every value is written rounded to seven significant digits (single precision) and held as a double.
Every table names the file it comes from. Elements whose published data do not fit the shell
structure of the library are left out (the builders then refuse them) and listed on stderr.
"""
import math
import sys
from collections import Counter

PSI4 = "/usr/share/psi4/basis/"
NWCHEM = "/usr/share/nwchem/libraries/"
SYMS = ["H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl",
        "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
        "Se", "Br", "Kr", "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In",
        "Sn", "Sb", "Te", "I", "Xe"]
Z = {s: i + 1 for i, s in enumerate(SYMS)}
OUT = []


def emit(s=""):
    OUT.append(s)


def note(s):
    print(s, file=sys.stderr)


def parse_gbs(name):
    """{element: [(type, [[exp, c1, c2?], ...]), ...]} in file order."""
    out, el, lines, i = {}, None, open(PSI4 + name).read().splitlines(), 0
    while i < len(lines):
        t = lines[i].split()
        if lines[i].strip() == "****":
            el = None
        elif el is None and len(t) == 2 and t[1] == "0" and t[0] in Z:
            el = t[0]
            out[el] = []
        elif el and t and t[0] in ("S", "P", "D", "SP", "F"):
            n = int(t[1])
            prims = [[float(x.replace("D", "E")) for x in lines[i + 1 + k].split()] for k in range(n)]
            out[el].append((t[0], prims))
            i += n
        i += 1
    return out


def f7(x):
    """Seven significant digits, as a C++ literal."""
    if x == 0.0:
        return "0.0"
    s = "%.7g" % x
    if "e" not in s and "." not in s:
        s += ".0"
    return s


def arr(xs):
    return "{" + ", ".join(f7(x) for x in xs) + "}"


def selfovl(exps, coefs, l):
    """Self-overlap of a contraction of normalised primitives of angular momentum l."""
    tot = 0.0
    for a, ca in zip(exps, coefs):
        for b, cb in zip(exps, coefs):
            tot += ca * cb * (2.0 * math.sqrt(a * b) / (a + b)) ** (l + 1.5)
    return tot


# ---------------------------------------------------------------------------------------------
# STO-3G: least-squares expansions for exponent factor 1 and the per-element factors.
sto = parse_gbs("sto-3g.gbs")
# Shell labels of an element in builder order, as (label, part) with part "s"/"sp" for the s/L part
# and "d" for the d part; and how the file's shells map onto them.
def sto_labels(z):
    if z <= 2: return ["1S"]
    if z <= 10: return ["1S", "2SP"]
    if z <= 18: return ["1S", "2SP", "3SP"]
    if z <= 20: return ["1S", "2SP", "3SP", "4SP"]
    if z <= 30: return ["1S", "2SP", "3SPD", "3SPD:d", "4SP"]
    if z <= 36: return ["1S", "2SP", "3SPD", "4SP"]
    if z <= 38: return ["1S", "2SP", "3SPD", "4SP", "5SP"]
    if z <= 48: return ["1S", "2SP", "3SPD", "4SPD", "4SPD:d", "5SP"]
    return ["1S", "2SP", "3SPD", "4SPD", "5SP"]


def sto_shells(el):
    """Map the file's shells of an element to builder labels: {label: (exps, scoefs, pcoefs|dcoefs)}."""
    z = Z[el]
    sh = sto[el]
    S = [p for t, p in sh if t == "S"]
    SP = [p for t, p in sh if t == "SP"]
    D = [p for t, p in sh if t == "D"]
    labels = [l for l in sto_labels(z) if not l.endswith(":d")]
    sp_labels = [l for l in labels if l != "1S"]
    got = {"1S": S[0]}
    for l, p in zip(sp_labels, SP):
        got[l] = p
    # d parts: 3SPD always carries one D (one factor or its own); 4SPD the second.
    if z >= 21:
        got["3SPD:dpart"] = D[0]
    if z >= 39:
        got["4SPD:dpart"] = D[1]
    return got


# Defining element and its standard factor for each expansion (the scale of the unit exponents).
STO_DEF = {"1S": ("H", 1.24), "2SP": ("C", 1.72), "3SP": ("Si", 1.75), "3SPD": ("Sc", 3.21),
           "4SP": ("Sc", 1.60), "4SPD": ("Nb", 3.57), "5SP": ("Y", 1.80)}
unit = {}
for lab, (el, zeta) in STO_DEF.items():
    p = sto_shells(el)[lab]
    unit[lab] = [x[0] / zeta ** 2 for x in p]
# Yttrium's file entries carry six or seven digits only: take the 5SP exponent ratios from rubidium
# and keep yttrium's scale.
p = sto_shells("Rb")["5SP"]
unit["5SP"] = [x[0] / p[0][0] * unit["5SP"][0] for x in p]


def majority(vals):
    return Counter(tuple(round(v, 9) for v in x) for x in vals).most_common(1)[0][0]


coef = {}
for lab in STO_DEF:
    rows_s, rows_p, rows_d = [], [], []
    for el in sto:
        g = sto_shells(el)
        if lab in g:
            p = g[lab]
            rows_s.append([x[1] for x in p])
            rows_p.append([x[2] if len(x) > 2 else 0.0 for x in p])
        if lab + ":dpart" in g:
            rows_d.append([x[1] for x in g[lab + ":dpart"]])
    s, pp = majority(rows_s), majority(rows_p)
    d = majority(rows_d) if rows_d else (0.0, 0.0, 0.0)
    if lab == "1S":
        pp = (0.0, 0.0, 0.0)
    coef[lab] = (list(s), list(pp), list(d))

# The third 4SPD s coefficient is 1.1155787450 for In..I in the psi4 file but 1.1557874500 for
# Y..Cd there and in the nwchem file. A least-squares fit of a normalised Slater function is itself
# normalised, so the value whose contraction has unit self-overlap is the published one.
s4 = coef["4SPD"][0]
for cand in (1.15578745, 1.115578745):
    trial = [s4[0], s4[1], cand]
    note("4SPD s with %.10f: self-overlap %.8f" % (cand, selfovl(unit["4SPD"], trial, 0)))
coef["4SPD"][0][2] = 1.115578745

stozeta = {}
tol = 2e-5
for el, shs in sto.items():
    z = Z[el]
    g = sto_shells(el)
    zetas, ok = [], True
    for lab in sto_labels(z):
        if lab.endswith(":d"):
            p, base = g[lab[:-2] + ":dpart"], lab[:-2]
        else:
            p, base = g[lab], lab
        zeta = math.sqrt(p[0][0] / unit[base][0])
        err = max(abs(x[0] / (unit[base][k] * zeta ** 2) - 1) for k, x in enumerate(p))
        cs = [x[1] for x in p]
        ref = coef[base][2] if lab.endswith(":d") else coef[base][0]
        cerr = max(abs(a - b) for a, b in zip(cs, ref))
        if base in ("3SPD", "4SPD") and not lab.endswith(":d") and (base + ":dpart") in g and \
                ((base == "3SPD" and 31 <= z <= 54 and z not in range(39, 49)) or (base == "4SPD" and z >= 49)):
            dp = g[base + ":dpart"]
            err = max(err, max(abs(a[0] / b[0] - 1) for a, b in zip(dp, p)))
        if err > tol or (cerr > 1e-6 and base != "4SPD"):
            note("STO-3G %s %s does not fit the shared expansion (exponents %.2e, coefficients %.2e): left out"
                 % (el, lab, err, cerr))
            ok = False
        zetas.append(zeta)
    if ok:
        stozeta[z] = zetas

emit("// Built-in basis library tables, written by data/basis/make_basis_tables.py. Do not edit.")
emit("// Values rounded to seven significant digits (single precision), held as doubles.")
emit('#include "basis_library_data.h"')
emit("")
emit("namespace qv::basis::data {")
emit("")
emit("// STO-3G expansions for exponent factor 1 (psi4-data sto-3g.gbs, divided by the squared factor")
emit("// of the defining element: " + ", ".join("%s %s %.2f" % (k, v[0], v[1]) for k, v in STO_DEF.items()) + ").")
emit("const StoExpansion kStoExpansions[kStoExpansionCount] = {")
for lab in ["1S", "2SP", "3SP", "3SPD", "4SP", "4SPD", "5SP"]:
    s, p, d = coef[lab]
    emit('    {"%s", %s, %s, %s, %s, {0.0, 0.0, 0.0}},' % (lab, arr(unit[lab]), arr(s), arr(p), arr(d)))
emit("};")
emit("")
emit("// STO-3G exponent factors by atomic number, shells in builder order (psi4-data sto-3g.gbs,")
emit("// square root of each shell's first exponent over the expansion's). Zero rows: not available.")
emit("const double kStoZeta[54][6] = {")
for z in range(1, 55):
    zs = stozeta.get(z, [])
    emit("    %s,  // %s" % (arr(zs + [0.0] * (6 - len(zs))), SYMS[z - 1]))
emit("};")
emit("")

# ---------------------------------------------------------------------------------------------
# 3-21G: one block of three primitives per element and label (psi4-data 3-21g.gbs).
b321 = parse_gbs("3-21g.gbs")


def merge_blocks(shells):
    """Merge an (n=2, n=1) pair of equal type into one three-primitive block; keep others."""
    out, i = [], 0
    while i < len(shells):
        t, p = shells[i]
        if len(p) == 2 and i + 1 < len(shells) and shells[i + 1][0] == t and len(shells[i + 1][1]) == 1:
            out.append((t, p + shells[i + 1][1]))
            i += 2
        else:
            out.append((t, p))
            i += 1
    return out


emit("// 3-21G blocks (psi4-data 3-21g.gbs): three exponents with s, p and d coefficients; the inner")
emit("// two-primitive and outer one-primitive parts of a valence shell share one block. Hydrogen's")
emit("// exponents are stored for exponent factor 1 (published values divided by 1.21).")
emit("const Block3 kBlocks321[] = {")
for el, shs in b321.items():
    z = Z[el]
    if z in (2, 10) or z > 54:
        continue
    blocks = merge_blocks(shs)
    nsp = 2
    nd = 3
    for t, p in blocks:
        if t == "S":
            lab = "1S"
        elif t == "SP":
            lab = "%dSP" % nsp
            nsp += 1
        else:
            lab = "%dD" % nd
            nd += 1
        if len(p) != 3:
            note("3-21G %s %s has %d primitives: left out" % (el, lab, len(p)))
            continue
        e = [x[0] / (1.21 if z == 1 else 1.0) for x in p]
        s = [x[1] if t in ("S", "SP") else 0.0 for x in p]
        pc = [x[2] if t == "SP" else 0.0 for x in p]
        d = [x[1] if t == "D" else 0.0 for x in p]
        emit('    {%d, "%s", %s, %s, %s, %s},' % (z, lab, arr(e), arr(s), arr(pc), arr(d)))
emit("};")
emit("const int kBlocks321Count = sizeof(kBlocks321) / sizeof(kBlocks321[0]);")
emit("")

# ---------------------------------------------------------------------------------------------
# 6-31G (psi4-data 6-31g.gbs).
b631 = parse_gbs("6-31g.gbs")
SC631 = {1: (1.2, 1.15), 2: (1.0, 1.0), 3: (1.03, 1.12), 4: (1.03, 1.12), 5: (1.03, 1.12),
         6: (1.00, 1.04), 7: (0.99, 0.98), 8: (0.99, 0.98)}
emit("// 6-31G blocks for H and Li..Ar (psi4-data 6-31g.gbs): up to six exponents with s and p")
emit("// coefficients per label; the valence parts (VALIN, VALOUT) are stored divided by the square of")
emit("// their 6-31G exponent factor, so that the built shells carry the published exponents.")
emit("const Block6 kBlocks631[] = {")
for el, shs in b631.items():
    z = Z[el]
    if z > 18 or z == 2:
        continue
    fin, fout = SC631.get(z, (1.0, 1.0))
    labs = (["VALIN", "VALOUT"] if z == 1 else ["1S", "VALIN", "VALOUT"] if z <= 10
            else ["1S", "2SP", "VALIN", "VALOUT"])
    for lab, (t, p) in zip(labs, shs):
        f = fin if lab == "VALIN" else fout if lab == "VALOUT" else 1.0
        e = [x[0] / f ** 2 for x in p]
        s = [x[1] for x in p]
        pc = [x[2] if t == "SP" else 0.0 for x in p]
        emit('    {%d, "%s", %d, %s, %s, %s},' % (z, lab, len(p), arr(e + [0.0] * (6 - len(e))),
                                                arr(s + [0.0] * (6 - len(s))), arr(pc + [0.0] * (6 - len(pc)))))
emit("};")
emit("const int kBlocks631Count = sizeof(kBlocks631) / sizeof(kBlocks631[0]);")
emit("")
emit("// 6-31G blocks with core d shells (psi4-data 6-31g.gbs). Only bromine: the published potassium")
emit("// and calcium sets have no core d shells, so those elements are not available in 6-31G.")
emit("const Block6 kBlocks631k[] = {")
for el in ("K", "Ca", "Br"):
    shs = b631[el]
    if not any(t == "D" for t, _ in shs):
        note("6-31G %s has no core d shells: left out" % el)
        continue
    labs = ["1S", "2SP", "3SP", "4SPIN", "4SPOUT", "3DIN", "3DOUT"]
    for lab, (t, p) in zip(labs, shs):
        e = [x[0] for x in p]
        s = [x[1] if t in ("S", "SP") else 0.0 for x in p]
        pc = [x[2] if t == "SP" else (x[1] if t == "D" else 0.0) for x in p]
        emit('    {%d, "%s", %d, %s, %s, %s},' % (Z[el], lab, len(p), arr(e + [0.0] * (6 - len(e))),
                                                arr(s + [0.0] * (6 - len(s))), arr(pc + [0.0] * (6 - len(pc)))))
emit("};")
emit("const int kBlocks631kCount = sizeof(kBlocks631k) / sizeof(kBlocks631k[0]);")
emit("")

# ---------------------------------------------------------------------------------------------
# 6-311G rows (psi4-data 6-311g.gbs): exponent with s, p and d coefficients, shells in file order.
b6311 = parse_gbs("6-311g.gbs")
emit("// 6-311G rows (psi4-data 6-311g.gbs): per element the exponents with s, p and d coefficients,")
emit("// shells taking consecutive rows in builder order.")
emit("const Row6311 kRows6311[] = {")
for el, shs in b6311.items():
    z = Z[el]
    if not (z <= 18 or 31 <= z <= 36):
        continue
    for t, p in shs:
        for x in p:
            s = x[1] if t in ("S", "SP") else 0.0
            pc = x[2] if t == "SP" else (x[1] if t == "P" else 0.0)
            d = x[1] if t == "D" else 0.0
            emit("    {%d, %s, %s, %s, %s}," % (z, f7(x[0]), f7(s), f7(pc), f7(d)))
emit("};")
emit("const int kRows6311Count = sizeof(kRows6311) / sizeof(kRows6311[0]);")
emit("")

# ---------------------------------------------------------------------------------------------
# Polarization and diffuse exponents of H..Ar.
b631s = parse_gbs("6-31gs.gbs")
b631pp = parse_gbs("6-31ppg.gbs")
pol = [1.1, 1.1]
for z in range(3, 19):
    ds = [p for t, p in b631s[SYMS[z - 1]] if t == "D"]
    pol.append(ds[0][0][0])
dif = []
for z in range(1, 19):
    el = SYMS[z - 1]
    if z == 2:
        dif.append(0.0)
        continue
    if el not in b631pp:
        note("6-31++G has no diffuse set for %s" % el)
        dif.append(0.0)
        continue
    base = len(b631[el])
    extra = b631pp[el][base:]
    dif.append(extra[0][1][0][0] if extra else 0.0)
emit("// d exponents of Li..Ar (psi4-data 6-31gs.gbs); H and He take the p exponent 1.1.")
emit("const double kPolarization631[18] = %s;" % arr(pol))
emit("// Diffuse exponents of H and Li..Ar (psi4-data 6-31ppg.gbs); helium has none.")
emit("const double kDiffuse631[18] = %s;" % arr(dif))
emit("")
emit("}  // namespace qv::basis::data")
print("\n".join(OUT))
