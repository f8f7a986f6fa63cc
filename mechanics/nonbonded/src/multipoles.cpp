#include "qv/nonbonded/multipoles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv::inline nonbonded {

namespace {

struct Tables {
  double Alm[kMultipoleTerms], iAlm[kMultipoleTerms], YlmNorm[kMultipoleTerms];
  std::int32_t AlIndx[9];
  Tables() {
    int k = 0;
    for (int l = 0; l <= kMultipoleOrder; ++l) {
      AlIndx[l] = k;
      for (int m = 0; m <= l; ++m, ++k) {
        double e = 1, f = 1;
        for (int t = 2; t <= l + m; ++t) e *= t;
        for (int t = 2; t <= l - m; ++t) f *= t;
        const double s = (l + m) % 2 ? -1.0 : 1.0;
        Alm[k] = s / std::sqrt(e * f);
        iAlm[k] = 1 / Alm[k];
        YlmNorm[k] = std::sqrt(f / e);
      }
    }
    AlIndx[8] = kMultipoleTerms;
  }
};

const Tables& tables() {
  static const Tables t;  // constants, built once
  return t;
}

int idx(int l, int m) { return l * (l + 1) / 2 + m; }

// X(l, m) for any m, from the stored m >= 0.
void coef(const double* x, int l, int m, double& re, double& im) {
  if (m >= 0) {
    re = x[2 * idx(l, m)];
    im = m == 0 ? 0.0 : x[2 * idx(l, m) + 1];
    return;
  }
  const double s = (-m) % 2 ? -1.0 : 1.0;
  re = s * x[2 * idx(l, -m)];
  im = -s * x[2 * idx(l, -m) + 1];
}

}  // namespace

void setupFMA() { tables(); }

void fillM(double x, double y, double z, double* out) {
  const Tables& t = tables();
  const double rho2 = x * x + y * y;
  double cp = 1, sp = 0;
  if (rho2 >= 2e-16) {
    const double rho = std::sqrt(rho2);
    cp = x / rho;
    sp = y / rho;
  }
  double cm[8], sm[8];
  cm[0] = 1, sm[0] = 0, cm[1] = cp, sm[1] = sp;
  for (int m = 1; m < 7; ++m) {
    cm[m + 1] = 2 * cp * cm[m] - cm[m - 1];
    sm[m + 1] = 2 * cp * sm[m] - sm[m - 1];
  }
  const double r2 = rho2 + z * z;
  double r = 0, ct = 1, st = 0;
  if (r2 >= 2e-16) {
    r = std::sqrt(r2);
    ct = z / r;
    st = std::sqrt(std::max(0.0, 1 - ct * ct));
  }
  double P[8][8] = {};
  P[0][0] = 1;
  for (int l = 1; l <= 7; ++l) {
    P[l][l] = -(2 * l - 1) * st * P[l - 1][l - 1];
    P[l][l - 1] = (2 * l - 1) * ct * P[l - 1][l - 1];
    for (int m = 0; m <= l - 2; ++m) P[l][m] = ((2 * l - 1) * ct * P[l - 1][m] - (l + m - 1) * P[l - 2][m]) / (l - m);
  }
  double rl = 1;
  for (int l = 0; l <= 7; ++l) {
    for (int m = 0; m <= l; ++m) {
      const double v = rl * t.YlmNorm[idx(l, m)] * P[l][m];
      out[2 * idx(l, m)] = v * cm[m];
      out[2 * idx(l, m) + 1] = m == 0 ? 0.0 : -v * sm[m];
    }
    rl *= r;
  }
  if (r == 0) {
    std::memset(out, 0, 72 * sizeof(double));
    out[0] = 1;
  }
}

void p2m(std::int32_t count, const std::int32_t* atoms, const double* coords, const double* charges,
         const double* centre, double* out) {
  double R[72];
  for (std::int32_t k = 0; k < count; ++k) {
    const double* p = coords + 3 * atoms[k];
    fillM(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2], R);
    const double q = charges[atoms[k]];
    for (int c = 0; c < 72; ++c) out[c] += q * R[c];
  }
}

void M2M(const double* in, double* out, const double* shift) {
  if (shift[0] * shift[0] + shift[1] * shift[1] + shift[2] * shift[2] == 0) {
    std::memcpy(out, in, 72 * sizeof(double));
    return;
  }
  const Tables& t = tables();
  // Scaled by Alm the harmonics obey the plain addition theorem; the signs undo the scaling's
  // (-1)^(l+m) and the direction of the shift.
  double F[72], Fs[72], Os[72];
  fillM(shift[0], shift[1], shift[2], F);
  for (int l = 0; l <= 7; ++l)
    for (int m = 0; m <= l; ++m) {
      const int k = idx(l, m);
      const double sn = l % 2 ? -1.0 : 1.0;
      for (int c = 0; c < 2; ++c) {
        Fs[2 * k + c] = t.Alm[k] * F[2 * k + c];
        Os[2 * k + c] = sn * t.Alm[k] * in[2 * k + c];
      }
    }
  for (int l = 0; l <= 7; ++l)
    for (int m = 0; m <= l; ++m) {
      double re = 0, im = 0;
      for (int n = 0; n <= l; ++n)
        for (int k = -n; k <= n; ++k) {
          if (std::abs(m - k) > l - n) continue;
          double ar, ai, br, bi;
          coef(Os, n, k, ar, ai);
          coef(Fs, l - n, m - k, br, bi);
          re += ar * br - ai * bi;
          im += ar * bi + ai * br;
        }
      const double s = (l % 2 ? -1.0 : 1.0) * t.iAlm[idx(l, m)];
      out[2 * idx(l, m)] = s * re;
      out[2 * idx(l, m) + 1] = m == 0 ? 0.0 : s * im;
    }
}

}  // namespace qv::inline nonbonded
