// Job memory limit from the preference and the engine rc files; basis size for a word budget;
// the allocator's plain paths (its failure paths end a process: see exit_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sched.h>
#include <unistd.h>

#include "qv/common/backend_run.h"
#include "qv/common/named_memory.h"
#include "qv/prefs/prefs.h"

using qv::common::fbzero;
using qv::common::grabWorkBlock;
using qv::common::integerPreference;
using qv::common::maxBasisFunctions;
using qv::common::maxbfnc;
using qv::common::memfree;
using qv::common::queryWorkBlock;
using qv::common::readJobMemoryLimit;
using qv::common::releaseWorkBlock;
using qv::common::zeroWords;

using namespace qv;

namespace {

namespace fs = std::filesystem;

// Points the preference store and HOME at a fresh directory named after the process id, so that
// readJobMemoryLimit finds what a test has written there and not the settings of the account that
// runs it. The rc files are plain files below the same root, written by writeFile, while the
// preference goes through setPreferenceMB.
class JobMemoryTest : public ::testing::Test {
 protected:
  fs::path root_;
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qv_jobmem_" + std::to_string(getpid()));
    fs::create_directories(root_ / "prefs");
    fs::create_directories(root_ / "home");
    setenv("QUORVEL_PREFS_DIR", (root_ / "prefs").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    unsetenv("KV");
    unsetenv("QUOR_KELVORC");
    // The cache is dropped after QUORVEL_PREFS_DIR has changed; values read under an earlier
    // directory would otherwise answer for this one.
    qv::prefs::resetCache();
  }
  void TearDown() override {
    unsetenv("QUORVEL_PREFS_DIR");
    unsetenv("KV");
    unsetenv("QUOR_KELVORC");
    qv::prefs::resetCache();
    fs::remove_all(root_);
  }
  // ASSERT_TRUE in a helper leaves the helper and not the calling test, so a failed synchronize is
  // reported while the test goes on.
  void setPreferenceMB(std::int64_t mb) {
    qv::prefs::setValue(qv::prefs::kSuiteDomain, "JobMaxMemoryMB", qv::prefs::Value(mb));
    ASSERT_TRUE(qv::prefs::synchronize(qv::prefs::kSuiteDomain));
  }
  void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary: it is closed at the end of the statement, so the text is on disk
    // before the next limit() call reads it.
    std::ofstream(p) << text;
  }
  // The default is passed by address, so a literal needs this copy. A null pointer can't be
  // expressed here and is tested by a direct call.
  static std::int32_t limit(std::int32_t d) { return readJobMemoryLimit(&d); }
};

// Without preference or rc file: the caller's own default, else the suite's (a quarter of the
// machine's memory).
TEST_F(JobMemoryTest, DefaultsWithoutPreferenceOrRcFile) {
  // The limit counts 8-byte words: 1048576 / 8 = 131072 words to a megabyte. The lower bound of 96
  // MB is thus 12582912 words.
  const std::int32_t suite = qv::prefs::defaultJobMemoryMB() * 131072;
  EXPECT_GE(suite, 96 * 131072);
  EXPECT_EQ(limit(0), suite);
  EXPECT_EQ(limit(5000000), 5000000);
  EXPECT_EQ(readJobMemoryLimit(nullptr), suite);
}

TEST_F(JobMemoryTest, PreferenceInMegabytes) {
  setPreferenceMB(512);
  EXPECT_EQ(integerPreference("JobMemory"), 512);
  // 512 * 131072 = 67108864 words.
  EXPECT_EQ(limit(0), 67108864);
  // 16384 MB is 2^31 words: the count stays at the largest 32-bit value instead of wrapping.
  setPreferenceMB(16384);
  EXPECT_EQ(limit(0), 2147483647);
  setPreferenceMB(-3);
  // A negative preference counts as none, so the caller's default of 7 words comes back unchanged.
  EXPECT_EQ(limit(7), 7);
}

TEST_F(JobMemoryTest, OtherKeys) {
  qv::prefs::setValue(qv::prefs::kSuiteDomain, "JobMaxDiskMB", qv::prefs::Value(std::int64_t{900}));
  qv::prefs::setValue(qv::prefs::kSuiteDomain, "Other", qv::prefs::Value(std::int64_t{12}));
  ASSERT_TRUE(qv::prefs::synchronize(qv::prefs::kSuiteDomain));
  // JobDisk is an alias for the stored key JobMaxDiskMB, as JobMemory is for JobMaxMemoryMB. A
  // name without an alias is looked up as it stands, and an absent key reads as 0.
  EXPECT_EQ(integerPreference("JobDisk"), 900);
  EXPECT_EQ(integerPreference("Other"), 12);
  EXPECT_EQ(integerPreference("Missing"), 0);
}

TEST_F(JobMemoryTest, RcFilesOverrideThePreferenceInOrder) {
  setPreferenceMB(512);
  // Of the three memory lines the one between $rem and $end counts, with its leading blank and in
  // lower case. Its number is already in words: 2000000 comes back without the factor 131072 that
  // the preference gets.
  writeFile(root_ / "kv/config/preferences", "memory 1\n$rem\n memory 2000000\n$end\nMEMORY 3\n");
  setenv("KV", (root_ / "kv").c_str(), 1);
  EXPECT_EQ(limit(0), 2000000);
  writeFile(root_ / "rc/kelvorc", "$rem\nbasis sto-3g\nMemory 3000000\n$end\n");
  // QUOR_KELVORC names the directory and not the file. The file under KV is still in place, so
  // 3000000 shows that this one is applied after it.
  setenv("QUOR_KELVORC", (root_ / "rc").c_str(), 1);
  EXPECT_EQ(limit(0), 3000000);
  // The user's own file comes last.
  writeFile(root_ / "home/.kelvorc", "$rem\nMEMORY 4000000\n$end\n");
  EXPECT_EQ(limit(0), 4000000);
}

TEST_F(JobMemoryTest, MemoryOutsideTheRemBlockIsIgnored) {
  // This rem block is present but has no memory line, so the numbers 11 and 12 around it must not
  // leak in and the suite's default stays.
  writeFile(root_ / "home/.quorvelrc/kelvorc", "MEMORY 11\n$rem\nexchange hf\n$end\nMEMORY 12\n");
  EXPECT_EQ(limit(0), qv::prefs::defaultJobMemoryMB() * 131072);
  writeFile(root_ / "home/.quorvelrc/kelvorc", "$rem\nMEMORY 55555\n$end\n");
  EXPECT_EQ(limit(0), 55555);
}

TEST(BasisForWords, Table) {
  struct Case { std::int32_t words; std::int32_t n; };
  // The pair 1594 and 1595 pins the exact word count at which a tenth function fits, and zero
  // words still give 9. The by-address and by-value entries must agree on each row.
  const Case cases[] = {{8192, 15}, {12582912, 99}, {1073741824, 201}, {0, 9}, {1595, 10}, {1594, 9}, {3159, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(maxBasisFunctions(&c.words), c.n) << c.words;
    EXPECT_EQ(maxbfnc(c.words), c.n) << c.words;
  }
}

TEST(NamedMemory, PlainPaths) {
  const std::int32_t zero = 0, ten = 10, fail = 1;
  // A request for zero words yields null and does not count as a failed allocation, even with the
  // fail flag set.
  EXPECT_EQ(grabWorkBlock(&zero, "QV TEST ", &fail, 8), nullptr);
  double* block = grabWorkBlock(&ten, "QV TEST ", &fail, 8);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 10; ++i) block[i] = 1.0;
  zeroWords(&ten, block);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(block[i], 0.0);
  // fbzero counts bytes where zeroWords counts 8-byte words: 16 bytes from block + 1 clear
  // block[1] and block[2].
  const std::int32_t bytes = 16;
  block[2] = 5.0;
  block[1] = 5.0;
  fbzero(&bytes, block + 1);
  EXPECT_EQ(block[1], 0.0);
  EXPECT_EQ(block[2], 0.0);
  double* again = block;
  EXPECT_EQ(memfree(&block, "QV TEST "), 0);
  EXPECT_EQ(block, again);  // the variable keeps its value
  double* other = grabWorkBlock(&ten, "QV TEST ", &fail, 8);
  // The second argument may be a number in place of the name.
  EXPECT_EQ(memfree(&other, 80), 0);
  double* none = nullptr;
  EXPECT_EQ(releaseWorkBlock(&none), 0);
  EXPECT_EQ(releaseWorkBlock(nullptr), 0);
  EXPECT_EQ(queryWorkBlock("QV"), 0);
}

// The run's threads: OMP_NUM_THREADS when it is a count, else every core the process may run on; a
// started run keeps the count it resolved first, and a count given to the run holds.
TEST(RunThreads, FromTheEnvironmentOnce) {
  const char* kept = std::getenv("OMP_NUM_THREADS");
  // The text is copied because a later setenv may invalidate the pointer from getenv; kept is
  // afterwards used just to tell unset from empty.
  const std::string before = kept != nullptr ? kept : "";
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const std::int32_t all = CPU_COUNT(&allowed);
  struct Case {
    const char* value;
    std::int32_t threads;
  };
  // 4096 is the largest count accepted. One more, zero, a negative number, trailing letters, an
  // empty value and an unset variable fall back to the cores in the affinity mask, which can be
  // fewer than the machine has.
  for (const Case& c : {Case{"3", 3}, Case{"4096", 4096}, Case{"4097", all}, Case{"0", all}, Case{"-2", all},
                        Case{"2x", all}, Case{"many", all}, Case{"", all}, Case{nullptr, all}}) {
    if (c.value != nullptr) setenv("OMP_NUM_THREADS", c.value, 1);
    else unsetenv("OMP_NUM_THREADS");
    // A new run for each case, as a started run would hold on to its first count.
    qv::common::BackendRun run;
    EXPECT_EQ(run.threads(), c.threads) << (c.value != nullptr ? c.value : "unset");
  }
  qv::common::BackendRun started;
  started.resources.started = true;
  setenv("OMP_NUM_THREADS", "2", 1);
  // This first call fixes the count at 2; the change to 5 below comes too late for this run.
  EXPECT_EQ(started.threads(), 2);
  setenv("OMP_NUM_THREADS", "5", 1);
  EXPECT_EQ(started.threads(), 2);
  for (const bool isStarted : {false, true}) {
    qv::common::BackendRun given;
    given.resources.started = isStarted;
    // The variable still says 5 here, so 3 can come from nowhere but the run itself.
    given.resources.threads = 3;
    EXPECT_EQ(given.threads(), 3);
  }
  if (kept != nullptr) setenv("OMP_NUM_THREADS", before.c_str(), 1);
  else unsetenv("OMP_NUM_THREADS");
}

}  // namespace
