#!/usr/bin/python3
"""Writes curves.txt: reference values of the plot curve shapes and axis limits.

Run from this folder: /usr/bin/python3 make_curves.py > curves.txt
Each block is "name count" followed by count numbers, one a line.
"""
import math
import sys

import numpy
import scipy
from scipy.interpolate import CubicSpline

out = sys.stdout
out.write("# numpy %s, scipy %s: CubicSpline(bc_type='natural') of y over sorted x, polyfit(w=1/e), weighted lstsq, "
          "profile sums; axis limits by transcription; float64\n" % (numpy.__version__, scipy.__version__))


def block(name, values):
    values = list(values)
    out.write("%s %d\n" % (name, len(values)))
    for v in values:
        out.write("%.17g\n" % v)


# Natural spline of y over x through points given out of x order, one x twice (its mean y is
# the knot), 20 segments per interval and the last point.
sx = numpy.array([0.0, 1.5, 2.0, 1.0, 3.5, 4.0, 6.0, 3.5])
sy = numpy.array([1.0, 2.5, -0.5, 0.75, 3.0, 2.0, 4.5, 1.0])
kx = numpy.unique(sx)
ky = numpy.array([sy[sx == x].mean() for x in kx])
t = numpy.array([kx[i] + (kx[i + 1] - kx[i]) * s / 20 for i in range(len(kx) - 1) for s in range(20)] + [kx[-1]])
block("spline_x_in", sx)
block("spline_y_in", sy)
block("spline_x", t)
block("spline_y", CubicSpline(kx, ky, bc_type="natural")(t))

# Weighted polynomial fits in plot units (energies of a scan with error bars).
fx = numpy.array([-1.2, -0.9, -0.55, -0.2, 0.1, 0.35, 0.7, 1.0, 1.2])
fy = numpy.array([0.91, 0.42, 0.18, 0.05, 0.12, 0.33, 0.61, 1.02, 1.44])
fe = numpy.array([0.05, 0.1, 0.02, 0.2, 0.05, 0.08, 0.1, 0.03, 0.15])
block("fit_x", fx)
block("fit_y", fy)
block("fit_e", fe)
h = (fx.max() - fx.min()) / 100.0
vx = numpy.array([fx.min() + i * h for i in range(101)])
block("fit_vx", vx)
for deg, name in ((1, "linear"), (2, "quadratic"), (3, "cubic")):
    c = numpy.polyfit(fx, fy, deg, w=1.0 / fe)
    block(name, numpy.polyval(c, vx))

# Fourier series in degrees over a full turn of a dihedral (kcal/mol).
ang = numpy.array([-180.0, -150, -120, -90, -60, -30, 0, 30, 60, 90, 120, 150, 180])
en = numpy.array([0.0, 0.9, 2.9, 1.6, 0.8, 2.4, 5.1, 2.5, 0.85, 1.55, 2.95, 0.95, 0.0])
ee = numpy.array([0.1, 0.2, 0.1, 0.3, 0.1, 0.2, 0.5, 0.2, 0.1, 0.3, 0.1, 0.2, 0.1])
d = 0.017453293
def basis(a):
    r = a * d
    return numpy.array([numpy.ones_like(r), numpy.cos(r), numpy.cos(2 * r), numpy.cos(3 * r),
                        numpy.sin(r), numpy.sin(2 * r), numpy.sin(3 * r)]).T
w = 1.0 / ee
coef, *_ = numpy.linalg.lstsq(basis(ang) * w[:, None], en * w, rcond=None)
h = (ang.max() - ang.min()) / 100.0
va = numpy.array([ang.min() + i * h for i in range(101)])
block("fourier_x", ang)
block("fourier_y", en)
block("fourier_e", ee)
block("fourier", basis(va) @ coef)

# Line spectra: two lines of intensity 1 and 0.6 at 280 and 320, W = 40, from 200 to 400,
# base 0.1.
lines = [(280.0, 1.0), (320.0, 0.6)]
W = 40.0
s = (400.0 - 200.0) / 3999
gx = numpy.array([200.0 + i * s for i in range(4000)])
lor = 0.1 + sum(I / (1 + 4 * (gx - p) ** 2 / W ** 2) for p, I in lines)
gau = 0.1 + sum(I * numpy.exp(-4 * math.log(2) * (gx - p) ** 2 / W ** 2) for p, I in lines)
block("lorentzian", lor)
block("gaussian", gau)


# Automatic limits (transcription of the axis rule).
def auto(lo, hi, log):
    r = (hi - lo) / hi if hi != 0 else hi - lo
    if abs(r) < 1e-6:
        if abs(hi) < 1e-100:
            a, b = -1.0, 1.0
        else:
            p = 10.0 ** math.floor(math.log10(abs(hi)))
            a, b = p * math.floor(lo / p), p * math.ceil(hi / p)
            if a == b:
                a, b = a - p, b + p
    else:
        p = 10.0 ** (math.floor(math.log10(hi - lo)) - 1)
        a, b = p * math.floor(lo / p), p * math.ceil(hi / p)
    if log:
        a = 10.0 ** math.floor(math.log10(abs(lo)))
        b = 10.0 ** math.floor(math.log10(abs(hi)) + 0.5)
    return a, b


cases = [(0.5, 200, 0), (3.2, 3.9, 0), (1213, 1687, 0), (5, 5, 0), (0, 0, 0), (-3.5, -0.25, 0),
         (0.0012, 0.0097, 0), (-40, 15.5, 0), (2e-5, 0.7, 1), (3, 4400, 1), (1e-6, 1, 1)]
flat = []
for lo, hi, log in cases:
    flat += [lo, hi, log, *auto(float(lo), float(hi), log)]
block("limits", flat)
