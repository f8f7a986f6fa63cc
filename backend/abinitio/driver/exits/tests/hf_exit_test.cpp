// The ab initio exits: exit status, printed reason and run times, return-code file with program
// code 163, the CPU-time record of the property archive, and the stops they are installed as.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qv/common/backend_run.h"
#include "qv/exits/hf_exit.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"

using qv::common::jobStop;
using qv::exits::hfexit;
using qv::exits::hfexitm;
using qv::exits::hfexits;
using qv::exits::hfStatusText;
using qv::exits::hfstopc;
using qv::exits::installHfExits;
using qv::exits::stopAbinitioJob;

using namespace qv;

namespace fs = std::filesystem;

namespace {

// The death tests match their patterns against the child's stderr, so the job's output has to be
// sent there to be seen.
void toStderr(const char* text) { std::fputs(text, stderr); }

// The text as a death-test pattern.
std::string lit(const std::string& text) {
  std::string r;
  for (char c : text) {
    // Reason texts hold pattern characters: unescaped, the parentheses in "(see output file for
    // details)" would form a group and the literal text would not match.
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) r += '\\';
    r += c;
  }
  return r;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own job directory and active run. The exits end a forked child, so the
// parent learns of them through the exit status, the child's stderr and the files left in the
// directory; changes to the reason buffer die with the child.
class HfExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forked children (the default style) write into this test's job directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    // mkdtemp writes the generated name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/qv_hfexit_XXXXXX";
    dir_ = mkdtemp(tmpl);
    qv::common::makeActive(run_);
    std::snprintf(run_.paths.jobDirectory, sizeof run_.paths.jobDirectory, "%s/", dir_.c_str());
    run_.paths.fileNameMode = 0;
    // This name comes back in the first line of the return-code file, which the tests compare in
    // full.
    std::strcpy(run_.program.executableName, "qv_abinitio");
    run_.output.sink = &toStderr;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string returnFile() const { return slurp(fs::path(dir_) / "ret_code"); }
  fs::path dir_;
  qv::common::BackendRun run_;
};

// Status 0 is answered before the table is searched; 2 and 13 have no entry and fall through to
// the general text.
TEST_F(HfExitTest, StatusTableGivesTheReasonOfEachStatus) {
  const struct {
    int status;
    const char* reason;
  } cases[] = {{0, "Successful completion"},
               {1, "No error text returned (see output file for details)"},
               {9, "Insufficient memory available"},
               {2, "Error Occurred, see output for details"},
               {13, "Error Occurred, see output for details"},
               {14, "Stopped on request"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(hfStatusText(c.status), c.reason) << c.status;
    const std::int32_t s = c.status;
    // No stage has set a failure reason or completion note here, so the table's text is what gets
    // printed. The pattern also requires the run times to follow the reason directly.
    EXPECT_EXIT(stopAbinitioJob(&s), ::testing::ExitedWithCode(c.status),
                lit(std::string("  Reason for exit: ") + c.reason + "\n  HF Program CPU Time : "));
    char first[64];
    std::snprintf(first, sizeof first, " %4d 0 163 qv_abinitio\n", c.status);
    EXPECT_EQ(returnFile(), std::string(first) + c.reason + "\n") << c.status;
  }
}

// Every call runs in a fresh child, so a reason set by one case never reaches the next.
TEST_F(HfExitTest, ReasonTextFollowsTheLengthRules) {
  EXPECT_EXIT(hfexit(3, "abcdef", 3), ::testing::ExitedWithCode(3), "Reason for exit: abc\n");
  EXPECT_EXIT(hfexit(3, "whole text", -1), ::testing::ExitedWithCode(3), "Reason for exit: whole text\n");
  // No text (or length 0) keeps the buffer, which holds its start text.
  EXPECT_EXIT(hfexit(4, "ignored", 0), ::testing::ExitedWithCode(4), "Reason for exit: No Message Returned\n");
  EXPECT_EXIT(hfexit(4, nullptr, 5), ::testing::ExitedWithCode(4), "Reason for exit: No Message Returned\n");
  const std::string longText(300, 'x');
  EXPECT_EXIT(hfexit(5, longText.c_str(), -1), ::testing::ExitedWithCode(5), "");
  // The buffer has 256 bytes with its closing NUL, so 300 characters are cut to 255.
  EXPECT_EQ(returnFile(), "    5 0 163 qv_abinitio\n" + std::string(255, 'x') + "\n");
  const std::int32_t s = 6;
  EXPECT_EXIT(hfexits(&s, "via hfexits", -1), ::testing::ExitedWithCode(6), "Reason for exit: via hfexits\n");
  EXPECT_EXIT(hfexitm(&s, "via hfexitm", -1), ::testing::ExitedWithCode(6), "Reason for exit: via hfexitm\n");
}

TEST_F(HfExitTest, CpuTimeRecordIsReplacedNotAppended) {
  const fs::path prop = fs::path(dir_) / "proparc";
  // With no archive in the directory yet, the exit creates one, starting with the two header
  // lines.
  EXPECT_EXIT(hfstopc(0), ::testing::ExitedWithCode(0), "");
  std::string first = slurp(prop);
  EXPECT_EQ(first.rfind(" Quorvel Properties Archive 117\n    \n PROP VALUE BE_TIME_HF_MIN = ", 0), 0u) << first;
  {
    // Another record placed after the time record: the next exit must drop the old time line, keep
    // this one and add its own time at the end.
    std::ofstream out(prop, std::ios::app);
    out << "PROP VALUE ENERGY = -76.00000000 \n";
  }
  EXPECT_EXIT(hfstopc(0), ::testing::ExitedWithCode(0), "");
  const std::string second = slurp(prop);
  std::size_t records = 0;
  for (std::size_t p = second.find("BE_TIME_HF_MIN"); p != std::string::npos; p = second.find("BE_TIME_HF_MIN", p + 1))
    ++records;
  EXPECT_EQ(records, 1u) << second;
  EXPECT_NE(second.find("PROP VALUE ENERGY = -76.00000000 \n"), std::string::npos);
  EXPECT_EQ(second.rfind(" Quorvel Properties Archive 117\n    \n", 0), 0u);
  const std::size_t at = second.find(" PROP VALUE BE_TIME_HF_MIN = ");
  ASSERT_NE(at, std::string::npos);
  // Also proves that the time record is the last line, since nothing may follow its newline.
  EXPECT_EQ(second.size() - at, std::strlen(" PROP VALUE BE_TIME_HF_MIN = ") + 9 + 1);  // %9.3f and newline
}

TEST_F(HfExitTest, InstalledExitsEndTheStopsOfTheOtherLayers) {
  // Must come before the stops: the children inherit the installed handler through the fork.
  installHfExits(run_);
  // Without a text the handler takes the table's reason, as 9 has a specific one; a text passed
  // along, as in the next case, replaces it.
  EXPECT_EXIT(jobStop(9), ::testing::ExitedWithCode(9), "Reason for exit: Insufficient memory available\n");
  EXPECT_EXIT(jobStop(1, "Cannot find basis in previous archive"), ::testing::ExitedWithCode(1),
              "Reason for exit: Cannot find basis in previous archive\n");
  EXPECT_EQ(returnFile(), "    1 0 163 qv_abinitio\nCannot find basis in previous archive\n");
  // Status 3 has only the general text, which would give way to a message printed just before;
  // none was, so it stays.
  EXPECT_EXIT(jobStop(3), ::testing::ExitedWithCode(3), "Reason for exit: Error Occurred, see output for details\n");
  EXPECT_EXIT(jobStop(1, "basis reason"), ::testing::ExitedWithCode(1), "Reason for exit: basis reason\n");
}

}  // namespace
