// Two programs writing one domain at once, while a third keeps reading the file.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "plist_xml.h"
#include "prefs_test_dir.h"

extern char** environ;

namespace qv::prefs {
namespace {

using testing::PrefsDirTest;

pid_t startWriter(const std::string& name, int rounds) {
  std::string program = QV_PREFS_TEST_WRITER;
  std::string count = std::to_string(rounds);
  char* argv[] = {program.data(), const_cast<char*>(name.c_str()), count.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Reaps the writer if it has ended; `status` then holds its wait status.
bool ended(pid_t pid, int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; }

bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST_F(PrefsDirTest, ConcurrentWritersNeverBreakTheFileAndEachKeepsItsLastValues) {
  constexpr int kRounds = 150;
  // A value written before the race, which neither writer touches.
  setValue(kSuiteDomain, "JobMaxMemoryMB", std::int32_t{512});
  ASSERT_TRUE(synchronize(kSuiteDomain));
  const std::string path = domainPath(kSuiteDomain);

  pid_t a = startWriter("A", kRounds);
  pid_t b = startWriter("B", kRounds);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);

  int reads = 0, broken = 0, missing = 0;
  int aStatus = -1, bStatus = -1;
  bool aDone = false, bDone = false;
  // Read the file as a third program would, until both writers have ended.
  for (;;) {
    aDone = aDone || ended(a, aStatus);
    bDone = bDone || ended(b, bStatus);
    if (aDone && bDone) break;
    if (!std::filesystem::exists(path)) {
      ++missing;
      continue;
    }
    auto content = detail::readPlist(slurp(path));
    ++reads;
    if (!content || !content->count("JobMaxMemoryMB")) ++broken;
  }
  EXPECT_TRUE(exitedWell(aStatus));
  EXPECT_TRUE(exitedWell(bStatus));
  EXPECT_EQ(broken, 0) << "of " << reads << " reads";
  EXPECT_EQ(missing, 0);

  resetCache();
  EXPECT_EQ(getInteger(kSuiteDomain, "JobMaxMemoryMB"), 512);
  EXPECT_EQ(getInteger(kSuiteDomain, "own.A"), kRounds - 1);
  EXPECT_EQ(getInteger(kSuiteDomain, "own.B"), kRounds - 1);
  const auto all = keys(kSuiteDomain);
  for (const char* writer : {"A", "B"})
    for (int i = 0; i < kRounds; ++i) {
      std::string k = writer + std::string(".") + std::to_string(i);
      EXPECT_TRUE(std::binary_search(all.begin(), all.end(), k)) << k << " was lost";
    }
  auto shared = getString(kSuiteDomain, "shared");
  const std::string last = ":" + std::to_string(kRounds - 1);
  EXPECT_TRUE(shared == "A" + last || shared == "B" + last) << shared.value_or("(absent)");
}

}  // namespace
}  // namespace qv::prefs
