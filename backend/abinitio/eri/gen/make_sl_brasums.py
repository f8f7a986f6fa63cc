#!/usr/bin/python3
"""Writes sl_brasums.h: the bra sums of the S/L classes 2 to 6 and the closed forms built on them.

In a quartet's local axes P lies on the z axis, so for one ket pair the primitive integral
[e0|f0] (e on A, f on C, Obara-Saika) depends on the bra primitive pair only through 1/zeta,
Dz = Qz - Pz, PAz = Pz and W_m = G rho^m F_m. Expanded, it is a sum of monomials
zeta^-a Dz^b PAz^c W_m with coefficients that depend on the ket pair alone (qx, qy, the x and z
of Q - C, 1/eta). `add` sums the monomials over the bra list, one sum per coefficient kind of
the bra; `close` forms the ket pair's [e0|f0] sums from them. `add4` and `close4` do the same
for four ket pairs at once, one per vector lane, with the same operations in each lane. PAz is a variable of its own, not
Qz - Dz, so that no sum cancels against another.

Run: /usr/bin/python3 make_sl_brasums.py ../src/sl_brasums.h
"""
import re
import sys

import sympy as sp

TRI = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (2, 0, 0), (0, 2, 0), (0, 0, 2), (1, 1, 0),
       (1, 0, 1), (0, 1, 1)]
KINDS = {2: (0, 0, 0, 1), 3: (0, 0, 1, 1), 4: (0, 1, 0, 1), 5: (0, 1, 1, 1), 6: (1, 1, 1, 1)}

iz, Dz, PAz, rho = sp.symbols("iz Dz PAz rho")
qx, qy, QCx, QCz, ie = sp.symbols("qx qy QCx QCz ie")
W = sp.symbols("W0:5")


def count(L):
    return {0: 1, 1: 4, 2: 10}[L]


def start(t):
    return {0: 0, 1: 1, 2: 4, 3: 10}[t]


def down(t, i):
    u = list(t)
    u[i] -= 1
    return TRI.index(tuple(u)) if u[i] >= 0 else None


def first_axis(t):
    return 0 if t[0] else (1 if t[1] else 2)


def vertical(Lab, Lcd):
    """[e0|f0] as polynomials, the recurrence of sl_local_engine.h in the local axes."""
    M = Lab + Lcd
    QP = [qx, qy, Dz]
    PA = [0, 0, PAz]
    QC = [QCx, 0, QCz]
    WP = [rho * iz * c for c in QP]
    WQ = [-rho * ie * c for c in QP]
    oo2z, oo2e, oo2ze, roz, roe = iz / 2, ie / 2, rho * iz * ie / 2, rho * iz, rho * ie
    V = {}
    for m in range(M + 1):
        V[(0, 0, m)] = W[m] * rho ** (-m)
    for e in range(1, count(Lab)):
        t = TRI[e]
        i = first_axis(t)
        em = down(t, i)
        emm = down(TRI[em], i)
        for m in range(M - sum(t) + 1):
            v = PA[i] * V[(0, em, m)] + WP[i] * V[(0, em, m + 1)]
            if emm is not None:
                v += oo2z * (V[(0, emm, m)] - roz * V[(0, emm, m + 1)])
            V[(0, e, m)] = v
    for f in range(1, count(Lcd)):
        t = TRI[f]
        i = first_axis(t)
        fm = down(t, i)
        fmm = down(TRI[fm], i)
        for e in range(count(Lab)):
            te = TRI[e]
            em = down(te, i)
            for m in range(M - sum(te) - sum(t) + 1):
                v = QC[i] * V[(fm, e, m)] + WQ[i] * V[(fm, e, m + 1)]
                if fmm is not None:
                    v += oo2e * (V[(fmm, e, m)] - roe * V[(fmm, e, m + 1)])
                if em is not None:
                    v += te[i] * oo2ze * V[(fm, em, m + 1)]
                V[(f, e, m)] = v
    out = {}
    for f in range(count(Lcd)):
        for e in range(count(Lab)):
            x = sp.expand(V[(f, e, 0)])
            assert not x.has(rho)
            out[(f, e)] = x
    return out


def cexpr(x):
    """C for x, integer powers written out as products."""
    s = sp.ccode(x)
    return re.sub(r"pow\((\w+), (\d+)\)", lambda m: "(" + "*".join([m.group(1)] * int(m.group(2))) + ")", s)


def monomial_code(mono):
    a, b, c, m = mono
    parts = ["iz"] * a + ["Dz"] * b + ["PAz"] * c
    return " * ".join(parts), m


def monos_of(terms, ka, kb, Lcd):
    monos = set()
    for f in range(count(Lcd)):
        for e in range(start(ka), start(ka + kb + 1)):
            monos.update(terms[(f, e)].keys())
    return monos


def emit_class(cls, out):
    k = KINDS[cls]
    Lab, Lcd = k[0] + k[1], k[2] + k[3]
    M = Lab + Lcd
    V = vertical(Lab, Lcd)
    # Terms per (f, e): {monomial (a, b, c, m): coefficient}
    terms = {}
    for key, x in V.items():
        p = sp.Poly(x, iz, Dz, PAz, *W[:M + 1])
        d = {}
        for exps, coef in p.terms():
            a, b, c = exps[:3]
            ws = exps[3:]
            assert sum(ws) == 1
            m = ws.index(1)
            d[(a, b, c, m)] = coef
        terms[key] = d
    kinds = [(ka, kb) for ka in range(k[0] + 1) for kb in range(k[1] + 1)]
    nbk = len(kinds)
    # With four bra kinds, one sum per kind side by side for every monomial any kind needs, so
    # that the kinds add as one vector; a kind's lane of a monomial it does not need is never
    # read. Otherwise the monomials each kind needs, kind after kind.
    lanes = 4 if nbk == 4 else 1
    slot = {}
    layout = []
    order = lambda t: (t[3], t[0], t[1], t[2])
    if lanes == 1:
        for ka, kb in kinds:
            bk = 2 * ka + kb
            for mono in sorted(monos_of(terms, ka, kb, Lcd), key=order):
                slot[(bk, mono)] = len(layout)
                layout.append((bk, mono))
    else:
        union = set()
        for ka, kb in kinds:
            union |= monos_of(terms, ka, kb, Lcd)
        for u, mono in enumerate(sorted(union, key=order)):
            for bk in range(nbk):
                slot[(bk, mono)] = u * nbk + bk
            layout.append((None, mono))
    n = len(layout) * lanes
    out.write("template <>\nstruct SlBraSums<%d> {\n" % cls)
    out.write("  static constexpr int kSums = %d;\n" % n)
    out.write("  // One bra pair's monomials, times its coefficient products ck, added to s.\n")
    if lanes == 1:
        out.write("  static inline void add(double* s, const double* ck, double iz, double Dz, double PAz,\n"
                  "                         const double* W) {\n")
    else:
        # Always inlined, so that the vector takes the instruction set of the caller's clone.
        out.write("  [[gnu::always_inline]] static inline void add(double* s, const double* ck, double iz,\n"
                  "                                              double Dz, double PAz, const double* W) {\n")
    out.write("    (void)iz; (void)Dz; (void)PAz;\n")
    if lanes == 1:
        for ka, kb in kinds:
            bk = 2 * ka + kb
            used = sorted({mono[3] for (b2, mono) in layout if b2 == bk})
            for m in used:
                out.write("    const double w%d_%d = ck[%d] * W[%d];\n" % (bk, m, bk, m))
            for j, (b2, mono) in enumerate(layout):
                if b2 != bk:
                    continue
                pre, m = monomial_code(mono)
                out.write("    s[%d] += %s;\n" % (j, ("%s * w%d_%d" % (pre, bk, m)) if pre else "w%d_%d" % (bk, m)))
    else:
        out.write("    typedef double V __attribute__((vector_size(%d)));\n" % (8 * lanes))
        out.write("    V c;\n    __builtin_memcpy(&c, ck, sizeof c);\n")
        for m in sorted({mono[3] for (_, mono) in layout}):
            out.write("    const V w%d = c * W[%d];\n" % (m, m))
        for u, (_, mono) in enumerate(layout):
            pre, m = monomial_code(mono)
            out.write("    {\n      V a;\n      __builtin_memcpy(&a, s + %d, sizeof a);\n" % (u * lanes))
            out.write("      a += %s;\n" % (("(%s) * w%d" % (pre, m)) if pre else "w%d" % m))
            out.write("      __builtin_memcpy(s + %d, &a, sizeof a);\n    }\n" % (u * lanes))
    out.write("  }\n")
    # Closed forms: out[bk][f][e] = sum coefficient(ket) * s.
    exprs = []
    targets = []
    for ka, kb in kinds:
        bk = 2 * ka + kb
        for f in range(count(Lcd)):
            for e in range(start(ka), start(ka + kb + 1)):
                acc = sp.Integer(0)
                items = []
                for mono, coef in sorted(terms[(f, e)].items(), key=lambda t: slot[(bk, t[0])]):
                    items.append((slot[(bk, mono)], coef))
                targets.append((bk, f, e, items))
                for _, coef in items:
                    exprs.append(coef)
    uniq = list(dict.fromkeys(exprs))
    repl, reduced = sp.cse(uniq, symbols=sp.numbered_symbols("t"), optimizations="basic")
    out.write("  // The ket pair's sums [e0|f0] per bra kind from the bra sums s.\n")
    out.write("  // Always inlined, so that it takes the instruction set of the caller's clone.\n")
    out.write("  [[gnu::always_inline]] static inline void close(const double* s, double qx, double qy,\n"
              "                                                double QCx, double QCz, double ie,\n"
              "                                                double (*out)[10][10]) {\n")
    out.write("    (void)qx; (void)qy; (void)QCx; (void)QCz; (void)ie;\n")
    for sym, x in repl:
        out.write("    const double %s = %s;\n" % (sym, cexpr(x)))
    cname = {}
    for j, (u, r) in enumerate(zip(uniq, reduced)):
        if r.is_Number or r.is_Symbol:
            cname[u] = cexpr(r)
        else:
            out.write("    const double c%d = %s;\n" % (j, cexpr(r)))
            cname[u] = "c%d" % j
    for bk, f, e, items in targets:
        parts = []
        for pos, coef in items:
            c = cname[coef]
            if c == "1":
                parts.append("s[%d]" % pos)
            elif c == "-1":
                parts.append("-s[%d]" % pos)
            else:
                parts.append("%s * s[%d]" % (c, pos))
        rhs = " + ".join(parts) if parts else "0.0"
        out.write("    out[%d][%d][%d] = %s;\n" % (bk, f, e, rhs.replace("+ -", "- ")))
    out.write("  }\n")
    emit_lanes(out, lanes, kinds, layout, repl, uniq, reduced, cname, targets)
    out.write("};\n\n")


def emit_lanes(out, lanes, kinds, layout, repl, uniq, reduced, cname, targets):
    """add4 and close4: four ket pairs side by side, one per lane of V4. Each lane does the
    additions and products of add and close in their order, so it gives their bits."""
    out.write("  // add for four ket pairs, one per lane: Dz and W per ket pair.\n")
    out.write("  [[gnu::always_inline]] static inline void add4(V4* s, const double* ck, double iz,\n"
              "                                               const V4& Dz, double PAz, const V4* W) {\n")
    out.write("    (void)iz; (void)Dz; (void)PAz;\n")
    if lanes == 1:
        for ka, kb in kinds:
            bk = 2 * ka + kb
            used = sorted({mono[3] for (b2, mono) in layout if b2 == bk})
            for m in used:
                out.write("    const V4 w%d_%d = ck[%d] * W[%d];\n" % (bk, m, bk, m))
            for j, (b2, mono) in enumerate(layout):
                if b2 != bk:
                    continue
                pre, m = monomial_code(mono)
                out.write("    s[%d] += %s;\n" % (j, ("%s * w%d_%d" % (pre, bk, m)) if pre else "w%d_%d" % (bk, m)))
    else:
        nbk = len(kinds)
        for m in sorted({mono[3] for (_, mono) in layout}):
            for bk in range(nbk):
                out.write("    const V4 w%d_%d = ck[%d] * W[%d];\n" % (bk, m, bk, m))
        for u, (_, mono) in enumerate(layout):
            pre, m = monomial_code(mono)
            if pre:
                out.write("    {\n      const auto p = %s;\n" % pre)
                for bk in range(nbk):
                    out.write("      s[%d] += p * w%d_%d;\n" % (u * lanes + bk, bk, m))
                out.write("    }\n")
            else:
                for bk in range(nbk):
                    out.write("    s[%d] += w%d_%d;\n" % (u * lanes + bk, bk, m))
    out.write("  }\n")
    out.write("  // close for four ket pairs, one per lane.\n")
    out.write("  [[gnu::always_inline]] static inline void close4(const V4* s, const V4& qx, const V4& qy,\n"
              "                                                 const V4& QCx, const V4& QCz, const V4& ie,\n"
              "                                                 V4 (*out)[10][10]) {\n")
    out.write("    (void)qx; (void)qy; (void)QCx; (void)QCz; (void)ie;\n")
    for sym, x in repl:
        out.write("    const V4 %s = %s;\n" % (sym, cexpr(x)))
    for j, (u, r) in enumerate(zip(uniq, reduced)):
        if not (r.is_Number or r.is_Symbol):
            out.write("    const V4 c%d = %s;\n" % (j, cexpr(r)))
    for bk, f, e, items in targets:
        parts = []
        for pos, coef in items:
            c = cname[coef]
            if c == "1":
                parts.append("s[%d]" % pos)
            elif c == "-1":
                parts.append("-s[%d]" % pos)
            else:
                parts.append("%s * s[%d]" % (c, pos))
        rhs = " + ".join(parts) if parts else "V4{}"
        out.write("    out[%d][%d][%d] = %s;\n" % (bk, f, e, rhs.replace("+ -", "- ")))
    out.write("  }\n")


def main():
    out = open(sys.argv[1], "w")
    out.write("// Generated by gen/make_sl_brasums.py. Do not edit.\n")
    out.write("// Bra sums of the S/L classes 2 to 6 and the ket pair's [e0|f0] sums formed from them.\n")
    out.write("#pragma once\n\nnamespace qv::eri::eri_detail {\n\n")
    out.write("// Four doubles; in the default clone two SSE2 halves, with the same operations per lane.\n")
    out.write("typedef double V4 __attribute__((vector_size(32)));\n\n")
    out.write("template <int CLS>\nstruct SlBraSums;\n\n")
    for cls in (2, 3, 4, 5, 6):
        emit_class(cls, out)
    out.write("}  // namespace qv::eri::eri_detail\n")


if __name__ == "__main__":
    main()
