// The Gaussian grid kernels against closed forms, each other and exact derivatives.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics_wavefunction.h"
#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate {
namespace {

// Calls the Gaussian kernels directly on small hand-made bases and on test molecules, and checks
// them against closed forms, central differences, sums over orbitals or the bytes of another call.
// Point and basis holders own the arrays and lend raw pointers to the kernels, so they must
// outlive each call. The result arrays are zeroed before every kernel call. Gradient kernels
// return a unit vector and a separate length, which the tests multiply to get the derivative. The
// suite fills the exponential table once before the first test.
struct Points {
  std::vector<float> x, y, z;
  void add(float a, float b, float c) { x.push_back(a), y.push_back(b), z.push_back(c); }
  // The list borrows the vectors' storage: adding a point afterwards may reallocate them and leave
  // the list dangling.
  PointList list() const { return {static_cast<std::int32_t>(x.size()), x.data(), y.data(), z.data()}; }
  std::size_t size() const { return x.size(); }
};

// A deterministic scatter of points in a box around the origin.
Points scatter(std::int32_t n, float half) {
  Points p;
  std::uint32_t s = 12345u;
  // The unsigned product wraps modulo 2^32. The top 24 bits fit a float exactly, and dividing by
  // 2^24 gives a value in [0, 1).
  auto next = [&] { s = s * 1664525u + 1013904223u; return static_cast<float>(s >> 8) / 16777216.0f; };
  // Maps [0, 1) to [-half, half): a draw of 0.75 with half = 3 gives (1.5 - 1) * 3 = 1.5.
  for (std::int32_t i = 0; i < n; ++i) p.add((2 * next() - 1) * half, (2 * next() - 1) * half, (2 * next() - 1) * half);
  return p;
}

class Kernels : public ::testing::Test {
 protected:
  // Must run before any test body, since tableExp reads the table filled here.
  static void SetUpTestSuite() { initExpTable(); }
};

TEST_F(Kernels, ExponentialTableRoundsToTheNearestEntryAndEndsAtZero) {
  EXPECT_EQ(tableExp(0.0f), 1.0f);
  // Entries are 0.0001 apart. 0.00005 lies half a step from zero and stays at entry 0, while
  // 0.000051 is 0.51 steps and goes to entry 1.
  EXPECT_EQ(tableExp(0.00005f), expTable[0]);
  EXPECT_EQ(tableExp(0.000051f), expTable[1]);
  EXPECT_EQ(tableExp(14.9999f), expTable[149999]);
  EXPECT_NEAR(expTable[149999], 3.06e-7, 1e-9);
  // 149999.51 steps round to 150000, one past the last entry, and everything from there on reads
  // as zero.
  EXPECT_EQ(tableExp(14.999951f), 0.0f);
  EXPECT_EQ(tableExp(1e30f), 0.0f);
  // Rounding moves the argument by at most half a step, a relative error of about 5e-5, which is
  // inside the 1e-4 allowed.
  EXPECT_NEAR(tableExp(2.0f), std::exp(-2.0), 1e-4 * std::exp(-2.0));
}

// One atom at the origin with a given shell list; primitives one per shell unless given.
struct ToyBasis {
  std::vector<float> coords;
  // A shell is five integers: type, number of primitives, first primitive, atom, form, with
  // primitive and atom counted from 1. An atom has two: its first shell, counted from 1, and the
  // distance from there to its last shell.
  std::vector<std::int32_t> shells, atomShells;
  // Every primitive has one exponent and four contraction slots.
  std::vector<float> exponents, contractions;
  std::int32_t nbf = 0;
  void atom(float x, float y, float z) {
    coords.insert(coords.end(), {x, y, z});
    // 0, 0 marks an atom without shells and stays that way if none is added.
    atomShells.insert(atomShells.end(), {0, 0});
  }
  // Adds a shell to the last atom (primitives from `exps`, coefficient `c` in every slot).
  void shell(std::int32_t type, std::int32_t form, const std::vector<float>& exps, float c = 1.0f) {
    // The last atom's number counted from 1, so atom() must be called before the first shell().
    const std::int32_t atom = static_cast<std::int32_t>(coords.size() / 3);
    const std::int32_t index = static_cast<std::int32_t>(shells.size() / 5) + 1;
    // Written before the loop appends the exponents, so their present count plus 1 is this shell's
    // first primitive.
    shells.insert(shells.end(), {type, static_cast<std::int32_t>(exps.size()),
                                 static_cast<std::int32_t>(exponents.size()) + 1, atom, form});
    for (float e : exps) {
      exponents.push_back(e);
      contractions.insert(contractions.end(), {c, c, c, c});
    }
    std::int32_t* as = &atomShells[2 * (atom - 1)];
    // An atom owning shells 2, 3 and 4 gets 2 from the first, then 3 - 2 = 1 and 4 - 2 = 2, ending
    // as {2, 2}. This requires an atom's shells to be added one after another.
    if (as[0] == 0) as[0] = index; else as[1] = index - as[0];
    // A shell without primitives is still listed but adds no basis functions, so nbf counts only
    // the rows the kernels use.
    if (!exps.empty()) nbf += shellFunctions(type, form);
  }
  GaussianBasis basis() const {
    // The null stands where atom data other than coordinates would go; the core test passes its
    // atomic numbers in CoreValue instead.
    return {{static_cast<std::int32_t>(coords.size() / 3), nullptr, coords.data()},
            nbf,
            shells.data(),
            atomShells.data(),
            exponents.data(),
            contractions.data()};
  }
};

// One orbital with a 1 at row j, counted from 0. Passed as orbital 1, it makes the orbital kernels
// return the bare basis function j.
std::vector<float> unitOrbital(std::int32_t nbf, std::int32_t j) {
  std::vector<float> c(nbf, 0.0f);
  c[j] = 1.0f;
  return c;
}

TEST_F(Kernels, SingleSFunctionDensityAndGradientFollowTheClosedForm) {
  ToyBasis t;
  t.atom(0.5f, -0.25f, 0.0f);
  const float alpha = 0.8f, c = 0.7f;
  t.shell(0, 0, {alpha}, c);
  Points p;
  p.add(0.5f, -0.25f, 0.0f);   // on the nucleus
  p.add(1.5f, -0.25f, 0.0f);
  p.add(0.5f, 0.75f, 1.0f);
  // With one function of matrix element 1 the density is c^2 exp(-2 alpha r^2), and its gradient
  // has the length 4 alpha r times that.
  const std::vector<float> P = {1.0f};
  std::vector<float> rho(p.size(), 0.0f);
  densityKernel(t.basis(), p.list(), rho.data(), P.data(), nullptr, false);
  std::vector<float> gx(p.size(), 0.0f), gy(p.size(), 0.0f), gz(p.size(), 0.0f), len(p.size(), 0.0f);
  densityGradientKernel(t.basis(), p.list(), gx.data(), gy.data(), gz.data(), P.data(), len.data());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double dx = p.x[i] - 0.5, dy = p.y[i] + 0.25, dz = p.z[i];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double e = std::exp(-2.0 * alpha * r * r);
    // The second point has r = 1: 0.49 * exp(-1.6) is about 0.0989, and the gradient length about
    // 3.2 * 0.0989 = 0.317.
    EXPECT_NEAR(rho[i], c * c * e, 2e-4 * c * c * e);
    EXPECT_NEAR(len[i], 4.0 * alpha * r * c * c * e, 2e-4 * c * c + 1e-7);
    if (r > 0) {
      // The density falls away from the nucleus, so the gradient points back towards it, hence the
      // minus sign.
      EXPECT_NEAR(gx[i], -dx / r, 1e-5);
      EXPECT_NEAR(gy[i], -dy / r, 1e-5);
      EXPECT_NEAR(gz[i], -dz / r, 1e-5);
    } else {  // a vanishing gradient gives length 0 and the zero vector, never NaN
      EXPECT_EQ(len[i], 0.0f);
      EXPECT_EQ(gx[i], 0.0f);
      EXPECT_EQ(gy[i], 0.0f);
      EXPECT_EQ(gz[i], 0.0f);
    }
  }
  std::vector<float> mx(p.size(), 0.0f), my(p.size(), 0.0f), mz(p.size(), 0.0f), mlen(p.size(), 0.0f);
  const std::vector<float> one = {1.0f};
  // The orbital gradient has a code path of its own and also vanishes on the nucleus, so the
  // division by a zero length is tested here too.
  moGradientKernel(t.basis(), p.list(), mx.data(), my.data(), mz.data(), 1, one.data(), mlen.data());
  EXPECT_EQ(mlen[0], 0.0f);
  EXPECT_FALSE(std::isnan(mx[0]) || std::isnan(my[0]) || std::isnan(mz[0]));
}

TEST_F(Kernels, RowsSkipAtomsWithoutShellsAndShellsWithoutPrimitives) {
  ToyBasis t;
  t.atom(0, 0, 0);
  t.shell(0, 0, {1.0f}, 1.0f);
  t.atom(5, 5, 5);          // no shells
  t.atom(0.0f, 0.0f, 1.0f);
  t.shell(1, 1, {}, 1.0f);  // no primitives: takes no row
  t.shell(0, 0, {0.5f}, 2.0f);
  ASSERT_EQ(t.nbf, 2);
  Points p;
  // At the third atom's centre its own function is 2.0 * exp(0) = 2, while the first atom's is
  // only exp(-1), about 0.37, so a row taken from the other function would show.
  p.add(0.0f, 0.0f, 1.0f);
  std::vector<float> v(1, 0.0f);
  const auto c = unitOrbital(2, 1);
  moKernel(t.basis(), p.list(), v.data(), 1, c.data());
  EXPECT_FLOAT_EQ(v[0], 2.0f);  // the second row is the third atom's s function at its centre
}

TEST_F(Kernels, PureDOnTheZAxisIsDz2InItsFirstRowOnly) {
  ToyBasis t;
  t.atom(0, 0, 0);
  t.shell(2, 1, {0.3f}, 1.5f);
  Points p;
  p.add(0.0f, 0.0f, 0.8f);
  // Uses the table and not std::exp, so that the expected value carries the same rounding of the
  // argument, 0.64 * 0.3 = 0.192.
  const float e = tableExp(0.64f * 0.3f);
  for (std::int32_t j = 0; j < 5; ++j) {
    std::vector<float> v(1, 0.0f);
    const auto c = unitOrbital(5, j);
    moKernel(t.basis(), p.list(), v.data(), 1, c.data());
    // On the axis (3z^2 - r^2) / 2 is z^2 = 0.64. The other four functions have a factor x or y,
    // or are x^2 - y^2, and vanish.
    EXPECT_FLOAT_EQ(v[0], j == 0 ? 1.5f * e * 0.64f : 0.0f) << "row " << j;
  }
}

// Every function kind's gradient against central differences of the exact function in double.
TEST_F(Kernels, OrbitalGradientsMatchExactDerivativesForEveryShellKind) {
  struct Case {
    // Type 1 is s, x, y, z in form 0 and x, y, z in form 1; type 2 is six Cartesian d functions in
    // form 0 and five pure ones in form 1.
    std::int32_t type, form;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
  Points p = scatter(40, 1.6f);
  for (const Case& k : cases) {
    ToyBasis t;
    t.atom(0.1f, -0.2f, 0.15f);
    // Two primitives, so the sum over a contraction is differentiated as well as a single
    // Gaussian.
    t.shell(k.type, k.form, {0.9f, 0.25f}, 0.8f);
    const double r3 = std::sqrt(3.0);
    auto exact = [&](std::int32_t j, double x, double y, double z) {
      // The float constants repeat the values stored in the basis; double literals would place the
      // centre and exponents slightly elsewhere.
      x -= 0.1f, y -= -0.2f, z -= 0.15f;
      const double r2 = x * x + y * y + z * z;
      const double rad = 0.8 * (std::exp(-0.9f * r2) + std::exp(-0.25f * r2));
      double a = 1.0;
      if (k.type == 1) {
        // Form 1 has no s function, so its row 0 is x: j = 0 becomes m = 1.
        const std::int32_t m = k.form == 0 ? j : j + 1;
        a = m == 0 ? 1.0 : m == 1 ? x : m == 2 ? y : z;
      } else if (k.type == 2 && k.form == 0) {
        const double f[6] = {x * x, y * y, z * z, r3 * x * y, r3 * x * z, r3 * y * z};
        a = f[j];
      } else if (k.type == 2) {
        const double f[5] = {0.5 * (3 * z * z - r2), r3 / 2 * (x * x - y * y), r3 * x * y, r3 * x * z, r3 * y * z};
        a = f[j];
      }
      return a * rad;
    };
    for (std::int32_t j = 0; j < t.nbf; ++j) {
      const auto c = unitOrbital(t.nbf, j);
      std::vector<float> gx(p.size(), 0.0f), gy(p.size(), 0.0f), gz(p.size(), 0.0f), len(p.size(), 0.0f);
      moGradientKernel(t.basis(), p.list(), gx.data(), gy.data(), gz.data(), 1, c.data(), len.data());
      for (std::size_t i = 0; i < p.size(); ++i) {
        // At this step the error of the central difference in double precision lies far below the
        // tolerance.
        const double h = 1e-5, x = p.x[i], y = p.y[i], z = p.z[i];
        const double ex = (exact(j, x + h, y, z) - exact(j, x - h, y, z)) / (2 * h);
        const double ey = (exact(j, x, y + h, z) - exact(j, x, y - h, z)) / (2 * h);
        const double ez = (exact(j, x, y, z + h) - exact(j, x, y, z - h)) / (2 * h);
        // Scaled by the whole gradient, not by the component, because one component can pass
        // through zero while the table's rounding error does not.
        const double tol = 5e-4 * std::sqrt(ex * ex + ey * ey + ez * ez) + 1e-6;
        EXPECT_NEAR(gx[i] * len[i], ex, tol) << "type " << k.type << " form " << k.form << " function " << j;
        EXPECT_NEAR(gy[i] * len[i], ey, tol) << "type " << k.type << " form " << k.form << " function " << j;
        EXPECT_NEAR(gz[i] * len[i], ez, tol) << "type " << k.type << " form " << k.form << " function " << j;
      }
    }
  }
}

// A real molecule: the density of P = sum 2 c c^T is the sum of the orbital densities, and the
// density gradient is 4 sum psi grad psi.
TEST_F(Kernels, DensityAndGradientAgreeWithTheOccupiedOrbitals) {
  const test::Wavefunction w = test::formaldehydePure();
  const GaussianBasis b = w.basis();
  Points p = scatter(300, 3.0f);
  std::vector<float> rho(p.size(), 0.0f);
  densityKernel(b, p.list(), rho.data(), w.total.data(), nullptr, false);
  std::vector<double> sum(p.size(), 0.0), gsum(3 * p.size(), 0.0);
  for (std::int32_t m = 1; m <= w.nalpha; ++m) {
    std::vector<float> psi(p.size(), 0.0f), gx(p.size(), 0.0f), gy(p.size(), 0.0f), gz(p.size(), 0.0f),
        len(p.size(), 0.0f);
    moKernel(b, p.list(), psi.data(), m, w.alpha.data());
    moGradientKernel(b, p.list(), gx.data(), gy.data(), gz.data(), m, w.alpha.data(), len.data());
    for (std::size_t i = 0; i < p.size(); ++i) {
      // Each occupied orbital holds two electrons. Differentiating 2 psi^2 gives 4 psi grad psi,
      // the factor used in the three lines below.
      sum[i] += 2.0 * psi[i] * psi[i];
      gsum[3 * i] += 4.0 * psi[i] * gx[i] * len[i];
      gsum[3 * i + 1] += 4.0 * psi[i] * gy[i] * len[i];
      gsum[3 * i + 2] += 4.0 * psi[i] * gz[i] * len[i];
    }
  }
  std::vector<float> gx(p.size(), 0.0f), gy(p.size(), 0.0f), gz(p.size(), 0.0f), len(p.size(), 0.0f);
  densityGradientKernel(b, p.list(), gx.data(), gy.data(), gz.data(), w.total.data(), len.data());
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_NEAR(rho[i], sum[i], 1e-5 * sum[i] + 1e-7);
    const double glen = std::sqrt(gsum[3 * i] * gsum[3 * i] + gsum[3 * i + 1] * gsum[3 * i + 1] +
                                  gsum[3 * i + 2] * gsum[3 * i + 2]);
    EXPECT_NEAR(len[i], glen, 1e-4 * glen + 1e-6);
    EXPECT_NEAR(gx[i] * len[i], gsum[3 * i], 1e-4 * glen + 1e-6);
  }
  // The diagonal form sums P(mu,mu) phi_mu^2 only: it differs from the density off the nuclei.
  std::vector<float> diag(p.size(), 0.0f);
  densityKernel(b, p.list(), diag.data(), w.total.data(), nullptr, true);
  EXPECT_NE(std::memcmp(diag.data(), rho.data(), rho.size() * sizeof(float)), 0);
}

// Threads and blocks change nothing: 129 points are two blocks equal to two separate calls, and
// one and four threads give the same bytes for every kernel.
TEST_F(Kernels, BlocksAndThreadsGiveIdenticalBytes) {
  const test::Wavefunction w = test::hydroxyl();
  const GaussianBasis b = w.basis();
  // 429 points are three full blocks of 128 and one of 45, so there is work for all four threads.
  Points p = scatter(129 + 300, 2.5f);
  // Runs the kernels in turn and appends their outputs whole, one after another, with n values
  // each. The layout makes 11 outputs, four of them from each gradient kernel.
  auto all = [&](const PointList& pl) {
    std::vector<float> out;
    const std::size_t n = static_cast<std::size_t>(pl.count);
    std::vector<float> v(n, 0.0f), gx(n, 0.0f), gy(n, 0.0f), gz(n, 0.0f);
    densityKernel(b, pl, v.data(), w.spin.data(), nullptr, false);
    out.insert(out.end(), v.begin(), v.end());
    // The arrays are reused, so they are zeroed again to give every kernel the same starting
    // state.
    std::fill(v.begin(), v.end(), 0.0f);
    densityGradientKernel(b, pl, gx.data(), gy.data(), gz.data(), w.total.data(), v.data());
    for (auto* a : {&v, &gx, &gy, &gz}) out.insert(out.end(), a->begin(), a->end());
    std::fill(v.begin(), v.end(), 0.0f);
    moKernel(b, pl, v.data(), w.nalpha, w.alpha.data());
    out.insert(out.end(), v.begin(), v.end());
    for (auto* a : {&v, &gx, &gy, &gz}) std::fill(a->begin(), a->end(), 0.0f);
    moGradientKernel(b, pl, gx.data(), gy.data(), gz.data(), w.nbeta, w.beta.data(), v.data());
    for (auto* a : {&v, &gx, &gy, &gz}) out.insert(out.end(), a->begin(), a->end());
    std::fill(v.begin(), v.end(), 0.0f);
    const SpinOrbitals spins[2] = {{w.alpha.data(), w.alphaEnergies.data(), w.nalpha, w.nbf},
                                   {w.beta.data(), w.betaEnergies.data(), w.nbeta, w.nbf}};
    localIPKernel(b, pl, v.data(), w.total.data(), spins, 2, false, 0);
    out.insert(out.end(), v.begin(), v.end());
    return out;
  };
  // The thread count is global to the process and is put back for the tests that follow.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  const std::vector<float> one = all(p.list());
  omp_set_num_threads(4);
  const std::vector<float> four = all(p.list());
  omp_set_num_threads(saved);
  ASSERT_EQ(one.size(), four.size());
  EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0);

  const PointList first{128, p.x.data(), p.y.data(), p.z.data()};
  const PointList second{1, p.x.data() + 128, p.y.data() + 128, p.z.data() + 128};
  const PointList both{129, p.x.data(), p.y.data(), p.z.data()};
  const std::vector<float> a = all(first), c = all(second), ab = all(both);
  // Per kernel output the separate calls' values follow each other.
  const std::size_t outputs = ab.size() / 129;
  for (std::size_t k = 0; k < outputs; ++k) {
    // For output 2 the joint call starts at 2 * 129 = 258, the 128-point call at 2 * 128 = 256,
    // and the single point's value is at index 2.
    EXPECT_EQ(std::memcmp(ab.data() + k * 129, a.data() + k * 128, 128 * sizeof(float)), 0) << "output " << k;
    EXPECT_EQ(std::memcmp(ab.data() + k * 129 + 128, c.data() + k, sizeof(float)), 0) << "output " << k;
  }
}

TEST_F(Kernels, CorePointsReadOneWhateverAtomMarksThem) {
  ToyBasis t;
  t.atom(0, 0, 0);
  t.shell(0, 0, {0.5f}, 1.0f);
  t.atom(2, 0, 0);
  t.shell(0, 0, {0.5f}, 1.0f);
  const std::vector<std::int32_t> z = {17, 6};  // chlorine 0.35 bohr^2, carbon 0.02 bohr^2
  // The lower triangle of a symmetric 2 x 2 matrix, row by row: 1, then 0 and 1, which is the
  // identity.
  const std::vector<float> P = {1.0f, 0.0f, 1.0f};
  Points p;
  // This point is far outside the first atom's core, so it reads one only if the second atom's
  // mark is kept as well.
  p.add(2.1f, 0.0f, 0.0f);   // inside carbon's core (0.01 < 0.02): marked by the second atom
  p.add(0.55f, 0.0f, 0.0f);  // 0.3025 < 0.35: chlorine's core
  p.add(0.6f, 0.0f, 0.0f);   // 0.36: outside
  p.add(2.2f, 0.0f, 0.0f);   // 0.04: outside carbon's core
  std::vector<float> v(p.size(), 0.0f), plain(p.size(), 0.0f);
  const CoreValue core{z.data()};
  densityKernel(t.basis(), p.list(), v.data(), P.data(), &core, false);
  densityKernel(t.basis(), p.list(), plain.data(), P.data(), nullptr, false);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 1.0f);
  // Outside the cores the values must be exactly those of the call without core marking.
  EXPECT_EQ(v[2], plain[2]);
  EXPECT_EQ(v[3], plain[3]);
}

// Local ionization energy against the orbitals: sum over occupied orbitals of u |e| psi^2 times
// the occupation, over the density.
TEST_F(Kernels, LocalIonizationIsTheDensityWeightedOrbitalEnergy) {
  for (const bool open : {false, true}) {
    const test::Wavefunction w = open ? test::hydroxyl() : test::water631gs();
    const GaussianBasis b = w.basis();
    Points p = scatter(200, 2.5f);
    p.add(30.0f, 30.0f, 30.0f);  // far from every atom: no density, the marker
    std::vector<float> v(p.size(), 0.0f), rho(p.size(), 0.0f);
    densityKernel(b, p.list(), rho.data(), w.total.data(), nullptr, false);
    // Both entries are filled for either molecule, but the closed-shell one passes a count of 1,
    // so its second entry is not used.
    const SpinOrbitals spins[2] = {{w.alpha.data(), w.alphaEnergies.data(), w.nalpha, w.nbf},
                                   {w.beta.data(), w.betaEnergies.data(), w.nbeta, w.nbf}};
    localIPKernel(b, p.list(), v.data(), w.total.data(), spins, open ? 2 : 1, false, 0);
    std::vector<double> num(p.size(), 0.0);
    for (std::int32_t s = 0; s < (open ? 2 : 1); ++s)
      for (std::int32_t m = 1; m <= spins[s].occupied; ++m) {
        std::vector<float> psi(p.size(), 0.0f);
        moKernel(b, p.list(), psi.data(), m, spins[s].coefficients);
        // A closed-shell orbital counts twice, a spin orbital once; 27.212 converts hartree to
        // electron volts.
        for (std::size_t i = 0; i < p.size(); ++i)
          num[i] += (open ? 1.0 : 2.0) * 27.212 * std::fabs(spins[s].energies[m - 1]) * psi[i] * psi[i];
      }
    for (std::size_t i = 0; i < p.size(); ++i) {
      // Points of low density are left out, since dividing by a very small number would magnify
      // the rounding errors.
      if (rho[i] < 1e-3f) continue;
      EXPECT_NEAR(v[i], num[i] / rho[i], 2e-3) << (open ? "OH " : "water ") << i;
    }
    std::uint32_t bits;
    // The marker is a NaN pattern, which compares unequal even to itself, so its bits are checked
    // instead.
    std::memcpy(&bits, &v.back(), sizeof bits);
    EXPECT_EQ(bits, 0x7FF00000u);
    // No virtual orbitals stored beyond the basis: variant 1 adds nothing.
    SpinOrbitals full = spins[0];
    // Counting every stored orbital as occupied leaves no virtual ones for variant 1 to add.
    full.occupied = w.nbf;
    std::vector<float> none(p.size(), 0.0f);
    localIPKernel(b, p.list(), none.data(), w.total.data(), &full, 1, false, 1);
    // Stops before the last point, the distant one without density, which does not hold an
    // ordinary value.
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
      if (rho[i] >= 2e-5f) {
        EXPECT_EQ(none[i], 0.0f);
      }
    // Variants 5 to 9 are the plain average.
    std::vector<float> five(p.size(), 0.0f);
    localIPKernel(b, p.list(), five.data(), w.total.data(), spins, open ? 2 : 1, false, 7);
    // Compared as bytes because v ends with the NaN marker, which a float comparison would report
    // as different.
    EXPECT_EQ(std::memcmp(five.data(), v.data(), v.size() * sizeof(float)), 0);
  }
}

}  // namespace
}  // namespace qv::graphics::evaluate
