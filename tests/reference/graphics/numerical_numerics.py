#!/usr/bin/python3
# Reference values for the numerical-basis numerics: natural cubic splines (scipy CubicSpline),
# Gauss-Legendre rules (numpy leggauss) and real spherical harmonics without the Condon-Shortley
# sign (from scipy's complex ones). Writes backend/graphics/numerical/tests/reference/numerics.txt.
import os
import numpy as np
import scipy
from scipy.interpolate import CubicSpline
from scipy.special import sph_harm

out_path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "../../../backend/graphics/numerical/tests/reference/numerics.txt")
lines = ["# scipy %s, numpy %s: CubicSpline(bc_type='natural'), leggauss, sph_harm times (-1)^m, %%.17e"
         % (scipy.__version__, np.__version__)]

# Spline on a logarithmic grid of 40 points through u = r^2 exp(-r) (a radial-function shape).
x = 1e-3 * np.exp(np.arange(40) * np.log(2e4) / 39)
y = x * x * np.exp(-x)
cs = CubicSpline(x, y, bc_type='natural')
lines.append("spline_knots %d" % len(x))
for a, b, d2 in zip(x, y, cs(x, 2)):
    lines.append("%.17e %.17e %.17e" % (a, b, d2))
q = np.array([5e-4, 1.5e-3, 0.01, 0.3, 1.0, 2.71, 7.5, 19.9, 25.0])
lines.append("spline_points %d" % len(q))
for a in q:
    v = cs(np.clip(a, x[0], x[-1]))
    lines.append("%.17e %.17e" % (a, v))

for n in (1, 2, 3, 5, 8, 12, 20, 48):
    nodes, weights = np.polynomial.legendre.leggauss(n)
    lines.append("legendre %d" % n)
    for a, w in zip(nodes, weights):
        lines.append("%.17e %.17e" % (a, w))

# Real harmonics at unit vectors.
rng = np.random.default_rng(7)
dirs = rng.normal(size=(6, 3))
dirs /= np.linalg.norm(dirs, axis=1)[:, None]
lines.append("harmonics %d" % len(dirs))
for d in dirs:
    theta = np.arccos(d[2])
    phi = np.arctan2(d[1], d[0])
    vals = []
    for l in range(5):
        for m in range(-l, l + 1):
            c = (-1) ** abs(m) * sph_harm(abs(m), l, phi, theta)
            v = c.real if m == 0 else (np.sqrt(2) * c.real if m > 0 else np.sqrt(2) * c.imag)
            vals.append(v)
    lines.append("%.17e %.17e %.17e " % tuple(d) + " ".join("%.17e" % v for v in vals))

with open(out_path, "w") as f:
    f.write("\n".join(lines) + "\n")
