// Surface-area solvation: the approximate area and its factors, the SM5-type tension terms, the
// Born polarisation, and the dispatcher's solvation component.
#include "mmff_fixture.h"
#include "qv/energy/solvation.h"
#include "qv/mm/bond_table.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using qv::energy::cramerTruhlarCutoff;
using qv::energy::EGsolvCT;
using qv::energy::EGsolvFG;
using qv::mm::add_bondType_;
using qv::mm::BondTable;
using qv::mm::mallocBondTable;
using qv::mm::MmCalcData;
using namespace qvtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Solv {
  MmCalcData cd;
  std::vector<double> x, p;
  std::vector<std::int32_t> z;
  std::unique_ptr<BondTable> bonds;
  explicit Solv(std::vector<double> xyz, std::vector<std::int32_t> elements) : x(std::move(xyz)), z(std::move(elements)) {
    const int n = static_cast<int>(z.size());
    cd.nAtoms = n;
    cd.elements = z.data();
    p.assign(10 * n, 0.0);
    for (int i = 0; i < n; ++i) {
      p[10 * i] = 1.5;
      p[10 * i + 1] = 1.0;
      p[10 * i + 2] = 0.01;
    }
    bonds = mallocBondTable(n, 4, 1.0f);
    cd.bondTable = bonds.get();
  }
  void bond(std::int32_t a, std::int32_t b) {
    const std::int32_t a1 = a + 1, b1 = b + 1, one = 1;
    add_bondType_(bonds.get(), &a1, &b1, &one);
  }
  double fg(std::vector<double>* g = nullptr) {
    double e = 0;
    std::vector<double> gg(x.size(), 0.0);
    EGsolvFG(cd.nAtoms, x.data(), p.data(), 1, 0, &e, gg.data(), nullptr, &cd);
    if (g) *g = gg;
    return e;
  }
  double ct(bool cheap, std::vector<double>* g = nullptr) {
    double e = 0;
    std::vector<double> gg(x.size(), 0.0);
    EGsolvCT(cd.nAtoms, x.data(), p.data(), cheap, 1, 0, &e, gg.data(), nullptr, &cd);
    if (g) *g = gg;
    return e;
  }
};

TEST(Cot, ValuesAtItsCentreAndEnd) {
  EXPECT_NEAR(cramerTruhlarCutoff(1.84, 0.3, 1.84, nullptr, nullptr), std::exp(-1.0), 1e-15);
  EXPECT_EQ(cramerTruhlarCutoff(2.14, 0.3, 1.84, nullptr, nullptr), 0.0);
  EXPECT_EQ(cramerTruhlarCutoff(2.5, 0.3, 1.84, nullptr, nullptr), 0.0);
  double d1, d2;
  const double h = 1e-6, v = cramerTruhlarCutoff(1.9, 0.3, 1.84, &d1, &d2);
  EXPECT_NEAR(d1,
              (cramerTruhlarCutoff(1.9 + h, 0.3, 1.84, nullptr, nullptr) -
               cramerTruhlarCutoff(1.9 - h, 0.3, 1.84, nullptr, nullptr)) /
                  (2 * h),
              1e-7);
  double a1, b1;
  cramerTruhlarCutoff(1.9 + h, 0.3, 1.84, &a1, nullptr);
  cramerTruhlarCutoff(1.9 - h, 0.3, 1.84, &b1, nullptr);
  EXPECT_NEAR(d2, (a1 - b1) / (2 * h), 1e-5);
  EXPECT_GT(v, 0.0);
}

TEST(SolvFG, IsolatedAndDistantAtomsHaveTheirWholeSphere) {
  Solv s({0, 0, 0, 5.81, 0, 0}, {6, 6});  // just beyond 1.5 + 1.5 + 2.8
  std::vector<double> g;
  EXPECT_NEAR(s.fg(&g), 2 * 0.01 * 4 * kPi * 2.9 * 2.9, 1e-12);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

// The pair factor 1 - c p b / S with c 0.8875 bonded, 0.3516 for 1-3 and 1 otherwise.
TEST(SolvFG, PairFactorsByTopology) {
  const double r = 2.5, Ri = 1.5, rs = 1.4;
  const double b = kPi * (Ri + rs) * (2 * Ri + 2 * rs - r);  // equal radii
  const double S = 4 * kPi * (Ri + rs) * (Ri + rs);
  for (int kind = 0; kind < 3; ++kind) {
    // Atom 2 sits far from both (it overlaps neither); kind 1 bonds 0-1, kind 2 bridges them.
    Solv s({0, 0, 0, r, 0, 0, 1.25, 30, 0}, {6, 6, 6});
    if (kind == 1) s.bond(0, 1);
    if (kind == 2) {
      s.bond(0, 2);
      s.bond(2, 1);
    }
    const double c = kind == 1 ? 0.8875 : kind == 2 ? 0.3516 : 1.0;
    EXPECT_NEAR(s.fg(), 2 * 0.01 * S * (1 - c * b / S) + 0.01 * S, 1e-12) << kind;
  }
  Solv s({0, 0, 0, r, 0, 0, 1.25, 1.0, 0}, {6, 6, 6});
  s.p[10 * 2] = 0.01;
  s.p[10 * 2 + 2] = 0;  // atom 2 has no tension: it only shrinks the others
  s.bond(0, 2);
  s.bond(1, 2);
  const double e = s.fg();
  // Atom 2 still shrinks the spheres of 0 and 1; only its own area is left out.
  Solv t({0, 0, 0, r, 0, 0, 1.25, 1.0, 0}, {6, 6, 6});
  t.p[10 * 2] = 0.01;
  t.bond(0, 2);
  t.bond(1, 2);
  const double full = t.fg();
  EXPECT_LT(e, full);
  std::vector<double> g;
  t.p[10 * 0 + 2] = t.p[10 * 1 + 2] = 0;
  EXPECT_GT(t.fg(&g), 0.0);
  EXPECT_NEAR(e + t.fg(), full, 1e-12);  // the parts add up: each atom's tension times its area
}

TEST(SolvCT, CheapMethodLeavesBornRadiiAndAddsNoPolarisation) {
  Solv s({0, 0, 0, 1.1, 0, 0}, {8, 1});
  s.bond(0, 1);
  s.p[10 * 0 + 8] = -0.4;
  s.p[10 * 1 + 8] = 0.4;
  s.p[10 * 1 + 9] = 7.0;
  s.p[10 * 1 + 3] = 0.0;
  const double cheap = s.ct(true);
  EXPECT_EQ(s.p[10 * 1 + 9], 7.0);
  EXPECT_TRUE(s.cd.solvWork.empty());
  // The exact method adds the (negative) Born energy of the two charges and writes the radii.
  const double exact = s.ct(false);
  EXPECT_NE(s.p[10 * 1 + 9], 7.0);
  EXPECT_EQ(s.cd.solvWork.size(), 2u);
  EXPECT_EQ(s.cd.solvWork[1], 2.25);  // a charged hydrogen
  EXPECT_LT(exact, cheap);
}

TEST(SolvCT, HydrogenTermNeedsTheNeighboursCoefficient) {
  Solv s({0, 0, 0, 1.09, 0, 0}, {6, 1});
  s.bond(0, 1);
  const double none = s.ct(true);
  s.p[10 * 0 + 3] = 0.05;  // sigmaH of the carbon
  s.p[10 * 0 + 4] = 1.55;
  EXPECT_GT(s.ct(true), none);
}

}  // namespace
