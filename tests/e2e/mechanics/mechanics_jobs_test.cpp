// qv_mechanics on job directories: the exit status, the reason in ret_code and the output for
// decks it must refuse, and for a run in an installation without force-field parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

struct MechJob {
  JobDir dir;
  RunResult result;
  std::string output, retCode;
};

MechJob runMechanics(const std::string& name) {
  MechJob job{makeJobDir(fs::path("tests/e2e/mechanics") / (name + ".qmol_Fld")), {}, {}, {}};
  RunOptions options;
  options.args = {(job.dir.path / "input").string()};
  const std::string home = job.dir.root.path().string();
  options.env = {{"HOME", home}, {"QUORVEL_PREFS_DIR", home + "/prefs"}, {"XDG_CONFIG_HOME", home + "/config"}};
  options.timeout = std::chrono::seconds(60);
  job.result = run(backendPath("qv_mechanics"), options);
  if (fs::exists(job.dir.path / "output")) job.output = readFile(job.dir.path / "output");
  if (fs::exists(job.dir.path / "ret_code")) job.retCode = readFile(job.dir.path / "ret_code");
  return job;
}

struct Case {
  const char* job;
  int status;
  const char* reason;
  const char* printed;
};

TEST(MechanicsJob, EndsWithTheStatusAndReasonOfItsFailure) {
  const Case cases[] = {
      {"no_deck", 1, "Bad input file, see output.", "Unable to open input file"},
      {"no_multiplicity", 1, "Bad input file, see output.", "Missing multiplicity line\n"},
      {"unknown_keyword", 4, "Invalid option, see output file.", "Invalid QUORVEL Mechanics option: NOSUCHKEY"},
      // No force-field parameters are installed yet: the run says so and fails.
      {"water", 6, "Bad paramater file, check installation.", "QUORVEL KESTRIN MECHANICS PROGRAM: MAC/P4"},
  };
  for (const auto& c : cases) {
    MechJob job = runMechanics(c.job);
    ASSERT_TRUE(job.result.started) << c.job;
    ASSERT_TRUE(job.result.exited) << c.job;
    EXPECT_EQ(job.result.exitStatus, c.status) << c.job << "\n" << job.output << job.result.out;
    const std::string all = job.output + job.result.out;
    EXPECT_NE(all.find(c.printed), std::string::npos) << c.job << "\n" << all;
    EXPECT_NE(all.find(std::string("  Reason for exit: ") + c.reason), std::string::npos) << c.job << "\n" << all;
    char first[64];
    std::snprintf(first, sizeof first, " %4d 0 161 qv_mechanics\n", c.status);
    EXPECT_EQ(job.retCode.substr(0, std::strlen(first)), first) << c.job << "\n" << job.retCode;
    if (c.status == 6) {
      // The failed run still leaves its archive, marked as not final, and no temporary.
      const std::string archive = readFile(job.dir.path / "archive");
      EXPECT_NE(archive.find("   3   0   0   0   0   1   0  -1 MECH"), std::string::npos) << archive;
      EXPECT_EQ(archive.find("GEOMETRY2"), std::string::npos);
      EXPECT_FALSE(fs::exists(job.dir.path / "archive.tmp"));
    }
  }
}

}  // namespace
