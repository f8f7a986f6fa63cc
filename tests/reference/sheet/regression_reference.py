#!/usr/bin/env python3
"""Reference values of the sheet's regressions (regression_values.txt).

Unweighted simple fits against scipy.stats.linregress; fits on two and three columns against
numpy.linalg.lstsq (coefficients) with standard errors from s^2 (X^T X)^-1; a weighted fit against
a numpy transcription of the weighted formula (weights squared absolute errors, coefficient
errors from the unweighted residual variance). Run: /usr/bin/python3 regression_reference.py > regression_values.txt
"""
import numpy as np
import scipy
import scipy.stats

# Relative energies (kJ/mol) against descriptors of a small conformer set: x1 a dihedral cosine,
# x2 a dipole (debye), x3 a CPK area (A^2).
Y = [12.5, 3.25, 7.75, 0.0, 15.125, 9.5, 4.0, 11.375]
X1 = [0.5, -0.25, 0.125, -0.875, 0.75, 0.375, -0.5, 0.625]
X2 = [2.1, 1.35, 3.05, 0.8, 2.45, 1.9, 1.15, 3.3]
X3 = [210.5, 198.25, 205.0, 190.75, 215.5, 207.25, 195.0, 212.0]
ERR = [0.5, 0.0, 1.5, -2.0, 0.75, 0.0, 1.0, -0.25]


def fmt(v):
    return "%.17g" % v


def ols(columns):
    X = np.column_stack([np.ones(len(Y))] + [np.array(c) for c in columns])
    y = np.array(Y)
    beta, *_ = np.linalg.lstsq(X, y, rcond=None)
    resid = y - X @ beta
    n, m = X.shape
    s2 = resid @ resid / (n - m)
    se = np.sqrt(np.diag(s2 * np.linalg.inv(X.T @ X)))
    r2 = 1 - (resid @ resid) / np.sum((y - y.mean()) ** 2)
    rmsd = np.sqrt(resid @ resid / (n - m))
    return beta, se, r2, rmsd


def weighted(columns, errors):
    e = np.abs(np.array(errors, dtype=float))
    smallest = e[e > 0].min()
    w = np.where(e == 0, smallest, e) ** 2
    X = np.column_stack([np.ones(len(Y))] + [np.array(c) for c in columns])
    y = np.array(Y)
    A = (X / w[:, None]).T @ X
    beta = np.linalg.solve(A, (X / w[:, None]).T @ y)
    resid = y - X @ beta
    n, m = X.shape
    s2 = resid @ resid / (n - m)
    Ainv = np.linalg.inv(A)
    Z = (Ainv @ (X / w[:, None]).T)  # one column per row: A^-1 x / w
    se = np.sqrt(s2 * np.sum(Z ** 2, axis=1))
    r2 = 1 - (resid @ resid) / np.sum((y - y.mean()) ** 2)
    rmsd = np.sqrt(resid @ resid / (n - m))
    return beta, se, r2, rmsd


def line(name, beta, se, r2, rmsd):
    print(name, " ".join(fmt(v) for v in beta), "|", " ".join(fmt(v) for v in se), "|", fmt(r2), fmt(rmsd))


print("# numpy %s, scipy %s; scipy.stats.linregress, numpy.linalg.lstsq, float64" % (np.__version__, scipy.__version__))
lr = scipy.stats.linregress(X1, Y)
rmsd1 = ols([X1])[3]
line("simple", [lr.intercept, lr.slope], [lr.intercept_stderr, lr.stderr], lr.rvalue ** 2, rmsd1)
line("two", *ols([X1, X2]))
line("three", *ols([X1, X2, X3]))
line("weighted", *weighted([X1, X2], ERR))
