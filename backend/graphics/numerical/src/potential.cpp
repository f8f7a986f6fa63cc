/*
 * Reads density components per centre from a text archive, turns them into potentials and sums
 * those at given points. The steps must run in order on one PotentialTables: readPotentialBlock
 * fills grids, weights and densities, solvePoisson adds potential tables, and potentialOnPoints
 * evaluates them. The NumericalBasis must list the same atoms in the same order throughout,
 * because its component ranges give each table its l and m. Tables hold r times the potential; the
 * division by r comes at evaluation.
 */
#include "qv/graphics/numerical/potential.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qv::graphics::numerical {

namespace {

constexpr double kFourPi = 12.566370614359172;

// Falls linearly from 2.7 at n = 20 to 2.2 at n = 60 without a jump at either limit; n = 40 gives
// 2.45.
double mappingScale(int n) {
  if (n < 20) return 2.7;
  if (n <= 60) return 2.7 - 0.5 * (n - 20) / 40;
  return 2.2;
}

// Free-format numbers, white space of any kind between them.
class Tokens {
 public:
  explicit Tokens(std::istream& in) : in_(in) {}
  bool real(double& v) {
    std::string t;
    if (!(in_ >> t)) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    // The whole token has to be a number: 1.5x is refused rather than read as 1.5.
    return end != t.c_str() && *end == '\0';
  }
  bool integer(int& v) {
    std::string t;
    if (!(in_ >> t)) return false;
    char* end = nullptr;
    const long x = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || x < -2147483647L || x > 2147483647L) return false;
    v = static_cast<int>(x);
    return true;
  }

 private:
  std::istream& in_;
};

}  // namespace

// With x = i / n, i must stay within 0 to n - 1, since i = n would divide by zero. Index 0 gives
// 0.0002 / 1.5, not 0. For i = 20, n = 40, s is 1 and the radius is 2.4502 / 2.5 = 0.98008.
double sliceRadius(int i, int n) {
  const double x = static_cast<double>(i) / n;
  const double s = std::sqrt(x / (1 - x));
  const double d = 1.5 + s * s * s;
  return (mappingScale(n) * s * s * s * s + 0.0002) / d;
}

// The derivative of sliceRadius with respect to i, so summing weight times f over i approximates
// the integral of f over r. 0.0008 is four times the 0.0002 in sliceRadius; the two functions have
// to change together. Index 0 is handled apart because x is a divisor.
double sliceWeight(int i, int n) {
  if (i <= 0) return 0;
  const double x = static_cast<double>(i) / n;
  const double s = std::sqrt(x / (1 - x));
  const double d = 1.5 + s * s * s;
  const double r = sliceRadius(i, n);
  return ((4.5 / d + 1) * r - 0.0008 / d) / (2 * x * (1 - x)) / n;
}

PotentialTables readPotentialBlock(std::istream& archive, const NumericalBasis& basis) {
  const int centres = static_cast<int>(basis.atomZ.size());
  std::string line;
  bool found = false;
  while (std::getline(archive, line)) {
    // Only the first seven characters are compared, so a line starting with POTENTI is enough.
    if (line.compare(0, 7, "POTENTIAL", 0, 7) == 0) {
      found = true;
      break;
    }
  }
  if (!found) throw NumericalFailure("tpotlsp: keyword POTENTIAL not found in archive file");
  if (!std::getline(archive, line)) throw NumericalFailure("in reading POTENTIAL 1");
  int flag = 0, count = 0;
  if (std::sscanf(line.c_str(), "%d %d", &flag, &count) != 2 || count != centres)
    throw NumericalFailure("in reading POTENTIAL 1");
  Tokens in(archive);
  PotentialTables t;
  t.slices.resize(static_cast<std::size_t>(centres));
  t.centres.resize(static_cast<std::size_t>(centres));
  for (int c = 0; c < centres; ++c) {
    int F = 0, G = 0, N = 0;
    if (!in.integer(F) || !in.integer(G) || !in.integer(N) || G < 0)
      throw NumericalFailure("in reading archive");
    if (F < 0 || G > kMaxSlicePoints || N < 2 || N > G)
      throw NumericalFailure(
          "centre " + std::to_string(c + 1) + " of the POTENTIAL block has F=" + std::to_string(F) +
          " G=" + std::to_string(G) + " N=" + std::to_string(N) + " (need F>=0, 2<=N<=G<=72)");
    std::vector<double> r(static_cast<std::size_t>(G));
    for (double& v : r)
      if (!in.real(v)) throw NumericalFailure("in reading archive");
    for (int i = 0; i + 1 < G; ++i)
      if (!(r[i + 1] > r[i])) throw NumericalFailure("in reading archive");
    // A knot table holds the radii, then the reciprocal spacings: three points give r0, r1, r2,
    // 1/(r1 - r0), 1/(r2 - r1). The strict ordering check above rules out a zero divisor.
    std::vector<double> knotsG(r);
    for (int i = 0; i + 1 < G; ++i) knotsG.push_back(1 / (r[i + 1] - r[i]));
    RadialSlice& s = t.slices[c];
    s.pointCount = N;
    s.weights.assign(kMaxSlicePoints, 0.0);
    s.radii.assign(r.begin(), r.begin() + N);
    for (int i = 0; i + 1 < N; ++i) s.radii.push_back(1 / (r[i + 1] - r[i]));
    for (int i = 1; i < N; ++i) {
      // The weights are computed, not read, so the archive must use the same radial mapping. Point
      // 0 is not compared and keeps weight 0.
      if (std::fabs(r[i] - sliceRadius(i, N)) > 1e-8) throw NumericalFailure(kArchiveInconsistent);
      s.weights[i] = sliceWeight(i, N);
    }
    CentreComponents& cc = t.centres[c];
    cc.first = basis.firstComponent[c];
    cc.count = basis.firstComponent[c + 1] - cc.first;
    cc.density.assign(static_cast<std::size_t>(cc.count),
                      std::vector<double>(static_cast<std::size_t>(N), 0.0));
    cc.densityD2 = cc.density;
    std::vector<double> f(static_cast<std::size_t>(G)), f2(static_cast<std::size_t>(G));
    for (int k = 0; k < F; ++k) {
      for (double& v : f)
        if (!in.real(v)) throw NumericalFailure("in reading archive");
      // Surplus components are read before being skipped, which keeps the stream aligned for the
      // next centre. If F is below the count, the remaining tables stay zero.
      if (k >= cc.count) continue;
      splineFit(r.data(), f.data(), f2.data(), 1e30, 1e30, G);
      std::vector<double>& d = cc.density[k];
      for (int j = 1; j < N; ++j) d[j] = splineAt(knotsG.data(), f.data(), f2.data(), G, s.radii[j]);
      d[0] = 0;
      splineFit(s.radii.data(), d.data(), cc.densityD2[k].data(), 1e30, 1e30, N);
    }
  }
  return t;
}

// Each component is a radial integral: density inside r[j] is weighted by (x / r)^l, density
// outside by (r / x)^(l + 1). The density tables act as already multiplied by r squared, so the
// integrand has no such factor.
void solvePoisson(PotentialTables& tables, const NumericalBasis& basis) {
  double t[3], w[3];
  gaussLegendre(-1, 1, t, w, 3);
  for (std::size_t c = 0; c < tables.centres.size(); ++c) {
    const RadialSlice& s = tables.slices[c];
    CentreComponents& cc = tables.centres[c];
    const int N = s.pointCount;
    cc.potential.assign(static_cast<std::size_t>(cc.count),
                        std::vector<double>(static_cast<std::size_t>(N), 0.0));
    cc.potentialD2 = cc.potential;
    const double* r = s.radii.data();
    std::vector<double> xp(3 * static_cast<std::size_t>(N - 1)), xl(xp.size()), q(xp.size());
    for (int k = 0; k < cc.count; ++k) {
      const int l = basis.components[cc.first + k].l;
      const std::vector<double>& f = cc.density[k];
      const std::vector<double>& f2 = cc.densityD2[k];
      for (int j = 1; j < N; ++j)
        for (int g = 0; g < 3; ++g) {
          // Nodes are stored interval by interval, so p < 3 * j lies below r[j] and the rest
          // above. N = 4 gives 9 nodes; at j = 2, nodes 0 to 5 are inner and 6 to 8 outer.
          const int p = 3 * (j - 1) + g;
          xp[p] = 0.5 * ((1 - t[g]) * r[j - 1] + (1 + t[g]) * r[j]);
          if (!(xp[p] > 0)) throw NumericalFailure("s out of range in poisson");
          xl[p] = npow(xp[p], l);
          q[p] = (r[j] - r[j - 1]) * 0.5 * w[g] * splineAt(r, f.data(), f2.data(), N, xp[p]);
        }
      std::vector<double>& U = cc.potential[k];
      const int last = 3 * (N - 1);
      for (int j = 1; j < N; ++j) {
        if (!(r[j] > 0)) throw NumericalFailure("b out of range in poisson");
        const double P = npow(r[j], l);
        double inner = 0, outer = 0;
        for (int p = 0; p < 3 * j; ++p) inner += q[p] * xl[p] / P;
        for (int p = 3 * j; p < last; ++p) outer += q[p] * (P * r[j]) / (xp[p] * xl[p]);
        // At the last radius outer is an empty sum, and this end-point term alone stands for the
        // outside density.
        const double tail = 0.5 * s.weights[N - 1] * f[N - 1] * std::pow(r[j] / r[N - 1], l + 1);
        U[j] = (inner + (tail + outer)) * kFourPi;
      }
      U[0] = 0;
      splineFit(r, U.data(), cc.potentialD2[k].data(), 1e30, 1e30, N);
    }
  }
}

namespace {

// The value at r of a table over a knot table (clamped at both ends).
double tableAt(const std::vector<double>& knots, int n, const std::vector<double>& y,
               const std::vector<double>& y2, double r) {
  return splineAt(knots.data(), y.data(), y2.data(), n, r);
}

}  // namespace

void potentialOnPoints(const NumericalBasis& basis, const PotentialTables& tables, const float* centres,
                       const Points& p, float* values) {
  double norm[5];
  for (int l = 0; l <= 4; ++l) norm[l] = std::sqrt(kFourPi / (2 * l + 1));
  const int atoms = static_cast<int>(basis.atomZ.size());
  for (int i = 0; i < p.count; ++i) {
    const double px = p.x[i], py = p.y[i], pz = p.z[i];
    double total = 0;
    for (int a = 0; a < atoms; ++a) {
      const double dx = px - centres[3 * a], dy = py - centres[3 * a + 1], dz = pz - centres[3 * a + 2];
      // A point on a nucleus has distance 0, so the floor is applied before the division; the
      // direction there is a zero vector, not a unit one.
      const double r = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), kMinDistance);
      const double s = 1 / r;
      const double ux = dx * s, uy = dy * s, uz = dz * s;
      const RadialSlice& sl = tables.slices[a];
      const CentreComponents& cc = tables.centres[a];
      double sum = 0;
      for (int k = 0; k < cc.count; ++k) {
        const AngularComponentEntry& e = basis.components[cc.first + k];
        double y = 0;
        realHarmonics(e.l, e.m, &ux, &uy, &uz, &y, 1);
        sum += norm[e.l] * y * tableAt(sl.radii, sl.pointCount, cc.potential[k], cc.potentialD2[k], r);
      }
      const ElementBasis& el = basis.elements[basis.atomElement[a]];
      const double atom = tableAt(el.radii, el.pointCount, el.atomPotential, el.atomPotentialD2, r);
      total += (sum + atom) * s;
    }
    values[i] = static_cast<float>(-627.51 * static_cast<float>(total));
  }
}

}  // namespace qv::graphics::numerical
