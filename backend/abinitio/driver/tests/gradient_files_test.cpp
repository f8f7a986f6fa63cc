// The gradient files of a gradient job: KVGRAD records, the JBGRAD text, and a JBGRAD left from
// an earlier job.
#include "gradient_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "job_dir_fixture.h"

using qv::driver::writeGradientFiles;

namespace {

namespace fs = std::filesystem;

// Runs writeGradientFiles in a fresh job directory and compares the files it leaves, byte for
// byte, with what two atoms should give. The stop case runs in a child process, so its outcome is
// judged from the exit code and from the files the parent finds afterwards.
class GradientFiles : public JobDirTest {
 protected:
  std::string slurp(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

const double kGradient[] = {0.0125, -0.5, 1.0e-3, -0.0125, 0.5, -1.0e-3};

TEST_F(GradientFiles, DirectRecordsPerAtomAndTheTextFile) {
  writeGradientFiles(2, kGradient, -76.5);
  const std::string kv = slurp("grads.xyz");
  // 2 atoms x 3 components x 8 bytes = 48, which leaves no room for a header or record marks.
  ASSERT_EQ(kv.size(), 48u);
  std::vector<double> back(6);
  std::memcpy(back.data(), kv.data(), 48);
  EXPECT_EQ(back, std::vector<double>(kGradient, kGradient + 6));
  EXPECT_EQ(slurp("GRADqv"),
            "$energy\n"
            "            -76.50000000000000\n"
            "$gradient\n"
            "              0.01250000000000   -0.50000000000000    0.00100000000000\n"
            "             -0.01250000000000    0.50000000000000   -0.00100000000000\n"
            "$end\n");
}

TEST_F(GradientFiles, TextFileLeftFromAnEarlierJobStopsTheJob) {
  { std::ofstream(dir_ / "GRADqv") << "old\n"; }
  EXPECT_EXIT(writeGradientFiles(2, kGradient, 0.0), ::testing::ExitedWithCode(1), "");
  std::ifstream ret(dir_ / "ret_code");
  std::string first, reason;
  std::getline(ret, first);
  // The reason stands on the second line of ret_code, so the first is read only to get past it.
  std::getline(ret, reason);
  EXPECT_EQ(reason, "Internal file error");
  EXPECT_EQ(slurp("GRADqv"), "old\n");
  // The leftover text file must stop the job with no direct-access file left behind either.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "grads.xyz"));
}

}  // namespace
