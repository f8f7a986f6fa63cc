// Inner solver of the truncated-Newton minimiser: preconditioned conjugate gradients on
// H p = -g, stopped by the model-decrease test, with negative curvature followed to the step
// bound; the subspace variant that solves the projected system over every search vector, and the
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

// The bound of an inner step: its largest atom moves at most this far (Angstrom) along a
// direction the model cannot size.
constexpr double kStepBound = 0.5;

// Shortens v so that its largest atom moves kStepBound when that atom would move more than 1.
void capLargestAtom(std::int32_t n, double* v) {
  const double big = largestAtomSq(n, v);
  if (big > 1) {
    const double s = kStepBound / std::sqrt(big);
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

namespace {

// One inner solve: the settings it is asked, the vectors it works on and the state the
// conjugate-gradient recurrence hands from step to step.
class InnerSolve {
 public:
  InnerSolve(std::int32_t nVar, const InnerSettings& settings, const double* x, const double* g, double* p,
             double* r, InnerOutcome& outcome, InnerWork& w, std::int32_t* negCurvCount, MmCalcData* cd,
             const MmEnergyFn& energy)
      : N_(nVar),
        maxInner_(settings.maxInner),
        innerFlags_(settings.innerFlags),
        truncTest_(settings.truncTest),
        symMode_(settings.symMode),
        printLevel_(settings.printLevel),
        eta_(settings.eta),
        x_(x),
        g_(g),
        p_(p),
        r_(r),
        out_(outcome),
        w_(w),
        negCurvCount_(negCurvCount),
        cd_(cd),
        energy_(energy) {}
  void run();

 private:
  void chooseModes();
  void product(const double* v, double* out);
  void projectOnlyFreeMotion();
  void factorise();
  void firstPreconditionedResidual();
  bool firstDirection();
  void iterate();
  bool positiveCurvature(double* c);
  void negativeCurvature();
  bool updateIterate(double c);
  double modelValue();
  bool truncationStops(double q);
  bool precondition();
  std::int32_t solveWithFactor(std::int32_t projectMode);
  bool nextSubspaceVector();
  bool nextConjugateDirection();
  void fallbackStep();
  void finish();
  double* column(double* base, std::int32_t j) const { return base + static_cast<std::size_t>(j) * N_; }

  // The call.
  const std::int32_t N_;
  const std::int32_t maxInner_, innerFlags_, truncTest_, symMode_, printLevel_;
  double eta_;  // lowered to |g| by the plain truncation test
  const double* const x_;
  const double* const g_;
  double* const p_;
  double* const r_;
  InnerOutcome& out_;
  InnerWork& w_;
  std::int32_t* const negCurvCount_;
  MmCalcData* const cd_;
  const MmEnergyFn& energy_;
  // Modes.
  std::int32_t flags_ = 0, limit_ = 0, precMode_ = 0;
  bool numericProducts_ = false, subspace_ = false, dense_ = false;
  double* z_ = nullptr;
  double* d_ = nullptr;
  double* hd_ = nullptr;
  std::vector<double> projected_;  // the residual without rigid motion, as the factor solves it
  bool project_ = false;           // rigid motion is projected out of this solve
  double hStep_ = -1;
  // The start.
  double gnorm_ = 0;
  bool factorUsable_ = false, firstPreconditioned_ = false;
  double centre_[3] = {0, 0, 0};
  std::int32_t projStatus_ = -1;
  // Subspace mode: the stored vectors are orthonormal; b = V' (-g), y the projected solution.
  double* b_ = nullptr;
  double* y_ = nullptr;
  double* recip_ = nullptr;
  std::int32_t stored_ = 0;
  // The recurrence.
  double rz_ = 0, qPrev_ = 0, rnorm_ = 0;
  std::int32_t rises_ = 0, successes_ = 0, code_ = 3, j_ = 0, precIters_ = 0, precLast_ = 0;
};

void InnerSolve::run() {
  out_.precondIters = 0;
  out_.innerIters = 0;
  if (N_ <= 0) {
    out_.innerCode = 8;
    out_.pSq = out_.pAtomMaxSq = 0;
    return;
  }
  chooseModes();
  for (std::int32_t i = 0; i < N_; ++i) {
    r_[i] = -g_[i];
    p_[i] = 0;
  }
  gnorm_ = std::sqrt(dot(N_, g_, g_));
  projectOnlyFreeMotion();
  factorise();
  firstPreconditionedResidual();
  if (!firstDirection()) return;
  iterate();
  out_.innerIters = j_;
  w_.lastInnerIters = j_;
  out_.precondIters = precIters_;
  // A negative-curvature step is sized already; an unfinished solve serves while its residual
  // has not grown far beyond the gradient.
  const bool keep = code_ == 0 || code_ == 1 || code_ == 2 || ((code_ == 3 || code_ == 4) && rnorm_ < 5 * gnorm_);
  if (!keep) fallbackStep();
  finish();
}

// The step limit, preconditioner, products and subspace mode the flags ask for (< 0: one
// unpreconditioned step).
void InnerSolve::chooseModes() {
  flags_ = innerFlags_;
  limit_ = maxInner_;
  if (flags_ < 0) {
    flags_ = 0;
    limit_ = 1;
  }
  limit_ = std::max(limit_, 1);
  precMode_ = flags_ & 0x03;
  numericProducts_ = (flags_ & 0x10) != 0;
  subspace_ = (flags_ & 0x20) && w_.V && w_.HV && w_.T && w_.Tcopy && w_.steps && w_.pivots && maxInner_ > 0;
  z_ = w_.z;
  d_ = w_.d;
  hd_ = w_.hd;
  // The Hessian stays fixed through this solve: a small full one is copied once for its products.
  dense_ = !numericProducts_ && denseHessian(N_, cd_);
}

void InnerSolve::product(const double* v, double* out) {
  if (numericProducts_)
    numericalHessianProduct(N_, v, out, x_, g_, w_.work, &hStep_, cd_, energy_);
  else if (dense_)
    denseHD(N_, v, out, cd_);
  else
    hessianTimesVector(N_, v, out, x_, nullptr, cd_);
}

// Rigid motion leaves the energy of a free molecule unchanged, and its gradient has no part
// along it; an energy that rigid motion changes (points held in space, an outside field) keeps
// that part, and the solve must not take it away.
void InnerSolve::projectOnlyFreeMotion() {
  if (symMode_ == 3 || gnorm_ == 0) return;
  projected_.assign(g_, g_ + N_);
  projectRigidMotion(&N_, x_, projected_.data(), centre_, &projStatus_, &symMode_);
  double rigid = 0;
  for (std::int32_t i = 0; i < N_; ++i) rigid += (projected_[i] - g_[i]) * (projected_[i] - g_[i]);
  project_ = std::sqrt(rigid) <= 1e-6 * gnorm_;
}

// The factor of an earlier cycle's Hessian preconditions the next cycles while it serves: the
// factorisation is most of a cycle from about 60 atoms on, and a factor a few steps old still
// takes the solve there in a few inner steps (over drug molecules of 20-181 atoms the runs took
// fewer cycles, not more). It is made afresh after kFactorKeptCycles cycles, after a solve that
// needed more than kFactorServedSteps inner steps with it, and for a new pattern.
constexpr std::int32_t kFactorKeptCycles = 2;
constexpr std::int32_t kFactorServedSteps = 5;

// Numeric factorisation of this iteration's Hessian, or the factor kept from an earlier one.
void InnerSolve::factorise() {
  if (flags_ != 0 && precMode_ != 0 && w_.ia) {
    std::int32_t code = 0, esp = 0;
    if (w_.factorAge >= 0 && w_.factorAge < kFactorKeptCycles && w_.lastInnerIters <= kFactorServedSteps) {
      ++w_.factorAge;
      code = w_.factorCode;
    } else {
      sparseFactorSolve({N_, w_.perm, w_.invPerm, w_.ia, w_.ja, w_.a}, nullptr, nullptr,
                        {w_.storageSize, w_.isp, w_.rsp, &esp}, 6, &code);
      w_.factorAge = code > 0 ? -1 : 0;
      w_.factorCode = code;
    }
    if (code > 0) {
      jobPrintf("Insufficient storage for sparse array (1)[%d:%dN+%d]\n", code, code / N_, code % N_);
    } else {
      // A raised pivot (code < 0) leaves the factor positive definite: it preconditions as well.
      // Every free molecule raises some, at its rigid motions.
      factorUsable_ = true;
      firstPreconditioned_ = !subspace_;
    }
  }
}

// z = P M^-1 P r, M the factor and P the projection that removes rigid motion (when the
// molecule moves freely). Projecting on both sides keeps the preconditioner symmetric, as
// conjugate gradients need: the factor is nearly singular along the rigid motions, and a residual
// solved without P in front keeps a trace of them that the solve multiplies many times over.
// Returns the solver's code (> 0: storage error).
std::int32_t InnerSolve::solveWithFactor(std::int32_t projectMode) {
  const std::int32_t N = N_;
  const double* rhs = r_;
  if (project_) {
    projected_.assign(r_, r_ + N);
    projectRigidMotion(&N_, x_, projected_.data(), centre_, &projStatus_, &projectMode);
    rhs = projected_.data();
  }
  std::int32_t esp = 0, sc = 0;
  sparseFactorSolve({N, w_.perm, w_.invPerm, w_.ia, w_.ja, w_.a}, rhs, z_, {w_.storageSize, w_.isp, w_.rsp, &esp},
                    3, &sc);
  if (sc <= 0 && project_) {
    const std::int32_t follow = 0;
    projectRigidMotion(&N_, x_, z_, centre_, &projStatus_, &follow);
  }
  return sc;
}

// z from the first residual: preconditioned by the factor when it serves, else r itself; rigid
// motion projected out. The preconditioned step may be much longer than the gradient: along soft
// torsions it is, and that is the step the solve is for.
void InnerSolve::firstPreconditionedResidual() {
  const std::int32_t N = N_;
  if (firstPreconditioned_ && solveWithFactor(symMode_) > 0) firstPreconditioned_ = false;
  if (firstPreconditioned_) return;
  std::copy(r_, r_ + N, z_);
  if (project_) projectRigidMotion(&N_, x_, z_, centre_, &projStatus_, &symMode_);
}

// The first search direction (in subspace mode the first stored vector); false, with the
// outcome set, when z vanishes there.
bool InnerSolve::firstDirection() {
  const std::int32_t N = N_;
  b_ = subspace_ ? w_.steps : nullptr;
  y_ = subspace_ ? w_.steps + maxInner_ : nullptr;
  recip_ = subspace_ ? w_.steps + 2 * static_cast<std::size_t>(maxInner_) : nullptr;
  if (subspace_) {
    limit_ = std::min(limit_, maxInner_);
    const double zn = std::sqrt(dot(N, z_, z_));
    if (zn == 0) {
      out_.innerCode = 8;
      out_.pSq = out_.pAtomMaxSq = 0;
      out_.resRatio = 1;
      out_.qModel = 0;
      return false;
    }
    for (std::int32_t i = 0; i < N; ++i) w_.V[i] = z_[i] / zn;
    recip_[0] = 1 / zn;
    stored_ = 1;
    std::copy(w_.V, w_.V + N, d_);
  } else {
    std::copy(z_, z_ + N, d_);
  }
  return true;
}

void InnerSolve::iterate() {
  rz_ = dot(N_, r_, z_);
  rnorm_ = gnorm_;
  for (j_ = 1;; ++j_) {
    double c = 0;
    if (!positiveCurvature(&c)) {
      // The factor's first direction without positive curvature (the factor far from the
      // Hessian, as for held atoms' rows): this solve goes on from the residual itself.
      if (j_ == 1 && firstPreconditioned_) {
        firstPreconditioned_ = factorUsable_ = false;
        firstPreconditionedResidual();
        if (!firstDirection()) return;
        rz_ = dot(N_, r_, z_);
        j_ = 0;
        continue;
      }
      negativeCurvature();
      break;
    }
    if (!updateIterate(c)) break;
    const double q = modelValue();
    const bool stop = truncationStops(q);
    qPrev_ = q;
    out_.qModel = q;
    if (stop) break;
    if (j_ >= limit_) {
      code_ = 3;
      break;
    }
    if (!precondition()) break;
    if (subspace_) {
      if (!nextSubspaceVector()) break;
      continue;
    }
    if (!nextConjugateDirection()) break;
  }
}

// hd = H d and the curvature c = d'Hd (in subspace mode the new column of the projected matrix);
// false when c is not clearly positive against |d|^2.
bool InnerSolve::positiveCurvature(double* c) {
  const std::int32_t N = N_;
  const double* d = d_;
  double* hd = hd_;
  product(d, hd);
  if (subspace_) {
    const std::int32_t col = j_ - 1;
    std::copy(hd, hd + N, column(w_.HV, col));
    for (std::int32_t i = 0; i <= col; ++i) w_.T[packed(i, col)] = dot(N, column(w_.V, i), hd);
    b_[col] = -dot(N, column(w_.V, col), g_);
    *c = w_.T[packed(col, col)];
  } else {
    *c = 0;
  }
  // One pass for both sums (each keeps its own order).
  double cc = *c, dd = 0;
  const bool plain = !subspace_;
  for (std::int32_t i = 0; i < N; ++i) {
    if (plain) cc += d[i] * hd[i];
    dd += d[i] * d[i];
  }
  *c = cc;
  return cc > 1e-6 * dd;
}

// Negative (or vanishing) curvature along d: the model falls without bound along it, so the step
// follows d to the step bound, from the step so far (code 2) or from the start (code 1); d
// descends there. The line search then sizes the step on the energy itself.
void InnerSolve::negativeCurvature() {
  const double big = largestAtomSq(N_, d_);
  const double s = big > 0 ? kStepBound / std::sqrt(big) : 0.0;
  for (std::int32_t i = 0; i < N_; ++i) p_[i] += s * d_[i];
  code_ = j_ == 1 ? 1 : 2;
  ++*negCurvCount_;
}

// p and r after this step: the projected system solved over the stored vectors, or the
// conjugate-gradient step; false (code 55) when the projected matrix is singular.
bool InnerSolve::updateIterate(double c) {
  const std::int32_t N = N_;
  double* p = p_;
  double* r = r_;
  if (subspace_) {
    if (solv_sym(j_, w_.T, y_, b_, w_.Tcopy, w_.Tcopy, w_.pivots) != 0) {
      code_ = 55;
      return false;
    }
    for (std::int32_t i = 0; i < N; ++i) {
      p[i] = 0;
      r[i] = -g_[i];
    }
    for (std::int32_t k = 0; k < j_; ++k) {
      const double* v = column(w_.V, k);
      const double* hv = column(w_.HV, k);
      const double yk = y_[k];
      for (std::int32_t i = 0; i < N; ++i) {
        p[i] += yk * v[i];
        r[i] -= yk * hv[i];
      }
    }
  } else {
    const double alpha = rz_ / c;
    const double* d = d_;
    const double* hd = hd_;
    for (std::int32_t i = 0; i < N; ++i) {
      p[i] += alpha * d[i];
      r[i] -= alpha * hd[i];
    }
  }
  return true;
}

// The quadratic model's value at p (and |r|), with the trace line.
double InnerSolve::modelValue() {
  const std::int32_t N = N_;
  const double* p = p_;
  const double* r = r_;
  const double* g = g_;
  double pg = 0, pr = 0, rr = 0;
  for (std::int32_t i = 0; i < N; ++i) {
    pg += p[i] * g[i];
    pr += p[i] * r[i];
    rr += r[i] * r[i];
  }
  // r = -g - Hp, so the model g'p + p'Hp/2 is (g'p - r'p)/2; the two agree only while r stays
  // orthogonal to p, which rounding undoes over a long solve.
  const double q = 0.5 * (pg - pr);
  rnorm_ = std::sqrt(rr);
  if (printLevel_ > 3) {
    jobPrintf(" ..pcg: %2d %12.4e %12.3e %12.4g %4d %2d", j_, q, gnorm_ > 0 ? rnorm_ / gnorm_ : 0.0, rnorm_,
              precIters_, precLast_);
    if (subspace_) {
      jobPrintf(" [ ");
      for (std::int32_t k = 0; k < stored_; ++k) jobPrintf("%5.1e ", recip_[k]);
      jobPrintf("]\n");
    } else {
      jobPrintf("\n");
    }
  }
  return q;
}

// The truncation test: test 0 stops on the residual below eta |g|; tests 1 and 2 on the model
// rising three times (code 4) or its decrease no longer paying three times (code 0), test 2 also
// on the residual.
bool InnerSolve::truncationStops(double q) {
  bool stop = false;
  if (truncTest_ == 0) {
    eta_ = std::min(eta_, gnorm_);
    if (rnorm_ < eta_ * gnorm_) {
      code_ = 0;
      stop = true;
    }
  } else if (q > qPrev_) {
    successes_ = 0;
    if (++rises_ >= 3) {
      code_ = 4;
      stop = true;
    }
  } else if (q != 0 && j_ * (1 - qPrev_ / q) < 0.5) {
    rises_ = 0;
    if (++successes_ >= 3) {
      code_ = 0;
      stop = true;
    }
  } else if (truncTest_ == 2 && rnorm_ < eta_ * gnorm_) {
    code_ = 0;
    stop = true;
  } else {
    rises_ = successes_ = 0;
  }
  return stop;
}

// z from the new residual by the mode's preconditioner; false (code 7) when the sparse storage
// runs short.
bool InnerSolve::precondition() {
  const std::int32_t N = N_;
  const bool precondNow = factorUsable_ && (precMode_ == 1 || (precMode_ == 3 && j_ % 2 == 0));
  if (precondNow) {
    const std::int32_t sc = solveWithFactor(0);
    if (sc > 0) {
      jobPrintf("Insufficient storage for sparse array (2)[%d,%d,%d]\n", sc, sc / N, sc % N);
      code_ = 7;
      return false;
    }
  } else if (precMode_ == 2 && w_.precWork) {
    std::int32_t it = 0;
    innerConjugateGradient(N, &precLast_, limit_, &it, factorUsable_ ? 1 : 0, x_, r_, z_, w_, 2, 0.1, cd_);
    precIters_ += it;
    if (precLast_ == 7) {
      code_ = 7;
      return false;
    }
  } else {
    std::copy(r_, r_ + N, z_);
  }
  return true;
}

// The new stored vector: z made orthogonal to every stored one (twice, for round-off), then
// normalised; false (code 56) when too little of z is left.
bool InnerSolve::nextSubspaceVector() {
  const std::int32_t N = N_;
  double* v = column(w_.V, stored_);
  std::copy(z_, z_ + N, v);
  for (int sweep = 0; sweep < 2; ++sweep)
    for (std::int32_t k = 0; k < stored_; ++k) {
      const double* u = column(w_.V, k);
      const double s = dot(N, u, v);
      for (std::int32_t i = 0; i < N; ++i) v[i] -= s * u[i];
    }
  const double vv = dot(N, v, v);
  if (!(vv >= 2e-8 * dot(N, z_, z_)) || vv == 0) {
    code_ = 56;
    return false;
  }
  const double vn = std::sqrt(vv);
  for (std::int32_t i = 0; i < N; ++i) v[i] /= vn;
  recip_[stored_++] = 1 / vn;
  std::copy(v, v + N, d_);
  return true;
}

// d = z + beta d; false (code 8) when r'z vanishes.
bool InnerSolve::nextConjugateDirection() {
  const std::int32_t N = N_;
  const double rzNew = dot(N, r_, z_);
  if (rzNew * rzNew < 1e-32) {
    code_ = 8;
    return false;
  }
  const double beta = rzNew / rz_;
  rz_ = rzNew;
  double* d = d_;
  const double* z = z_;
  for (std::int32_t i = 0; i < N; ++i) d[i] = z[i] + beta * d[i];
  return true;
}

// A solve that ended without a usable step: the best step along p (or along -g when p does not
// descend), its largest atom capped.
void InnerSolve::fallbackStep() {
  const std::int32_t N = N_;
  for (int pass = 0; pass < 2; ++pass) {
    product(p_, hd_);
    if (dot(N, p_, g_) >= 0 && pass == 0) {
      for (std::int32_t i = 0; i < N; ++i) p_[i] = -g_[i];
      continue;
    }
    break;
  }
  const double php = dot(N, p_, hd_);
  if (php > 1e-32) {
    const double s = -dot(N, p_, g_) / php;
    for (std::int32_t i = 0; i < N; ++i) p_[i] *= s;
  }
  capLargestAtom(N, p_);
}

void InnerSolve::finish() {
  out_.innerCode = code_;
  out_.resRatio = gnorm_ > 0 ? rnorm_ / gnorm_ : 0;
  out_.pSq = dot(N_, p_, p_);
  out_.pAtomMaxSq = largestAtomSq(N_, p_);
  if (j_ == 0) out_.qModel = 0;
}

}  // namespace

void truncatedNewtonStep(std::int32_t nVar, const InnerSettings& settings, const double* x, const double* g,
                         double* p, double* r, InnerOutcome& outcome, InnerWork& w,
                         std::int32_t* negCurvCount, MmCalcData* cd, const MmEnergyFn& energy) {
  InnerSolve(nVar, settings, x, g, p, r, outcome, w, negCurvCount, cd, energy).run();
}

}  // namespace qv::minimiser
