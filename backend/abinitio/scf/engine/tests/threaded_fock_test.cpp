// The threaded Fock build: any thread count gives the same SCF energy, the thread count follows
// OMP_NUM_THREADS, and further threads run only where the job memory holds their buffers.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "qv/scf/direct_fock.h"
#include "scf_test_support.h"

using qv::scf::ScfRun;
using qv::scf::ScfSymmetry;
using qv::scf::fockThreads;

using namespace qv;
using namespace qv::scf_test;

namespace {

// Sets OMP_NUM_THREADS for one scope and puts the previous value back.
class ThreadCount {
 public:
  explicit ThreadCount(const char* value) {
    if (const char* old = std::getenv("OMP_NUM_THREADS")) saved_ = old;
    if (value != nullptr) setenv("OMP_NUM_THREADS", value, 1);
    else unsetenv("OMP_NUM_THREADS");
  }
  ~ThreadCount() {
    if (saved_) setenv("OMP_NUM_THREADS", saved_->c_str(), 1);
    else unsetenv("OMP_NUM_THREADS");
  }
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;

 private:
  std::optional<std::string> saved_;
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
    for (const char* threads : {"1", "2", "4"}) {
      const ThreadCount scope(threads);
      Options o(c.mult, 1e-9);
      const ScfRun r = run(m, b, 0, c.mult, o, c.symmetry ? &sym : nullptr);
      ASSERT_EQ(r.status, 0) << c.molecule << " " << threads;
      EXPECT_NEAR(r.energy, c.own, c.tol) << c.molecule << " " << threads;
      // The slots and their reduction order do not depend on the thread count: same bits.
      if (std::string(threads) == "1") first = r.energy;
      else EXPECT_EQ(r.energy, first) << c.molecule << " " << c.basis << " threads " << threads;
    }
  }
}

TEST(ThreadedFockBuild, ThreadCountFollowsTheEnvironment) {
  const int cores = omp_get_num_procs();
  const struct {
    const char* value;
    int want;
  } cases[] = {{"3", 3}, {"1", 1}, {nullptr, cores}, {"", cores}, {"0", cores}, {"-2", cores}, {"many", cores}};
  for (const auto& c : cases) {
    const ThreadCount scope(c.value);
    EXPECT_EQ(fockThreads(), c.want) << (c.value != nullptr ? c.value : "unset");
  }
}

TEST(ThreadedFockBuild, FurtherThreadsOnlyWhereTheJobMemoryHoldsTheirBuffers) {
  // Each further thread takes lists and a buffer as large as the first's and four increments:
  // 21 classes of 100 records (3 words each) + 50000 buffer words + 4 x 2 x 1000 words.
  const ThreadCount scope("4");
  qv::scf::FockBuildBuffers buf;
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
