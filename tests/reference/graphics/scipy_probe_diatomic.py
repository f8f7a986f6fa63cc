#!/usr/bin/python3
# Writes backend/graphics/evaluate/tests/psi4_grids/diatomic_probe_surface.txt: the exact area and
# volume inside the surface a probe traces over two overlapping van der Waals spheres (a carbon and
# an oxygen of our built-in radii, C 1.92 and O 1.52 Angstrom, 2.8 Angstrom apart), for the default
# probe of 1.0 Angstrom and for 1.4. The surface is one of revolution: the two sphere zones outside
# the probe ring and the concave arc of the probe circle that touches both; zones in closed form,
# the arc's area in closed form and its volume by scipy.integrate.quad. Run from the top folder:
#   /usr/bin/python3 tests/reference/graphics/scipy_probe_diatomic.py
import math

import scipy
from scipy import integrate

OUT = "backend/graphics/evaluate/tests/psi4_grids/diatomic_probe_surface.txt"
RA, RB, D = 1.92, 1.52, 2.8  # A at x = 0, B at x = D


def surface(rp):
    ea, eb = RA + rp, RB + rp
    xc = (ea * ea - eb * eb + D * D) / (2 * D)
    yc = math.sqrt(ea * ea - xc * xc)
    assert yc > rp, "the probe ring would cut the axis"
    ta = (xc * RA / ea, yc * RA / ea)  # where the probe touches A
    tb = (D + (xc - D) * RB / eb, yc * RB / eb)  # and B
    assert ta[0] < tb[0]
    # Sphere zones: area 2 pi r h; volume of the cap-like piece from the pole to the contact plane.
    def zone_volume(r, x0, x1):  # pi * integral of (r^2 - x^2) over [x0, x1], x from the centre
        return math.pi * ((r * r * x1 - x1 ** 3 / 3) - (r * r * x0 - x0 ** 3 / 3))
    area = 2 * math.pi * RA * (ta[0] + RA) + 2 * math.pi * RB * (D + RB - tb[0])
    volume = zone_volume(RA, -RA, ta[0]) + zone_volume(RB, tb[0] - D, RB)
    # The probe arc below the probe centre: point = c + rp (cos t, sin t).
    t0 = math.atan2(ta[1] - yc, ta[0] - xc)
    t1 = math.atan2(tb[1] - yc, tb[0] - xc)
    area += 2 * math.pi * rp * (yc * (t1 - t0) - rp * (math.cos(t1) - math.cos(t0)))
    arc, _ = integrate.quad(lambda x: (yc - math.sqrt(rp * rp - (x - xc) ** 2)) ** 2, ta[0], tb[0],
                            epsabs=1e-13, epsrel=1e-13)
    volume += math.pi * arc
    return area, volume


with open(OUT, "w") as f:
    f.write("# exact surface of revolution (scipy %s integrate.quad for the probe arc's volume); C 1.92 "
            "and O 1.52 Angstrom, 2.8 Angstrom apart; Angstrom^2, Angstrom^3\n" % scipy.__version__)
    f.write("atoms C 0 0 0 O %.4f 0 0\n" % D)
    for rp in (1.0, 1.4):
        a, v = surface(rp)
        f.write("probe %.1f area %.10f volume %.10f\n" % (rp, a, v))
        print(rp, a, v)
