// Inner solver of the truncated-Newton minimiser: preconditioned conjugate gradients on
// H p = -g, stopped by the model-decrease test, with the three-way negative-curvature cycle.
#include "qv/common/messages.h"
#include "qv/mm/minimiser.h"
#include "qv/mm/sparse_solver.h"

#include <algorithm>
#include <cmath>

namespace qv::inline mm {

namespace {

double dot(std::int32_t n, const double* a, const double* b) {
  double s = 0;
  for (std::int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

double largestAtomSq(std::int32_t n, const double* v) {
  double m = 0;
  for (std::int32_t i = 0; i + 2 < n; i += 3) m = std::max(m, v[i] * v[i] + v[i + 1] * v[i + 1] + v[i + 2] * v[i + 2]);
  return m;
}

}  // namespace

void inner1_(std::int32_t nVar, std::int32_t* innerCode, std::int32_t maxInner, std::int32_t* innerIters,
             std::int32_t* precondIters, std::int32_t innerFlags, const double* x, const double* g, double* p,
             double* pSq, double* pAtomMaxSq, double* r, double* resRatio, double* qModel, InnerWork& w,
             std::int32_t* negCurvCount, std::int32_t truncTest, std::int32_t symMode, std::int32_t printLevel,
             double eta, MmCalcData* cd, const MmEnergyFn& energy) {
  *precondIters = 0;
  *innerIters = 0;
  const std::int32_t N = nVar;
  if (N <= 0) {
    *innerCode = 8;
    *pSq = *pAtomMaxSq = 0;
    return;
  }
  std::int32_t flags = innerFlags;
  std::int32_t limit = maxInner;
  if (flags < 0) {
    flags = 0;
    limit = 1;
  }
  limit = std::max(limit, 1);
  const std::int32_t precMode = flags & 0x03;
  const bool numericProducts = (flags & 0x10) != 0;
  double* z = w.z;
  double* d = w.d;
  double* hd = w.hd;
  double hStep = -1;
  auto product = [&](const double* v, double* out) {
    if (numericProducts) numerhdp_(N, v, out, x, g, w.work, &hStep, cd, energy);
    else calcHD(N, v, out, x, nullptr, cd);
  };
  for (std::int32_t i = 0; i < N; ++i) {
    r[i] = -g[i];
    p[i] = 0;
  }
  const double gnorm = std::sqrt(dot(N, g, g));
  // Numeric factorisation of this iteration's Hessian.
  bool factorUsable = false, firstPreconditioned = false;
  if (flags != 0 && precMode != 0 && w.ia) {
    std::int32_t code = 0, esp = 0;
    sdrvmd_(N, w.perm, w.invPerm, w.ia, w.ja, w.a, nullptr, nullptr, w.storageSize, w.isp, w.rsp, &esp, 6, &code);
    if (code > 0) {
      OV_printf("Insufficient storage for sparse array (1)[%d:%dN+%d]\n", code, code / N, code % N);
    } else {
      factorUsable = true;
      firstPreconditioned = code == 0 || innerFlags == 1;
    }
  }
  std::int32_t precCode = 0;
  if (firstPreconditioned) {
    std::int32_t esp = 0;
    sdrvmd_(N, w.perm, w.invPerm, w.ia, w.ja, w.a, r, z, w.storageSize, w.isp, w.rsp, &esp, 3, &precCode);
    if (precCode > 0) firstPreconditioned = false;
  }
  if (!firstPreconditioned) std::copy(r, r + N, z);
  double centre[3] = {0, 0, 0};
  std::int32_t projStatus = -1;
  if (symMode != 3) project6_(&N, x, z, centre, &projStatus, &symMode);
  if (firstPreconditioned && dot(N, z, z) > 10 * gnorm * gnorm) std::copy(r, r + N, z);
  std::copy(z, z + N, d);
  double rz = dot(N, r, z);
  double qPrev = 0;
  std::int32_t rises = 0, successes = 0;
  std::int32_t code = 3;
  std::int32_t j = 0;
  double rnorm = gnorm;
  for (j = 1;; ++j) {
    product(d, hd);
    const double c = dot(N, d, hd);
    const double dd = dot(N, d, d);
    if (!(c > 1e-6 * dd)) {
      const bool later = j - 1 >= 2;
      if (*negCurvCount == 0) {
        *negCurvCount = 1;
        for (std::int32_t i = 0; i < N; ++i) p[i] = -g[i];
        code = later ? 12 : 11;
      } else if (*negCurvCount == 1) {
        *negCurvCount = 2;
        code = later ? 22 : 21;
      } else {
        *negCurvCount = 0;
        std::copy(d, d + N, p);
        code = later ? 2 : 1;
      }
      break;
    }
    const double alpha = rz / c;
    for (std::int32_t i = 0; i < N; ++i) {
      p[i] += alpha * d[i];
      r[i] -= alpha * hd[i];
    }
    const double q = 0.5 * (dot(N, p, g) + dot(N, p, r));
    rnorm = std::sqrt(dot(N, r, r));
    if (printLevel > 3)
      OV_printf(" ..pcg: %2d %12.4e %12.3e %12.4g %4d %2d\n", j, q, gnorm > 0 ? rnorm / gnorm : 0.0, rnorm, 0, 0);
    bool stop = false;
    if (truncTest == 0) {
      eta = std::min(eta, gnorm);
      if (rnorm < eta * gnorm) {
        code = 0;
        stop = true;
      }
    } else if (q > qPrev) {
      successes = 0;
      if (++rises >= 3) {
        code = 4;
        stop = true;
      }
    } else if (q != 0 && j * (1 - qPrev / q) < 0.5) {
      rises = 0;
      if (++successes >= 3) {
        code = 0;
        stop = true;
      }
    } else if (truncTest == 2 && rnorm < eta * gnorm) {
      code = 0;
      stop = true;
    } else {
      rises = successes = 0;
    }
    qPrev = q;
    *qModel = q;
    if (stop) break;
    if (j >= limit) {
      code = 3;
      break;
    }
    const bool precondNow = factorUsable && (precMode == 1 || (precMode == 3 && j % 2 == 0));
    bool done = false;
    if (precondNow) {
      std::int32_t esp = 0, sc = 0;
      sdrvmd_(N, w.perm, w.invPerm, w.ia, w.ja, w.a, r, z, w.storageSize, w.isp, w.rsp, &esp, 3, &sc);
      if (sc > 0) {
        OV_printf("Insufficient storage for sparse array (2)[%d,%d,%d]\n", sc, sc / N, sc % N);
        code = 7;
        done = true;
      } else if (symMode != 3) {
        const std::int32_t follow = 0;
        project6_(&N, x, z, centre, &projStatus, &follow);
      }
    } else {
      std::copy(r, r + N, z);
    }
    if (done) break;
    const double rzNew = dot(N, r, z);
    if (rzNew * rzNew < 1e-32) {
      code = 8;
      break;
    }
    const double beta = rzNew / rz;
    rz = rzNew;
    for (std::int32_t i = 0; i < N; ++i) d[i] = z[i] + beta * d[i];
  }
  *innerIters = j;
  const bool keep = code == 0 || ((code == 3 || code == 4) && rnorm < 5 * gnorm);
  if (!keep) {
    for (int pass = 0; pass < 2; ++pass) {
      product(p, hd);
      if (dot(N, p, g) >= 0 && pass == 0) {
        for (std::int32_t i = 0; i < N; ++i) p[i] = -g[i];
        continue;
      }
      break;
    }
    const double php = dot(N, p, hd);
    if (php > 1e-32) {
      const double s = -dot(N, p, g) / php;
      for (std::int32_t i = 0; i < N; ++i) p[i] *= s;
    }
    const double big = largestAtomSq(N, p);
    if (big > 1) {
      const double s = std::sqrt(0.25 / big);
      for (std::int32_t i = 0; i < N; ++i) p[i] *= s;
    }
  }
  *innerCode = code;
  *resRatio = gnorm > 0 ? rnorm / gnorm : 0;
  *pSq = dot(N, p, p);
  *pAtomMaxSq = largestAtomSq(N, p);
  if (j == 0) *qModel = 0;
}

}  // namespace qv::inline mm
