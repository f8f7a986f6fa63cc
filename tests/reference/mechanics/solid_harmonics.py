#!/usr/bin/python3
"""Writes mechanics/nonbonded/tests/solid_harmonics.inc: regular solid harmonics
R(l, m) = r^l sqrt((l-m)!/(l+m)!) P(l, m)(cos theta) exp(-i m phi), l <= 7, 0 <= m <= l, from scipy's
associated Legendre functions (scipy.special.lpmv, Condon-Shortley phase included).

Run: /usr/bin/python3 tests/reference/mechanics/solid_harmonics.py
"""
import math
import sys

import scipy
from scipy.special import lpmv

VECTORS = [(0.3, -0.7, 1.1), (-1.4, 0.2, -0.5), (0.0, 0.0, 2.0), (0.9, 0.9, 0.0)]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "mechanics/nonbonded/tests/solid_harmonics.inc"
    with open(path, "w") as out:
        out.write("// scipy %s lpmv, from tests/reference/mechanics/solid_harmonics.py: per vector x, y, z and then\n" % scipy.__version__)
        out.write("// the real and imaginary parts of R(l, m) for l = 0..7, m = 0..l.\n")
        out.write("inline const std::vector<std::vector<double>> kSolidHarmonics = {\n")
        for x, y, z in VECTORS:
            r = math.sqrt(x * x + y * y + z * z)
            ct = z / r
            phi = math.atan2(y, x)
            vals = [x, y, z]
            for l in range(8):
                for m in range(l + 1):
                    norm = math.sqrt(math.factorial(l - m) / math.factorial(l + m))
                    v = r ** l * norm * lpmv(m, l, ct)
                    vals += [v * math.cos(m * phi), -v * math.sin(m * phi)]
            out.write("    {" + ", ".join("%.17g" % v for v in vals) + "},\n")
        out.write("};\n")


main()
