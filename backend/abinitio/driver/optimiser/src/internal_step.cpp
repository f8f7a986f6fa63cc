// Steps of a minimum search in redundant internal coordinates: bonds, the bends between bonds at an
// atom and the torsions about each bond. The Hessian lives in these coordinates (BFGS), the RFO
// step is taken in them and carried back to Cartesians by iterating the first-order
// transformation, so a torsion turns a whole group instead of moving its atoms on straight lines.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "qv/numeric/ssqeig.h"
#include "qv/optimiser/optimiser.h"
#include "qv/optimiser/optimiser_constants.h"

#include "coordinate_terms.h"

namespace qv::optimiser {

namespace {

using terms::at;
using terms::covalentRadius;
using terms::cross;
using terms::dot;
using terms::sub;
using terms::Vec;

// Within 5 degrees of linear a bend has no usable torsion about it.
constexpr double kLinearCosine = -0.9961946980917455;  // cos 175 degrees
constexpr double kPi = 3.14159265358979323846;
// The least curvature (hartree per bohr^2 or radian^2) a given Hessian's mode keeps; below it the
// model's constants take the mode (Lindh's least constant).
constexpr double kLeastCurvature = 0.002;

double wrapAngle(double a) {
  while (a > kPi) a -= 2.0 * kPi;
  while (a <= -kPi) a += 2.0 * kPi;
  return a;
}

// G^- of B B^T (m x m, by columns) and its rank: eigenvalues above 1e-8 of the largest.
std::int32_t pseudoInverse(std::int32_t m, std::vector<double> G, std::vector<double>& inverse) {
  std::vector<double> w(static_cast<std::size_t>(m));
  qv::numeric::ssqeig_ab(m, G.data(), w.data());
  inverse.assign(static_cast<std::size_t>(m) * m, 0.0);
  const double cut = 1.0e-8 * std::max(w.back(), 1.0e-300);
  std::int32_t rank = 0;
  for (std::int32_t k = 0; k < m; ++k) {
    if (w[k] <= cut) continue;
    ++rank;
    const double* v = G.data() + static_cast<std::ptrdiff_t>(k) * m;
    for (std::int32_t j = 0; j < m; ++j)
      for (std::int32_t i = 0; i < m; ++i) inverse[i + static_cast<std::ptrdiff_t>(j) * m] += v[i] * v[j] / w[k];
  }
  return rank;
}

}  // namespace

bool InternalStepper::build(std::int32_t natoms, const std::int32_t* Z, const double* xyz, const double* cartesianHessian,
                            const double* cartesianGradient, bool saddle) {
  natoms_ = natoms;
  saddle_ = saddle;
  negative_ = 0;
  saddleState_ = {};
  prims_.clear();
  const std::size_t N = static_cast<std::size_t>(natoms);
  std::vector<std::vector<std::int32_t>> bonded(N);
  for (std::int32_t i = 0; i < natoms; ++i)
    for (std::int32_t j = i + 1; j < natoms; ++j) {
      const Vec d = sub(at(xyz, i), at(xyz, j));
      const double limit = 1.3 * (covalentRadius(Z[i]) + covalentRadius(Z[j]));
      if (dot(d, d) < limit * limit) {
        bonded[i].push_back(j);
        bonded[j].push_back(i);
        prims_.push_back({Kind::bond, {i, j, 0, 0}});
      }
    }
  // One fragment only: the bonds must join every atom.
  std::vector<bool> seen(N, false);
  std::vector<std::int32_t> stack = {0};
  seen[0] = true;
  std::size_t reached = 1;
  while (!stack.empty()) {
    const std::int32_t a = stack.back();
    stack.pop_back();
    for (std::int32_t b : bonded[a])
      if (!seen[b]) {
        seen[b] = true;
        ++reached;
        stack.push_back(b);
      }
  }
  if (natoms < 3 || reached != N) return usable_ = false;
  auto cosine = [&](std::int32_t i, std::int32_t j, std::int32_t k) {
    const Vec u = sub(at(xyz, i), at(xyz, j)), v = sub(at(xyz, k), at(xyz, j));
    return dot(u, v) / std::sqrt(dot(u, u) * dot(v, v));
  };
  for (std::int32_t j = 0; j < natoms; ++j)
    for (std::size_t p = 0; p < bonded[j].size(); ++p)
      for (std::size_t q = p + 1; q < bonded[j].size(); ++q) {
        const std::int32_t i = bonded[j][p], k = bonded[j][q];
        if (cosine(i, j, k) < kLinearCosine) return usable_ = false;
        prims_.push_back({Kind::bend, {i, j, k, 0}});
      }
  for (std::int32_t j = 0; j < natoms; ++j)
    for (std::int32_t k : bonded[j]) {
      if (k < j) continue;
      for (std::int32_t i : bonded[j])
        for (std::int32_t l : bonded[k]) {
          if (i == k || l == j || i == l) continue;
          prims_.push_back({Kind::torsion, {i, j, k, l}});
        }
    }
  const std::int32_t m = count(), n = 3 * natoms;
  std::vector<double> B(static_cast<std::size_t>(m) * n), G(static_cast<std::size_t>(m) * m), inverse;
  wilsonB(xyz, B.data());
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t b = 0; b <= a; ++b) {
      double s = 0.0;
      for (std::int32_t c = 0; c < n; ++c) s += B[a * n + c] * B[b * n + c];
      G[a + static_cast<std::ptrdiff_t>(b) * m] = G[b + static_cast<std::ptrdiff_t>(a) * m] = s;
    }
  if (pseudoInverse(m, G, inverse) != n - 6) return usable_ = false;
  haveLast_ = false;
  // Lindh's force constants, as the Cartesian model takes them.
  std::vector<double> model(static_cast<std::size_t>(m));
  auto rho = [&](std::int32_t a, std::int32_t b) {
    const Vec d = sub(at(xyz, a), at(xyz, b));
    return terms::lindhWeight(Z[a], Z[b], dot(d, d));
  };
  for (std::int32_t p = 0; p < m; ++p) {
    const Primitive& c = prims_[static_cast<std::size_t>(p)];
    const std::int32_t* a = c.atoms;
    const double k = c.kind == Kind::bond   ? 0.45 * rho(a[0], a[1])
                     : c.kind == Kind::bend ? 0.15 * rho(a[0], a[1]) * rho(a[1], a[2])
                                            : 0.005 * rho(a[0], a[1]) * rho(a[1], a[2]) * rho(a[2], a[3]);
    model[static_cast<std::size_t>(p)] = std::max(k, 0.002);
  }
  Hq_.assign(static_cast<std::size_t>(m) * m, 0.0);
  if (cartesianHessian == nullptr) {
    for (std::int32_t p = 0; p < m; ++p) Hq_[p + static_cast<std::ptrdiff_t>(p) * m] = model[static_cast<std::size_t>(p)];
    return usable_ = true;
  }
  // G^- B (H - K) B^T G^-, K = sum over the coordinates of dE/dq d2q/dx2 at the given surface's
  // gradient. Away from that surface's minimum (a force field's Hessian at an unminimised start)
  // K is large: a strained bond's tension otherwise shows as curvature of its bends and torsions.
  const std::size_t um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n);
  auto at2 = [m](std::vector<double>& A, std::int32_t i, std::int32_t j) -> double& {
    return A[i + static_cast<std::ptrdiff_t>(j) * m];
  };
  std::vector<double> curvature(cartesianHessian, cartesianHessian + un * un);
  if (cartesianGradient != nullptr) {
    std::vector<double> Bg(um, 0.0), gq(um, 0.0);
    for (std::int32_t a = 0; a < m; ++a)
      for (std::int32_t c = 0; c < n; ++c) Bg[a] += B[a * n + c] * cartesianGradient[c];
    for (std::int32_t j = 0; j < m; ++j)
      for (std::int32_t i = 0; i < m; ++i) gq[i] += at2(inverse, i, j) * Bg[j];
    // d2q/dx2 by central differences of the analytic B: column c of K is d(B^T gq)/dx_c.
    constexpr double kStep = 1.0e-4;  // bohr
    std::vector<double> shifted(xyz, xyz + un), Bp(um * un), Bm(um * un);
    for (std::int32_t c = 0; c < n; ++c) {
      shifted[c] = xyz[c] + kStep;
      wilsonB(shifted.data(), Bp.data());
      shifted[c] = xyz[c] - kStep;
      wilsonB(shifted.data(), Bm.data());
      shifted[c] = xyz[c];
      for (std::int32_t a = 0; a < m; ++a) {
        if (gq[a] == 0.0) continue;
        const double f = gq[a] / (2.0 * kStep);
        for (std::int32_t d = 0; d < n; ++d)
          curvature[d + static_cast<std::ptrdiff_t>(c) * n] -= f * (Bp[a * n + d] - Bm[a * n + d]);
      }
    }
    for (std::int32_t c = 0; c < n; ++c)
      for (std::int32_t d = 0; d < c; ++d) {
        double& upper = curvature[d + static_cast<std::ptrdiff_t>(c) * n];
        double& lower = curvature[c + static_cast<std::ptrdiff_t>(d) * n];
        upper = lower = 0.5 * (upper + lower);
      }
  }
  std::vector<double> BH(um * un, 0.0), M(um * um, 0.0), T(um * um, 0.0);  // BH by rows
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t c = 0; c < n; ++c) {
      const double b = B[a * n + c];
      if (b == 0.0) continue;
      const double* column = curvature.data() + static_cast<std::ptrdiff_t>(c) * n;
      for (std::int32_t d = 0; d < n; ++d) BH[a * n + d] += b * column[d];
    }
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t b = 0; b <= a; ++b) {
      double t = 0.0;
      for (std::int32_t c = 0; c < n; ++c) t += BH[a * n + c] * B[b * n + c];
      at2(M, a, b) = at2(M, b, a) = t;
    }
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t k = 0; k < m; ++k) {
      const double mk = at2(M, k, j);
      if (mk == 0.0) continue;
      for (std::int32_t i = 0; i < m; ++i) at2(T, i, j) += at2(inverse, i, k) * mk;
    }
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t k = 0; k < m; ++k) {
      const double gk = at2(inverse, k, j);
      if (gk == 0.0) continue;
      for (std::int32_t i = 0; i < m; ++i) at2(Hq_, i, j) += at2(T, i, k) * gk;
    }
  // A minimum search needs positive curvature. Where the given Hessian has none (a symmetric
  // molecule's archive holds the totally symmetric modes only; a force field's Hessian at an
  // unminimised start has negative modes) the model's constants stand in: H = sum over the modes
  // of positive curvature w v v^T + Q K Q, Q = P - (the projector on those modes). A saddle
  // search keeps its climbed mode, the lowest, where it is negative.
  std::vector<double> V(Hq_), w(um), Q(um * um, 0.0);
  qv::numeric::ssqeig_ab(m, V.data(), w.data());
  double largest = 0.0;
  for (double v : w) largest = std::max(largest, v);
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t i = 0; i < m; ++i) {
      double t = 0.0;
      for (std::int32_t k = 0; k < m; ++k) t += G[i + static_cast<std::ptrdiff_t>(k) * m] * at2(inverse, k, j);
      at2(Q, i, j) = t;
    }
  std::fill(Hq_.begin(), Hq_.end(), 0.0);
  for (std::int32_t k = 0; k < m; ++k) {
    const bool climbed = saddle && k == 0 && w[0] < 0.0;
    if (!climbed && !(w[k] > std::max(1.0e-7 * largest, kLeastCurvature))) continue;
    const double curvature = climbed ? std::min(w[0], -kLeastCurvature) : w[k];
    if (climbed) negative_ = 1;
    const double* v = V.data() + static_cast<std::ptrdiff_t>(k) * m;
    for (std::int32_t j = 0; j < m; ++j)
      for (std::int32_t i = 0; i < m; ++i) {
        at2(Q, i, j) -= v[i] * v[j];
        at2(Hq_, i, j) += curvature * v[i] * v[j];
      }
  }
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t i = 0; i < m; ++i) {
      double t = 0.0;
      for (std::int32_t k = 0; k < m; ++k) t += at2(Q, i, k) * model[static_cast<std::size_t>(k)] * at2(Q, k, j);
      at2(Hq_, i, j) += t;
    }
  return usable_ = true;
}

std::int32_t InternalStepper::count() const { return static_cast<std::int32_t>(prims_.size()); }

void InternalStepper::values(const double* xyz, double* q) const {
  for (std::size_t p = 0; p < prims_.size(); ++p) {
    const std::int32_t* a = prims_[p].atoms;
    if (prims_[p].kind == Kind::bond) {
      const Vec d = sub(at(xyz, a[0]), at(xyz, a[1]));
      q[p] = std::sqrt(dot(d, d));
    } else if (prims_[p].kind == Kind::bend) {
      const Vec u = sub(at(xyz, a[0]), at(xyz, a[1])), v = sub(at(xyz, a[2]), at(xyz, a[1]));
      q[p] = std::atan2(std::sqrt(dot(cross(u, v), cross(u, v))), dot(u, v));
    } else {
      const Vec F = sub(at(xyz, a[0]), at(xyz, a[1])), G = sub(at(xyz, a[1]), at(xyz, a[2])),
                H = sub(at(xyz, a[3]), at(xyz, a[2]));
      const Vec A = cross(F, G), Bv = cross(H, G);
      const double lg = std::sqrt(dot(G, G));
      // The sign follows the derivative below: the angle from A to B about G.
      q[p] = std::atan2(dot(cross(Bv, A), G) / lg, dot(A, Bv));
    }
  }
}

void InternalStepper::wilsonB(const double* xyz, double* B) const {
  const std::int32_t n = 3 * natoms_;
  std::fill(B, B + static_cast<std::ptrdiff_t>(prims_.size()) * n, 0.0);
  for (std::size_t p = 0; p < prims_.size(); ++p) {
    double* row = B + static_cast<std::ptrdiff_t>(p) * n;
    const std::int32_t* a = prims_[p].atoms;
    auto put = [&](std::int32_t atom, const Vec& v) {
      for (int r = 0; r < 3; ++r) row[3 * atom + r] += v[r];
    };
    if (prims_[p].kind == Kind::bond) {
      const Vec d = sub(at(xyz, a[0]), at(xyz, a[1]));
      const double r = std::sqrt(dot(d, d));
      put(a[0], {d[0] / r, d[1] / r, d[2] / r});
      put(a[1], {-d[0] / r, -d[1] / r, -d[2] / r});
    } else if (prims_[p].kind == Kind::bend) {
      const auto b = terms::bendDerivatives(sub(at(xyz, a[0]), at(xyz, a[1])), sub(at(xyz, a[2]), at(xyz, a[1])));
      for (int t = 0; t < 3; ++t) put(a[t], b[static_cast<std::size_t>(t)]);
    } else {
      const auto b = terms::torsionDerivatives(sub(at(xyz, a[0]), at(xyz, a[1])), sub(at(xyz, a[1]), at(xyz, a[2])),
                                               sub(at(xyz, a[3]), at(xyz, a[2])));
      for (int t = 0; t < 4; ++t) put(a[t], b[static_cast<std::size_t>(t)]);
    }
  }
}

bool InternalStepper::local(const double* X, const double* g, Local& at) {
  if (!usable_) return false;
  const std::int32_t m = count(), n = 3 * natoms_;
  const std::size_t um = static_cast<std::size_t>(m);
  at.q.assign(um, 0.0);
  at.B.assign(um * static_cast<std::size_t>(n), 0.0);
  at.G.assign(um * um, 0.0);
  at.gq.assign(um, 0.0);
  values(X, at.q.data());
  wilsonB(X, at.B.data());
  const std::vector<double>& B = at.B;
  // A bend that has come close to linear leaves its torsions without a derivative.
  for (std::size_t p = 0; p < prims_.size(); ++p)
    if (prims_[p].kind == Kind::bend && std::cos(at.q[p]) < kLinearCosine) return usable_ = false;
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t b = 0; b <= a; ++b) {
      double t = 0.0;
      for (std::int32_t c = 0; c < n; ++c) t += B[a * n + c] * B[b * n + c];
      at.G[a + static_cast<std::ptrdiff_t>(b) * m] = at.G[b + static_cast<std::ptrdiff_t>(a) * m] = t;
    }
  if (pseudoInverse(m, at.G, at.inverse) != n - 6) return usable_ = false;
  std::vector<double> Bg(um, 0.0);
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t c = 0; c < n; ++c) Bg[a] += B[a * n + c] * g[c];
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t b = 0; b < m; ++b) at.gq[a] += at.inverse[a + static_cast<std::ptrdiff_t>(b) * m] * Bg[b];
  return true;
}

void InternalStepper::update(const std::vector<double>& q, const std::vector<double>& gq) {
  if (!haveLast_) return;
  const std::int32_t m = count();
  const std::size_t um = static_cast<std::size_t>(m);
  auto H = [&](std::int32_t i, std::int32_t j) -> double& { return Hq_[i + static_cast<std::ptrdiff_t>(j) * m]; };
  // BFGS (Bofill in a saddle search) on the change of the coordinates and their gradient since the
  // last step.
  std::vector<double> dq(um), dg(um), Hdq(um, 0.0);
  for (std::int32_t a = 0; a < m; ++a) {
    dq[a] = q[a] - lastQ_[a];
    if (prims_[a].kind == Kind::torsion) dq[a] = wrapAngle(dq[a]);
    dg[a] = gq[a] - lastG_[a];
  }
  double sy = 0.0, sHs = 0.0, ss = 0.0, rs = 0.0, rr = 0.0;
  std::vector<double> r(saddle_ ? um : 0);
  for (std::int32_t a = 0; a < m; ++a) {
    for (std::int32_t b = 0; b < m; ++b) Hdq[a] += H(a, b) * dq[b];
    sy += dq[a] * dg[a];
    sHs += dq[a] * Hdq[a];
    if (saddle_) {
      r[a] = dg[a] - Hdq[a];
      ss += dq[a] * dq[a];
      rs += r[a] * dq[a];
      rr += r[a] * r[a];
    }
  }
  if (saddle_) {
    // Bofill: Murtagh-Sargent and Powell mixed by how well the residual lines up with the step.
    // Neither keeps the Hessian positive, which a saddle's must not be.
    if (!(ss > 1.0e-20) || !(rr > 0.0)) return;
    const double phi = rs * rs / (rr * ss);
    const double ms = std::fabs(rs) > 1.0e-300 ? phi / rs : 0.0;
    for (std::int32_t j = 0; j < m; ++j)
      for (std::int32_t i = 0; i < m; ++i)
        H(i, j) += ms * r[i] * r[j] + (1.0 - phi) * ((r[i] * dq[j] + dq[i] * r[j]) / ss - rs * dq[i] * dq[j] / (ss * ss));
    return;
  }
  if (sy > 1.0e-10 && sHs > 1.0e-10)
    for (std::int32_t j = 0; j < m; ++j)
      for (std::int32_t i = 0; i < m; ++i) H(i, j) += dg[i] * dg[j] / sy - Hdq[i] * Hdq[j] / sHs;
}

void InternalStepper::learn(const double* X, const double* g) {
  Local at;
  if (haveLast_ && local(X, g, at)) update(at.q, at.gq);
}

bool InternalStepper::cartesianHessian(const double* X, const double* g, double* H) {
  Local at;
  if (!local(X, g, at)) return false;
  update(at.q, at.gq);
  lastQ_ = at.q;
  lastG_ = at.gq;
  haveLast_ = true;
  const std::int32_t m = count(), n = 3 * natoms_;
  const std::size_t um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n);
  const std::vector<double>& B = at.B;
  std::vector<double> HB(um * un, 0.0);  // Hq B, by rows
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t b = 0; b < m; ++b) {
      const double h = Hq_[a + static_cast<std::ptrdiff_t>(b) * m];
      if (h == 0.0) continue;
      for (std::int32_t c = 0; c < n; ++c) HB[a * un + c] += h * B[b * un + c];
    }
  std::vector<double> out(un * un, 0.0);
  for (std::int32_t d = 0; d < n; ++d)
    for (std::int32_t a = 0; a < m; ++a) {
      const double b = B[a * un + d];
      if (b == 0.0) continue;
      for (std::int32_t c = 0; c < n; ++c) out[c + static_cast<std::ptrdiff_t>(d) * n] += b * HB[a * un + c];
    }
  // d2q/dx2 by central differences of the analytic B, as build takes it out.
  constexpr double kStep = 1.0e-4;  // bohr
  std::vector<double> shifted(X, X + un), Bp(um * un), Bm(um * un);
  for (std::int32_t c = 0; c < n; ++c) {
    shifted[c] = X[c] + kStep;
    wilsonB(shifted.data(), Bp.data());
    shifted[c] = X[c] - kStep;
    wilsonB(shifted.data(), Bm.data());
    shifted[c] = X[c];
    for (std::int32_t a = 0; a < m; ++a) {
      if (at.gq[a] == 0.0) continue;
      const double f = at.gq[a] / (2.0 * kStep);
      for (std::int32_t d = 0; d < n; ++d) out[d + static_cast<std::ptrdiff_t>(c) * n] += f * (Bp[a * un + d] - Bm[a * un + d]);
    }
  }
  for (std::int32_t c = 0; c < n; ++c)
    for (std::int32_t d = 0; d <= c; ++d)
      H[d + static_cast<std::ptrdiff_t>(c) * n] = H[c + static_cast<std::ptrdiff_t>(d) * n] =
          0.5 * (out[d + static_cast<std::ptrdiff_t>(c) * n] + out[c + static_cast<std::ptrdiff_t>(d) * n]);
  return true;
}

bool InternalStepper::step(const double* X, const double* g, double trust, double* s, double& predicted) {
  Local at;
  if (!local(X, g, at)) return false;
  const std::int32_t m = count(), n = 3 * natoms_;
  const std::size_t um = static_cast<std::size_t>(m);
  const std::vector<double>&q = at.q, &B = at.B, &G = at.G, &inverse = at.inverse, &gq = at.gq;
  auto H = [&](std::int32_t i, std::int32_t j) -> double& { return Hq_[i + static_cast<std::ptrdiff_t>(j) * m]; };
  update(q, gq);
  lastQ_ = q;
  lastG_ = gq;
  haveLast_ = true;
  // The step in the space the coordinates span: P = G G^-, H_P = P H P + 1000 (1 - P).
  std::vector<double> P(um * um, 0.0);
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t i = 0; i < m; ++i) {
      double t = 0.0;
      for (std::int32_t k = 0; k < m; ++k) t += G[i + static_cast<std::ptrdiff_t>(k) * m] * inverse[k + static_cast<std::ptrdiff_t>(j) * m];
      P[i + static_cast<std::ptrdiff_t>(j) * m] = t;
    }
  std::vector<double> HP(um * um, 0.0), T(um * um, 0.0), gp(um, 0.0);
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t k = 0; k < m; ++k) {
      const double pk = P[k + static_cast<std::ptrdiff_t>(j) * m];
      if (pk == 0.0) continue;
      for (std::int32_t i = 0; i < m; ++i) T[i + static_cast<std::ptrdiff_t>(j) * m] += H(i, k) * pk;
    }
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t k = 0; k < m; ++k) {
      const double t = T[k + static_cast<std::ptrdiff_t>(j) * m];
      if (t == 0.0) continue;
      for (std::int32_t i = 0; i < m; ++i) HP[i + static_cast<std::ptrdiff_t>(j) * m] += P[i + static_cast<std::ptrdiff_t>(k) * m] * t;
    }
  for (std::int32_t j = 0; j < m; ++j)
    for (std::int32_t i = 0; i < m; ++i)
      HP[i + static_cast<std::ptrdiff_t>(j) * m] += 1000.0 * ((i == j ? 1.0 : 0.0) - P[i + static_cast<std::ptrdiff_t>(j) * m]);
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t b = 0; b < m; ++b) gp[a] += P[a + static_cast<std::ptrdiff_t>(b) * m] * gq[b];
  std::vector<double> dq(um);
  double length = 0.0;
  if (saddle_) {
    // P-RFO in the modes the coordinates span (the redundant ones sit at 1000): up the lowest, down
    // the others, as the Cartesian search steps.
    HessianModes modes;
    modes.V = HP;
    modes.b.assign(um, 0.0);
    qv::numeric::ssqeig_ab(m, modes.V.data(), modes.b.data());
    modes.nm = 0;
    while (modes.nm < m && modes.b[static_cast<std::size_t>(modes.nm)] < 500.0) ++modes.nm;
    if (modes.nm == 0) return false;
    eiglim(modes.nm, 1.0e-4, 25.0, modes.b.data(), 0);
    modes.nneg = cntneg(modes.nm, modes.b.data());
    negative_ = modes.nneg;
    const StepRequest request{1, modes.nm, m, 1, modes.nneg, trust, 0};
    std::vector<double> F(um), followed(um, 0.0);
    std::int32_t mode = 0;
    optstep(saddleState_, request, mode, modes, gp.data(), F.data(), dq.data(), followed.data(), predicted);
    for (double v : dq) length += v * v;
    length = std::sqrt(length);
  } else {
  // RFO: the lowest eigenvector of [[H_P, g], [g^T, 0]].
  const std::int32_t m1 = m + 1;
  std::vector<double> R(static_cast<std::size_t>(m1) * m1, 0.0), w(static_cast<std::size_t>(m1));
  for (std::int32_t j = 0; j < m; ++j) {
    for (std::int32_t i = 0; i < m; ++i) R[i + static_cast<std::ptrdiff_t>(j) * m1] = HP[i + static_cast<std::ptrdiff_t>(j) * m];
    R[m + static_cast<std::ptrdiff_t>(j) * m1] = R[j + static_cast<std::ptrdiff_t>(m) * m1] = gp[j];
  }
  qv::numeric::ssqeig_ab(m1, R.data(), w.data());
  const double last = R[m];
  if (std::fabs(last) < 1.0e-8) return false;
  for (std::int32_t a = 0; a < m; ++a) {
    dq[a] = R[a] / last;
    length += dq[a] * dq[a];
  }
  length = std::sqrt(length);
  if (length > trust) {
    for (double& v : dq) v *= trust / length;
    length = trust;
  }
  predicted = 0.0;
  for (std::int32_t a = 0; a < m; ++a) {
    double Hd = 0.0;
    for (std::int32_t b = 0; b < m; ++b) Hd += HP[a + static_cast<std::ptrdiff_t>(b) * m] * dq[b];
    predicted += gp[a] * dq[a] + 0.5 * dq[a] * Hd;
  }
  }
  stepLength_ = length;
  // Back to Cartesians: x += B^T G^- (q0 + dq - q(x)), B and G^- of the start point.
  std::vector<double> BtGi(static_cast<std::size_t>(n) * m, 0.0);  // B^T G^-: n rows of m
  for (std::int32_t a = 0; a < m; ++a)
    for (std::int32_t b = 0; b < m; ++b) {
      const double gi = inverse[b + static_cast<std::ptrdiff_t>(a) * m];
      if (gi == 0.0) continue;
      for (std::int32_t c = 0; c < n; ++c) BtGi[static_cast<std::size_t>(c) * m + a] += B[b * n + c] * gi;
    }
  std::vector<double> x(X, X + n), qx(um), r(um), first;
  double previous = 1.0e300;
  bool converged = false;
  for (int iteration = 0; iteration < 50 && !converged; ++iteration) {
    values(x.data(), qx.data());
    for (std::int32_t a = 0; a < m; ++a) {
      r[a] = q[a] + dq[a] - qx[a];
      if (prims_[a].kind == Kind::torsion) r[a] = wrapAngle(r[a]);
    }
    double change = 0.0;
    for (std::int32_t c = 0; c < n; ++c) {
      double d = 0.0;
      for (std::int32_t a = 0; a < m; ++a) d += BtGi[static_cast<std::size_t>(c) * m + a] * r[a];
      x[c] += d;
      change += d * d;
    }
    change = std::sqrt(change / n);
    if (iteration == 0) first = x;
    if (change > previous) break;  // not converging: keep the first-order step
    previous = change;
    converged = change < 1.0e-7;
  }
  const std::vector<double>& end = converged ? x : first;
  for (std::int32_t c = 0; c < n; ++c) s[c] = end[c] - X[c];
  return true;
}

}  // namespace qv::optimiser
