// The quartet derivative terms of every class against central differences of plain integrals (the
// test-only reference evaluator) contracted with the same two-particle density, one quartet at a
// time.
#include <gtest/gtest.h>

#include <cmath>

#include "gradient_terms.h"
#include "qv/eri_reference/eri_reference.h"

using qv::gradient::GradShell;
using qv::gradient::kRoot3;

using namespace qv;

namespace {

// kind: 's', 'L' (s and p sharing exponents), 'p' (p only) or 'd' (six Cartesian functions; the
// coefficient normalises xx, and xy, xz, yz carry sqrt(3) more, as the basis record says).
GradShell shell(char kind, std::int32_t atom, std::array<double, 3> centre, std::vector<double> exps,
                std::vector<double> cs, std::vector<double> cp) {
  GradShell s;
  s.atom = atom;
  s.l = kind == 's' ? 0 : kind == 'd' ? 2 : 1;
  s.comp0 = kind == 'p' ? 1 : kind == 'd' ? 4 : 0;
  s.ncomp = kind == 's' ? 1 : kind == 'L' ? 4 : kind == 'd' ? 6 : 3;
  s.nprim = static_cast<std::int32_t>(exps.size());
  s.centre = centre;
  for (std::size_t k = 0; k < exps.size(); ++k) {
    s.exps[k] = exps[k];
    s.cs[k] = k < cs.size() ? cs[k] : 0.0;
    s.cp[k] = k < cp.size() ? cp[k] : 0.0;
    s.cd[k] = s.cs[k];
    s.cd3[k] = s.cs[k] * kRoot3;
  }
  return s;
}

eri::ref::RefShell reference(const GradShell& s) {
  const std::vector<double> e(s.exps.begin(), s.exps.begin() + s.nprim),
      cs(s.cs.begin(), s.cs.begin() + s.nprim), cp(s.cp.begin(), s.cp.begin() + s.nprim);
  if (s.l == 0) return eri::ref::makeS(s.centre, e, cs);
  if (s.l == 2) return eri::ref::makeD(s.centre, e, cs);
  if (s.comp0 == 1) return eri::ref::makeShell(1, s.centre, e, cp);
  return eri::ref::makeL(s.centre, e, cs, cp);
}

// The reference's components carry the coefficient alone: xy, xz and yz of a d shell get sqrt(3).
double componentNorm(const GradShell& s, int k) { return s.l == 2 && k >= 3 ? kRoot3 : 1.0; }

double contracted(const GradShell& a, const GradShell& b, const GradShell& c, const GradShell& d,
                  const std::vector<double>& gamma) {
  const std::vector<double> v =
      eri::ref::referenceQuartet(reference(a), reference(b), reference(c), reference(d));
  double e = 0.0;
  std::size_t k = 0;
  for (int i = 0; i < a.ncomp; ++i)
    for (int j = 0; j < b.ncomp; ++j)
      for (int m = 0; m < c.ncomp; ++m)
        for (int n = 0; n < d.ncomp; ++n, ++k)
          e += gamma[k] * v[k] * componentNorm(a, i) * componentNorm(b, j) * componentNorm(c, m) *
               componentNorm(d, n);
  return e;
}

// Where the four centres lie: in general position, on the z axis, or in the xz plane (the frames
// in which many Rys factors vanish or coincide).
enum class Placement { general, zAxis, xzPlane };

struct KernelCase {
  const char* name;
  std::array<char, 4> kinds;
  std::array<std::int32_t, 4> atoms;  // shells on the same atom share its centre
  Placement placement = Placement::general;
};

class QuartetDerivative : public ::testing::TestWithParam<KernelCase> {};

TEST_P(QuartetDerivative, MatchesCentralDifferencesOfTheContractedIntegrals) {
  const KernelCase& c = GetParam();
  const std::array<double, 3> general[4] = {{0.1, -0.2, 0.3}, {1.3, 0.4, -0.5}, {-0.6, 1.5, 0.9}, {0.8, -1.1, 1.7}};
  const std::array<double, 3> zAxis[4] = {{0, 0, 0.3}, {0, 0, -1.2}, {0, 0, 1.4}, {0, 0, 2.6}};
  const std::array<double, 3> xzPlane[4] = {{0.1, 0, 0.3}, {1.3, 0, -0.5}, {-0.6, 0, 0.9}, {0.8, 0, 1.7}};
  const auto& centres = c.placement == Placement::zAxis ? zAxis : c.placement == Placement::xzPlane ? xzPlane : general;
  // Three primitives on the first shell, two on the others.
  const std::vector<double> exps[4] = {{3.1, 0.45, 0.12}, {1.7, 0.31}, {5.2, 0.62}, {2.3, 0.27}};
  std::vector<GradShell> s;
  for (int k = 0; k < 4; ++k)
    s.push_back(shell(c.kinds[k], c.atoms[k], centres[c.atoms[k]], exps[k], {0.7, 0.4 - 0.1 * k, 0.2},
                      {0.5 + 0.1 * k, 0.3, 0.15}));
  int n = 1;
  for (const GradShell& x : s) n *= x.ncomp;
  std::vector<double> gamma(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) gamma[k] = std::sin(1.7 * k + 0.3);
  double d[4][3] = {};
  quartetDerivative(s[0], s[1], s[2], s[3], gamma.data(), d[0], d[1], d[2]);
  for (int k = 0; k < 3; ++k) d[3][k] = -(d[0][k] + d[1][k] + d[2][k]);
  // Moving an atom moves every shell on it.
  const double h = 1e-4;
  for (std::int32_t atom = 0; atom < 4; ++atom)
    for (int k = 0; k < 3; ++k) {
      auto moved = [&](double shift) {
        std::vector<GradShell> m = s;
        for (GradShell& x : m)
          if (x.atom == atom) x.centre[k] += shift;
        return contracted(m[0], m[1], m[2], m[3], gamma);
      };
      const double fd = (moved(h) - moved(-h)) / (2 * h);
      // Shells sharing an atom add their derivatives.
      double analytic = 0.0;
      for (int q = 0; q < 4; ++q)
        if (s[q].atom == atom) analytic += d[q][k];
      EXPECT_NEAR(analytic, fd, 1e-8 * std::max(1.0, std::abs(fd))) << "atom " << atom << " axis " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, QuartetDerivative,
    ::testing::Values(KernelCase{"SSSS", {'s', 's', 's', 's'}, {0, 1, 2, 3}},
                      KernelCase{"SSSL", {'s', 's', 's', 'L'}, {0, 1, 2, 3}},
                      KernelCase{"SSLL", {'s', 's', 'L', 'L'}, {0, 1, 2, 3}},
                      KernelCase{"SLSL", {'s', 'L', 's', 'L'}, {0, 1, 2, 3}},
                      KernelCase{"SLLL", {'s', 'L', 'L', 'L'}, {0, 1, 2, 3}},
                      KernelCase{"LLLL", {'L', 'L', 'L', 'L'}, {0, 1, 2, 3}},
                      KernelCase{"pppp", {'p', 'p', 'p', 'p'}, {0, 1, 2, 3}},
                      KernelCase{"LpsL", {'L', 'p', 's', 'L'}, {0, 1, 2, 3}},
                      KernelCase{"LLLL_two_centres", {'L', 'L', 'L', 'L'}, {0, 0, 1, 1}},
                      KernelCase{"LLLL_three_centres", {'L', 'L', 'L', 'L'}, {0, 1, 0, 2}},
                      KernelCase{"SLLp_bra_on_one_atom", {'s', 'L', 'L', 'p'}, {2, 2, 1, 3}},
                      // Every pattern of s, L and d with a d shell, on four centres.
                      KernelCase{"SSSD", {'s', 's', 's', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SSLD", {'s', 's', 'L', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SLSD", {'s', 'L', 's', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SLLD", {'s', 'L', 'L', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"LLSD", {'L', 'L', 's', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"LLLD", {'L', 'L', 'L', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SSDD", {'s', 's', 'd', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SLDD", {'s', 'L', 'd', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SDSD", {'s', 'd', 's', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SDLD", {'s', 'd', 'L', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"LLDD", {'L', 'L', 'd', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"LDLD", {'L', 'd', 'L', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"SDDD", {'s', 'd', 'd', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"LDDD", {'L', 'd', 'd', 'd'}, {0, 1, 2, 3}},
                      KernelCase{"DDDD", {'d', 'd', 'd', 'd'}, {0, 1, 2, 3}},
                      // d shells in every position and sharing atoms: the same-atom patterns.
                      KernelCase{"DSSS_d_first", {'d', 's', 's', 's'}, {0, 1, 2, 3}},
                      KernelCase{"DpDs_d_on_bra_and_ket", {'d', 'p', 'd', 's'}, {0, 1, 2, 3}},
                      KernelCase{"LDLD_two_centres", {'L', 'd', 'L', 'd'}, {0, 0, 1, 1}},
                      KernelCase{"DLDL_crossed_pairs", {'d', 'L', 'd', 'L'}, {0, 1, 1, 0}},
                      KernelCase{"SDLD_three_centres", {'s', 'd', 'L', 'd'}, {0, 1, 0, 2}},
                      KernelCase{"LDDD_pair_on_one_atom", {'L', 'd', 'd', 'd'}, {2, 2, 1, 3}},
                      KernelCase{"DDDD_three_on_one_atom", {'d', 'd', 'd', 'd'}, {1, 1, 1, 3}},
                      // Two atoms on z, three and four atoms in the xz plane.
                      KernelCase{"LDLD_two_atoms_on_z", {'L', 'd', 'L', 'd'}, {0, 1, 1, 0}, Placement::zAxis},
                      KernelCase{"DDDD_two_atoms_on_z", {'d', 'd', 'd', 'd'}, {0, 0, 1, 1}, Placement::zAxis},
                      KernelCase{"SDLD_three_atoms_in_xz", {'s', 'd', 'L', 'd'}, {0, 1, 2, 1}, Placement::xzPlane},
                      KernelCase{"LLDD_four_atoms_in_xz", {'L', 'L', 'd', 'd'}, {0, 1, 2, 3}, Placement::xzPlane},
                      KernelCase{"DDDD_four_atoms_in_xz", {'d', 'd', 'd', 'd'}, {0, 1, 2, 3}, Placement::xzPlane}),
    [](const ::testing::TestParamInfo<KernelCase>& i) { return std::string(i.param.name); });

}  // namespace
