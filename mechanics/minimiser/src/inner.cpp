// Inner solver of the truncated-Newton minimiser: preconditioned conjugate gradients on
// H p = -g, stopped by the model-decrease test, with the three-way negative-curvature cycle; the
// subspace variant that solves the projected system over every search vector, and the
// iterative preconditioner.
#include "qv/common/messages.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_solver.h"
#include "qv/nonbonded/dense_solve.h"

#include <algorithm>
#include <cmath>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;

namespace qv::minimiser {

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

// Shortens v so that its largest atom moves 0.5 when that atom would move more than 1.
void capLargestAtom(std::int32_t n, double* v) {
  const double big = largestAtomSq(n, v);
  if (big > 1) {
    const double s = std::sqrt(0.25 / big);
    for (std::int32_t i = 0; i < n; ++i) v[i] *= s;
  }
}

// Position of T(i, j), i <= j, in packed upper storage.
std::size_t packed(std::int32_t i, std::int32_t j) {
  return static_cast<std::size_t>(j) * (j + 1) / 2 + static_cast<std::size_t>(i);
}

}  // namespace

std::int32_t solv_sym(std::int32_t n, const double* A, double* x, const double* b, double* Ainv, double* work,
                      std::int32_t* pivots) {
  if (n <= 0) return 0;
  if (n == 1) {
    if (A[0] == 0) return 1;
    Ainv[0] = 1 / A[0];
    x[0] = b[0] * Ainv[0];
    return 0;
  }
  if (n == 2) {
    const double det = A[0] * A[2] - A[1] * A[1];
    if (det * det < 1e-36) return 1;
    Ainv[0] = A[2] / det;
    Ainv[1] = -A[1] / det;
    Ainv[2] = A[0] / det;
    x[0] = Ainv[0] * b[0] + Ainv[1] * b[1];
    x[1] = Ainv[1] * b[0] + Ainv[2] * b[1];
    return 0;
  }
  (void)work;
  (void)pivots;
  std::vector<double> dense(static_cast<std::size_t>(n) * n);
  for (std::int32_t j = 0; j < n; ++j)
    for (std::int32_t i = 0; i <= j; ++i) dense[static_cast<std::size_t>(i) * n + j] = dense[static_cast<std::size_t>(j) * n + i] = A[packed(i, j)];
  std::copy(b, b + n, x);
  return nonbonded::solveDense(n, dense.data(), x) ? 0 : 1;
}

void innerConjugateGradient(std::int32_t nVar, std::int32_t* code, std::int32_t maxIter, std::int32_t* iters,
                            std::int32_t useFactor, const double* x, const double* rhs, double* z,
                            InnerWork& w, std::int32_t mode, double ratio, MmCalcData* cd) {
  const std::int32_t N = nVar;
  *iters = 0;
  *code = 8;
  if (N <= 0 || !w.precWork) return;
  double* r = w.precWork;
  double* d = r + N;
  double* hd = r + 2 * N;
  double* y = r + 3 * N;
  std::fill(z, z + N, 0.0);
  std::copy(rhs, rhs + N, r);
  const double rr0 = dot(N, rhs, rhs);
  if (rr0 == 0) {
    *code = 0;
    return;
  }
  const bool factor = useFactor > 0 && w.ia && w.ja && w.a;
  double qPrev = 0, rzPrev = 0, rr = rr0;
  std::int32_t k = 0;
  *code = 3;
  for (k = 1; k <= std::max(maxIter, 1); ++k) {
    if (factor) {
      std::int32_t esp = 0, sc = 0;
      sparseFactorSolve({N, w.perm, w.invPerm, w.ia, w.ja, w.a}, r, y, {w.storageSize, w.isp, w.rsp, &esp}, 3,
                        &sc);
      if (sc > 0) {
        jobPrintf("Insufficient storage fo rsparse array (2)[%d,%d,%d]\n", sc, sc / N, sc % N);
        *code = 7;
        break;
      }
    } else {
      std::copy(r, r + N, y);
    }
    const double rz = dot(N, r, y);
    if (rz * rz < 1e-32) {
      *code = 8;
      break;
    }
    for (std::int32_t i = 0; i < N; ++i) d[i] = k == 1 ? y[i] : y[i] + rz / rzPrev * d[i];
    rzPrev = rz;
    hessianTimesVector(N, d, hd, x, nullptr, cd);
    const double c = dot(N, d, hd);
    if (c <= 1e-6 * dot(N, d, d)) {
      *code = k == 1 ? 1 : 2;
      if (k <= 1 || k / 5 == 1 || k / 5 == 4) std::copy(rhs, rhs + N, z);
      else if (k / 5 == 3) std::copy(d, d + N, z);
      break;
    }
    const double alpha = rz / c;
    for (std::int32_t i = 0; i < N; ++i) {
      z[i] += alpha * d[i];
      r[i] -= alpha * hd[i];
    }
    const double q = 0.5 * (dot(N, z, r) - dot(N, z, rhs));
    rr = dot(N, r, r);
    if (q > qPrev) {
      *code = 4;
      break;
    }
    const bool small = mode == 2 ? rr < ratio * rr0 : rr < std::min(ratio, rr0) * rr0;
    if (k * (1 - qPrev / q) < 0.5 || small) {
      *code = 0;
      break;
    }
    qPrev = q;
  }
  *iters = std::min(k, std::max(maxIter, 1));
  if (*code == 0 || (*code == 3 && rr < 0.5 * rr0)) return;
  // Otherwise the best step along what was found.
  for (int pass = 0; pass < 2; ++pass) {
    hessianTimesVector(N, z, hd, x, nullptr, cd);
    if (pass == 0 && dot(N, z, rhs) <= 0) {
      std::copy(rhs, rhs + N, z);
      continue;
    }
    break;
  }
  const double zhz = dot(N, z, hd);
  if (zhz > 1e-32) {
    const double s = dot(N, z, rhs) / zhz;
    for (std::int32_t i = 0; i < N; ++i) z[i] *= s;
  }
  capLargestAtom(N, z);
}

void truncatedNewtonStep(std::int32_t nVar, const InnerSettings& settings, const double* x, const double* g,
                         double* p, double* r, InnerOutcome& outcome, InnerWork& w,
                         std::int32_t* negCurvCount, MmCalcData* cd, const MmEnergyFn& energy) {
  const std::int32_t maxInner = settings.maxInner, innerFlags = settings.innerFlags;
  const std::int32_t truncTest = settings.truncTest, symMode = settings.symMode,
                     printLevel = settings.printLevel;
  double eta = settings.eta;  // lowered to |g| below
  std::int32_t *innerCode = &outcome.innerCode, *innerIters = &outcome.innerIters;
  std::int32_t* precondIters = &outcome.precondIters;
  double *pSq = &outcome.pSq, *pAtomMaxSq = &outcome.pAtomMaxSq, *resRatio = &outcome.resRatio;
  double* qModel = &outcome.qModel;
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
  const bool subspace = (flags & 0x20) && w.V && w.HV && w.T && w.Tcopy && w.steps && w.pivots && maxInner > 0;
  double* z = w.z;
  double* d = w.d;
  double* hd = w.hd;
  double hStep = -1;
  // The Hessian stays fixed through this solve: a small full one is copied once for its products.
  const bool dense = !numericProducts && denseHessian(N, cd);
  auto product = [&](const double* v, double* out) {
    if (numericProducts)
      numericalHessianProduct(N, v, out, x, g, w.work, &hStep, cd, energy);
    else if (dense)
      denseHD(N, v, out, cd);
    else
      hessianTimesVector(N, v, out, x, nullptr, cd);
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
    sparseFactorSolve({N, w.perm, w.invPerm, w.ia, w.ja, w.a}, nullptr, nullptr,
                      {w.storageSize, w.isp, w.rsp, &esp}, 6, &code);
    if (code > 0) {
      jobPrintf("Insufficient storage for sparse array (1)[%d:%dN+%d]\n", code, code / N, code % N);
    } else {
      factorUsable = true;
      firstPreconditioned = !subspace && (code == 0 || innerFlags == 1);
    }
  }
  std::int32_t precCode = 0;
  if (firstPreconditioned) {
    std::int32_t esp = 0;
    sparseFactorSolve({N, w.perm, w.invPerm, w.ia, w.ja, w.a}, r, z, {w.storageSize, w.isp, w.rsp, &esp}, 3,
                      &precCode);
    if (precCode > 0) firstPreconditioned = false;
  }
  if (!firstPreconditioned) std::copy(r, r + N, z);
  double centre[3] = {0, 0, 0};
  std::int32_t projStatus = -1;
  if (symMode != 3) projectRigidMotion(&N, x, z, centre, &projStatus, &symMode);
  if (firstPreconditioned && dot(N, z, z) > 10 * gnorm * gnorm) std::copy(r, r + N, z);
  // Subspace mode: the stored vectors are orthonormal; b = V' (-g), y the projected solution.
  double* b = subspace ? w.steps : nullptr;
  double* y = subspace ? w.steps + maxInner : nullptr;
  double* recip = subspace ? w.steps + 2 * static_cast<std::size_t>(maxInner) : nullptr;
  std::int32_t stored = 0;
  auto column = [&](double* base, std::int32_t j) { return base + static_cast<std::size_t>(j) * N; };
  if (subspace) {
    limit = std::min(limit, maxInner);
    const double zn = std::sqrt(dot(N, z, z));
    if (zn == 0) {
      *innerCode = 8;
      *pSq = *pAtomMaxSq = 0;
      *resRatio = 1;
      *qModel = 0;
      return;
    }
    for (std::int32_t i = 0; i < N; ++i) w.V[i] = z[i] / zn;
    recip[0] = 1 / zn;
    stored = 1;
    std::copy(w.V, w.V + N, d);
  } else {
    std::copy(z, z + N, d);
  }
  double rz = dot(N, r, z);
  double qPrev = 0;
  std::int32_t rises = 0, successes = 0;
  std::int32_t code = 3;
  std::int32_t j = 0;
  std::int32_t precIters = 0, precLast = 0;
  double rnorm = gnorm;
  for (j = 1;; ++j) {
    product(d, hd);
    double c = 0;
    if (subspace) {
      const std::int32_t col = j - 1;
      std::copy(hd, hd + N, column(w.HV, col));
      for (std::int32_t i = 0; i <= col; ++i) w.T[packed(i, col)] = dot(N, column(w.V, i), hd);
      b[col] = -dot(N, column(w.V, col), g);
      c = w.T[packed(col, col)];
    } else {
      c = 0;
    }
    // One pass for both sums (each keeps its own order).
    double dd = 0;
    for (std::int32_t i = 0; i < N; ++i) {
      if (!subspace) c += d[i] * hd[i];
      dd += d[i] * d[i];
    }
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
    if (subspace) {
      if (solv_sym(j, w.T, y, b, w.Tcopy, w.Tcopy, w.pivots) != 0) {
        code = 55;
        break;
      }
      for (std::int32_t i = 0; i < N; ++i) {
        p[i] = 0;
        r[i] = -g[i];
      }
      for (std::int32_t k = 0; k < j; ++k) {
        const double* v = column(w.V, k);
        const double* hv = column(w.HV, k);
        for (std::int32_t i = 0; i < N; ++i) {
          p[i] += y[k] * v[i];
          r[i] -= y[k] * hv[i];
        }
      }
    } else {
      const double alpha = rz / c;
      for (std::int32_t i = 0; i < N; ++i) {
        p[i] += alpha * d[i];
        r[i] -= alpha * hd[i];
      }
    }
    double pg = 0, pr = 0, rr = 0;
    for (std::int32_t i = 0; i < N; ++i) {
      pg += p[i] * g[i];
      pr += p[i] * r[i];
      rr += r[i] * r[i];
    }
    const double q = 0.5 * (pg + pr);
    rnorm = std::sqrt(rr);
    if (printLevel > 3) {
      jobPrintf(" ..pcg: %2d %12.4e %12.3e %12.4g %4d %2d", j, q, gnorm > 0 ? rnorm / gnorm : 0.0, rnorm, precIters,
                precLast);
      if (subspace) {
        jobPrintf(" [ ");
        for (std::int32_t k = 0; k < stored; ++k) jobPrintf("%5.1e ", recip[k]);
        jobPrintf("]\n");
      } else {
        jobPrintf("\n");
      }
    }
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
      sparseFactorSolve({N, w.perm, w.invPerm, w.ia, w.ja, w.a}, r, z, {w.storageSize, w.isp, w.rsp, &esp}, 3,
                        &sc);
      if (sc > 0) {
        jobPrintf("Insufficient storage for sparse array (2)[%d,%d,%d]\n", sc, sc / N, sc % N);
        code = 7;
        done = true;
      } else if (symMode != 3) {
        const std::int32_t follow = 0;
        projectRigidMotion(&N, x, z, centre, &projStatus, &follow);
      }
    } else if (precMode == 2 && w.precWork) {
      std::int32_t it = 0;
      innerConjugateGradient(N, &precLast, limit, &it, factorUsable ? 1 : 0, x, r, z, w, 2, 0.1, cd);
      precIters += it;
      if (precLast == 7) {
        code = 7;
        done = true;
      }
    } else {
      std::copy(r, r + N, z);
    }
    if (done) break;
    if (subspace) {
      // The new vector: z made orthogonal to every stored one (twice, for round-off).
      double* v = column(w.V, stored);
      std::copy(z, z + N, v);
      for (int sweep = 0; sweep < 2; ++sweep)
        for (std::int32_t k = 0; k < stored; ++k) {
          const double* u = column(w.V, k);
          const double s = dot(N, u, v);
          for (std::int32_t i = 0; i < N; ++i) v[i] -= s * u[i];
        }
      const double vv = dot(N, v, v);
      if (!(vv >= 2e-8 * dot(N, z, z)) || vv == 0) {
        code = 56;
        break;
      }
      const double vn = std::sqrt(vv);
      for (std::int32_t i = 0; i < N; ++i) v[i] /= vn;
      recip[stored++] = 1 / vn;
      std::copy(v, v + N, d);
      continue;
    }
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
  *precondIters = precIters;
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
    capLargestAtom(N, p);
  }
  *innerCode = code;
  *resRatio = gnorm > 0 ? rnorm / gnorm : 0;
  *pSq = dot(N, p, p);
  *pAtomMaxSq = largestAtomSq(N, p);
  if (j == 0) *qModel = 0;
}

}  // namespace qv::minimiser
