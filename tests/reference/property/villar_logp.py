#!/usr/bin/python3
"""numpy implementation of the Villar LogP and the valencies it rests on, for the unit test.

Writes backend/property/tests/villar_reference.inc: a minimal-basis (s on H, s+p on heavy
atoms) orthonormal density of formaldehyde and of fluoroformaldehyde-like test atoms, built from
fixed orthonormal vectors (QR of sin(1 + i + 2j)), their charges (valence electrons less the gross
populations), a dipole, and for MNDO, PM3 and AM1 the valencies V = 2G - L, free valencies
(closed: G - U; open: Z - core - q - V) and LogP = sum a S + b S q^2 + c (N - q) + d F +
e |mu|, with exposed areas by point counting (31 latitudes, 36 points a circle, radii in single
precision).

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/villar_logp.py
"""
import math
import os

import numpy as np

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "backend", "property", "tests",
                   "villar_reference.inc")

# Published Villar parameters per method (MNDO, PM3, AM1): a, b, c, d by element; dipole term.
PARAMS = {
    0: {1: (0.06763, 0.84885, -0.47578, 2.29256), 6: (0.05564, -0.04324, 0.00013, -1.35299),
        7: (0.04232, 0.64983, 1.35921, -4.02455), 8: (-0.01911, 0.52758, 2.42302, -3.92114),
        9: (1.85437, 2.78419, 5.64495, -10.46841), 16: (-0.06394, 0.16457, 0.68922, -0.6163),
        17: (0.18399, -0.6589, -5.46921, 5.67737)},
    1: {1: (-0.0166, 1.87252, 0.32504, 3.47038), 6: (0.03732, -0.01808, 0.00331, -0.28071),
        7: (0.10131, -0.16471, 0.48595, -2.14184), 8: (0.03764, 0.38296, 1.49154, -2.60124),
        9: (0.62605, 5.82269, 11.71059, -15.1741), 16: (0.01544, -0.23487, 0.64247, -0.90788),
        17: (0.14091, -1.14755, 4.07228, -5.3528)},
    2: {1: (-0.00291, 0.95112, 0.34922, 2.65402), 6: (0.04703, -0.01338, 0.01916, -1.61053),
        7: (0.08244, 0.42143, 1.14731, -3.66863), 8: (0.00914, 0.51043, 2.23009, -3.68257),
        9: (-0.04338, 3.5087, 6.70899, -8.00431), 16: (-0.03894, 0.01625, 1.06625, -1.27679),
        17: (0.1645, -0.81974, -0.49586, -0.07535)},
}
DIPOLE_COEF = {0: -0.11796, 1: -0.19957, 2: -0.17418}
VALENCE = {1: 1, 6: 4, 7: 5, 8: 6, 9: 7, 16: 6, 17: 7}
RADII = {1: 1.17, 6: 1.75, 7: 1.55, 8: 1.4, 9: 1.3, 16: 1.7, 17: 1.77}


def core(z):
    for c in (86, 54, 36, 18, 10, 2):
        if z > c:
            return c
    return 0


def areas(z, xyz):
    r = [float(np.float32(RADII[a])) for a in z]
    rmax = max(r)
    out = []
    for i, ri in enumerate(r):
        L = int(ri / rmax * 31)
        if L % 2 == 0:
            L += 1
        E = (L - 1) // 2
        step = 1.5707963 / (E + 1)
        exposed = total = 0
        for k in range(-E, E + 1):
            th = k * step
            rho = ri * math.cos(th)
            Q = 36 if rho >= rmax else int(rho / rmax * 36)
            az = 6.2831852 / Q if Q > 0 else 0.0
            for j in range(Q):
                p = (xyz[i][0] + rho * math.cos(j * az), xyz[i][1] + rho * math.sin(j * az), xyz[i][2] + ri * math.sin(th))
                total += 1
                if all(sum((p[c] - xyz[o][c]) ** 2 for c in range(3)) > r[o] ** 2 for o in range(len(z)) if o != i):
                    exposed += 1
        out.append(ri * ri * 12.5663704 * exposed / total)
    return out


def case(z, bohr, nalpha, nbeta):
    atom_of = []
    for a, za in enumerate(z):
        atom_of += [a] * (1 if za == 1 else 4)
    n = len(atom_of)
    M = np.array([[math.sin(1.0 + i + 2.0 * j) for j in range(n)] for i in range(n)])
    Q, _ = np.linalg.qr(M)
    Pa = Q[:, :nalpha] @ Q[:, :nalpha].T
    Pb = Q[:, :nbeta] @ Q[:, :nbeta].T
    open_shell = nalpha != nbeta
    P = Pa + Pb
    G = [sum(P[m, m] for m in range(n) if atom_of[m] == a) for a in range(len(z))]
    q = [VALENCE[za] - g for za, g in zip(z, G)]
    V, F = [], []
    for a, za in enumerate(z):
        on = [m for m in range(n) if atom_of[m] == a]
        off = [k for k in range(n) if atom_of[k] != a]
        L = sum(P[m, k] * P[k, m] for m in on for k in on)
        U = sum(P[m, k] * P[k, m] for m in on for k in off)
        v = 2 * G[a] - L
        V.append(v)
        F.append(za - core(za) - q[a] - v if open_shell else G[a] - U)
    dip = [0.11, -0.27, 0.93]
    mu = math.sqrt(sum(d * d for d in dip))
    xyz = [[c * 0.529177249 for c in atom] for atom in bohr]
    S = areas(z, xyz)
    logp = []
    for method in (0, 1, 2):
        t = DIPOLE_COEF[method] * mu
        for a, za in enumerate(z):
            pa, pb, pc, pd = PARAMS[method][za]
            t += pa * S[a] + pb * S[a] * q[a] ** 2 + pc * (VALENCE[za] - q[a]) + pd * F[a]
        logp.append(t)
    packed = lambda X: [X[i, j] for i in range(n) for j in range(i + 1)]
    return dict(z=z, bohr=bohr, n=n, pa=packed(Pa if open_shell else P), pb=packed(Pb), q=q, dip=dip, V=V, F=F,
                S=S, logp=logp, open=1 if open_shell else 0)


def arr(values):
    return "{" + ", ".join("%.17g" % v for v in values) + "}"


def main():
    geometry = [[0, 0, -1.0], [0, 0, 1.28], [0, 1.77, -2.1], [0, -1.77, -2.1]]
    cases = [("formaldehyde", case([6, 8, 1, 1], geometry, 6, 6)),
             ("formaldehyde_cation", case([6, 8, 1, 1], geometry, 6, 5)),
             ("fluorine_in_place_of_oxygen", case([6, 9, 1, 1], geometry, 6, 6))]
    out = ["// Generated by tests/reference/property/villar_logp.py (numpy); do not edit.", "#pragma once",
           "#include <cstdint>", "#include <vector>", "", "struct VillarCase {", "  const char* name;",
           "  std::vector<std::int32_t> z;", "  std::vector<double> bohr;", "  std::int32_t nbf, open;",
           "  std::vector<double> densityAlpha, densityBeta, charges, dipole, valence, freeValence, areas;",
           "  double logp[3];  // MNDO, PM3, AM1", "};", "", "inline const std::vector<VillarCase> k_villarCases = {"]
    for name, c in cases:
        out.append('    {"%s", {%s}, %s, %d, %d,\n     %s,\n     %s,\n     %s, %s, %s, %s, %s,\n     %s},' % (
            name, ", ".join(str(v) for v in c["z"]), arr([v for a in c["bohr"] for v in a]), c["n"], c["open"],
            arr(c["pa"]), arr(c["pb"]), arr(c["q"]), arr(c["dip"]), arr(c["V"]), arr(c["F"]), arr(c["S"]),
            arr(c["logp"])))
    out.append("};")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
