// The in-core SCF's store handed on to the in-core MP2: psi4's energies through it, the energies
// and densities of the store made again, the handed store is the one the MP2 reads, and it is
// kept only when it holds every quartet.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mp2_test_support.h"
#include "psi4_mp2_reference.h"

using qv::chem::MoleculeView;
using qv::mp2::Mp2Outcome;
using qv::mp2::Mp2Request;
using qv::scf::KeptStore;
using qv::scf::ScfResult;
using qv::scf::ScfRun;
using qv::scf::ScfSymmetry;

using namespace qv;
using namespace qv::mp2_test;

namespace {

constexpr std::int32_t kIncoreModel = 3;

struct Handed {
  ScfRun scf;
  KeptStore store;
};

// The SCF to 1e-9 under memoryModel, asked to keep its store; with the point group when sym is
// given (ABEL when abelian).
std::unique_ptr<Handed> scfKeeping(const TestMolecule& m, const Basis& b, std::int32_t charge, std::int32_t mult,
                                   std::int32_t memoryModel = kIncoreModel, const ScfSymmetry* sym = nullptr,
                                   bool abelian = false) {
  scf_test::integralTables();
  auto h = std::make_unique<Handed>();
  scf_test::Options o(mult, 1e-9);
  o.abelian = abelian;
  const qv::chem::MoleculeSymmetry group = sym != nullptr ? sym->view() : qv::chem::MoleculeSymmetry{};
  h->scf = runScf(qv::common::activeRun(), b.get(), m.view(sym != nullptr ? &group : nullptr), charge, mult, o, 1, 4000000,
                  memoryModel, &h->store);
  return h;
}

struct Step {
  Mp2Outcome out;
  std::vector<double> first, second;
};

// The in-core MP2 step (level 1) or density step (level 2) on the orbitals of scf, over kept when
// given, else over the store made again.
Step stepOn(const TestMolecule& m, const Basis& b, std::int32_t charge, std::int32_t mult, bool frozenCore,
            ScfRun& scf, KeptStore* kept, std::int32_t level = 1) {
  std::vector<double> grad(3 * m.z.size());
  const ScfResult result{scf.energy, scf.ealpha.data(), scf.calpha.data(), scf.ebeta.data(), scf.cbeta.data(),
                         grad.data(), 0, {}};
  const MoleculeView mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  Mp2Request req;
  req.level = level;
  req.allElectrons = !frozenCore;
  req.memoryModel = kIncoreModel;
  req.keptStore = kept;
  const std::int64_t n = b.get().nbf, o = n * (n + 1) / 2, words = 2000000;
  Step s{{}, std::vector<double>(o, 0.0), std::vector<double>(o, 0.0)};
  std::vector<double> work(words);
  const std::int32_t kind = mult > 1 ? 1 : 0;
  s.out = level == 2 ? mp2DensityStage(req, mol, b.get(), charge, mult, kind, result, work.data(), words,
                                       s.first.data(), s.second.data())
                     : mp2Stage(req, mol, b.get(), charge, mult, kind, result, work.data(), words);
  return s;
}

class HandedStorePsi4 : public ::testing::TestWithParam<Reference> {};

TEST_P(HandedStorePsi4, EnergiesAgreeWithPsi4) {
  const Reference& c = GetParam();
  const TestMolecule m = molecule(c.molecule);
  const Basis b = scf_test::basisFor(m, c.basis);
  const auto h = scfKeeping(m, b, c.charge, c.mult);
  ASSERT_EQ(h->scf.status, 0);
  ASSERT_TRUE(h->store.held());
  EXPECT_TRUE(h->store.mixed);
  const Step s = stepOn(m, b, c.charge, c.mult, c.frozenCore, h->scf, &h->store);
  ASSERT_EQ(s.out.status, 0);
  EXPECT_FALSE(h->store.mixed);
  EXPECT_NEAR(h->scf.energy, c.ehf, hfTolerance(c));
  EXPECT_NEAR(h->scf.energy + s.out.correlation, c.emp2, hfTolerance(c));
  EXPECT_NEAR(s.out.correlation, c.emp2 - c.ehf, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, HandedStorePsi4, ::testing::ValuesIn(kPsi4), caseName);

// The handed store gives what the store made again gives (energies, and the density step's
// corrections); a second step on it, already mixed back, gives the same again; and the MP2 reads
// that very store: doubled, it quadruples E2.
TEST(HandedStore, IsTheStoreTheMp2Reads) {
  struct Case {
    const char* molecule;
    const char* basis;
    std::int32_t mult;
    bool frozenCore;
  } cases[] = {{"water", "6-31G*", 1, true}, {"water", "6-311G**", 1, false}, {"hydroxyl", "6-31G*", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + " " + c.basis);
    const TestMolecule m = molecule(c.molecule);
    const Basis b = scf_test::basisFor(m, c.basis);
    auto h = scfKeeping(m, b, 0, c.mult);
    ASSERT_EQ(h->scf.status, 0);
    ASSERT_TRUE(h->store.held());
    const Step again = stepOn(m, b, 0, c.mult, c.frozenCore, h->scf, nullptr, 2);
    const Step handed = stepOn(m, b, 0, c.mult, c.frozenCore, h->scf, &h->store, 2);
    const Step twice = stepOn(m, b, 0, c.mult, c.frozenCore, h->scf, &h->store, 1);
    ASSERT_EQ(again.out.status, 0);
    ASSERT_EQ(handed.out.status, 0);
    ASSERT_EQ(twice.out.status, 0);
    EXPECT_LT(handed.out.correlation, -0.1);
    EXPECT_NEAR(handed.out.correlation, again.out.correlation, 1e-10);
    EXPECT_NEAR(twice.out.correlation, again.out.correlation, 1e-10);
    for (std::size_t k = 0; k < again.first.size(); ++k) {
      EXPECT_NEAR(handed.first[k], again.first[k], 1e-10) << k;
      EXPECT_NEAR(handed.second[k], again.second[k], 1e-10) << k;
    }
    auto doubled = scfKeeping(m, b, 0, c.mult);
    ASSERT_TRUE(doubled->store.held());
    double* x = doubled->store.data();
    const std::int64_t K = doubled->store.pairs();
    for (std::int64_t k = 0; k < K * (K + 1) / 2; ++k) x[k] *= 2.0;
    const Step d = stepOn(m, b, 0, c.mult, c.frozenCore, doubled->scf, &doubled->store);
    ASSERT_EQ(d.out.status, 0);
    EXPECT_NEAR(d.out.correlation, 4.0 * again.out.correlation, 1e-9);
  }
}

// The SCF keeps its store only when it holds every quartet: not a symmetry skeleton, nor any run
// but the in-core one; a run that keeps nothing drops what an earlier run kept. Where kept, the
// MP2 over it equals the MP2 over the store made again on the same orbitals.
TEST(HandedStore, KeptOnlyWhenEveryQuartetIsStored) {
  struct Case {
    const char* molecule;
    std::int32_t mult;
    bool symmetry, abelian;
    std::int32_t memoryModel;
    bool kept;
  } cases[] = {
      {"water", 1, false, false, kIncoreModel, true}, {"water", 1, true, false, kIncoreModel, false},
      {"water", 1, true, true, kIncoreModel, true},   {"ammonia", 1, true, true, kIncoreModel, true},
      {"water", 1, false, false, 1, false},           {"methylene", 3, true, true, kIncoreModel, true},
      {"water", 1, false, false, 2, false},
  };
  KeptStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + (c.symmetry ? (c.abelian ? " ABEL" : " group") : " C1") + " model " +
                 std::to_string(c.memoryModel));
    ScfSymmetry sym;
    const TestMolecule m = c.symmetry ? scf_test::symmetric(c.molecule, sym) : molecule(c.molecule);
    ASSERT_TRUE(!c.symmetry || sym.nops > 1);
    const Basis b = scf_test::basisFor(m, "6-31G*");
    scf_test::integralTables();
    scf_test::Options o(c.mult, 1e-9);
    o.abelian = c.abelian;
    const qv::chem::MoleculeSymmetry group = sym.view();
    ScfRun scf = runScf(qv::common::activeRun(), b.get(), m.view(c.symmetry ? &group : nullptr), 0, c.mult, o, 1, 4000000,
                        c.memoryModel, &store);
    ASSERT_EQ(scf.status, 0);
    EXPECT_EQ(store.held(), c.kept);
    if (!store.held()) continue;
    EXPECT_EQ(store.functions(), b.get().nbf);
    const Step again = stepOn(m, b, 0, c.mult, true, scf, nullptr);
    const Step handed = stepOn(m, b, 0, c.mult, true, scf, &store);
    ASSERT_EQ(handed.out.status, 0);
    EXPECT_LT(handed.out.correlation, -0.05);
    EXPECT_NEAR(handed.out.correlation, again.out.correlation, 1e-10);
  }
}

}  // namespace
