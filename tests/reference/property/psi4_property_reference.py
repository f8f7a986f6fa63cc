#!/usr/bin/env python3
"""psi4 1.3.2 wave functions in our archive basis convention, with psi4's properties of them.

Writes backend/property/population/tests/psi4_property_reference.inc: per case the atoms, the
basis (our shell records, exponents and s/p/d/f coefficients), the MO coefficients over our
functions (d, f, g in our order and with our component normalisation), the overlap matrix psi4's
ao_overlap() gives in that basis, and oeprop's Mulliken charges, Mayer and Wiberg-Lowdin indices and
dipole (open shells: Mayer from numpy on Da + Db, the convention we keep). Wiberg-Lowdin indices
depend on the functions' normalisation, and psi4's Cartesian d and f components are not unit-
normalised: every case also stores numpy's Lowdin indices in our basis, and psi4's own only where
the two conventions agree (pure or no d functions).

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/psi4_property_reference.py
"""
import math
import os
import sys

import numpy as np
import psi4

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "backend", "property", "population", "tests",
                   "psi4_property_reference.inc")

MOLECULES = {
    "water": ("0 1", [("O", 0, 0, 0.2217), ("H", 0, 1.4309, -0.8867), ("H", 0, -1.4309, -0.8867)]),
    "ammonia": ("0 1", [("N", 0, 0, 0.0), ("H", 1.772, 0, -0.7211), ("H", -0.886, 1.5346, -0.7211),
                        ("H", -0.886, -1.5346, -0.7211)]),
    "formaldehyde": ("0 1", [("C", 0, 0, -1.0), ("O", 0, 0, 1.28), ("H", 0, 1.77, -2.1), ("H", 0, -1.77, -2.1)]),
    "amidogen": ("0 2", [("N", 0, 0, 0.2837), ("H", 0, 1.5193, -0.9849), ("H", 0, -1.5193, -0.9849)]),
}

# (name, molecule, basis, pure, store MOs and properties)
CASES = [
    ("water_631gs", "water", "6-31G*", False, True),
    ("ammonia_631gs", "ammonia", "6-31G*", False, True),
    ("formaldehyde_631gs", "formaldehyde", "6-31G*", False, True),
    ("amidogen_631gs_uhf", "amidogen", "6-31G*", False, True),
    ("water_6311gss", "water", "6-311G**", False, True),
    ("water_631gs_pure", "water", "6-31G*", True, True),
    ("water_ccpvtz_cart", "water", "cc-pVTZ", False, False),
    ("water_ccpvtz_pure", "water", "cc-pVTZ", True, False),
    ("water_ccpvqz_cart", "water", "cc-pVQZ", False, False),
]

# Our Cartesian slot order (exponents) per l, and the pure order by psi4's m index.
CART = {
    0: [(0, 0, 0)],
    1: [(1, 0, 0), (0, 1, 0), (0, 0, 1)],
    2: [(2, 0, 0), (0, 2, 0), (0, 0, 2), (1, 1, 0), (1, 0, 1), (0, 1, 1)],
    3: [(3, 0, 0), (0, 3, 0), (0, 0, 3), (1, 2, 0), (2, 1, 0), (2, 0, 1), (1, 0, 2), (0, 1, 2), (0, 2, 1),
        (1, 1, 1)],
    4: [(x, 4 - z - x, z) for z in range(5) for x in range(4 - z, -1, -1)],
}
# psi4 pure order is m = 0, 1c, 1s, 2c, 2s, ... (p too: z, x, y); ours: p x, y, z; d 0, 2c, 2s, 1c, 1s;
# f as psi4. Each list gives the psi4 index of our functions in our order.
PURE = {1: [1, 2, 0], 2: [0, 3, 4, 1, 2], 3: [0, 1, 2, 3, 4, 5, 6]}


def dfact(n):
    r = 1
    while n > 1:
        r *= n
        n -= 2
    return r


def cart_factor(p):
    """Our component over psi4's (both share the x^l normalisation; ours adds cartnorm for d, f)."""
    l = sum(p)
    if l in (2, 3):
        return math.sqrt(dfact(2 * l - 1) / (dfact(2 * p[0] - 1) * dfact(2 * p[1] - 1) * dfact(2 * p[2] - 1)))
    return 1.0


def psi4_cart_order(l):
    return [(l - i, i - j, j) for i in range(l + 1) for j in range(i + 1)]


def run(case):
    name, mol, basis, pure, full = case
    charge_mult, atoms = MOLECULES[mol]
    psi4.core.clean()
    geom = "units bohr\nno_reorient\nno_com\nsymmetry c1\n" + charge_mult + "\n" + "\n".join(
        f"{a} {x:.10f} {y:.10f} {z:.10f}" for a, x, y, z in atoms)
    m = psi4.geometry(geom)
    open_shell = charge_mult.split()[1] != "1"
    psi4.set_options({"basis": basis, "puream": pure, "scf_type": "pk", "reference": "uhf" if open_shell else "rhf",
                      "e_convergence": 1e-12, "d_convergence": 1e-11, "guess": "core"})
    e, wfn = psi4.energy("scf", return_wfn=True)
    bs = wfn.basisset()
    # Map psi4 AO index -> (our index, our function / psi4 function factor).
    perm, fac, shells, exps, coefs = [], [], [], [], []
    ours = 0
    for s in range(bs.nshell()):
        sh = bs.shell(s)
        l = sh.am
        first = len(exps) + 1
        for k in range(sh.nprimitive):
            exps.append(sh.exp(k))
            c = [0.0, 0.0, 0.0, 0.0]
            c[min(l, 3)] = sh.coef(k)
            coefs.append(c)
        typ = l
        reduced = 1 if (l == 1 or (pure and l in (2, 3))) else 0
        if pure and l >= 4:
            raise SystemExit("pure g is not mapped")
        shells.append((typ, sh.nprimitive, first, sh.ncenter + 1, reduced))
        if pure and l >= 1:
            n = 2 * l + 1
            ourpos = PURE[l]
            for psi_i in range(n):
                perm.append(ours + ourpos.index(psi_i))
                fac.append(1.0)
            ours += n
        else:
            order = psi4_cart_order(l)
            for p in order:
                perm.append(ours + CART[l].index(p))
                fac.append(cart_factor(p))
            ours += len(order)
    nbf = ours
    P = np.zeros((nbf, nbf))
    for i, (j, f) in enumerate(zip(perm, fac)):
        P[i, j] = f  # phi_ours_j = f * phi_psi4_i
    mints = psi4.core.MintsHelper(bs)
    S = P.T @ mints.ao_overlap().np @ P
    Pinv = np.linalg.inv(P)
    Ca = Pinv @ wfn.Ca().np
    Cb = Pinv @ wfn.Cb().np
    rec = dict(name=name, basis=basis, pure=pure, atoms=atoms, Z=[int(m.Z(i)) for i in range(m.natom())],
               shells=shells, exps=exps, coefs=coefs, nbf=nbf, S=S, full=full, open=open_shell,
               na=wfn.nalpha(), nb=wfn.nbeta(), nmo=wfn.nmo(), Ca=Ca, Cb=Cb)
    if full:
        psi4.oeprop(wfn, "MULLIKEN_CHARGES", "MAYER_INDICES", "WIBERG_LOWDIN_INDICES", "DIPOLE")
        rec["mulliken"] = wfn.atomic_point_charges().np.copy()
        rec["dipole_au"] = [psi4.variable("SCF DIPOLE " + c) / psi4.constants.dipmom_au2debye for c in "XYZ"]
        D = wfn.Da().np + wfn.Db().np
        Dours = Pinv @ D @ Pinv.T
        w, U = np.linalg.eigh(S)
        Q = U @ np.diag(np.sqrt(w)) @ U.T
        Q = Q @ Dours @ Q
        atom_ours = [0] * nbf
        for i, j in enumerate(perm):
            atom_ours[j] = bs.function_to_center(i)
        low = np.zeros((m.natom(), m.natom()))
        for mu in range(nbf):
            for nu in range(nbf):
                if atom_ours[mu] != atom_ours[nu]:
                    low[atom_ours[mu], atom_ours[nu]] += Q[mu, nu] ** 2
        rec["lowdin"] = low
        # psi4's Cartesian d and f components are not unit-normalised, which changes S^(1/2).
        same_norm = pure or all(bs.shell(k).am < 2 for k in range(bs.nshell()))
        rec["lowdinPsi4"] = wfn.get_array("WIBERG_LOWDIN_INDICES").np.copy() if same_norm and not open_shell else None
        if open_shell:
            Sp = mints.ao_overlap().np
            atom_of = [bs.function_to_center(i) for i in range(nbf)]
            na = m.natom()
            PS = D @ Sp
            mayer = np.zeros((na, na))
            for mu in range(nbf):
                for nu in range(nbf):
                    a, b = atom_of[mu], atom_of[nu]
                    if a != b:
                        mayer[a, b] += PS[mu, nu] * PS[nu, mu]
            rec["mayer"] = mayer
        else:
            rec["mayer"] = wfn.get_array("MAYER_INDICES").np.copy()
    return rec


def arr(values, fmt="{:.17g}"):
    vals = [fmt.format(float(v)) for v in values]
    lines = []
    for i in range(0, len(vals), 4):
        lines.append("      " + ", ".join(vals[i:i + 4]) + ",")
    return "\n".join(lines)


def main():
    psi4.core.be_quiet()
    psi4.set_memory("1 GB")
    recs = [run(c) for c in CASES]
    out = ["// Generated by tests/reference/property/psi4_property_reference.py; do not edit.",
           "// psi4 1.3.2, SCF (PK, RHF or UHF, e/d convergence 1e-12/1e-11, core guess), symmetry c1, no",
           "// reorientation, bohr; oeprop MULLIKEN_CHARGES, MAYER_INDICES, WIBERG_LOWDIN_INDICES, DIPOLE;",
           "// ao_overlap() and the MOs mapped to our function order and component normalisation.",
           "#pragma once", "#include <vector>", "#include \"qv/chem/basis_set.h\"", "",
           "namespace psi4ref {", "",
           "struct Case {", "  const char* name;", "  const char* basis;", "  bool pure, full, open;",
           "  std::vector<int> Z;", "  std::vector<double> xyz;", "  std::vector<qv::ShellRecord> shells;",
           "  std::vector<double> exps;", "  std::vector<qv::PrimCoefRecord> coefs;", "  int nbf, nmo, na, nb;",
           "  std::vector<double> S;  // packed lower triangle", "  std::vector<double> Ca, Cb;  // nbf x nmo",
           "  // lowdin: numpy on our basis (Da + Db); lowdinPsi4: oeprop's, where psi4 normalises as we do",
           "  std::vector<double> mulliken, mayer, lowdin, lowdinPsi4, dipoleAu;", "};", "",
           "inline const std::vector<Case>& cases() {", "  static const std::vector<Case> all = {"]
    for r in recs:
        n = r["nbf"]
        packed = [r["S"][i, j] for i in range(n) for j in range(i + 1)]
        xyz = [v for a in r["atoms"] for v in a[1:]]
        out.append("    {\"%s\", \"%s\", %s, %s, %s," % (r["name"], r["basis"], str(r["pure"]).lower(),
                                                          str(r["full"]).lower(), str(r["open"]).lower()))
        out.append("     {" + ", ".join(str(z) for z in r["Z"]) + "},")
        out.append("     {\n" + arr(xyz) + "\n     },")
        out.append("     {" + ", ".join("{%d, %d, %d, %d, %d}" % s for s in r["shells"]) + "},")
        out.append("     {\n" + arr(r["exps"]) + "\n     },")
        out.append("     {" + ", ".join("{%.17g, %.17g, %.17g, %.17g}" % tuple(c) for c in r["coefs"]) + "},")
        out.append("     %d, %d, %d, %d," % (n, r["nmo"], r["na"], r["nb"]))
        out.append("     {\n" + arr(packed, "{:.16e}") + "\n     },")
        if r["full"]:
            out.append("     {\n" + arr(r["Ca"].T.flatten(), "{:.16e}") + "\n     },")
            out.append("     {\n" + (arr(r["Cb"].T.flatten(), "{:.16e}") if r["open"] else "") + "\n     },")
            out.append("     {" + ", ".join("%.12g" % v for v in r["mulliken"]) + "},")
            out.append("     {" + ", ".join("%.12g" % v for v in r["mayer"].flatten()) + "},")
            out.append("     {" + ", ".join("%.12g" % v for v in r["lowdin"].flatten()) + "},")
            lp = r["lowdinPsi4"]
            out.append("     {" + (", ".join("%.12g" % v for v in lp.flatten()) if lp is not None else "") + "},")
            out.append("     {" + ", ".join("%.12g" % v for v in r["dipole_au"]) + "}},")
        else:
            out.append("     {}, {}, {}, {}, {}, {}, {}},")
    out += ["  };", "  return all;", "}", "", "}  // namespace psi4ref", ""]
    with open(OUT, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    sys.exit(main())
