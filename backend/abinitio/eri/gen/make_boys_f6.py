#!/usr/bin/python3
# Writes src/boys_f6_table.cpp: F_6(T) = int_0^1 t^12 exp(-T t^2) dt at T_j = (j - 2)/40,
# j = 0 .. 805, from mpmath at 60 significant digits, printed to 17 (round-trip double).
# Run once with Debian's interpreter: /usr/bin/python3 gen/make_boys_f6.py
import os

import mpmath

mpmath.mp.dps = 60


def f6(T):
    # Power series in -T (converges everywhere; 60 digits absorb its cancellation up to T = 20).
    T = mpmath.mpf(T)
    s = mpmath.mpf(0)
    term = mpmath.mpf(1)
    k = 0
    while True:
        add = term / (13 + 2 * k)
        s += add
        if k > 10 and abs(add) < mpmath.mpf(10) ** -45:
            break
        k += 1
        term *= -T / k
    return s


def f6_quad(T):
    return mpmath.quad(lambda t: t ** 12 * mpmath.exp(-T * t * t), [0, 1])


vals = []
for j in range(806):
    T = mpmath.mpf(j - 2) / 40
    v = f6(T)
    if j % 50 == 0:  # independent check of the series by quadrature
        q = f6_quad(T)
        assert abs(v - q) < mpmath.mpf(10) ** -30 * abs(q), (j, v, q)
    vals.append(v)

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "src", "boys_f6_table.cpp")
with open(out, "w") as f:
    f.write("// F_6(T_j), T_j = (j - 2)/40 for j = 0 .. 805, from mpmath at 60 digits\n")
    f.write("// (gen/make_boys_f6.py); do not edit.\n")
    f.write('#include "qv/boys_function.h"\n\nnamespace qv {\n\n')
    f.write("const double boysf6[806] = {\n")
    for i in range(0, 806, 4):
        f.write("    " + ", ".join(mpmath.nstr(v, 17, min_fixed=-1, max_fixed=1) for v in vals[i:i + 4]) + ",\n")
    f.write("};\n\n}  // namespace qv\n")
print("wrote", os.path.normpath(out))
