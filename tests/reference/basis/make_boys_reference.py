#!/usr/bin/python3
"""High-precision Boys function values F_0..F_4 (mpmath, 30 digits) for the one-electron Boys
test. Development time only:
    /usr/bin/python3 tests/reference/basis/make_boys_reference.py > backend/abinitio/basis/tests/boys_reference.inc
"""
import mpmath as mp

mp.mp.dps = 30


def boys(m, t):
    if t == 0:
        return mp.mpf(1) / (2 * m + 1)
    return mp.quad(lambda u: u ** (2 * m) * mp.exp(-t * u * u), [0, 1])


ts = [0.0, 1e-9, 0.0125, 0.025, 0.3, 1.0, 1.2345, 2.5, 5.0, 7.77, 10.0, 12.3456, 15.0, 17.5,
      19.9, 19.975, 19.999, 20.0, 20.001, 21.0, 25.0, 30.0, 37.5, 42.0, 50.0]
ts += [0.5 * k + 0.013 * k for k in range(1, 40)]
print("// T, F_0..F_4 from mpmath at 30 digits (tests/reference/basis/make_boys_reference.py).")
for t in ts:
    print("%r, %s," % (t, ", ".join(mp.nstr(boys(m, mp.mpf(t)), 20) for m in range(5))))
