// The direct MP2 on the job's threads: the half-transformed arrays, the integral store, the energy
// pass's contractions and the energies have the same bits on one thread as on three or four.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mp2_frame.h"
#include "mp2_test_support.h"
#include "qv/common/signals.h"
#include "qv/eri/shell_tables.h"

using qv::chem::MoleculeView;
using qv::mp2::CartesianTables;
using qv::mp2::cartesianTables;
using qv::mp2::HalfTransformed;
using qv::mp2::Mp2Basis;
using qv::mp2::Mp2Frame;

using namespace qv;
using namespace qv::mp2_test;

namespace {

// The active run for one scope: a copy of the one before it, on the given threads.
class ThreadCount {
 public:
  explicit ThreadCount(int threads) : run_(qv::common::activeRun()), active_(run_) { run_.resources.threads = threads; }
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;

 private:
  qv::common::BackendRun run_;
  qv::common::ActiveRun active_;
};

constexpr int kThreadCounts[] = {3, 4};

// The first element where two arrays differ in their bits (-1 when none does).
std::int64_t firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return static_cast<std::int64_t>(i);
  return -1;
}

std::int64_t nonzeros(const std::vector<double>& a) {
  std::int64_t n = 0;
  for (double v : a) n += v != 0.0;
  return n;
}

// One array of a pass: its orbitals and rows (muCount 0: all) and the seed of its coefficients.
struct ArrayCase {
  std::int32_t first, slots, muFirst, muCount;
  unsigned seed;
};

struct PassCase {
  const char* molecule;
  const char* basis;
  std::int32_t nbat;
  std::vector<ArrayCase> arrays;
};

// The arrays one integral pass fills, on `threads` threads, from coefficients of fixed seeds.
std::vector<std::vector<double>> passArrays(const PassCase& c, int threads) {
  const TestMolecule m = molecule(c.molecule);
  const Basis b = scf_test::basisFor(m, c.basis);
  const MoleculeView mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  const CartesianTables t = cartesianTables(mol, b.get());
  const Mp2Basis mb = t.basis(b.get(), m.xyz.data());
  const std::int64_t nc = t.ncart, npair = nc * (nc + 1) / 2;
  std::vector<std::vector<double>> X, C;
  std::vector<HalfTransformed> h;
  for (const ArrayCase& a : c.arrays) {
    std::mt19937 gen(a.seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    C.emplace_back(nc * nc);
    for (double& v : C.back()) v = u(gen);
    const std::int64_t rows = a.muCount > 0 ? a.muCount : nc;
    X.emplace_back(static_cast<std::size_t>(a.slots * rows * npair), 0.0);
  }
  for (std::size_t s = 0; s < c.arrays.size(); ++s) {
    const ArrayCase& a = c.arrays[s];
    h.push_back({X[s].data(), C[s].data(), a.first, a.slots, a.muFirst, a.muCount});
  }
  std::vector<double> work(400000);
  Mp2Frame frame(mb, static_cast<std::int64_t>(work.size()), work.data(), threads);
  frame.schwarzBounds();
  frame.planPasses(1);
  frame.integralPass(c.nbat, h.data(), static_cast<int>(h.size()));
  return X;
}

TEST(ThreadedMp2, HalfTransformedArraysHaveTheSameBitsOnAnyThreadCount) {
  // Glycine 6-31G* (10 atoms, 85 Cartesian functions, D shells): whole arrays, rows in parts
  // that start and end inside shells, and two arrays of their own orbitals and rows in one pass.
  const PassCase cases[] = {
      {"glycine", "6-31G*", 3, {{4, 3, 1, 0, 11}}},
      {"glycine", "6-31G*", 2, {{7, 2, 17, 23, 12}}},
      {"glycine", "6-31G*", 3, {{2, 2, 1, 0, 13}, {4, 1, 40, 30, 14}}},
      {"glycine", "6-31G", 4, {{1, 4, 30, 1, 15}}},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.basis << " " << c.arrays.size() << " arrays, rows from "
                                    << c.arrays.back().muFirst);
    const auto one = passArrays(c, 1);
    // Far pairs give nothing: an array of few rows is mostly zero.
    for (const auto& x : one) ASSERT_GT(nonzeros(x), static_cast<std::int64_t>(x.size() / 8));
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(threads);
      const auto many = passArrays(c, threads);
      ASSERT_EQ(many.size(), one.size());
      for (std::size_t s = 0; s < one.size(); ++s)
        EXPECT_EQ(firstDifference(one[s], many[s]), -1) << "array " << s;
    }
  }
}

TEST(ThreadedMp2, IntegralStoreHasTheSameBitsOnAnyThreadCount) {
  // Glycine 6-31G (55 Cartesian functions) with work for a few functions a pass.
  const TestMolecule m = molecule("glycine");
  const Basis b = scf_test::basisFor(m, "6-31G");
  const MoleculeView mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  const CartesianTables t = cartesianTables(mol, b.get());
  const Mp2Basis mb = t.basis(b.get(), m.xyz.data());
  const std::int64_t o = static_cast<std::int64_t>(t.ncart) * (t.ncart + 1) / 2;
  auto store = [&](int threads) {
    std::vector<double> s(static_cast<std::size_t>(o * (o + 1) / 2), 0.0);
    std::vector<double> work(400000);
    integralStore(mb, work.data(), static_cast<std::int64_t>(work.size()), s.data(), threads);
    return s;
  };
  const std::vector<double> one = store(1);
  // Far pairs are screened out: most of the store stays zero.
  ASSERT_GT(nonzeros(one), 10 * o);
  for (int threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(firstDifference(one, store(threads)), -1);
  }
}

TEST(ThreadedMp2, VirtualContractionsHaveTheSameBitsOnAnyThreadCount) {
  // Each thread owns some columns of B and the V of their pairs: every element must still get its
  // sums in the serial order, and every word must be written (the arrays start as NaN). Columns
  // shared among the threads unevenly, one column each (5 functions), and V alone.
  struct Case {
    std::int32_t nc, nbat, nvirt;
    bool withB;
  } cases[] = {{23, 1, 1, true}, {23, 3, 4, true}, {23, 3, 4, false}, {5, 2, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nc << " functions, " << c.nbat << " slots, " << c.nvirt
                                    << " virtuals" << (c.withB ? "" : ", V alone"));
    const std::int64_t nc = c.nc, np = nc * (nc + 1) / 2;
    std::vector<std::int64_t> pairMap(nc * nc);
    eri::trindx(c.nc, pairMap.data());
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> X(static_cast<std::size_t>(c.nbat * nc * np)),
        C(static_cast<std::size_t>(nc * c.nvirt));
    for (double& x : X) x = u(gen);
    // Zero coefficients take the path that passes a column over.
    for (std::size_t t = 0; t < C.size(); ++t) C[t] = t % 5 == 2 ? 0.0 : u(gen);
    auto contract = [&](int threads) {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      std::vector<double> V(static_cast<std::size_t>(c.nvirt * c.nbat * np), nan);
      std::vector<double> B(c.withB ? static_cast<std::size_t>(c.nvirt * c.nbat * nc * nc) : 0, nan);
      mp2::virtualContractions(X.data(), c.nbat, c.nc, static_cast<std::int32_t>(np), pairMap.data(),
                               C.data(), V.data(), c.withB ? B.data() : nullptr, c.nvirt, threads);
      return std::pair{V, B};
    };
    const auto one = contract(1);
    for (const auto* a : {&one.first, &one.second})
      ASSERT_TRUE(std::none_of(a->begin(), a->end(), [](double v) { return std::isnan(v); }));
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(threads);
      const auto many = contract(threads);
      EXPECT_EQ(firstDifference(one.first, many.first), -1) << "V";
      EXPECT_EQ(firstDifference(one.second, many.second), -1) << "B";
    }
  }
}

TEST(ThreadedMp2, EnergiesHaveTheSameBitsOnAnyThreadCount) {
  // Glycine 6-31G: 55 Cartesian functions, 15 correlated and 35 virtual orbitals, all 15 a pass
  // under the default byte limit; nitrogen dioxide 6-31G*, all electrons: 45 functions (D shells),
  // all 11 beta orbitals a pass. The energy pass takes one sum per virtual and slot (per pair in the
  // rows in parts) whatever the threads, as many threads as its scratch fits.
  const std::int64_t slice = 8 * Mp2Frame::sliceWords(55);
  struct Case {
    const char* what;
    Mp2Case run;
  };
  Case cases[] = {
      {"closed shell, whole arrays", {"glycine", "6-31G", 0, 1, true}},
      {"closed shell, rows in parts", {"glycine", "6-31G", 0, 1, true, slice / 2}},
      {"closed shell, rows in parts from the work", {"glycine", "6-31G", 0, 1, true, slice / 2}},
      {"closed shell, work for one thread's energy scratch", {"glycine", "6-31G", 0, 1, true}},
      {"open shell", {"nitrogen_dioxide", "6-31G*", 0, 2, false}},
      {"open shell, work for one thread's energy scratch", {"nitrogen_dioxide", "6-31G*", 0, 2, false}},
      {"open shell, two orbitals a pass", {"glycine", "6-31G", 0, 1, true, 4 * slice}},
  };
  // No whole array fits the work, and no block beside it: W and the rows share the work.
  cases[2].run.arraysInWork = true;
  cases[2].run.words = 100000;
  cases[2].run.jobMemoryWords = cases[2].run.words;
  // The least work the arrays of a pass leave room for: one thread's scratch beside one virtual's
  // V and B, so further threads must be turned down rather than stop the job.
  cases[3].run.words = Mp2Frame::listWord(0) + Mp2Frame::energyWords(55, 15, 2);
  cases[5].run.words = Mp2Frame::listWord(2) + Mp2Frame::energyWords(45, 11, 3);
  cases[6].run.scfKind = 1;  // the closed shell's orbitals through the open-shell driver
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&](int threads) {
      const ThreadCount team(threads);
      Mp2Run r;
      const scf_test::Printed out = scf_test::printedBy([&] { r = runMp2(c.run); });
      EXPECT_EQ(out.stopStatus, -1);
      return r;
    };
    const Mp2Run one = run(1);
    ASSERT_EQ(one.mp2.status, 0);
    ASSERT_LT(one.mp2.correlation, -0.05);
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(threads);
      const Mp2Run many = run(threads);
      ASSERT_EQ(many.mp2.status, 0);
      EXPECT_EQ(many.scf.energy, one.scf.energy);
      EXPECT_EQ(many.mp2.correlation, one.mp2.correlation);
    }
  }
}

}  // namespace

// A termination request ends the step at its next integral pass with status 14, as the SCF's
// cycles do: a drug-sized MP2 step is an hour of passes, and SIGTERM went unseen through all of it.
TEST(ThreadedMp2DeathTest, ATerminationRequestEndsThePassWithStatus14) {
  GTEST_FLAG_SET(death_test_style, "fast");  // forked as is: the child makes no folder of its own
  const PassCase c{"glycine", "6-31G", 2, {{1, 2, 1, 0, 21}}};
  // The exit writes its return code where the job runs: a folder of its own, removed after.
  char dir[] = "/tmp/qv-mp2-stop.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  EXPECT_EXIT(
      {
        if (::chdir(dir) != 0) std::_Exit(99);
        qv::common::onSigterm(SIGTERM);
        passArrays(c, 1);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(14), "");
  std::filesystem::remove_all(dir);
}
