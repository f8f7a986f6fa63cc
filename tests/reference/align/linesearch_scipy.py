# Line-search reference: scipy 1.10.1 MINPACK-2 search (scipy.optimize.minpack2.dcsrch, driven as
# scalar_search_wolfe1 does) with c1 = 1e-10, c2 = 0.9, xtol = 1e-17, amin = 1e-20, amax = 1e20,
# on smooth functions along x0 + alpha d from the first trial step alpha0.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 linesearch_scipy.py
import numpy as np
from scipy.optimize import minpack2

def rosen(x):
    return (1 - x[0]) ** 2 + 100 * (x[1] - x[0] ** 2) ** 2, np.array(
        [-2 * (1 - x[0]) - 400 * x[0] * (x[1] - x[0] ** 2), 200 * (x[1] - x[0] ** 2)])
def quartic(x):
    return (x[0] - 3) ** 4 + (x[0] - 2 * x[1]) ** 2, np.array(
        [4 * (x[0] - 3) ** 3 + 2 * (x[0] - 2 * x[1]), -4 * (x[0] - 2 * x[1])])
def mt1(x):
    return -x[0] / (x[0] ** 2 + 2), np.array([(x[0] ** 2 - 2) / (x[0] ** 2 + 2) ** 2])
def expsum(x):
    return np.sum(np.exp(x) - 2 * x), np.exp(x) - 2

cases = [("rosen", rosen, [-1.2, 1.0], None, 1.0), ("rosen", rosen, [-1.2, 1.0], None, 1e-3),
         ("quartic", quartic, [0.0, 3.0], None, 1.0), ("quartic", quartic, [0.0, 3.0], None, 0.05),
         ("mt1", mt1, [0.0], [1.0], 1e-3), ("mt1", mt1, [0.0], [1.0], 0.1), ("mt1", mt1, [0.0], [1.0], 10.0),
         ("mt1", mt1, [0.0], [1.0], 1000.0), ("expsum", expsum, [1.0, 2.0, -1.0], None, 1.0),
         ("expsum", expsum, [1.0, 2.0, -1.0], None, 0.01)]
for name, fn, x0, d, a0 in cases:
    x0 = np.array(x0)
    f0, g0 = fn(x0)
    d = -g0 if d is None else np.array(d)
    phi = lambda a: fn(x0 + a * d)[0]
    dphi = lambda a: fn(x0 + a * d)[1] @ d
    phi1, derphi1, alpha1 = f0, g0 @ d, a0
    isave = np.zeros((2,), np.intc); dsave = np.zeros((13,), float); task = b'START'
    nfev = 0
    for i in range(100):
        stp, phi1, derphi1, task = minpack2.dcsrch(alpha1, phi1, derphi1, 1e-10, 0.9, 1e-17, task, 1e-20, 1e20,
                                                   isave, dsave)
        if task[:2] == b'FG':
            alpha1 = stp; phi1 = phi(stp); derphi1 = dphi(stp); nfev += 1
        else:
            break
    print('{"%s", %.17g, %.17g, %.17g, %d},  // %s' % (name, a0, stp, phi1, nfev, task.decode().strip()))
