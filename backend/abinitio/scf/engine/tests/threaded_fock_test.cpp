// The threaded Fock build: any thread count of the run gives the same SCF energy, and further
// threads run only where the job memory holds their buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "qv/scf/direct_fock.h"
#include "scf_test_support.h"

using qv::scf::ScfRun;
using qv::scf::ScfSymmetry;

using namespace qv;
using namespace qv::scf_test;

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

struct Case {
  const char* molecule;
  const char* basis;
  int mult;
  bool symmetry;  // skeleton build over the point group
  double own;     // our energy without symmetry, from psi4_scf_energies.inc
  double tol;     // the skeleton build converges to a slightly different density (5e-8)
};

// RHF with D shells, UHF, and the symmetry skeleton: every contraction of the build.
const Case kCases[] = {
    {"ethylene", "6-31G*", 1, false, -78.030735233596, 1e-8},
    {"methylene", "6-31G**", 3, false, -38.925208796974, 1e-8},
    {"ethylene", "6-31G*", 1, true, -78.030735233596, 5e-8},
};

TEST(ThreadedFockBuild, SameEnergyOnOneTwoAndFourThreads) {
  for (const Case& c : kCases) {
    ScfSymmetry sym;
    const TestMolecule m = c.symmetry ? symmetric(c.molecule, sym) : molecule(c.molecule);
    const Basis b = basisFor(m, c.basis);
    double first = 0.0;
    for (const int threads : {1, 2, 4}) {
      const ThreadCount scope(threads);
      Options o(c.mult, 1e-9);
      const ScfRun r = run(m, b, 0, c.mult, o, c.symmetry ? &sym : nullptr);
      ASSERT_EQ(r.status, 0) << c.molecule << " " << threads;
      EXPECT_NEAR(r.energy, c.own, c.tol) << c.molecule << " " << threads;
      // The slots and their reduction order do not depend on the thread count: same bits.
      if (threads == 1) first = r.energy;
      else EXPECT_EQ(r.energy, first) << c.molecule << " " << c.basis << " threads " << threads;
    }
  }
}

TEST(ThreadedFockBuild, FurtherThreadsOnlyWhereTheJobMemoryHoldsTheirBuffers) {
  // Each further thread takes lists and a buffer as large as the first's and four increments:
  // 21 classes of 100 records (3 words each) + 50000 buffer words + 4 x 2 x 1000 words.
  qv::scf::FockBuildBuffers buf;
  buf.threads = 4;
  buf.maxq = 100;
  buf.capacity = 50000;
  const std::int64_t each = 21 * 100 * 3 + 50000 + 4 * 2 * 1000;
  const struct {
    std::int64_t words;
    int threads;
  } cases[] = {{-1, 4}, {0, 1}, {each - 1, 1}, {each, 2}, {3 * each - 1, 3}, {3 * each, 4}, {100 * each, 4}};
  for (const auto& c : cases) {
    buf.teamWords = c.words;
    EXPECT_EQ(qv::scf::fockTeam(buf, 21, 2, 1000), c.threads) << c.words << " words";
  }
}

}  // namespace
