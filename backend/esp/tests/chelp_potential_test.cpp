// The potential of a density: Boys values, the closed form of an s product, p and d products as
// derivatives of s products in their centre, pure d against its Cartesian expansion, and the
// potential and fitted charges of SCF densities against psi4.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "esp_scf_support.h"
#include "psi4_esp_reference.inc"
#include "qv/chem/elements.h"
#include "qv/esp/chelp.h"
#include "qv/esp/chelp_fit.h"
#include "qv/esp/chelp_points.h"
#include "qv/esp/chelp_potential.h"
#include "qv/io/prop_dict.h"
#include "qv/testing/job_capture.h"

using qv::eri::cartesianShellCounts;
using qv::eri::shellOffsets;
using qv::eri::trindx;
using qv::esp::ChelpBox;
using qv::esp::chelpbox;
using qv::esp::chelpboys;
using qv::esp::ChelpFitInput;
using qv::esp::ChelpFitOutput;
using qv::esp::chelpfm;
using qv::esp::chelpnucpot;
using qv::esp::chelpshell;
using qv::esp::EspBasis;

using namespace qv;
using qv::chem::getVdwRadii;
using qv::chem::BasisSet;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;

namespace {

// A basis of explicit shells on explicit atoms, one primitive each (coefficient 1 in its part).
struct SmallBasis {
  std::vector<ShellRecord> shells;
  std::vector<double> exps;
  std::vector<PrimCoefRecord> coefs;
  // view() fills first, pack and nbf, and the EspBasis it returns points into these vectors. It
  // therefore holds just as long as this object lives and no shell is added.
  std::vector<std::int32_t> first;
  std::vector<std::int64_t> pack;
  std::int32_t nbf = 0;
  // Appends a shell with one primitive. The atom is counted from 1, and the coefficient 1 goes
  // into the slot of the shell type, so a shell of type 1 gets a p part and an s part of zero. A
  // nonzero reduced flag asks for the pure functions, for example 5 instead of 6 for a d shell.
  void add(std::int32_t type, std::int32_t reduced, std::int32_t atom, double alpha) {
    // The index of the first primitive counts from 1 and is taken from the size of exps, so the
    // shell has to be entered before its exponent.
    shells.push_back({type, 1, static_cast<std::int32_t>(exps.size()) + 1, atom, reduced});
    exps.push_back(alpha);
    coefs.push_back({type == 0 ? 1.0 : 0.0, type == 1 ? 1.0 : 0.0, type == 2 ? 1.0 : 0.0, 0.0});
  }
  EspBasis view() {
    first.resize(shells.size());
    std::vector<std::int32_t> count(shells.size());
    std::int32_t maxType = 0;
    shellOffsets(static_cast<std::int32_t>(shells.size()), shells.data(), maxType, first.data(),
                 count.data());
    // Counted afresh on each call, so calling view() again after another add() gives the right
    // size.
    nbf = 0;
    for (auto c : count) nbf += c;
    pack.assign(static_cast<std::size_t>(nbf) * nbf, 0);
    // Fills the square table that leads from a pair of functions to its place in the packed
    // triangle; the places count from 1.
    trindx(nbf, pack.data());
    return {static_cast<std::int32_t>(shells.size()), shells.data(), exps.data(), coefs.data(), first.data(), nbf,
            pack.data()};
  }
  // Packed density with the single element (mu, nu) set.
  std::vector<double> density(std::int32_t mu, std::int32_t nu, double v) const {
    std::vector<double> p(static_cast<std::size_t>(nbf) * (nbf + 1) / 2, 0.0);
    // Function numbers and packed places both count from 1, hence the three subtractions. nbf and
    // pack must have been set by view() before.
    p[pack[(mu - 1) + static_cast<std::size_t>(nbf) * (nu - 1)] - 1] = v;
    return p;
  }
};

// Five scattered probe points. None may coincide with the centre of a product, because the closed
// forms below divide by T, which would be zero there.
const std::vector<double> kProbeX = {0.3, 2.5, -1.7, 0.05, 4.0};
const std::vector<double> kProbeY = {1.9, -0.4, 0.8, 3.1, -2.2};
const std::vector<double> kProbeZ = {-2.2, 1.1, 2.6, 0.4, 1.3};

std::vector<double> potentialOf(SmallBasis& b, const std::vector<double>& atoms, std::int32_t mu, std::int32_t nu,
                                double value) {
  // The view comes first because density() reads the sizes and the table that view() fills.
  const EspBasis v = b.view();
  const std::vector<double> p = b.density(mu, nu, value);
  std::vector<double> pot(kProbeX.size());
  chelpelpot(atoms.data(), v, p.data(), 1.0, static_cast<std::int64_t>(pot.size()), kProbeX.data(), kProbeY.data(),
             kProbeZ.data(), pot.data(), -1);
  return pot;
}

// Potential of the s product s_A(a) s_B(b) (density element 1/2, both triangles) with A moved by
// the displacement, in closed form (F_0 from erf), so that its centre derivatives carry no table
// error of their own.
std::vector<double> ssPotential(const double* A, const double* B, double a, double b, const double* shift) {
  // Gaussian product rule: two s functions on A and B equal one with exponent p = a + b at the
  // weighted centre P, scaled by exp(-ab/p * |A - B|^2).
  const double p = a + b;
  double Ad[3], P[3], ab2 = 0.0;
  for (int d = 0; d < 3; ++d) {
    // The shift moves A alone. It enters both through the centre P and through the distance
    // between the atoms, and the derivatives need both parts.
    Ad[d] = A[d] + shift[d];
    P[d] = (a * Ad[d] + b * B[d]) / p;
    ab2 += (Ad[d] - B[d]) * (Ad[d] - B[d]);
  }
  std::vector<double> v(kProbeX.size());
  for (std::size_t k = 0; k < v.size(); ++k) {
    const double T = p * (std::pow(kProbeX[k] - P[0], 2) + std::pow(kProbeY[k] - P[1], 2) + std::pow(kProbeZ[k] - P[2], 2));
    const double f0 = 0.5 * std::sqrt(M_PI / T) * std::erf(std::sqrt(T));
    // The factor is 2 pi / p, and the minus sign belongs to the charge of the electrons.
    v[k] = -(6.283185307 / p) * std::exp(-a * b * ab2 / p) * f0;
  }
  return v;
}

}  // namespace

TEST(ChelpPotential, BoysValuesAgreeWithMpmath) {
  // Called at the start of each test that needs Boys values, before chelpfm or chelpelpot runs.
  chelpboys();
  const auto n = static_cast<std::int64_t>(esp_ref::kBoysT.size());
  std::vector<double> F(static_cast<std::size_t>(5 * n));
  chelpfm(esp_ref::kBoysT.data(), F.data(), 6, n);
  for (std::int64_t k = 0; k < n; ++k)
    for (int m = 0; m <= 4; ++m) {
      // From T = 20 on the asymptotic forms drop the exp(-T) terms: 7.6e-6 relative for F_4 at T = 20.
      const double tol = esp_ref::kBoysT[k] < 20.0 ? 1e-10 : 1e-5 * esp_ref::kBoysF[5 * k + m];
      // The two arrays are laid out differently: F holds all arguments for one order after the
      // other, the reference holds five orders for one argument after the other.
      EXPECT_NEAR(F[m * n + k], esp_ref::kBoysF[5 * k + m], tol) << "T " << esp_ref::kBoysT[k] << " m " << m;
    }
}

TEST(ChelpPotential, AnSProductHasItsClosedForm) {
  chelpboys();
  SmallBasis b;
  const double alpha = 0.83;
  b.add(0, 0, 1, alpha);
  const std::vector<double> atoms = {0, 0, 0};
  // One s function multiplied by itself sits on the atom, so the total exponent is 2 * alpha and
  // the distance factor is 1. The diagonal element counts once and is therefore set to 1, not 1/2.
  const std::vector<double> pot = potentialOf(b, atoms, 1, 1, 1.0);
  for (std::size_t k = 0; k < pot.size(); ++k) {
    const double T = 2 * alpha * (kProbeX[k] * kProbeX[k] + kProbeY[k] * kProbeY[k] + kProbeZ[k] * kProbeZ[k]);
    const double f0 = 0.5 * std::sqrt(M_PI / T) * std::erf(std::sqrt(T));
    // The relative tolerance is backed by a small absolute one for points where the potential
    // itself is tiny.
    EXPECT_NEAR(pot[k], -(6.283185307 / (2 * alpha)) * f0, 1e-10 * std::fabs(pot[k]) + 1e-12) << k;
  }
}

TEST(ChelpPotential, PAndDProductsAreCentreDerivativesOfSProducts) {
  chelpboys();
  const double A[3] = {0.2, -0.3, 0.5}, B[3] = {1.1, 0.4, -0.6};
  const double a = 0.9, b = 0.6;
  // d/dA_c of the s product, Richardson-extrapolated central differences.
  auto derivative = [&](const std::function<std::vector<double>(double)>& f, double h, int order) {
    auto once = [&](double step) {
      std::vector<double> r(kProbeX.size());
      // The value at zero shift enters the second derivative but not the first.
      const auto p = f(step), m = f(-step), z0 = f(0.0);
      for (std::size_t k = 0; k < r.size(); ++k)
        r[k] = order == 1 ? (p[k] - m[k]) / (2 * step) : (p[k] - 2 * z0[k] + m[k]) / (step * step);
      return r;
    };
    const auto r1 = once(h), r2 = once(h / 2);
    std::vector<double> r(r1.size());
    // The leading error of a central difference goes with the square of the step, so r2, taken
    // with half the step, has a quarter of the error of r1. The combination (4 r2 - r1) / 3
    // cancels it.
    for (std::size_t k = 0; k < r.size(); ++k) r[k] = (4 * r2[k] - r1[k]) / 3;
    return r;
  };
  for (int c = 0; c < 3; ++c) {
    // Gives the s product potential as a function of one variable, the shift of A along axis c.
    auto shifted = [&](double t) {
      double s[3] = {0, 0, 0};
      s[c] = t;
      return ssPotential(A, B, a, b, s);
    };
    // p_c on A: (r - A)_c e = (1/2a) d/dA_c e.
    SmallBasis p;
    p.add(1, 1, 1, a);
    p.add(0, 0, 2, b);
    const std::vector<double> atoms = {A[0], A[1], A[2], B[0], B[1], B[2]};
    // The p shell is expanded first: function c+2 of the Cartesian shell (s, x, y, z).
    SmallBasis pc;
    // With the flag 0 the shell has four functions: s is 1, x, y and z are 2 to 4, and the s
    // function on B becomes 5. Function 2 + c is thus the p component along axis c.
    pc.add(1, 0, 1, a);
    pc.coefs[0] = {0.0, 1.0, 0.0, 0.0};
    pc.add(0, 0, 2, b);
    // An element off the diagonal stands for both (mu, nu) and (nu, mu), so 0.5 makes the product
    // count once, as in ssPotential.
    const std::vector<double> vp = potentialOf(pc, atoms, 2 + c, 5, 0.5);
    const std::vector<double> dp = derivative(shifted, 1e-3, 1);
    for (std::size_t k = 0; k < vp.size(); ++k) EXPECT_NEAR(vp[k], dp[k] / (2 * a), 1e-8) << "p " << c << " " << k;
    // d_cc on A: (r - A)_c^2 e = (d2/dA_c^2 e + 2a e)/(4a^2).
    SmallBasis d;
    // A Cartesian d shell has six functions, with xx, yy and zz as 1 to 3 and xy as 4, so the s
    // function on B is number 7.
    d.add(2, 0, 1, a);
    d.add(0, 0, 2, b);
    const std::vector<double> vd = potentialOf(d, atoms, 1 + c, 7, 0.5);
    // The second difference divides by the square of the step, which magnifies rounding. The step
    // is therefore twice that of the first derivative.
    const std::vector<double> dd = derivative(shifted, 2e-3, 2);
    // The second derivative of a Gaussian also yields -2a times the function itself. Adding 2a
    // times the unshifted value removes that part again.
    const std::vector<double> s0 = shifted(0.0);
    for (std::size_t k = 0; k < vd.size(); ++k)
      EXPECT_NEAR(vd[k], (dd[k] + 2 * a * s0[k]) / (4 * a * a), 1e-8) << "d " << c << " " << k;
  }
  // d_xy on A carries the factor of the mixed components: 1.7320508076 (r-A)_x (r-A)_y e.
  auto mixed = [&](double t) {
    // Takes f(t, t) - f(t, -t), half of the four-point formula for a mixed derivative. Calling it
    // with -h supplies the other half, f(-h, -h) - f(-h, h).
    const double plus[3] = {t, t, 0}, minus[3] = {t, -t, 0};
    const auto p = ssPotential(A, B, a, b, plus), m = ssPotential(A, B, a, b, minus);
    std::vector<double> r(p.size());
    for (std::size_t k = 0; k < r.size(); ++k) r[k] = p[k] - m[k];
    return r;
  };
  SmallBasis d;
  d.add(2, 0, 1, a);
  d.add(0, 0, 2, b);
  const std::vector<double> atoms = {A[0], A[1], A[2], B[0], B[1], B[2]};
  const std::vector<double> vxy = potentialOf(d, atoms, 4, 7, 0.5);
  auto central = [&](double h) {
    const auto p = mixed(h), m = mixed(-h);
    std::vector<double> r(p.size());
    // The four values together, divided by 4 h^2, give the derivative in x and y.
    for (std::size_t k = 0; k < r.size(); ++k) r[k] = (p[k] + m[k]) / (4 * h * h);
    return r;
  };
  const auto big = central(1e-3), small = central(5e-4);
  for (std::size_t k = 0; k < vxy.size(); ++k) {
    // The same extrapolation as above, from steps of 1e-3 and 5e-4.
    const double d2 = (4 * small[k] - big[k]) / 3;
    // Here no term with the function itself appears, because the two derivatives act along
    // different axes. The factor is sqrt(3), the normalisation of xy relative to xx.
    EXPECT_NEAR(vxy[k], 1.7320508076 * d2 / (4 * a * a), 1e-8) << k;
  }
}

TEST(ChelpPotential, PureDMatchesItsCartesianExpansion) {
  chelpboys();
  const std::vector<double> atoms = {0.1, 0.2, -0.3, 1.2, -0.5, 0.7};
  SmallBasis pure;
  pure.add(2, 1, 1, 0.7);
  pure.add(2, 1, 2, 1.3);
  const EspBasis given = pure.view();
  // A density over the ten pure functions.
  std::vector<double> p(static_cast<std::size_t>(given.nbf) * (given.nbf + 1) / 2);
  // The values lie between 0.05 and 0.15, so no element is zero and an error in any block of the
  // expansion shows up in the potential.
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = 0.1 + 0.05 * std::sin(1.7 * static_cast<double>(k));
  SmallBasis cart;
  cart.add(2, 0, 1, 0.7);
  cart.add(2, 0, 2, 1.3);
  const EspBasis expanded = cart.view();
  std::vector<double> pc(static_cast<std::size_t>(expanded.nbf) * (expanded.nbf + 1) / 2);
  // The shells are the same in both bases but the numbering differs: 5 + 5 pure functions against
  // 6 + 6 Cartesian ones, that is 55 against 78 packed elements.
  chelpcart(given, p.data(), expanded, pc.data());
  std::vector<double> vc(kProbeX.size());
  chelpelpot(atoms.data(), expanded, pc.data(), 1.0, 5, kProbeX.data(), kProbeY.data(), kProbeZ.data(), vc.data(), -1);
  // The same potential from the pure functions written out by hand: each pure function is a
  // combination of normalised Cartesian ones, so the density transforms with T on both sides.
  const double T[5][6] = {{-0.5, -0.5, 1, 0, 0, 0}, {0.86602540378444, -0.86602540378444, 0, 0, 0, 0},
                          {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}};
  // Reads the packed density as a full matrix with indices from 0; the table gives the same place
  // for (i, j) and (j, i).
  auto P = [&](int i, int j) { return p[given.packIndex[i + 10 * j] - 1]; };
  std::vector<double> ph(pc.size(), 0.0);
  for (int c = 0; c < 12; ++c)
    for (int d = 0; d <= c; ++d) {
      double e = 0.0;
      for (int q = 0; q < 10; ++q)
        for (int r = 0; r < 10; ++r) {
          // T acts within one shell, so pure function q contributes to Cartesian function c only
          // when both belong to the same shell. For c = 7 that is the second shell, 7 / 6 = 1,
          // with component 7 % 6 = 1, and q runs over 5 to 9.
          if (q / 5 != c / 6 || r / 5 != d / 6) continue;
          e += T[q % 5][c % 6] * P(q, r) * T[r % 5][d % 6];
        }
      // Function numbers start at 0 here and the stored place at 1, so a single subtraction is
      // needed.
      ph[expanded.packIndex[c + 12 * d] - 1] = e;
    }
  std::vector<double> vh(kProbeX.size());
  chelpelpot(atoms.data(), expanded, ph.data(), 1.0, 5, kProbeX.data(), kProbeY.data(), kProbeZ.data(), vh.data(), -1);
  for (std::size_t k = 0; k < vc.size(); ++k) EXPECT_NEAR(vc[k], vh[k], 1e-12) << k;
}

namespace {

struct PointSet {
  std::vector<double> x, y, z, radii;
};

// Our points of the default charge options (the reference script reads the same through qv_esp_grid).
PointSet defaultPoints(const esp_test::EspMolecule& m) {
  const auto n = static_cast<std::int32_t>(m.atoms.z.size());
  // Entries are looked up by atomic number, so the table has 87 places for 86 elements and place 0
  // is never a real atom.
  double table[87] = {};
  const std::int32_t asked = 86;
  getVdwRadii(table, &asked);
  PointSet s;
  // Converts the radii from angstrom to bohr, the unit of the coordinates.
  for (auto z : m.atoms.z) s.radii.push_back(table[z] * 1.889726878);
  // The box serves two purposes: its dz is the spacing of the shells, and npmax() is the room
  // reserved for the points.
  const ChelpBox box = chelpbox(n, m.atoms.coords.data(), s.radii.data(), 1, 5.5);
  s.x.resize(box.npmax());
  s.y.resize(box.npmax());
  s.z.resize(box.npmax());
  const std::int64_t npts = chelpshell(n, m.atoms.coords.data(), s.radii.data(), 0.0, 5.5, box.dz,
                                       box.npmax(), s.x.data(), s.y.data(), s.z.data(), nullptr, 0, 1);
  // Cuts the arrays from the reserved size to the points really made; later code takes the number
  // of points from their length.
  s.x.resize(npts);
  s.y.resize(npts);
  s.z.resize(npts);
  return s;
}

struct Reference {
  const char* basis;
  // Number of points the reference was computed on. It guards the comparison, which goes through
  // both potentials entry by entry.
  int points;
  const std::vector<double>* potential;
  const std::vector<double>* normal;
  const std::vector<double>* svd;
};

const Reference kReferences[] = {
    {"6-31G*", esp_ref::kWaterPoints_631gs, &esp_ref::kWaterPotential_631gs, &esp_ref::kWaterFitNormal_631gs,
     &esp_ref::kWaterFitSvd_631gs},
    {"6-311G**", esp_ref::kWaterPoints_6311gss, &esp_ref::kWaterPotential_6311gss, &esp_ref::kWaterFitNormal_6311gss,
     &esp_ref::kWaterFitSvd_6311gss},
};

// The potential is taken by value, because an extra entry is appended for the constraint and the
// fit works on this array through a pointer. The caller's data and the shared reference stay as
// they are.
std::vector<double> fitted(const PointSet& s, std::vector<double> pot, const esp_test::EspMolecule& m,
                           int mode) {
  const auto n = static_cast<std::int32_t>(m.atoms.z.size());
  pot.push_back(0.0);
  const std::size_t words = (s.x.size() + 1) * (n + 1);
  std::vector<double> design(words), left(words), q(n + 1), mm(10 * n);
  std::vector<std::int32_t> map(n + 1);
  ChelpFitInput in;
  in.charge = m.charge;
  in.n = n;
  in.kinds = m.atoms.z.data();
  in.settings.fitMode = mode;
  in.settings.svdThreshold = 1e-5;
  in.settings.extraCentres = 0;
  in.centres = m.atoms.coords.data();
  in.npts = static_cast<std::int32_t>(s.x.size());
  in.x = s.x.data();
  in.y = s.y.data();
  in.z = s.z.data();
  in.pot = pot.data();
  in.design = design.data();
  in.left = left.data();
  ChelpFitOutput out{q.data(), map.data(), 0, mm.data(), n};
  // Keeps what the fit prints out of the test output; the lines are not looked at.
  qvtest::CapturedOutput capture;
  chelpfit(in, out);
  // Drops the last slot, which belongs to the constraint and is not a charge.
  q.resize(n);
  return q;
}

}  // namespace

TEST(ChelpPotential, WaterPotentialAndChargesAgreeWithPsi4) {
  chelpboys();
  const esp_test::EspMolecule m = esp_test::espMolecule("water");
  const PointSet s = defaultPoints(m);
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(ref.basis);
    // This has to stop the test if it fails, since with a different number of points the loops
    // below would compare unrelated values or run past the reference.
    ASSERT_EQ(static_cast<int>(s.x.size()), ref.points);
    const esp_test::Wavefunction w = esp_test::converged("water", ref.basis);
    ASSERT_EQ(w.run.status, 0);
    const BasisSet& b = w.b();
    std::vector<std::int32_t> first(b.nshell), count(b.nshell), firstCart(b.nshell);
    std::int32_t maxType = 0, nbfCart = 0;
    shellOffsets(b.nshell, b.shells.data(), maxType, first.data(), count.data());
    // Counts the functions as if all shells were Cartesian. Both bases below share shells,
    // exponents and coefficients and differ in offsets, size and index table.
    cartesianShellCounts(b.nshell, b.shells.data(), nbfCart, firstCart.data());
    std::vector<std::int64_t> pack(static_cast<std::size_t>(b.nbf) * b.nbf), packCart(static_cast<std::size_t>(nbfCart) * nbfCart);
    trindx(b.nbf, pack.data());
    trindx(nbfCart, packCart.data());
    const EspBasis given{b.nshell, b.shells.data(), b.exponents.data(), b.coefficients.data(), first.data(), b.nbf, pack.data()};
    const EspBasis cart{b.nshell, b.shells.data(), b.exponents.data(), b.coefficients.data(), firstCart.data(), nbfCart,
                        packCart.data()};
    std::vector<double> pc(static_cast<std::size_t>(nbfCart) * (nbfCart + 1) / 2);
    // The potential is evaluated in the Cartesian basis, so the SCF density over the given
    // functions is expanded first.
    chelpcart(given, w.total.data(), cart, pc.data());
    std::vector<double> pot(s.x.size());
    const auto npts = static_cast<std::int64_t>(pot.size());
    chelpelpot(m.atoms.coords.data(), cart, pc.data(), 1.0, npts, s.x.data(), s.y.data(), s.z.data(),
               pot.data(), -1);
    // Adds the nuclear part to the electronic potential already in pot, so the order of these two
    // calls matters.
    chelpnucpot(m.atoms.view(), 1.0, npts, s.x.data(), s.y.data(), s.z.data(), pot.data());
    double worst = 0.0;
    // The largest deviation over all points is tested, so one bad point cannot hide in an average.
    for (std::int64_t k = 0; k < npts; ++k) worst = std::max(worst, std::fabs(pot[k] - (*ref.potential)[k]));
    EXPECT_LT(worst, 1e-6);
    // The fit of psi4's own potential matches numpy's; the fit of ours matches within the
    // difference of the potentials.
    const std::vector<double> replayNormal = fitted(s, *ref.potential, m, 0);
    const std::vector<double> replaySvd = fitted(s, *ref.potential, m, 2);
    const std::vector<double> oursNormal = fitted(s, pot, m, 0);
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(replayNormal[j], (*ref.normal)[j], 1e-8) << j;
      EXPECT_NEAR(replaySvd[j], (*ref.svd)[j], 1e-8) << j;
      EXPECT_NEAR(oursNormal[j], (*ref.normal)[j], 1e-4) << j;
    }
  }
}

TEST(ChelpPotential, OneAtomGivesTheSameWithSameAtomPairsOnly) {
  chelpboys();
  SmallBasis b;
  // The three shells give 1 + 4 + 6 = 11 functions on one atom, so all kinds of s, p and d
  // products occur.
  b.add(0, 0, 1, 1.3);
  b.add(1, 0, 1, 0.6);
  b.add(2, 0, 1, 0.9);
  const EspBasis v = b.view();
  std::vector<double> p(static_cast<std::size_t>(v.nbf) * (v.nbf + 1) / 2);
  // The density elements lie between 0.1 and 0.3, so each product contributes.
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = 0.2 + 0.1 * std::cos(static_cast<double>(k));
  const std::vector<double> atoms = {0.3, -0.1, 0.2};
  std::vector<double> all(5), own(5);
  chelpelpot(atoms.data(), v, p.data(), 1.0, 5, kProbeX.data(), kProbeY.data(), kProbeZ.data(), all.data(), -1);
  // The last argument chooses the pairs: -1 takes them all, 0 those with both functions on the
  // same atom. With a single atom these are the same set.
  chelpelpot(atoms.data(), v, p.data(), 1.0, 5, kProbeX.data(), kProbeY.data(), kProbeZ.data(), own.data(), 0);
  // Compared for exact equality, so both calls must add the same terms in the same order.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(all[k], own[k]) << k;
}
