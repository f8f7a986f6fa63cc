// The written-out second derivatives of the torsion, Wilson out-of-plane and cubic bend with
// stretch-bend rows against the same energies differentiated twice by forward-mode jets, row by row
// over every torsion, out-of-plane centre and angle of the MMFF94 validation suite's molecules (609
// molecules of up to 59 atoms, at their crystal geometries), and over built geometries at the guards:
// torsions at 0 and 180 degrees, planar and pyramidal centres, bends at 180 degrees and just clear of the
// torsion switch. Energies agree to rounding, gradients and Hessians to 1e-10 of their largest
// entries.
#include "jet.h"
#include "mmff_fixture.h"
#include "qv/energy/calceg.h"
#include "qv/energy/terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qv;
using qv::energy::detail::Jet2;
using qv::energy::detail::JVec;
using qv::mm::MmCalcData;

namespace {

constexpr double kDeg = 57.29577951;

// One molecule of a suite fixture file: coordinates and bonds (atoms from 0).
struct SuiteMolecule {
  std::string name;
  std::vector<double> xyz;
  std::vector<std::vector<int>> nbr;
};

std::vector<SuiteMolecule> loadSuite(const std::string& file) {
  const char* root = std::getenv("QV_SOURCE_ROOT");
  std::ifstream in(std::string(root ? root : ".") + "/mechanics/typing/tests/fixtures/" + file);
  std::vector<SuiteMolecule> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "MOL") {
      out.emplace_back();
      s >> out.back().name;
    } else if (tag == "A") {
      int z = 0;
      double x = 0, y = 0, w = 0;
      s >> z >> x >> y >> w;
      out.back().xyz.insert(out.back().xyz.end(), {x, y, w});
      out.back().nbr.emplace_back();
    } else if (tag == "B") {
      int a = 0, b = 0;
      s >> a >> b;
      out.back().nbr[a - 1].push_back(b - 1);
      out.back().nbr[b - 1].push_back(a - 1);
    }
  }
  return out;
}

template <class J>
JVec<J> vars(const double* x, int slot) {
  return qv::energy::detail::atomVars<J>(x + 3 * slot, slot);
}

// The four-term torsion energy of atoms 0-1-2-3 (both bond angles clear of the switch).
Jet2<12> torsionJet(const double* x, const double* v) {
  using J = Jet2<12>;
  const JVec<J> p0 = vars<J>(x, 0), p1 = vars<J>(x, 1), p2 = vars<J>(x, 2), p3 = vars<J>(x, 3);
  const JVec<J> rij = p1 - p0, rjk = p2 - p1, rkl = p3 - p2;
  const JVec<J> a = cross(rij, rjk), b = cross(rjk, rkl);
  const J inv = qv::energy::detail::jinv(qv::energy::detail::jsqrt(dot(a, a) * dot(b, b)));
  const J c1 = dot(a, b) * inv;
  const J s1 = qv::energy::detail::jsqrt(dot(rjk, rjk)) * dot(a, rkl) * inv;
  const J c2 = c1 * c1 - s1 * s1, s2 = 2.0 * (s1 * c1);
  const J c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
  const J c4 = c3 * c1 - s3 * s1;
  const J one = J::constant(1.0);
  return 0.5 * (v[0] * (one + c1) + v[1] * (one - c2) + v[2] * (one + c3) + v[3] * (one + c4));
}

// The Wilson energy of centre 1 with neighbours 0, 2, 3: k times the sum of the squared angles
// (degrees) of each neighbour out of the plane of the centre and the other two, with the row's
// guard of the arcsine's slope.
Jet2<12> wilsonJet(const double* x, double k) {
  using J = Jet2<12>;
  const JVec<J> c = vars<J>(x, 1);
  const JVec<J> arm[3] = {vars<J>(x, 0) - c, vars<J>(x, 2) - c, vars<J>(x, 3) - c};
  static constexpr int kAngles[3][3] = {{2, 0, 1}, {0, 1, 2}, {1, 2, 0}};  // out-of-plane arm, plane arms
  J e = J::constant(0.0);
  for (const auto& a : kAngles) {
    const JVec<J> n = cross(arm[a[1]], arm[a[2]]);
    const J nn = dot(n, n), oo = dot(arm[a[0]], arm[a[0]]);
    const J f = dot(n, arm[a[0]]) * (qv::energy::detail::jinv(qv::energy::detail::jsqrt(nn)) *
                                     qv::energy::detail::jinv(qv::energy::detail::jsqrt(oo)));
    const double sc = std::clamp(f.v, -1.0, 1.0), c2 = 1 - sc * sc;
    double inv = 0.0001, dinv = 0;
    if (c2 >= 1e-8) {
      inv = 1 / std::sqrt(c2);
      dinv = sc * inv * inv * inv;
    }
    const J chi = chain(f, std::asin(sc) * kDeg, inv * kDeg, dinv * kDeg);
    e = e + k * (chi * chi);
  }
  return e;
}

// a / b with the value rounded as a quotient (the rows divide by the arm lengths).
template <class J>
J quotient(const J& a, const J& b) {
  J r = a * qv::energy::detail::jinv(b);
  r.v = a.v / b.v;
  return r;
}
template <class J>
JVec<J> unit(const JVec<J>& a, const J& len) {
  return {quotient(a.x, len), quotient(a.y, len), quotient(a.z, len)};
}

// The MMFF94 cubic bend of end 0, centre 1, end 2 with its stretch-bend (theta0 in radians, the
// bend constant c, the two stretch-bend constants and the arms' rest lengths), with the bend's
// guard of the arccosine's slope. The cosine's value is rounded as the row rounds it: near 180
// degrees the guard's branch and the angle hang on its last bits.
Jet2<9> bendJet(const double* x, double theta0, double c, double kba, double kbb, double ra, double rb) {
  using J = Jet2<9>;
  const JVec<J> u = vars<J>(x, 0) - vars<J>(x, 1), v = vars<J>(x, 2) - vars<J>(x, 1);
  const J r1 = qv::energy::detail::jsqrt(dot(u, u)), r2 = qv::energy::detail::jsqrt(dot(v, v));
  const J cosv = dot(unit(u, r1), unit(v, r2));
  const double cs = std::clamp(cosv.v, -1.0, 1.0), s2 = 1 - cs * cs;
  double slope = 0, dslope = 0;
  if (s2 >= 1e-8) {
    slope = -1 / std::sqrt(s2);
    dslope = -cs / (s2 * std::sqrt(s2));
  } else if (s2 != 0) {
    slope = -10000;
  }
  const J d = kDeg * (chain(cosv, std::acos(cs), slope, dslope) - J::constant(theta0));
  const J f = 2.5121 * kba * (r1 - J::constant(ra)) + 2.5121 * kbb * (r2 - J::constant(rb));
  return c * (d * d) - (0.006981317007977318 * c) * (d * d * d) + f * d;
}

// A record of four atoms whose map holds every pair, with one row of each kind over them.
struct Row {
  MmCalcData cd;
  std::vector<std::int32_t> tor = {0, 1, 2, 3, -1, -1, -1, 0};
  std::vector<std::int32_t> bend = {0, 1, 0, 1, 2};
  std::vector<std::int32_t> oop = {0, 1, 2, 3, 0, 0, 0, 0};
  Row() {
    cd.nAtoms = 4;
    cd.torsionAtoms = tor;
    cd.nTorsion = 1;
    cd.hessLevel = 3;
    EXPECT_EQ(qv::energy::formHessMap(&cd), 0);
  }
  // The energy, gradient and dense Hessian of one kind (0 torsion, 1 Wilson, 2 bend).
  double eval(int kind, const std::vector<double>& x, const double* p, std::vector<double>& g,
              std::vector<double>& h) {
    g.assign(12, 0.0);
    std::fill(cd.hessValues.begin(), cd.hessValues.end(), 0.0);
    std::vector<double> cache(8, 0.0);
    double e = 0, es = 0;
    if (kind == 0) {
      qv::energy::EGtor3(1, x.data(), tor.data(), p, 1, 1, cache.data(), &e, g.data(), cd.hessValues.data(),
                         &cd);
    } else if (kind == 1) {
      qv::energy::EGoopW(1, x.data(), oop.data(), p, 1, 1, cache.data(), &e, g.data(), cd.hessValues.data(),
                         &cd);
    } else {
      const double params[4] = {p[0], p[1], p[2], p[3]};
      const double r0[2] = {p[4], p[5]};
      qv::energy::EGbend3({1, 0, 1, bend.data(), params}, x.data(), r0, 1, 1, cache.data(), &e, &es, g.data(),
                          cd.hessValues.data(), &cd);
    }
    h = qvtest::denseHessian(cd);
    return e + es;
  }
};

// What one comparison found: the largest differences relative to the largest entries.
struct Worst {
  double energy = 0, gradient = 0, hessian = 0;
  std::string where;
  int rows = 0;
  void add(const std::string& at, double e, double eJ, const std::vector<double>& g, const double* gJ,
           const std::vector<double>& h, const std::vector<double>& hJ) {
    ++rows;
    double gMax = 0, hMax = 0, gd = 0, hd = 0;
    for (std::size_t k = 0; k < hJ.size(); ++k) hMax = std::max(hMax, std::fabs(hJ[k]));
    for (int k = 0; k < 12; ++k) gMax = std::max(gMax, std::fabs(gJ[k]));
    for (int k = 0; k < 12; ++k) gd = std::max(gd, std::fabs(g[k] - gJ[k]));
    for (std::size_t k = 0; k < hJ.size(); ++k) hd = std::max(hd, std::fabs(h[k] - hJ[k]));
    energy = std::max(energy, std::fabs(e - eJ) / std::max(1.0, std::fabs(eJ)));
    gradient = std::max(gradient, gd / std::max(1.0, gMax));
    const double rel = hd / std::max(1e-3, hMax);
    if (rel > hessian) hessian = rel, where = at;
  }
  void expectClose(const char* kind) const {
    EXPECT_GT(rows, 0) << kind;
    EXPECT_LT(energy, 1e-13) << kind;
    EXPECT_LT(gradient, 1e-10) << kind;
    EXPECT_LT(hessian, 1e-10) << kind << " at " << where;
  }
};

// The jet's Hessian over the row's slots, as the dense 12 x 12 of four atoms (a bend's three
// atoms are the first three).
template <int N>
std::vector<double> denseOf(const Jet2<N>& j) {
  std::vector<double> h(144, 0.0);
  for (int a = 0; a < N; ++a)
    for (int b = 0; b < N; ++b) h[12 * a + b] = j.h[a][b];
  return h;
}

std::vector<double> rowCoordinates(const SuiteMolecule& m, std::initializer_list<int> atoms) {
  std::vector<double> x(12, 0.0);
  int s = 0;
  for (int a : atoms) {
    for (int c = 0; c < 3; ++c) x[3 * s + c] = m.xyz[3 * a + c];
    ++s;
  }
  return x;
}

// Sine squared of the angle a-b-c.
double sin2(const std::vector<double>& x, int a, int b, int c) {
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) u[k] = x[3 * a + k] - x[3 * b + k], v[k] = x[3 * c + k] - x[3 * b + k];
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const double uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  return 1 - uv * uv / (uu * vv);
}

struct Checks {
  Row row;
  Worst torsion, wilson, bend;
  std::vector<double> g, h;
  void torsionRow(const std::string& at, const std::vector<double>& x, int index) {
    // The jet form has no switch: rows with a bond angle inside it are the general path's.
    if (sin2(x, 0, 1, 2) < 0.0075 || sin2(x, 1, 2, 3) < 0.0075) return;
    const double v[4] = {0.4 + 0.1 * (index % 7), -1.3 + 0.2 * (index % 3), 0.45, index % 2 ? 0.2 : 0.0};
    const double e = row.eval(0, x, v, g, h);
    const Jet2<12> j = torsionJet(x.data(), v);
    torsion.add(at, e, j.v, g, j.g, h, denseOf(j));
  }
  void wilsonRow(const std::string& at, const std::vector<double>& x, int index) {
    const double k = 0.05 + 0.01 * (index % 9);
    const double e = row.eval(1, x, &k, g, h);
    const Jet2<12> j = wilsonJet(x.data(), 0.021922175 * k);
    wilson.add(at, e, j.v, g, j.g, h, denseOf(j));
  }
  void bendRow(const std::string& at, const std::vector<double>& x, int index, double theta0) {
    const double p[6] = {theta0, 0.5 + 0.05 * (index % 11),  0.3 - 0.07 * (index % 5),
                         0.25,   1.09 + 0.02 * (index % 13), 1.5 - 0.03 * (index % 7)};
    const double e = row.eval(2, x, p, g, h);
    const Jet2<9> j = bendJet(x.data(), p[0], p[1] * 0.021922175, p[2], p[3], p[4], p[5]);
    double gJ[12] = {};
    for (int k = 0; k < 9; ++k) gJ[k] = j.g[k];
    bend.add(at, e, j.v, g, gJ, h, denseOf(j));
  }
};

TEST(ClosedFormHessians, EqualTheJetFormsOnEveryRowOfTheSuite) {
  const std::vector<SuiteMolecule> mols = loadSuite("suite_dative.txt");
  ASSERT_GT(mols.size(), 600u);
  Checks c;
  int largest = 0;
  for (const SuiteMolecule& m : mols) {
    const int n = static_cast<int>(m.nbr.size());
    largest = std::max(largest, n);
    int index = 0;
    for (int j = 0; j < n; ++j)
      for (int k : m.nbr[j]) {
        if (k < j) continue;
        for (int i : m.nbr[j])
          for (int l : m.nbr[k])
            if (i != k && l != j && i != l)
              c.torsionRow(m.name + " torsion", rowCoordinates(m, {i, j, k, l}), index++);
      }
    for (int ctr = 0; ctr < n; ++ctr) {
      const std::vector<int>& b = m.nbr[ctr];
      if (b.size() == 3) c.wilsonRow(m.name + " oop", rowCoordinates(m, {b[0], ctr, b[1], b[2]}), index++);
      for (std::size_t p = 0; p < b.size(); ++p)
        for (std::size_t q = p + 1; q < b.size(); ++q) {
          const std::vector<double> x = rowCoordinates(m, {b[p], ctr, b[q]});
          // Rest angles on either side of the actual one.
          const double theta = std::acos(std::sqrt(std::max(0.0, 1 - sin2(x, 0, 1, 2))));
          c.bendRow(m.name + " bend", x, index, theta + (index % 2 ? 0.15 : -0.1));
          ++index;
        }
    }
  }
  EXPECT_GE(largest, 50);
  c.torsion.expectClose("torsion");
  c.wilson.expectClose("out-of-plane");
  c.bend.expectClose("bend");
}

// A centre 1 with neighbours 0, 2, 3 at 120 degrees in the plane, neighbour 3 lifted by lift.
std::vector<double> centre(double lift, double skew) {
  return {1.4, 0.0, 0.0, 0.0, 0.0, 0.0, -0.7, 1.2 + skew, 0.0, -0.7, -1.2, lift};
}

TEST(ClosedFormHessians, EqualTheJetFormsAtTheGuards) {
  Checks c;
  int index = 0;
  for (double phi : {0.0, 1e-7, -1e-7, 180.0, 180 - 1e-7, -180 + 1e-7, 90.0, 63.0})
    for (double t1 : {111.0, 174.9, 5.1})
      c.torsionRow("torsion phi " + std::to_string(phi), qvtest::chain(1.5, 1.53, 1.49, t1, 109, phi),
                   index++);
  for (double lift : {0.0, 1e-9, -1e-6, 0.3, 1.6})
    for (double skew : {0.0, 0.25})
      c.wilsonRow("oop lift " + std::to_string(lift), centre(lift, skew), index++);
  for (double t : {180.0, 180 - 1e-6, 179.9, 179.0, 120.0, 60.0, 1.0})
    for (double theta0 : {M_PI, 1.91}) {
      const std::vector<double> x = qvtest::chain(1.2, 1.6, 1.3, t, 95, -80);
      c.bendRow("bend " + std::to_string(t), x, index++, theta0);
    }
  c.torsion.expectClose("torsion");
  c.wilson.expectClose("out-of-plane");
  c.bend.expectClose("bend");
}

}  // namespace
