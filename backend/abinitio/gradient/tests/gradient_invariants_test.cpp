// What every gradient keeps whatever the molecule: one gradient from every entry for the same
// orbitals, the point group's and the frame's indifference, exact partial gradients, and the
// refusals of what cannot be differentiated.
#include <gtest/gtest.h>

#include <cmath>

#include "gradient_test_support.h"
#include "qv/eri/shell_tables.h"
#include "qv/symmetry/symmetry.h"

using qv::chem::MoleculeView;
using qv::eri::cartesianShellCounts;
using qv::eri::kMaxSymOps;
using qv::eri::shlfun;
using qv::gradient::GradientOccupation;
using qv::gradient::gradientOccupation;
using qv::gradient::GradientOptions;
using qv::gradient::GradientOrbitals;
using qv::gradient::GradientStatus;
using qv::gradient::GradientSymmetry;
using qv::gradient::gradprt;
using qv::gradient::kGradientCoincidentAtoms;
using qv::gradient::kGradientNoDShells;
using qv::gradient::wdens;
using qv::scf::ScfRun;
using qv::scf::ScfSymmetry;

using namespace qv;
using namespace qv::grad_test;
using qv::chem::BasisSet;
using qv::chem::ShellRecord;
using qv::chem::kMaxShellPrimitives;
using qv::chem::kShellCount;
using qv::chem::kShellD;
using qv::chem::kShellF;
using qv::chem::kShellL;
using qv::symmetry::kMaxOps;
using qv::symmetry::symtryq;

namespace {

TEST(GradientEntries, EndOfScfAndGradoptAgreeOnTheSameOrbitals) {
  for (const char* name : {"water", "hydroxyl"}) {
    SCOPED_TRACE(name);
    const TestMolecule m = gradMolecule(name);
    const std::int32_t mult = std::string(name) == "hydroxyl" ? 2 : 1;
    const scf_test::Basis b = scf_test::basisFor(m, "3-21G");
    scf_test::Options o(mult, 1e-10);
    scf_test::integralTables();
    const ScfRun atEnd = runScf(qv::common::activeRun(), b.get(), m.view(), 0, mult, o, 2);
    ASSERT_EQ(atEnd.status, 0);
    const MoleculeView gm{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
    const GradientOccupation occ = qv::gradient::gradientOccupation(gm, 0, mult, false);
    const GradientOrbitals orb{occ.uhfFlag,         occ.nalpha,          occ.nbeta,
                               atEnd.calpha.data(), atEnd.ealpha.data(), atEnd.cbeta.data(),
                               atEnd.ebeta.data()};
    std::vector<double> g(3 * m.z.size()), a(3 * m.z.size());
    ASSERT_TRUE(qv::gradient::gradopt(gm, b.get(), orb, {}, g.data()).ok());
    ASSERT_TRUE(qv::gradient::gradarc(gm, b.get(), orb, 1.0, a.data()).ok());
    EXPECT_LE(maxAbsDiff(atEnd.gradient, g), 1e-12);
    EXPECT_LE(maxAbsDiff(a, g), 1e-12);
  }
}

// The molecule in its symmetry frame and its point group.
TestMolecule symmetric(const TestMolecule& in, ScfSymmetry& sym) {
  const int na = static_cast<int>(in.z.size());
  TestMolecule m = in;
  sym.neqa.assign(static_cast<std::size_t>(kMaxOps) * na, 0);
  sym.ops.assign(9 * kMaxOps, 0.0);
  int problem = 0;
  double frame[9], tol = 1e-4;
  symtryq(na, in.z.data(), in.xyz.data(), m.xyz.data(),
          {sym.group, &sym.norder, &sym.nops, sym.ops.data(), sym.neqa.data(), frame}, tol, 1, 0, problem);
  return m;
}

TEST(GradientSymmetry, SkeletonScfGivesTheGradientOfTheFullOne) {
  // The gradient takes the orbitals as given; what differs is the SCF's converged density. The
  // skeleton and full Fock builds screen differently: ethylene's two energies differ by 6e-10,
  // and the gradient follows at first order in the density (5e-8).
  struct Case {
    const char* molecule;
    const char* basis;
    int nops;
    double tolerance;
  };
  for (const Case& c : {Case{"water", "3-21G", 4, 1e-8}, Case{"ammonia", "3-21G", 6, 1e-8},
                        Case{"ethylene", "3-21G", 8, 1e-7}, Case{"water", "6-31G*", 4, 1e-8},
                        Case{"ammonia", "6-311G**", 6, 1e-8}, Case{"ethylene", "6-31G*", 8, 1e-7}}) {
    SCOPED_TRACE(c.molecule);
    ScfSymmetry sym;
    const TestMolecule m = symmetric(gradMolecule(c.molecule), sym);
    ASSERT_EQ(sym.nops, c.nops);
    const GradRun full = gradientAt(m, c.basis, 0, 1);
    const GradRun skel = gradientAt(m, c.basis, 0, 1, {}, &sym);
    ASSERT_TRUE(full.status.ok() && skel.status.ok());
    EXPECT_LE(maxAbsDiff(full.grad, skel.grad), c.tolerance);
  }
}

// At the end of a skeleton SCF only symmetry-unique quartets are computed and their rotated copies
// complete the sum: the same gradient as every quartet over the same orbitals.
TEST(GradientSymmetry, UniqueQuartetsAndTheirImagesGiveTheWholeSum) {
  struct Case {
    const char* molecule;
    const char* basis;
    int mult;
    int nops;
  };
  for (const Case& c : {Case{"water", "3-21G", 1, 4}, Case{"ammonia", "3-21G", 1, 6},
                        Case{"ethylene", "6-31G", 1, 8}, Case{"methylene", "3-21G", 3, 4},
                        Case{"water", "6-31G*", 1, 4}, Case{"ammonia", "6-311G**", 1, 6},
                        Case{"ethylene", "6-31G*", 1, 8}, Case{"methylene", "6-31G**", 3, 4}}) {
    SCOPED_TRACE(c.molecule);
    ScfSymmetry sym;
    const TestMolecule m = symmetric(gradMolecule(c.molecule), sym);
    ASSERT_EQ(sym.nops, c.nops);
    const scf_test::Basis b = scf_test::basisFor(m, c.basis);
    scf_test::Options o(c.mult, 1e-10);
    scf_test::integralTables();
    const qv::chem::MoleculeSymmetry group = sym.view();
    const ScfRun atEnd = runScf(qv::common::activeRun(), b.get(), m.view(&group), 0, c.mult, o, 2);
    ASSERT_EQ(atEnd.status, 0);
    const MoleculeView gm{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
    const GradientOccupation occ = qv::gradient::gradientOccupation(gm, 0, c.mult, false);
    const GradientOrbitals orb{occ.uhfFlag,         occ.nalpha,          occ.nbeta,
                               atEnd.calpha.data(), atEnd.ealpha.data(), atEnd.cbeta.data(),
                               atEnd.ebeta.data()};
    std::vector<double> every(3 * m.z.size());
    ASSERT_TRUE(qv::gradient::gradopt(gm, b.get(), orb, {}, every.data()).ok());
    EXPECT_LE(maxAbsDiff(atEnd.gradient, every), 1e-10);
  }
}

// The group's shell images: each shell goes to the shell of the same place on the image atom
// (equivalent atoms carry the same shells in the same order).
std::vector<std::int32_t> shellImages(const BasisSet& b, const ScfSymmetry& sym) {
  std::vector<std::int32_t> image(static_cast<std::size_t>(kMaxSymOps) * b.nshell, 0);
  for (std::int32_t s = 1; s <= b.nshell; ++s) {
    const std::int32_t atom = b.shells(s).atom;
    std::int32_t first = s;
    while (first > 1 && b.shells(first - 1).atom == atom) --first;
    for (std::int32_t k = 0; k < sym.nops; ++k) {
      const std::int32_t to = sym.neqa[static_cast<std::size_t>(atom - 1) * kMaxOps + k];
      std::int32_t t = 1;
      while (b.shells(t).atom != to) ++t;
      image[k + kMaxSymOps * (s - 1)] = t + (s - first);
    }
  }
  return image;
}

// Only symmetry-unique shell pairs (one-electron terms) and quartets, weighted by their stabilisers
// and completed by the rotated copies, give the gradient of every pair and quartet, for abelian
// groups as well as C3v.
TEST(GradientSymmetry, UniquePairsAndQuartetsWithTheirImagesGiveTheWholeSum) {
  struct Case {
    const char* molecule;
    const char* basis;
    int mult;
    int nops;
  };
  for (const Case& c : {Case{"water", "3-21G", 1, 4}, Case{"ammonia", "6-31G*", 1, 6},
                        Case{"ethylene", "6-31G", 1, 8}, Case{"methylene", "6-31G**", 3, 4}}) {
    SCOPED_TRACE(c.molecule);
    ScfSymmetry sym;
    const TestMolecule m = symmetric(gradMolecule(c.molecule), sym);
    ASSERT_EQ(sym.nops, c.nops);
    const scf_test::Basis b = scf_test::basisFor(m, c.basis);
    scf_test::Options o(c.mult, 1e-10);
    scf_test::integralTables();
    const ScfRun scf = runScf(qv::common::activeRun(), b.get(), m.view(), 0, c.mult, o);
    ASSERT_EQ(scf.status, 0);
    const MoleculeView gm{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
    const GradientOccupation occ = qv::gradient::gradientOccupation(gm, 0, c.mult, false);
    const GradientOrbitals orb{occ.uhfFlag,       occ.nalpha,        occ.nbeta,       scf.calpha.data(),
                               scf.ealpha.data(), scf.cbeta.data(), scf.ebeta.data()};
    const std::vector<std::int32_t> image = shellImages(b.get(), sym);
    const GradientSymmetry group{sym.nops, image.data(), sym.ops.data()};
    GradientOptions reduced;
    reduced.symmetry = &group;
    std::vector<double> every(3 * m.z.size()), unique(3 * m.z.size());
    ASSERT_TRUE(qv::gradient::gradopt(gm, b.get(), orb, {}, every.data()).ok());
    ASSERT_TRUE(qv::gradient::gradopt(gm, b.get(), orb, reduced, unique.data()).ok());
    // The SCF ran without the group: its density is symmetric to its convergence (RMS 1e-10),
    // and the reduced sum reads the representatives' elements only (ammonia 1.07e-10).
    EXPECT_LE(maxAbsDiff(every, unique), 5e-10);
  }
}

TEST(GradientFrame, RotatingTheMoleculeRotatesItsGradient) {
  // The SCF's integral kernels work in local frames and interpolated tables: its converged
  // density moves by a little with the frame (1.05e-8 for NHFCl at RMS density 1e-10).
  struct Case {
    const char* molecule;
    const char* basis;
    double tolerance;
  };
  for (const Case& k : {Case{"nhfcl", "3-21G", 2e-8}, Case{"h2o2", "6-31G*", 2e-8}, Case{"ethylene", "6-31G*", 2e-8}}) {
    SCOPED_TRACE(k.molecule);
    const TestMolecule m = gradMolecule(k.molecule);
    // A rotation by 0.7 rad about the unit axis (1, 2, 2)/3.
    const double t = 0.7, c = std::cos(t), s = std::sin(t), n[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    double R[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) R[i][j] = n[i] * n[j] * (1 - c) + (i == j ? c : 0.0);
    R[0][1] -= n[2] * s;
    R[1][0] += n[2] * s;
    R[0][2] += n[1] * s;
    R[2][0] -= n[1] * s;
    R[1][2] -= n[0] * s;
    R[2][1] += n[0] * s;
    TestMolecule r = m;
    auto rotate = [&](const double* v, double* out) {
      for (int i = 0; i < 3; ++i) out[i] = R[i][0] * v[0] + R[i][1] * v[1] + R[i][2] * v[2];
    };
    for (std::size_t a = 0; a < m.z.size(); ++a) rotate(&m.xyz[3 * a], &r.xyz[3 * a]);
    const GradRun g = gradientAt(m, k.basis, 0, 1);
    const GradRun gr = gradientAt(r, k.basis, 0, 1);
    ASSERT_TRUE(g.status.ok() && gr.status.ok());
    std::vector<double> expect(g.grad.size());
    for (std::size_t a = 0; a < m.z.size(); ++a) rotate(&g.grad[3 * a], &expect[3 * a]);
    EXPECT_LE(maxAbsDiff(gr.grad, expect), k.tolerance);
  }
}

TEST(GradientPartial, ActiveAtomsGetTheFullGradientAndTheOthersZero) {
  const TestMolecule m = gradMolecule("nhfcl");
  const GradRun full = gradientAt(m, "3-21G", 0, 1);
  for (const std::vector<std::int32_t>& active :
       {std::vector<std::int32_t>{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}}) {
    GradientOptions o;
    o.partialFlag = 1;
    o.atomActive = active.data();
    const GradRun part = gradientAt(m, "3-21G", 0, 1, o);
    ASSERT_TRUE(part.status.ok());
    for (std::size_t a = 0; a < m.z.size(); ++a)
      for (int d = 0; d < 3; ++d) {
        if (active[a] == 1)
          EXPECT_NEAR(part.grad[3 * a + d], full.grad[3 * a + d], 1e-12) << a;
        else
          EXPECT_EQ(part.grad[3 * a + d], 0.0) << a;
      }
  }
}

// A stop request met between shell pairs abandons the sum: the status says so and no partial
// gradient is left; a poll that never fires changes nothing.
int gPolls = 0;
TEST(GradientStop, ARequestAbandonsTheSumAndLeavesNoPartialGradient) {
  const TestMolecule m = gradMolecule("nhfcl");
  const GradRun full = gradientAt(m, "6-31G*", 0, 1);
  ASSERT_TRUE(full.status.ok());
  GradientOptions quiet;
  quiet.stopRequested = [] { return ++gPolls < 0; };
  gPolls = 0;
  const GradRun polled = gradientAt(m, "6-31G*", 0, 1, quiet);
  ASSERT_TRUE(polled.status.ok());
  EXPECT_GT(gPolls, 0);
  EXPECT_EQ(polled.grad, full.grad);
  GradientOptions stop;
  stop.stopRequested = [] { return ++gPolls > 3; };
  gPolls = 0;
  const GradRun stopped = gradientAt(m, "6-31G*", 0, 1, stop);
  EXPECT_EQ(stopped.status.code, qv::gradient::kGradientStopped);
  EXPECT_EQ(stopped.status.message, "Gradient stopped by request (SIGTERM)");
  EXPECT_EQ(gPolls, 4);
  EXPECT_EQ(stopped.grad, std::vector<double>(full.grad.size(), 0.0));
}

// The same in a d basis on one set of orbitals: a frozen atom changes nothing on the others.
TEST(GradientPartial, OneFrozenAtomLeavesTheOthersExactInADBasis) {
  const TestMolecule m = gradMolecule("h2o2");
  const GradRun full = gradientAt(m, "6-31G*", 0, 1);
  ASSERT_TRUE(full.status.ok());
  const scf_test::Basis b = scf_test::basisFor(m, "6-31G*");
  const MoleculeView gm{4, m.z.data(), m.xyz.data()};
  const GradientOccupation occ = qv::gradient::gradientOccupation(gm, 0, 1, false);
  const GradientOrbitals orb{occ.uhfFlag, occ.nalpha, occ.nbeta, full.scf.calpha.data(), full.scf.ealpha.data(),
                             nullptr, nullptr};
  for (std::int32_t frozen = 0; frozen < 4; ++frozen) {
    std::vector<std::int32_t> active(4, 1);
    active[static_cast<std::size_t>(frozen)] = 0;
    GradientOptions o;
    o.partialFlag = 1;
    o.atomActive = active.data();
    std::vector<double> g(12, 1.0);
    ASSERT_TRUE(qv::gradient::gradopt(gm, b.get(), orb, o, g.data()).ok());
    for (std::int32_t a = 0; a < 4; ++a)
      for (int d = 0; d < 3; ++d) {
        if (a == frozen)
          EXPECT_EQ(g[3 * a + d], 0.0) << a;
        else
          EXPECT_NEAR(g[3 * a + d], full.grad[3 * a + d], 1e-10) << a;
      }
  }
}

TEST(GradientRefusals, ShellsWithoutKernelsAreRefusedWithTheirMessage) {
  // The library never builds f shells or contractions beyond the shell arrays; a record holding
  // one is refused before anything is read.
  struct Case {
    std::int32_t type, nprim;  // given to the record's first d shell; -1 keeps it
    const char* message;
  } cases[] = {{kShellF, -1, "Analytic gradients with f functions are not available in this installation"},
               {-1, kMaxShellPrimitives + 1, "Analytic gradients need 1 to 6 primitives per shell"},
               {-1, 0, "Analytic gradients need 1 to 6 primitives per shell"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TestMolecule m = gradMolecule("water");
    scf_test::Basis b = scf_test::basisFor(m, "6-31G*");
    for (std::int32_t k = 1; k <= b.get().nshell; ++k)
      if (b.get().shells(k).type == kShellD) {
        ShellRecord& r = b.buf->get().shells(k);
        if (c.type >= 0) r.type = c.type;
        if (c.nprim >= 0) r.nprim = c.nprim;
        break;
      }
    const std::size_t nn = static_cast<std::size_t>(b.get().nbf) * b.get().nbf;
    std::vector<double> D(nn, 0.0), W(nn, 0.0), g(9, 1.0);
    const MoleculeView gm{3, m.z.data(), m.xyz.data()};
    const GradientStatus s =
        qv::gradient::hfgrad(gm, b.get(), {0, D.data(), nullptr, W.data()}, {}, g.data());
    EXPECT_EQ(s.code, kGradientNoDShells);
    EXPECT_EQ(s.message, c.message);
    for (double v : g) EXPECT_EQ(v, 0.0);
  }
}

// A basis with pure d shells gives the gradient of the same orbitals written over the Cartesian
// functions: the pure functions are fixed combinations of the Cartesian ones.
TEST(GradientPureD, EqualsTheCartesianExpansionOfTheSameOrbitals) {
  for (const char* name : {"water", "hydroxyl"}) {
    SCOPED_TRACE(name);
    const TestMolecule m = gradMolecule(name);
    const std::int32_t mult = std::string(name) == "hydroxyl" ? 2 : 1;
    const scf_test::Basis pure = scf_test::basisFor(m, "6-311G**");
    const GradRun g = gradientAt(m, "6-311G**", 0, mult);
    ASSERT_TRUE(g.status.ok()) << g.status.message;
    // The same shells with every d shell Cartesian.
    scf_test::Basis cart = scf_test::basisFor(m, "6-311G**");
    BasisSet& cb = cart.buf->get();
    bool anyPure = false;
    for (std::int32_t k = 1; k <= cb.nshell; ++k)
      if (cb.shells(k).type == kShellD && cb.shells(k).reduced != 0) {
        cb.shells(k).reduced = 0;
        cb.nbf += 1;
        anyPure = true;
      }
    ASSERT_TRUE(anyPure);
    const std::int32_t n = pure.get().nbf, nc = cb.nbf;
    std::vector<std::int32_t> firstCart(static_cast<std::size_t>(cb.nshell)), work(static_cast<std::size_t>(n));
    std::int32_t total = 0;
    cartesianShellCounts(cb.nshell, cb.shells.data(), total, firstCart.data());
    // shlfun keeps the empty s slot of a p-only L shell; the basis numbering has none.
    std::vector<std::int32_t> rows;
    for (std::int32_t k = 1; k <= cb.nshell; ++k) {
      const ShellRecord& r = cb.shells(k);
      for (int m = (r.type == kShellL && r.reduced != 0) ? 1 : 0; m < kShellCount[r.type]; ++m)
        rows.push_back(firstCart[static_cast<std::size_t>(k - 1)] - 1 + m);
    }
    ASSERT_EQ(static_cast<std::int32_t>(rows.size()), nc);
    auto expand = [&](const std::vector<double>& c) {
      std::vector<double> full(static_cast<std::size_t>(total) * n, 0.0), out(static_cast<std::size_t>(nc) * nc, 0.0);
      shlfun(pure.get().nshell, pure.get().shells.data(), n, c.data(), work.data(), total, firstCart.data(),
             full.data());
      for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = 0; i < nc; ++i)
          out[static_cast<std::size_t>(i + j * nc)] = full[static_cast<std::size_t>(rows[i] + j * total)];
      return out;
    };
    const std::vector<double> ca = expand(g.scf.calpha);
    const std::vector<double> cbeta = mult > 1 ? expand(g.scf.cbeta) : std::vector<double>{};
    const MoleculeView gm{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
    const GradientOccupation occ = qv::gradient::gradientOccupation(gm, 0, mult, false);
    const GradientOrbitals orb{occ.uhfFlag, occ.nalpha, occ.nbeta, ca.data(), g.scf.ealpha.data(),
                               mult > 1 ? cbeta.data() : nullptr, g.scf.ebeta.data()};
    std::vector<double> gc(3 * m.z.size());
    ASSERT_TRUE(qv::gradient::gradopt(gm, cb, orb, {}, gc.data()).ok());
    EXPECT_LE(maxAbsDiff(gc, g.grad), 1e-10);
  }
}

TEST(GradientRefusals, CoincidentAtomsEndWithAMessageNotNaN) {
  TestMolecule m = gradMolecule("water");
  m.xyz[6] = m.xyz[3];
  m.xyz[7] = m.xyz[4];
  m.xyz[8] = m.xyz[5];
  const scf_test::Basis b = scf_test::basisFor(m, "STO-3G");
  const std::size_t nn = static_cast<std::size_t>(b.get().nbf) * b.get().nbf;
  std::vector<double> D(nn, 0.0), W(nn, 0.0), g(9, 1.0);
  const MoleculeView gm{3, m.z.data(), m.xyz.data()};
  const GradientStatus s = qv::gradient::hfgrad(gm, b.get(), {0, D.data(), nullptr, W.data()}, {}, g.data());
  EXPECT_EQ(s.code, kGradientCoincidentAtoms);
  EXPECT_EQ(s.message, "Atoms 2 and 3 coincide: no gradient");
  for (double v : g) EXPECT_EQ(v, 0.0);
}

// Closed-shell orbitals given as alpha and beta (each spin half the total density): the
// unrestricted sums, exchange per spin included, give the restricted gradient.
TEST(GradientDensity, UnrestrictedWithHalfDensitiesIsTheRestrictedGradient) {
  for (const char* basis : {"6-31G*", "6-311G**"}) {
    SCOPED_TRACE(basis);
    const TestMolecule m = gradMolecule("water");
    const GradRun g = gradientAt(m, basis, 0, 1);
    ASSERT_TRUE(g.status.ok());
    const scf_test::Basis b = scf_test::basisFor(m, basis);
    const MoleculeView gm{3, m.z.data(), m.xyz.data()};
    const GradientOrbitals orb{-1, 5, 5, g.scf.calpha.data(), g.scf.ealpha.data(), g.scf.calpha.data(),
                               g.scf.ealpha.data()};
    std::vector<double> u(9);
    ASSERT_TRUE(qv::gradient::gradopt(gm, b.get(), orb, {}, u.data()).ok());
    EXPECT_LE(maxAbsDiff(u, g.grad), 1e-11);
  }
}

TEST(GradientOccupations, CountsFollowChargeAndMultiplicity) {
  struct Case {
    std::vector<std::int32_t> z;
    std::int32_t charge, mult;
    bool unrestrict;
    GradientOccupation expect;
  } cases[] = {
      {{8, 1}, 0, 2, false, {-1, 5, 4}},                                           // doublet, 9 electrons
      {{6, 1, 1}, 0, 3, false, {-1, 5, 3}},                                        // triplet, 8 electrons
      {{8, 1, 1}, 0, 1, true, {-1, 5, 5}},                                         // unrestricted singlet
      {{8, 1, 1}, 0, 1, false, {0, 5, 5}},  {{8, 1, 1}, 1, 2, false, {-1, 5, 4}},  // the cation
  };
  for (const Case& c : cases) {
    std::vector<double> xyz(3 * c.z.size(), 0.0);
    const GradientOccupation o = qv::gradient::gradientOccupation(
        {static_cast<std::int32_t>(c.z.size()), c.z.data(), xyz.data()}, c.charge, c.mult, c.unrestrict);
    EXPECT_EQ(o.uhfFlag, c.expect.uhfFlag);
    EXPECT_EQ(o.nalpha, c.expect.nalpha);
    EXPECT_EQ(o.nbeta, c.expect.nbeta);
  }
}

TEST(GradientPrint, TableHasItsHeadingAndOneRoundedLinePerAtom) {
  const std::int32_t z[3] = {8, 1, 92};
  const double g[9] = {0.123456789, -0.00000004, 1.5, -0.01, 0.02, -0.03, 0.0, 0.0, 0.0};
  const scf_test::Printed p = scf_test::printedBy([&] { gradprt(3, z, g); });
  const std::vector<std::string> expect = {"",
                                           "                  Cartesian gradient (a.u.)",
                                           "    Atom         X            Y            Z     ",
                                           "    ----   ------------ ------------ ------------",
                                           "",
                                           "    O   1    0.1234568   -0.0000000    1.5000000",
                                           "    H   2   -0.0100000    0.0200000   -0.0300000",
                                           "    ??  3    0.0000000    0.0000000    0.0000000"};
  EXPECT_EQ(p.lines, expect);
  const scf_test::Printed none = scf_test::printedBy([&] { gradprt(0, z, g); });
  EXPECT_EQ(none.lines, std::vector<std::string>(expect.begin(), expect.begin() + 5));
}

TEST(GradientDensity, WdensPacksTheEnergyWeightedTriangleByRows) {
  // Two orbitals over three functions, column by column.
  const double c[6] = {1.0, 2.0, 3.0, 0.5, -1.0, 0.25};
  const double eps[2] = {-2.0, -0.5};
  double w[6];
  wdens(2, 3, 2.0, w, c, eps);
  auto ref = [&](int i, int j) { return 2.0 * (eps[0] * c[i] * c[j] + eps[1] * c[3 + i] * c[3 + j]); };
  const double expect[6] = {ref(0, 0), ref(1, 0), ref(1, 1), ref(2, 0), ref(2, 1), ref(2, 2)};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(w[k], expect[k]) << k;
  wdens(0, 3, 2.0, w, c, eps);
  for (double v : w) EXPECT_EQ(v, 0.0);
}

}  // namespace
