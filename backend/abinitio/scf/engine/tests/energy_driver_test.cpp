// The energy driver: electron counts, the variant by memory model, and point charges as the
// embedding of the Fock build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scf_test_support.h"

using qv::common::ElectronCounts;
using qv::common::electronCounts;
using qv::scf::HfRequest;
using qv::scf::PointChargeField;
using qv::scf::ScfResult;
using qv::scf::ScfSettings;

using namespace qv;
using namespace qv::scf_test;

namespace {

TEST(EnergyDriver, ElectronCounts) {
  struct C {
    std::vector<std::int32_t> z;
    int charge, mult, kind, na, nb, unrestricted;
  };
  for (const C& c : {C{{9}, 0, 2, 0, 5, 4, -1}, C{{9}, 0, 4, 0, 6, 3, -1}, C{{8}, 0, 3, 0, 5, 3, -1},
                     C{{8}, 0, 1, 1, 4, 4, -1}, C{{8}, 0, 1, 0, 4, 4, 0}, C{{8, 1}, 0, 1, 0, 4, 4, 0},
                     C{{8, 1}, -1, 1, 0, 5, 5, 0}, C{{8}, 0, 1, 2, 4, 4, 0}, C{{9}, 0, 2, 2, 5, 4, -1}}) {
    const ElectronCounts e = electronCounts(static_cast<std::int32_t>(c.z.size()), c.z.data(), c.charge, c.mult, c.kind);
    EXPECT_EQ(e.nalpha, c.na);
    EXPECT_EQ(e.nbeta, c.nb);
    EXPECT_EQ(e.unrestricted, c.unrestricted);
  }
}

// The arguments of one SCF of a job on water in STO-3G.
struct Call {
  TestMolecule m = molecule("water");
  Basis b = basisFor(m, "STO-3G");
  Options o{1, 1e-9};
  std::vector<double> work = std::vector<double>(400000), ea, ca, eb, cb, grad;
  double energy[2] = {0, 0};
  std::int32_t status = 99;
  Call() {
    integralTables();
    const int n = b.get().nbf;
    ea.assign(n, 0);
    eb.assign(n, 0);
    ca.assign(n * n, 0);
    cb.assign(n * n, 0);
    grad.assign(9, 0);
  }
  void operator()(std::int32_t model, PointChargeField embedding = {}) { (*this)(qv::common::activeRun(), model, embedding); }
  void operator()(qv::common::BackendRun& run, std::int32_t model, PointChargeField embedding = {}) {
    HfRequest request;
    request.memoryModel = model;
    request.settings = o;
    request.embedding = embedding;
    const qv::chem::MoleculeView mol{3, m.z.data(), m.xyz.data()};
    ScfResult r{energy[0], ea.data(), ca.data(), eb.data(), cb.data(), grad.data(), status, {}};
    qv::scf::runScf({request, mol, b.get(), r, {work.data(), static_cast<std::int32_t>(work.size())}}, run);
    static_cast<ScfSettings&>(o) = request.settings;
    energy[0] = r.energy;
    status = r.status;
  }
};

TEST(EnergyDriver, CentresEmbeddingAndVariants) {
  Call c;
  c(1);
  ASSERT_EQ(c.status, 0);
  const double e0 = c.energy[0];
  // A point charge far away is a centre after the atoms: the nuclei and the electrons both see it
  // (their terms, about 0.025 each, cancel to the dipole term).
  const double point[3] = {0.0, 0.0, 200.0}, q = 0.5;
  Call d;
  d(1, {1, point, &q});
  ASSERT_EQ(d.status, 0);
  EXPECT_NEAR(d.energy[0], e0, 1e-4);
  EXPECT_GT(std::fabs(d.energy[0] - e0), 1e-7);
  // 2 is the hybrid variant (stored-integral cycles, then direct ones), every other value but 1
  // the in-core one; each gives the direct energy. The cycle tables tell the loops apart.
  const std::string storedHead = "  Iter   Elec. Energy (a.u.)    Del E       RMS P     DIIS Acurcy";
  const std::string directHead = "  Iter   Elec. Energy (a.u.)    Del E     RMS P    DIIS Acurcy (minutes)";
  for (std::int32_t model : {0, 2, 3, -1}) {
    SCOPED_TRACE(model);
    Call v;
    v.o.printLevel = 2;
    const Printed p = printedBy([&] { v(model); });
    EXPECT_EQ(p.stopStatus, -1);
    ASSERT_EQ(v.status, 0);
    EXPECT_NEAR(v.energy[0], e0, 1e-9);
    const auto has = [&](const std::string& line) {
      return std::find(p.lines.begin(), p.lines.end(), line) != p.lines.end();
    };
    EXPECT_TRUE(has(storedHead));
    EXPECT_EQ(has(directHead), model == 2);
  }
}

}  // namespace

namespace {

TEST(EnergyDriver, CallersOrbitalsStartTheNextScf) {
  Call c;
  c.o.printLevel = 2;
  const Printed first = printedBy([&] { c(1); });
  ASSERT_EQ(c.status, 0);
  const double e = c.energy[0];
  // Guess policy 1: no guess routine runs, and the converged orbitals need only a cycle or two.
  c.o.keepOrbitals = true;
  const Printed again = printedBy([&] { c(1); });
  ASSERT_EQ(c.status, 0);
  EXPECT_NEAR(c.energy[0], e, 1e-9);
  auto has = [](const Printed& p, const std::string& t) {
    return std::find(p.lines.begin(), p.lines.end(), t) != p.lines.end();
  };
  EXPECT_TRUE(has(first, "  Core Guess"));
  EXPECT_FALSE(has(again, "  Core Guess"));
  int cycles = 0;
  for (const auto& l : again.lines)
    if (l.rfind("  Integral/Density Tolerance", 0) == 0) ++cycles;
  EXPECT_LE(cycles, 2);
}

}  // namespace

namespace {

// The columns and rows the printer was handed, per call.
std::vector<std::pair<std::int32_t, std::int32_t>> gPrinted;
void recordColumns(std::int32_t columns, std::int32_t rows, const double*) { gPrinted.emplace_back(columns, rows); }

// The starting orbitals print with the printer of the run the SCF runs under, and only with it.
TEST(EnergyDriver, StartingOrbitalsPrintWithTheRunsPrinter) {
  struct Case {
    std::int32_t model;
    bool printer;
  };
  for (const Case c : {Case{1, true}, Case{1, false}, Case{0, true}, Case{2, true}}) {
    SCOPED_TRACE(c.model);
    qv::common::BackendRun run;
    if (c.printer) run.scf.orbitalPrinter = &recordColumns;
    gPrinted.clear();
    Call v;
    v.o.printLevel = 4;
    const Printed p = printedBy([&] { v(run, c.model); });
    ASSERT_EQ(v.status, 0);
    const bool headed =
        std::find(p.lines.begin(), p.lines.end(), " Initial Guess Molecular Orbitals:") != p.lines.end();
    EXPECT_EQ(headed, c.printer);
    // Water: five occupied orbitals of seven functions.
    const std::vector<std::pair<std::int32_t, std::int32_t>> want =
        c.printer ? std::vector<std::pair<std::int32_t, std::int32_t>>{{5, 7}}
                  : std::vector<std::pair<std::int32_t, std::int32_t>>{};
    EXPECT_EQ(gPrinted, want);
  }
  // The active run has none unless a job gave it one.
  EXPECT_EQ(qv::common::activeRun().scf.orbitalPrinter, nullptr);
}

}  // namespace
