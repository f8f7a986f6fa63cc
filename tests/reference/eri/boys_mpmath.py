#!/usr/bin/python3
"""F_0 .. F_5 at arguments spread over the tabulated range (0 <= T < 20) and the large-argument
range (T >= 20), with mpmath at 40 digits, printed as the rows of
backend/abinitio/eri/tests/boys_mpmath.inc."""
import mpmath

mpmath.mp.dps = 40
ARGS = ["0", "1e-9", "0.0031", "0.0125", "0.0374", "0.3", "1.234567", "2.5", "5.0125", "7.3183",
        "9.87", "12.4", "14.3", "17.0375", "19.9875", "19.999", "20", "20.3", "21.5", "23.7", "27",
        "31.5", "36", "42", "49.9", "50", "61", "100", "350"]


def boys(m, T):
    if T == 0:
        return mpmath.mpf(1) / (2 * m + 1)
    return mpmath.quad(lambda t: t ** (2 * m) * mpmath.exp(-T * t * t), [0, 1])


def main():
    print("// {T, {F_0 .. F_5}} by tests/reference/eri/boys_mpmath.py (mpmath 1.2.1, 40 digits).")
    for a in ARGS:
        T = mpmath.mpf(a)
        vals = ", ".join(mpmath.nstr(boys(m, T), 17, min_fixed=1, max_fixed=0) for m in range(6))
        print("{%s, {%s}}," % (a, vals))


if __name__ == "__main__":
    main()
