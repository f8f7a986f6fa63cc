// The mode a saddle search climbs. A model start Hessian knows no saddle: all its curvatures are
// positive, so without a chosen mode the search climbs whatever is softest (a hydrogen's bend) and
// never has the one negative mode its convergence test asks for. A symmetric start whose saddle
// mode the point group does not keep (eclipsed ethane's turn) has no negative mode within the
// group whatever the Hessian, so there the saddle is sought as the group's minimum.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/numeric/ssqeig.h"
#include "qv/optimiser/optimiser.h"

#include "coordinate_terms.h"

namespace qv::optimiser {

namespace {

using terms::covalentRadius;
using terms::cross;
using terms::dot;
using terms::sub;
using terms::Vec;

constexpr double kPi = 3.14159265358979323846;
// A bond's turn is the saddle's when one of its dihedrals is within this of eclipsed (degrees).
constexpr double kEclipsed = 30.0;
// The least curvature a climbed mode is given, hartree/bohr^2 (a torsion's model constant).
constexpr double kLeastClimb = 0.005;

double dihedral(const Vec& a, const Vec& b, const Vec& c, const Vec& d) {
  const Vec b1 = sub(b, a), b2 = sub(c, b), b3 = sub(d, c);
  const Vec n1 = cross(b1, b2), n2 = cross(b2, b3);
  const double l2 = std::sqrt(dot(b2, b2));
  const Vec m = cross(n1, Vec{b2[0] / l2, b2[1] / l2, b2[2] / l2});
  return std::atan2(dot(m, n2), dot(n1, n2)) * 180.0 / kPi;
}

// An end a single bond turns about: four neighbours, a bent O/S/Se, or a pyramidal N/P/As.
bool turningEnd(std::int32_t z, const std::vector<std::int32_t>& nb, const std::vector<Vec>& x, std::int32_t a) {
  if (nb.size() >= 4) return true;
  if (nb.size() == 2 && (z == 8 || z == 16 || z == 34)) return true;
  if (nb.size() == 3 && (z == 7 || z == 15 || z == 33)) {
    const Vec u = sub(x[nb[0]], x[a]), v = sub(x[nb[1]], x[a]), w = sub(x[nb[2]], x[a]);
    const double volume = std::fabs(dot(u, cross(v, w)));
    const double scale = std::sqrt(dot(u, u) * dot(v, v) * dot(w, w));
    return volume > 0.1 * scale;
  }
  return false;
}

// True when b is reachable from a without the bond a-b.
bool inRing(const std::vector<std::vector<std::int32_t>>& bonded, std::int32_t a, std::int32_t b) {
  std::vector<char> seen(bonded.size(), 0);
  std::vector<std::int32_t> todo{a};
  seen[static_cast<std::size_t>(a)] = 1;
  while (!todo.empty()) {
    const std::int32_t p = todo.back();
    todo.pop_back();
    for (std::int32_t q : bonded[static_cast<std::size_t>(p)]) {
      if (p == a && q == b) continue;
      if (q == b) return true;
      if (!seen[static_cast<std::size_t>(q)]) {
        seen[static_cast<std::size_t>(q)] = 1;
        todo.push_back(q);
      }
    }
  }
  return false;
}

}  // namespace

SaddleMode climbSaddleMode(std::int32_t natoms, const std::int32_t* Z, const double* xyz, double* H,
                           const ModeSymmetry& sym) {
  SaddleMode out;
  const std::int32_t n = 3 * natoms;
  const std::size_t N = static_cast<std::size_t>(natoms), un = static_cast<std::size_t>(n);
  std::vector<Vec> x(N);
  for (std::size_t i = 0; i < N; ++i) x[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  std::vector<std::vector<std::int32_t>> bonded(N);
  for (std::int32_t i = 0; i < natoms; ++i)
    for (std::int32_t j = i + 1; j < natoms; ++j) {
      const Vec d = sub(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(j)]);
      const double limit = 1.3 * (covalentRadius(Z[i]) + covalentRadius(Z[j]));
      if (dot(d, d) < limit * limit) {
        bonded[static_cast<std::size_t>(i)].push_back(j);
        bonded[static_cast<std::size_t>(j)].push_back(i);
      }
    }

  // The most nearly eclipsed bond a turn can pass, and the Cartesian direction of its turn: the sum
  // of the derivatives of its dihedrals.
  double best = kEclipsed;
  std::vector<double> turn;
  for (std::int32_t j = 0; j < natoms; ++j)
    for (std::int32_t k : bonded[static_cast<std::size_t>(j)]) {
      const auto& nj = bonded[static_cast<std::size_t>(j)];
      const auto& nk = bonded[static_cast<std::size_t>(k)];
      if (k <= j || nj.size() < 2 || nk.size() < 2) continue;
      if (!turningEnd(Z[j], nj, x, j) && !turningEnd(Z[k], nk, x, k)) continue;
      if (inRing(bonded, j, k)) continue;
      double eclipse = 180.0;
      std::vector<double> t(un, 0.0);
      const Vec G = sub(x[static_cast<std::size_t>(j)], x[static_cast<std::size_t>(k)]);
      const double lg = std::sqrt(dot(G, G));
      bool usable = true;
      for (std::int32_t i : nj) {
        if (i == k) continue;
        for (std::int32_t l : nk) {
          if (l == j || l == i) continue;
          const Vec F = sub(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(j)]);
          const Vec Hv = sub(x[static_cast<std::size_t>(l)], x[static_cast<std::size_t>(k)]);
          const Vec A = cross(F, G), B = cross(Hv, G);
          // A dihedral over a straight bend has no turn.
          if (dot(A, A) < 1.0e-4 * dot(F, F) * lg * lg || dot(B, B) < 1.0e-4 * dot(Hv, Hv) * lg * lg) {
            usable = false;
            continue;
          }
          eclipse = std::min(eclipse, std::fabs(dihedral(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(j)],
                                                         x[static_cast<std::size_t>(k)], x[static_cast<std::size_t>(l)])));
          const auto b = terms::torsionDerivatives(F, G, Hv);
          const std::int32_t atoms[4] = {i, j, k, l};
          for (int p = 0; p < 4; ++p)
            for (int r = 0; r < 3; ++r) t[static_cast<std::size_t>(3 * atoms[p] + r)] += b[static_cast<std::size_t>(p)][static_cast<std::size_t>(r)];
        }
      }
      if (!usable || eclipse >= best) continue;
      best = eclipse;
      turn = std::move(t);
      out.bond[0] = j;
      out.bond[1] = k;
    }

  std::vector<double> V(H, H + un * un), b(un);
  projectOutRigidMotion(natoms, n, 0, xyz, V.data());
  qv::numeric::ssqeig_ab(n, V.data(), b.data());
  // The modes free of rigid motion: a projected Hessian's zeros are the rigid ones.
  std::vector<std::int32_t> kept;
  for (std::int32_t i = 0; i < n; ++i)
    if (std::fabs(b[static_cast<std::size_t>(i)]) > 1.0e-8) kept.push_back(i);
  if (kept.empty()) return out;
  std::size_t chosen = 0;
  // A Hessian that has negative curvature already (an archive's) keeps its lowest mode.
  const bool byTurn = !turn.empty() && b[static_cast<std::size_t>(kept[0])] > 0.0;
  if (!byTurn) out.bond[0] = out.bond[1] = -1;
  if (byTurn) {
    double overlap = -1.0;
    for (std::size_t m = 0; m < kept.size(); ++m) {
      const double* v = V.data() + static_cast<std::size_t>(kept[m]) * un;
      double d = 0.0;
      for (std::size_t k = 0; k < un; ++k) d += v[k] * turn[k];
      if (std::fabs(d) > overlap + 1.0e-12) {
        overlap = std::fabs(d);
        chosen = m;
      }
    }
  }
  const std::int32_t index = kept[chosen];
  const double* v = V.data() + static_cast<std::size_t>(index) * un;
  out.mode = static_cast<std::int32_t>(chosen) + 1;
  out.curvature = b[static_cast<std::size_t>(index)];
  if (sym.nop > 1 && sym.ops != nullptr && sym.NEQA != nullptr) {
    std::vector<double> s(un);
    totallySymmetricPart(natoms, sym, v, s.data());
    double ss = 0.0;
    for (double e : s) ss += e * e;
    out.symmetric = ss > 0.5;
  }
  if (!out.symmetric || out.curvature < 0.0) return out;
  const double target = -std::max(out.curvature, kLeastClimb);
  const double shift = target - out.curvature;
  for (std::size_t c = 0; c < un; ++c)
    for (std::size_t r = 0; r < un; ++r) H[r + c * un] += shift * v[r] * v[c];
  out.curvature = target;
  return out;
}

}  // namespace qv::optimiser
