// Character tables against the operations the search produces, orbital labels of hand-built
// symmetry orbitals (water, ammonia, methane, benzene), and the SCF symmetry routines.
#include "qv/testing/line_capture.h"
#include "molecules.h"
#include "qv/symmetry/orbital_symmetry.h"
#include "symmetry_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace symtest;

struct Table {
  int flag = 0, nrep = 0;
  char labels[3 * 12] = {};
  std::vector<int> chi = std::vector<int>(48 * 12, 0);
  int at(int op, int rep) const { return chi[(op - 1) + (rep - 1) * 48]; }
  std::string label(int rep) const { return std::string(labels + 3 * (rep - 1), 3); }
};

Table tableOf(const char* code, int n, int nop) {
  Table t;
  qv::symmetry::chartab(code, n, nop, t.flag, t.nrep, t.labels, t.chi.data());
  return t;
}

// Orthogonality of the rows: distinct representations are orthogonal; a representation's norm is
// the group order, or twice it for a complex pair held as one real two-dimensional row.
TEST(OrbitalSymmetry, CharacterTablesSatisfyTheOrthogonalityRelations) {
  struct G { const char* code; int n, nop; };
  const G groups[] = {{"CS ", 1, 2},  {"CI ", 1, 2},  {"CN ", 2, 2},  {"CN ", 3, 3},  {"CN ", 4, 4},  {"CN ", 6, 6},
                      {"DN ", 2, 4},  {"DN ", 3, 6},  {"DN ", 4, 8},  {"DN ", 6, 12}, {"CNV", 2, 4},  {"CNV", 3, 6},
                      {"CNV", 4, 8},  {"CNV", 6, 12}, {"CNH", 2, 4},  {"CNH", 3, 6},  {"CNH", 4, 8},  {"CNH", 6, 12},
                      {"DNH", 2, 8},  {"DNH", 3, 12}, {"DNH", 4, 16}, {"DNH", 6, 24}, {"DND", 2, 8},  {"DND", 3, 12},
                      {"S2N", 2, 4},  {"S2N", 3, 6},  {"TD ", 3, 24}};
  // (Five-fold groups, D4d and D6d hold irrational characters rounded to integers: not exact.)
  for (const G& g : groups) {
    SCOPED_TRACE(std::string(g.code) + std::to_string(g.n));
    const Table t = tableOf(g.code, g.n, g.nop);
    ASSERT_EQ(t.flag, 1);
    for (int i = 1; i <= t.nrep; ++i) {
      EXPECT_EQ(t.at(1, 1), 1);
      for (int k = i; k <= t.nrep; ++k) {
        int dot = 0;
        for (int j = 1; j <= g.nop; ++j) dot += t.at(j, i) * t.at(j, k);
        if (i != k) EXPECT_EQ(dot, 0) << t.label(i) << " " << t.label(k);
        else EXPECT_TRUE(dot == g.nop || dot == 2 * g.nop) << t.label(i);
      }
    }
  }
  int flag = 7, nrep = 0;
  char labels[36];
  std::vector<int> chi(48 * 12);
  qv::symmetry::chartab("OH ", 4, 48, flag, nrep, labels, chi.data());
  EXPECT_EQ(flag, 0);
}

// The tables are per operation: the vector representation of the operations the search made
// must split into whole numbers of each representation.
TEST(OrbitalSymmetry, CharacterTablesFitTheOperationOrderOfTheSearch) {
  const std::function<Molecule()> makers[] = {water, ammonia, methane, benzene, ethylene, ethaneStaggered, allene,
                                              hypochlorousAcid, inversionOnly, hydrogenPeroxide, transN2F2,
                                              boronTrifluoride};
  for (const auto& make : makers) {
    const Molecule m = rotated(make(), 0.5, 0.3, -0.2);
    SCOPED_TRACE(m.name);
    const Result r = search(m);
    const Table t = tableOf(r.group, r.norder, r.nop);
    ASSERT_EQ(t.flag, 1);
    int total = 0;
    for (int i = 1; i <= t.nrep; ++i) {
      double sum = 0;
      for (int j = 1; j <= r.nop; ++j) sum += t.at(j, i) * (r.op(j)[0] + r.op(j)[4] + r.op(j)[8]);
      const double mult = sum / r.nop;
      EXPECT_NEAR(mult, std::round(mult), 1e-9) << t.label(i);
      EXPECT_GE(std::round(mult), 0.0);
      total += int(std::round(mult)) * t.at(1, i);
    }
    EXPECT_EQ(total, 3);  // x, y, z
  }
}

// A minimal basis on the atoms of a molecule: per atom the shells listed (type, form).
struct Basis {
  std::vector<int> shells;  // five per shell
  std::vector<int> first;   // first function of each atom
  int nbf = 0;
  void add(int atom, int type, int form) {
    if (int(first.size()) < atom) first.push_back(nbf + 1);
    shells.insert(shells.end(), {type, 0, 0, atom, form});
    nbf += type == 0 ? 1 : (type == 1 ? (form == 0 ? 4 : 3) : (form == 0 ? 6 : 5));
  }
  int nshell() const { return int(shells.size() / 5); }
};

std::vector<std::string> label(const Result& r, const Basis& b, const std::vector<std::vector<double>>& orbitals) {
  const int nbf = b.nbf;
  std::vector<double> c(std::size_t(nbf) * nbf, 0.0);
  for (std::size_t k = 0; k < orbitals.size(); ++k)
    for (int i = 0; i < nbf; ++i) c[i + k * nbf] = orbitals[k][i];
  std::vector<int> first(64), imat(std::size_t(nbf) * r.nop);
  std::vector<char> labels(3 * nbf);
  qv::symmetry::pgsetup(nbf, b.nshell(), b.shells.data(), r.nop, r.group, r.norder, r.neqa.data(), r.ops.data(), first.data(),
              imat.data(), c.data(), labels.data());
  std::vector<std::string> out;
  for (std::size_t k = 0; k < orbitals.size(); ++k) out.emplace_back(labels.data() + 3 * k, 3);
  return out;
}

std::vector<double> unit(int nbf, std::initializer_list<std::pair<int, double>> entries) {
  std::vector<double> v(nbf, 0.0);
  for (auto [i, x] : entries) v[i - 1] = x;
  return v;
}

TEST(OrbitalSymmetry, WaterOrbitalLabels) {
  const Molecule m = water();
  const Result r = search(m);
  Basis b;  // O: 1s, 2sp (L shell); H: 1s each
  b.add(1, 0, 0);
  b.add(1, 1, 0);
  b.add(2, 0, 0);
  b.add(3, 0, 0);
  // Functions: 1 O1s, 2 O2s, 3 px, 4 py, 5 pz, 6 H1, 7 H2. The hydrogens lie along x or y.
  const bool alongY = std::fabs(r.xyz[4]) > std::fabs(r.xyz[3]);
  const auto l = label(r, b,
                       {unit(7, {{1, 1.0}}), unit(7, {{2, 0.9}, {1, 0.05}}), unit(7, {{3, 1.0}}), unit(7, {{4, 1.0}}),
                        unit(7, {{5, 0.8}, {6, 0.3}, {7, 0.3}}), unit(7, {{6, 0.7}, {7, 0.7}}),
                        unit(7, {{6, 0.7}, {7, -0.7}})});
  EXPECT_EQ(l[0], "A1 ");
  EXPECT_EQ(l[1], "A1 ");
  EXPECT_EQ(l[2], "B2 ");  // odd under the plane at 90 degrees (yz), even under xz
  EXPECT_EQ(l[3], "B1 ");
  EXPECT_EQ(l[4], "A1 ");
  EXPECT_EQ(l[5], "A1 ");
  EXPECT_EQ(l[6], alongY ? "B1 " : "B2 ");
}

TEST(OrbitalSymmetry, AmmoniaDegeneratePairIsLabelledE) {
  const Molecule m = ammonia();
  const Result r = search(m);
  Basis b;
  b.add(1, 0, 1);
  b.add(1, 1, 1);
  for (int h = 2; h <= 4; ++h) b.add(h, 0, 1);
  // Functions: 1 N s, 2-4 N p, 5-7 H s.
  const auto l = label(r, b,
                       {unit(7, {{5, 2.0 / std::sqrt(6.0)}, {6, -1.0 / std::sqrt(6.0)}, {7, -1.0 / std::sqrt(6.0)}}),
                        unit(7, {{5, 0.577}, {6, 0.577}, {7, 0.577}}), unit(7, {{4, 1.0}}),
                        unit(7, {{1, 0.05}, {2, 1.0}})});
  EXPECT_EQ(l[0], "E  ");
  EXPECT_EQ(l[1], "A1 ");
  EXPECT_EQ(l[2], "A1 ");
  EXPECT_EQ(l[3], "E  ");
}

TEST(OrbitalSymmetry, MethaneOrbitalLabels) {
  const Molecule m = methane();
  const Result r = search(m);
  ASSERT_EQ(std::string(r.group, 3), "TD ");
  Basis b;
  b.add(1, 0, 1);
  b.add(1, 1, 1);
  for (int h = 2; h <= 5; ++h) b.add(h, 0, 1);
  // Functions: 1 C s, 2-4 C p, 5-8 H s.
  const auto l = label(r, b,
                       {unit(8, {{1, 1.0}}), unit(8, {{5, 0.5}, {6, 0.5}, {7, 0.5}, {8, 0.5}}), unit(8, {{2, 1.0}}),
                        unit(8, {{4, 1.0}}), unit(8, {{5, 0.5}, {6, 0.5}, {7, -0.5}, {8, -0.5}})});
  EXPECT_EQ(l[0], "A1 ");
  EXPECT_EQ(l[1], "A1 ");
  EXPECT_EQ(l[2], "T2 ");
  EXPECT_EQ(l[3], "T2 ");
  EXPECT_EQ(l[4], "T2 ");
}

TEST(OrbitalSymmetry, BenzeneSigmaAndPiOrbitalLabels) {
  const Molecule m = benzene();
  const Result r = search(m);
  ASSERT_EQ(r.nop, 24);
  Basis b;  // carbons: s and p (pure form); hydrogens: s
  for (int a = 1; a <= 6; ++a) {
    b.add(a, 0, 1);
    b.add(a, 1, 1);
  }
  for (int a = 7; a <= 12; ++a) b.add(a, 0, 1);
  // The six-fold axis (from operation 2) and the angle of each carbon about it.
  const double* c6 = r.op(2);
  double ax[3] = {c6[7] - c6[5], c6[2] - c6[6], c6[3] - c6[1]};
  const double len = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
  for (double& x : ax) x /= len;
  const double* p0 = &r.xyz[0];
  double u[3] = {p0[0], p0[1], p0[2]}, w[3] = {ax[1] * u[2] - ax[2] * u[1], ax[2] * u[0] - ax[0] * u[2],
                                               ax[0] * u[1] - ax[1] * u[0]};
  std::vector<double> phi(6);
  for (int a = 0; a < 6; ++a) {
    const double* p = &r.xyz[3 * a];
    phi[a] = std::atan2(p[0] * w[0] + p[1] * w[1] + p[2] * w[2], p[0] * u[0] + p[1] * u[1] + p[2] * u[2]);
  }
  auto sigma = [&](int mm) {
    std::vector<double> v(b.nbf, 0.0);
    for (int a = 0; a < 6; ++a) v[4 * a] = std::cos(mm * phi[a]) / std::sqrt(6.0);
    return v;
  };
  auto pi = [&](int mm) {
    std::vector<double> v(b.nbf, 0.0);
    for (int a = 0; a < 6; ++a)
      for (int c = 0; c < 3; ++c) v[4 * a + 1 + c] = ax[c] * std::cos(mm * phi[a]) / std::sqrt(6.0);
    return v;
  };
  const auto l = label(r, b, {sigma(0), sigma(1), sigma(2), sigma(3), pi(0), pi(1), pi(2), pi(3)});
  const std::vector<std::string> expect = {"A1g", "E1u", "E2g", "B1u", "A2u", "E1g", "E2u", "B2g"};
  for (std::size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(l[i], expect[i]) << "orbital " << i;
}

// Groups whose labels sum characters over classes with a factor of two at a rotation-reflection
// or an improper axis: a crown of eight atoms (D4d) and pinwheels of four and six (C4h, C6h). Ring
// orbitals cos(m phi) over the first ring's s functions and, for the planar pinwheels, its p
// functions along the axis.
TEST(OrbitalSymmetry, CrownAndPinwheelRingOrbitalLabels) {
  Molecule crown{"S8 crown", {}, {}};
  for (int k = 0; k < 8; ++k)
    crown.add(16, 2.0 * std::cos(M_PI * k / 4), 2.0 * std::sin(M_PI * k / 4), k % 2 == 0 ? 0.5 : -0.5);
  auto pinwheel = [](int n) {
    Molecule m = ring("inner", n, 6, 1.4);
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * M_PI * k / n + 0.45;
      m.add(1, 2.3 * std::cos(a), 2.3 * std::sin(a), 0.0);
    }
    return m;
  };
  struct Case {
    Molecule m;
    int ring, nop;
    std::string group;
    std::vector<std::string> s, pz;  // m = 0, 1, ..., ring / 2
  };
  const Case cases[] = {
      {crown, 8, 16, "D4d", {"A1 ", "E1 ", "E2 ", "E3 ", "B2 "}, {}},
      {pinwheel(4), 4, 8, "C4h", {"Ag ", "Eu ", "Bg "}, {"Au ", "Eg ", "Bu "}},
      {pinwheel(6), 6, 12, "C6h", {"Ag ", "E1u", "E2g", "Bu "}, {"Au ", "E1g", "E2u", "Bg "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const Result r = search(rotated(c.m, 0.4, -0.3, 0.2));
    ASSERT_EQ(r.nop, c.nop);
    EXPECT_EQ(r.pretty(), c.group);
    Basis b;  // ring atoms: s and pure p; the rest: s
    for (int a = 1; a <= c.m.natoms(); ++a) {
      b.add(a, 0, 1);
      if (a <= c.ring) b.add(a, 1, 1);
    }
    // The main axis from the first rotation, and each ring atom's angle about it.
    const double* rot = r.op(2);
    double ax[3] = {rot[7] - rot[5], rot[2] - rot[6], rot[3] - rot[1]};
    const double len = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    ASSERT_GT(len, 1e-6);
    for (double& x : ax) x /= len;
    double centre[3] = {0, 0, 0};
    for (int a = 0; a < c.ring; ++a)
      for (int k = 0; k < 3; ++k) centre[k] += r.xyz[3 * a + k] / c.ring;
    auto inPlane = [&](int a, double* v) {
      for (int k = 0; k < 3; ++k) v[k] = r.xyz[3 * a + k] - centre[k];
      const double h = v[0] * ax[0] + v[1] * ax[1] + v[2] * ax[2];
      for (int k = 0; k < 3; ++k) v[k] -= h * ax[k];
    };
    double u[3], w[3];
    inPlane(0, u);
    w[0] = ax[1] * u[2] - ax[2] * u[1];
    w[1] = ax[2] * u[0] - ax[0] * u[2];
    w[2] = ax[0] * u[1] - ax[1] * u[0];
    std::vector<double> phi(static_cast<std::size_t>(c.ring));
    for (int a = 0; a < c.ring; ++a) {
      double v[3];
      inPlane(a, v);
      phi[a] = std::atan2(v[0] * w[0] + v[1] * w[1] + v[2] * w[2], v[0] * u[0] + v[1] * u[1] + v[2] * u[2]);
    }
    auto orbital = [&](int mm, bool alongAxis) {
      std::vector<double> v(b.nbf, 0.0);
      for (int a = 0; a < c.ring; ++a) {
        const double f = std::cos(mm * phi[a]) / std::sqrt(double(c.ring));
        if (!alongAxis) v[4 * a] = f;
        else
          for (int k = 0; k < 3; ++k) v[4 * a + 1 + k] = ax[k] * f;
      }
      return v;
    };
    std::vector<std::vector<double>> orbitals;
    for (std::size_t mm = 0; mm < c.s.size(); ++mm) orbitals.push_back(orbital(int(mm), false));
    for (std::size_t mm = 0; mm < c.pz.size(); ++mm) orbitals.push_back(orbital(int(mm), true));
    const auto l = label(r, b, orbitals);
    for (std::size_t i = 0; i < c.s.size(); ++i) EXPECT_EQ(l[i], c.s[i]) << "s, m = " << i;
    for (std::size_t i = 0; i < c.pz.size(); ++i) EXPECT_EQ(l[c.s.size() + i], c.pz[i]) << "p along the axis, m = " << i;
  }
}

TEST(OrbitalSymmetry, DFunctionLabelsInBothForms) {
  const Result w = search(water());
  const Result n = search(rotated(ammonia(), 0.3, 0.0, 0.0));
  for (int form : {0, 1}) {
    SCOPED_TRACE(form);
    const int nd = form == 0 ? 6 : 5;
    Basis b;  // a d shell on the heavy atom, s on the hydrogens
    b.add(1, 2, form);
    for (int h = 2; h <= 3; ++h) b.add(h, 0, form);
    std::vector<std::vector<double>> orbitals;
    for (int k = 1; k <= nd; ++k) orbitals.push_back(unit(b.nbf, {{k, 1.0}}));
    const auto l = label(w, b, orbitals);
    // Cartesian xx yy zz xy xz yz, or pure z2, x2-y2, xy, xz, yz.
    const std::vector<std::string> expect = form == 0
        ? std::vector<std::string>{"A1 ", "A1 ", "A1 ", "A2 ", "B2 ", "B1 "}
        : std::vector<std::string>{"A1 ", "A1 ", "A2 ", "B2 ", "B1 "};
    for (int k = 0; k < nd; ++k) EXPECT_EQ(l[k], expect[k]) << "water d function " << k + 1;
    if (form == 1) {
      Basis bn;
      bn.add(1, 2, 1);
      for (int h = 2; h <= 4; ++h) bn.add(h, 0, 1);
      std::vector<std::vector<double>> dn;
      for (int k = 1; k <= 5; ++k) dn.push_back(unit(bn.nbf, {{k, 1.0}}));
      const auto ln = label(n, bn, dn);
      EXPECT_EQ(ln[0], "A1 ");  // z2 along the three-fold axis
      for (int k = 1; k < 5; ++k) EXPECT_EQ(ln[k], "E  ") << "ammonia d function " << k + 1;
    }
  }
}

TEST(OrbitalSymmetry, GroupsWithoutTablesAndC1) {
  const Molecule m = bromochlorofluoromethane();
  const Result r = search(m);
  Basis b;
  for (int a = 1; a <= 5; ++a) b.add(a, 0, 1);
  const auto l = label(r, b, {unit(5, {{1, 0.01}}), unit(5, {{2, 1.0}})});
  EXPECT_EQ(l[0], " A ");
  EXPECT_EQ(l[1], " A ");
  const Result oh = search(sf6());
  Basis bs;
  for (int a = 1; a <= 7; ++a) bs.add(a, 0, 1);
  EXPECT_EQ(label(oh, bs, {unit(7, {{1, 1.0}})})[0], "???");
  // An orbital without a coefficient of 0.1 stays unlabelled.
  const Result w = search(water());
  Basis bw;
  for (int a = 1; a <= 3; ++a) bw.add(a, 0, 1);
  EXPECT_EQ(label(w, bw, {unit(3, {{1, 0.05}})})[0], "???");
}

TEST(OrbitalSymmetry, IrrepTablesForSymmetryOrbitals) {
  struct Case { const char* code; int n, status, nrep, ncol; };
  const Case cases[] = {{"CS ", 1, 1, 2, 2}, {"CNV", 2, 1, 4, 4}, {"DNH", 2, 1, 8, 8}, {"CNV", 3, 1, 3, 5},
                        {"DN ", 3, 1, 3, 5}, {"DNH", 3, 0, 6, 6}, {"DND", 2, 0, 5, 5}, {"TD ", 3, 0, -1, -1},
                        {"CNV", 4, 0, -1, -1}};
  for (const Case& c : cases) {
    int status = -1, nrep = -1, ncol = -1, cp = -1;
    char labels[40] = {};
    std::vector<double> table(48 * 12, 0.0);
    qv::symmetry::getirreps(c.code, c.n, status, nrep, ncol, cp, labels, table.data());
    EXPECT_EQ(status, c.status) << c.code << c.n;
    EXPECT_EQ(nrep, c.nrep) << c.code << c.n;
    EXPECT_EQ(ncol, c.ncol) << c.code << c.n;
  }
}

TEST(OrbitalSymmetry, DistinctPermutationOperations) {
  // Planar Cs: the plane moves no atom, so only the identity remains.
  const Result cs = search(hypochlorousAcid());
  std::vector<int> sel(3 * 48);
  std::vector<double> selOps(9 * 48);
  int nsel = -1;
  qv::symmetry::orbsymcls(0, cs.nop, 3, cs.neqa.data(), cs.ops.data(), nsel, sel.data(), selOps.data());
  EXPECT_EQ(nsel, 1);
  // Water: the molecular plane acts as the identity and the other plane as the two-fold axis.
  const Result w = search(water());
  qv::symmetry::orbsymcls(0, w.nop, 3, w.neqa.data(), w.ops.data(), nsel, sel.data(), selOps.data());
  EXPECT_EQ(nsel, 2);
  for (int a = 1; a <= 3; ++a) EXPECT_EQ(sel[(a - 1) * 48 + 1], w.neq(a, 2));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(selOps[9 + i], w.op(2)[i]);
  qv::symmetry::orbsymcls(1, w.nop, 3, w.neqa.data(), w.ops.data(), nsel, sel.data(), selOps.data());
  EXPECT_EQ(nsel, 2);  // the two-fold axis lies along z: a diagonal matrix
}

// Symmetry orbitals of ammonia from s functions (and optionally a Cartesian d shell on N).
struct SymOrbitals {
  int nblocks = 0;
  std::vector<int> count, dims;
  std::string labels;
  std::vector<double> U;
  int nbf = 0;
  bool ok = false;
};

SymOrbitals ammoniaSymmetryOrbitals(bool withD, double turn, bool transposedD = false) {
  const Result r = search(rotated(ammonia(), turn, 0.0, 0.0));
  int status, nrep, ncol, cp;
  char labels[40] = {};
  std::vector<double> table(48 * 12, 0.0);
  qv::symmetry::getirreps(r.group, r.norder, status, nrep, ncol, cp, labels, table.data());
  // Shells: N s, (N d), H s x 3.
  std::vector<int> atomOf = {1};
  std::vector<int> size = {1};
  if (withD) {
    atomOf.push_back(1);
    size.push_back(6);
  }
  for (int h = 2; h <= 4; ++h) {
    atomOf.push_back(h);
    size.push_back(1);
  }
  const int nshell = int(atomOf.size());
  std::vector<int> first(nshell), map(nshell * 48);
  int nbf = 0;
  for (int s = 0; s < nshell; ++s) {
    first[s] = nbf + 1;
    nbf += size[s];
  }
  for (int s = 0; s < nshell; ++s)
    for (int k = 1; k <= r.nop; ++k) {
      const int img = r.neq(atomOf[s], k);
      int t = 0;
      for (int q = 0; q < nshell; ++q)
        if (atomOf[q] == img && size[q] == size[s]) t = q + 1;
      map[s * 48 + (k - 1)] = t;
    }
  // Cartesian d functions xx yy zz xy xz yz: T(b, c) is the coefficient of c in the image of b.
  std::vector<double> dm(36 * r.nop, 0.0);
  const int pa[6] = {0, 1, 2, 0, 0, 1}, pb[6] = {0, 1, 2, 1, 2, 2};
  for (int k = 1; k <= r.nop; ++k) {
    const double* s = r.op(k);
    for (int bfn = 0; bfn < 6; ++bfn)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const double coef = transposedD ? s[3 * pa[bfn] + i] * s[3 * pb[bfn] + j]
                                          : s[3 * i + pa[bfn]] * s[3 * j + pb[bfn]];  // P(i, a) P(j, b)
          int c = 0;
          for (int q = 0; q < 6; ++q)
            if ((pa[q] == std::min(i, j)) && (pb[q] == std::max(i, j))) c = q;
          dm[36 * (k - 1) + 6 * bfn + c] += coef;
        }
  }
  SymOrbitals out;
  out.nbf = nbf;
  out.count.assign(nbf, 0);
  out.dims.assign(nbf, 0);
  std::vector<char> bl(3 * nbf);
  out.U.assign(std::size_t(nbf) * nbf, 0.0);
  qv::symmetry::SymmetryBlocks blocks{0, out.count.data(), out.dims.data(), bl.data(), out.U.data()};
  out.ok = qv::symmetry::prtsymlab({0, nshell, nbf, withD ? 2 : 0, first.data(), size.data()},
                         {r.nop, map.data(), r.ops.data(), dm.data()}, {table.data(), nrep, ncol, cp, labels}, blocks);
  out.nblocks = blocks.nblocks;
  out.labels.assign(bl.data(), 3 * out.nblocks);
  return out;
}

void expectOrthonormalColumns(const SymOrbitals& s, int ncols) {
  for (int a = 0; a < ncols; ++a)
    for (int b = 0; b < ncols; ++b) {
      double d = 0;
      for (int i = 0; i < s.nbf; ++i) d += s.U[i + a * s.nbf] * s.U[i + b * s.nbf];
      EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-10) << a << "," << b;
    }
}

TEST(OrbitalSymmetry, AmmoniaSymmetryOrbitals) {
  const SymOrbitals s = ammoniaSymmetryOrbitals(false, 0.0);
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.nblocks, 2);  // no A2 combination of s functions
  EXPECT_EQ(s.labels, "A1 E  ");
  EXPECT_EQ(s.count[0], 2);  // N s and the hydrogen sum
  EXPECT_EQ(s.dims[0], 1);
  EXPECT_EQ(s.count[1], 1);
  EXPECT_EQ(s.dims[1], 2);
  expectOrthonormalColumns(s, 4);
  // The A1 columns: the nitrogen s alone and the equal-weight hydrogen sum.
  EXPECT_NEAR(std::fabs(s.U[0]), 1.0, 1e-12);
  for (int h = 1; h <= 3; ++h) EXPECT_NEAR(std::fabs(s.U[h + 4]), 1.0 / std::sqrt(3.0), 1e-12);

  // In the standard frame and in an input orientation kept by the search (operations conjugated).
  for (double turn : {0.0, 0.3}) {
    SCOPED_TRACE(turn);
    const SymOrbitals d = ammoniaSymmetryOrbitals(true, turn);
    ASSERT_TRUE(d.ok);
    // With Cartesian d functions the E block is recorded as two blocks of dimension 1.
    int eBlocks = 0;
    for (int k = 0; k < d.nblocks; ++k)
      if (d.labels.substr(3 * k, 3) == "E  ") {
        ++eBlocks;
        EXPECT_EQ(d.dims[k], 1);
        EXPECT_EQ(d.count[k], 3);  // s functions once, Cartesian d twice
      }
    EXPECT_EQ(eBlocks, 2);
    int columns = 0;
    for (int k = 0; k < d.nblocks; ++k) columns += d.count[k] * d.dims[k];
    EXPECT_EQ(columns, d.nbf);
    // Cartesian d functions are not orthonormal among themselves: each column has unit length.
    for (int a = 0; a < d.nbf; ++a) {
      double n2 = 0;
      for (int i = 0; i < d.nbf; ++i) n2 += d.U[i + a * d.nbf] * d.U[i + a * d.nbf];
      EXPECT_NEAR(n2, 1.0, 1e-12);
    }
  }
}

// Water with an L shell on oxygen: s and p parts of the L shell go through their own passes.
TEST(OrbitalSymmetry, WaterSymmetryOrbitalsWithAnLShell) {
  const Result r = search(water());
  int status, nrep, ncol, cp;
  char labels[40] = {};
  std::vector<double> table(48 * 12, 0.0);
  qv::symmetry::getirreps(r.group, r.norder, status, nrep, ncol, cp, labels, table.data());
  ASSERT_EQ(status, 1);
  // Shells: O 1s (size 1), O L (size 4), H1 s, H2 s.
  const std::vector<int> atomOf = {1, 1, 2, 3}, size = {1, 4, 1, 1}, first = {1, 2, 6, 7};
  std::vector<int> map(4 * 48);
  for (int s = 0; s < 4; ++s)
    for (int k = 1; k <= r.nop; ++k) {
      int t = 0;
      for (int q = 0; q < 4; ++q)
        if (atomOf[q] == r.neq(atomOf[s], k) && size[q] == size[s]) t = q + 1;
      map[s * 48 + (k - 1)] = t;
    }
  std::vector<double> dm(36 * r.nop, 0.0), U(49, 0.0);
  int nblocks = 0;
  std::vector<int> count(7), dims(7);
  std::vector<char> bl(21);
  qv::symmetry::SymmetryBlocks blocks{0, count.data(), dims.data(), bl.data(), U.data()};
  ASSERT_TRUE(qv::symmetry::prtsymlab({0, 4, 7, 1, first.data(), size.data()}, {r.nop, map.data(), r.ops.data(), dm.data()},
                            {table.data(), nrep, ncol, cp, labels}, blocks));
  nblocks = blocks.nblocks;
  // A1: O 1s, O 2s, O pz, H1 + H2; B1 and B2: one p each, with H1 - H2 joining the p along H-H.
  ASSERT_EQ(nblocks, 3);
  EXPECT_EQ(std::string(bl.data(), 9), "A1 B1 B2 ");
  EXPECT_EQ(count[0], 4);
  EXPECT_EQ(count[1] + count[2], 3);
  for (int a = 0; a < 7; ++a)
    for (int b = 0; b < 7; ++b) {
      double d = 0;
      for (int i = 0; i < 7; ++i) d += U[i + 7 * a] * U[i + 7 * b];
      EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-12);
    }
}

// d matrices of the inverse operations do not form a representation with the others: no
// orthogonal set exists, and the routine says so on the output file.
TEST(OrbitalSymmetry, InconsistentTransformationsReportNoOrthogonalSet) {
  SymOrbitals s;
  const std::string out = qvtest::captureCoreRecords([&] { s = ammoniaSymmetryOrbitals(true, 0.3, true); });
  EXPECT_FALSE(s.ok);
  const std::string head =
      "\n  ***ERROR*** No orthogonal set for ITYPE=  2     IPASS=  1     IGROUP=  1     IRRED=  3     NREPIR=  1"
      "     SNORM=";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.size(), head.size() + 10);  // E9.3 and the line end
}

TEST(OrbitalSymmetry, MatrixPrintoutAndLabelCopy) {
  const double m[4] = {1.0, 2e-7, 3.5, -4.0};  // 2 x 2 by columns
  const std::string out = qvtest::captureCoreMessages([&] { qv::symmetry::symmatprt(m, 2, 1, 0); });
  EXPECT_EQ(out,
            "              1              2\n \n   1    1.000000E+00  3.500000E+00\n"
            "   2    0.000000E+00 -4.000000E+00\n \n");
  const double packed[3] = {1.0, 2.0, 3.0};
  const std::string tri = qvtest::captureCoreMessages([&] { qv::symmetry::symmatprt(packed, 2, 0, 1); });
  EXPECT_EQ(tri, "              1              2\n \n   1    1.000000E+00\n   2    2.000000E+00  3.000000E+00\n \n");
  char labels[7] = {};
  qv::symmetry::cplabs(2, "A1 B2 E  ", labels);
  EXPECT_STREQ(labels, "A1 B2 ");
}

}  // namespace
