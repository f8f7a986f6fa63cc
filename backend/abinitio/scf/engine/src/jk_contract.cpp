// Coulomb and exchange contraction of a buffer load of integrals into the Fock increment.
#include <cmath>

#include "qv/direct_fock.h"
#include "qv/fock_tables.h"

namespace qv {

namespace {

std::int32_t maskVariant(std::int32_t cls, std::int32_t code) {
  if ((cls == 17 || cls == 21) && (code == 2 || code == 3)) return code == 2 ? 3 : 2;
  return code;
}

struct Quartet {
  int m[4];
  std::int32_t f[4];  // first Cartesian function of each batch-order shell (1-based)
};

// Packed position (0-based) of the function pair (u, v), 1-based functions.
struct Pos {
  const std::int64_t* pi;
  std::int64_t n;
  std::int64_t operator()(std::int64_t u, std::int64_t v) const { return pi[(u - 1) + (v - 1) * n] - 1; }
};

void jkrhf0(const Quartet& qt, const Pos& at, const double* x, const double* P, double* F) {
  const double* v = x;
  for (int ip = 0; ip < qt.m[0]; ++ip) {
    const std::int64_t p = qt.f[0] + ip;
    for (int iq = 0; iq < qt.m[1]; ++iq) {
      const std::int64_t q = qt.f[1] + iq;
      const std::int64_t pq = at(p, q);
      for (int ir = 0; ir < qt.m[2]; ++ir) {
        const std::int64_t r = qt.f[2] + ir;
        const std::int64_t pr = at(p, r), qr = at(q, r);
        for (int is = 0; is < qt.m[3]; ++is, ++v) {
          const std::int64_t s = qt.f[3] + is;
          const std::int64_t rs = at(r, s), qs = at(q, s), ps = at(p, s);
          const double val = *v, h = 0.5 * val;
          F[pq] += 2.0 * val * P[rs];
          F[rs] += 2.0 * val * P[pq];
          F[pr] -= h * P[qs];
          F[qs] -= h * P[pr];
          F[ps] -= h * P[qr];
          F[qr] -= h * P[ps];
        }
      }
    }
  }
}

void jkrhfw(const Quartet& qt, const Pos& at, const double* wC, const double* wX,
            const std::int32_t* mask, double* x, const double* P, double theta, double* F) {
  double* v = x;
  const std::int32_t* mk = mask;
  for (int ip = 0; ip < qt.m[0]; ++ip) {
    const std::int64_t p = qt.f[0] + ip;
    for (int iq = 0; iq < qt.m[1]; ++iq) {
      const std::int64_t q = qt.f[1] + iq;
      const std::int64_t pq = at(p, q);
      for (int ir = 0; ir < qt.m[2]; ++ir) {
        const std::int64_t r = qt.f[2] + ir;
        const std::int64_t pr = at(p, r), qr = at(q, r);
        for (int is = 0; is < qt.m[3]; ++is, ++v, ++mk) {
          *v *= *mk;
          const double val = *v;
          if (theta > std::fabs(val)) continue;
          const std::int64_t s = qt.f[3] + is;
          const std::int64_t rs = at(r, s), qs = at(q, s), ps = at(p, s);
          F[pq] += val * P[rs] * wC[rs];
          if (pq != rs) F[rs] += val * P[pq] * wC[pq];
          const double y = 0.5 * val;
          const bool cross = r != s && p != q;
          if (pq == rs) {
            F[pr] -= y * P[qs];
            if (pr != qs) F[qs] -= y * P[pr];
            if (cross) {
              F[ps] -= y * P[qr];
              if (qr != ps) F[qr] -= y * P[ps];
            }
          } else {
            F[pr] -= y * P[qs] * wX[pr];
            if (pr != qs) F[qs] -= y * P[pr] * wX[qs];
            if (cross) {
              F[ps] -= y * P[qr] * wX[ps];
              if (qr != ps) F[qr] -= y * P[ps] * wX[qr];
            }
          }
        }
      }
    }
  }
}

struct Spin {
  const double* P;
  double* F;
};

void jkuhf0(const Quartet& qt, const Pos& at, const double* x, Spin a, Spin b, const double* Pt,
            double theta) {
  const double* v = x;
  for (int ip = 0; ip < qt.m[0]; ++ip) {
    const std::int64_t p = qt.f[0] + ip;
    for (int iq = 0; iq < qt.m[1]; ++iq) {
      const std::int64_t q = qt.f[1] + iq;
      const std::int64_t pq = at(p, q);
      for (int ir = 0; ir < qt.m[2]; ++ir) {
        const std::int64_t r = qt.f[2] + ir;
        const std::int64_t pr = at(p, r), qr = at(q, r);
        for (int is = 0; is < qt.m[3]; ++is, ++v) {
          const double val = *v;
          if (theta > std::fabs(val)) continue;
          const std::int64_t s = qt.f[3] + is;
          const std::int64_t rs = at(r, s), qs = at(q, s), ps = at(p, s);
          for (const Spin& sp : {a, b}) {
            sp.F[pr] -= val * sp.P[qs];
            sp.F[qs] -= val * sp.P[pr];
            sp.F[ps] -= val * sp.P[qr];
            sp.F[qr] -= val * sp.P[ps];
          }
          const double j1 = 2.0 * val * Pt[rs], j2 = 2.0 * val * Pt[pq];
          a.F[pq] += j1;
          b.F[pq] += j1;
          a.F[rs] += j2;
          b.F[rs] += j2;
        }
      }
    }
  }
}

void jkuhfw(const Quartet& qt, const Pos& at, const double* wC, const double* wX,
            const std::int32_t* mask, double* x, Spin a, Spin b, const double* Pt, double theta) {
  double* v = x;
  const std::int32_t* mk = mask;
  for (int ip = 0; ip < qt.m[0]; ++ip) {
    const std::int64_t p = qt.f[0] + ip;
    for (int iq = 0; iq < qt.m[1]; ++iq) {
      const std::int64_t q = qt.f[1] + iq;
      const std::int64_t pq = at(p, q);
      for (int ir = 0; ir < qt.m[2]; ++ir) {
        const std::int64_t r = qt.f[2] + ir;
        const std::int64_t pr = at(p, r), qr = at(q, r);
        for (int is = 0; is < qt.m[3]; ++is, ++v, ++mk) {
          *v *= *mk;
          const double val = *v;
          if (theta > std::fabs(val)) continue;
          const std::int64_t s = qt.f[3] + is;
          const std::int64_t rs = at(r, s), qs = at(q, s), ps = at(p, s);
          const double c1 = val * Pt[rs] * wC[rs];
          a.F[pq] += c1;
          b.F[pq] += c1;
          if (pq != rs) {
            const double c2 = val * Pt[pq] * wC[pq];
            a.F[rs] += c2;
            b.F[rs] += c2;
          }
          const bool cross = r != s && p != q;
          for (const Spin& sp : {a, b}) {
            if (pq == rs) {
              sp.F[pr] -= val * sp.P[qs];
              if (pr != qs) sp.F[qs] -= val * sp.P[pr];
              if (cross) {
                sp.F[ps] -= val * sp.P[qr];
                if (qr != ps) sp.F[qr] -= val * sp.P[ps];
              }
            } else {
              sp.F[pr] -= val * sp.P[qs] * wX[pr];
              if (pr != qs) sp.F[qs] -= val * sp.P[pr] * wX[qs];
              if (cross) {
                sp.F[ps] -= val * sp.P[qr] * wX[ps];
                if (qr != ps) sp.F[qr] -= val * sp.P[ps] * wX[qr];
              }
            }
          }
        }
      }
    }
  }
}

template <class Body>
void walk(const FockBuildBasis& fb, const FockBuildBuffers& buf, const std::int32_t* counts,
          Body body) {
  double* pos = buf.buffer;
  for (std::int32_t cls = 1; cls <= fb.nclasses; ++cls) {
    Quartet qt;
    classBatchCounts(cls, qt.m);
    const QuartetRecord* list = buf.lists + static_cast<std::int64_t>(cls - 1) * buf.maxq;
    for (std::int32_t k = 0; k < counts[cls - 1]; ++k) {
      const QuartetRecord& r = list[k];
      const std::int32_t sh[4] = {r.a, r.b, r.c, r.d};
      for (int s = 0; s < 4; ++s) qt.f[s] = fb.firstCart[sh[cls <= 6 ? s : 3 - s] - 1];
      const std::int32_t* mask = nullptr;
      if (r.code > 0)
        mask = fb.degenMasks + (fb.maskOffset[cls - 1] - 1) +
               static_cast<std::int64_t>(maskVariant(cls, r.code) - 1) * classSize[cls];
      body(qt, mask, pos);
      pos += classSize[cls];
    }
  }
}

}  // namespace

void jkrhf(const FockBuildBasis& fb, const FockBuildBuffers& buf, const std::int32_t* counts,
           const double* dP, double theta, double* dF) {
  const Pos at{fb.packIndex, fb.ncart};
  walk(fb, buf, counts, [&](const Quartet& qt, const std::int32_t* mask, double* x) {
    if (mask == nullptr) jkrhf0(qt, at, x, dP, dF);
    else jkrhfw(qt, at, fb.wCoul, fb.wExch, mask, x, dP, theta, dF);
  });
}

void jkuhf(const FockBuildBasis& fb, const FockBuildBuffers& buf, const std::int32_t* counts,
           const double* dPa, const double* dPb, const double* dPt, double theta, double* dFa,
           double* dFb) {
  const Pos at{fb.packIndex, fb.ncart};
  const Spin a{dPa, dFa}, b{dPb, dFb};
  walk(fb, buf, counts, [&](const Quartet& qt, const std::int32_t* mask, double* x) {
    if (mask == nullptr) jkuhf0(qt, at, x, a, b, dPt, theta);
    else jkuhfw(qt, at, fb.wCoul, fb.wExch, mask, x, a, b, dPt, theta);
  });
}

}  // namespace qv
