// Message output: the printf entry and its sinks, fixed-width texts, the channel-6 sink.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qv/fortio/fortio.h"
#include "qv/common/messages.h"
#include "qv/testing/job_capture.h"

using qv::common::fortbuf;
using qv::common::fortputs;
using qv::common::isQVOutputSet;
using qv::common::jobPrintf;
using qv::common::OutputCB;
using qv::common::printFixedDouble;
using qv::common::printFixedInt;
using qv::common::printFixedLine;
using qv::common::printFixedText;
using qv::common::printToStdout;
using qv::common::useFortOutput;
using qv::common::WFGenericStdout;

using namespace qv;

namespace {

// Refers to the one buffer that appendMessage fills, so clearing it here empties what the sink has
// collected.
std::string& gCaptured = qvtest::capturedMessages();
constexpr OutputCB capture = &qvtest::appendMessage;

// Captures the messages of the active run in memory, where the tests compare them character by
// character. The sink belongs to the run and outlives a test, so TearDown puts standard output
// back.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCaptured.clear();
    qv::common::activeRun().output.sink = capture;
  }
  void TearDown() override { qv::common::activeRun().output.sink = &printToStdout; }
};

TEST_F(MessagesTest, PrintfCutsAt2045AndReturnsFullLength) {
  std::string big(3000, 'x');
  // As with printf, the result is the length of the full text, 3000, although the sink receives
  // 2045 characters. A caller can't tell from it how much was printed.
  EXPECT_EQ(jobPrintf("%s", big.c_str()), 3000);
  EXPECT_EQ(gCaptured.size(), 2045u);
}

TEST_F(MessagesTest, NoSinkDropsMessages) {
  qv::common::activeRun().output.sink = nullptr;
  EXPECT_EQ(isQVOutputSet(), 0);
  // The length is returned even when there is no sink, so 4 does not mean that the text went
  // anywhere.
  EXPECT_EQ(jobPrintf("lost"), 4);
  qv::common::activeRun().output.sink = capture;
  EXPECT_EQ(isQVOutputSet(), 1);
  // Messages sent without a sink are dropped, not held back: nothing appears once a sink is set
  // again.
  EXPECT_EQ(gCaptured, "");
  EXPECT_EQ(std::string(WFGenericStdout("x")), "x");
  EXPECT_EQ(gCaptured, "x");
}

TEST_F(MessagesTest, FixedWidthTexts) {
  struct Case {
    const char* what;
    void (*print)(const char*, std::int32_t);
    std::string text;
    std::string expected;
  };
  // printFixedLine ends its text with a newline and printFixedText does not. "A" with seven blanks
  // keeps one blank, whereas "word" with four loses them all. The literal with the control
  // character is split in two because a hex escape would otherwise take in the letters c and d
  // that follow; its length of 5 is given explicitly.
  const std::vector<Case> cases = {
      {"letter and seven blanks keeps two characters", &printFixedLine, "A       ", "A \n"},
      {"escape n and backslash", &printFixedLine, "a\\nb", "a\nb\n"},
      {"double backslash", &printFixedText, "c:\\\\x", "c:\\x"},
      {"other escapes stay", &printFixedText, "a\\tb", "a\\tb"},
      {"control character ends the text", &printFixedText,
       std::string("ab\x01"
                   "cd",
                   5),
       "ab"},
      {"at most 132 characters", &printFixedText, std::string(140, 'z'), std::string(132, 'z')},
      {"trailing blanks go", &printFixedLine, "word    ", "word\n"},
  };
  for (const Case& c : cases) {
    gCaptured.clear();
    // The width goes along as a number, as these texts need no terminator.
    c.print(c.text.data(), static_cast<std::int32_t>(c.text.size()));
    EXPECT_EQ(gCaptured, c.expected) << c.what;
  }
}

TEST_F(MessagesTest, NumbersThroughFixedWidthFormats) {
  const std::int32_t i = 42;
  const double x = 1.5;
  // The blanks that pad the format are dropped before it is used, so the output ends with 42. The
  // four blanks in the middle are one from the text and three from %5d.
  std::string f = "Value %5d   ";
  printFixedInt(f.data(), &i, static_cast<std::int32_t>(f.size()));
  EXPECT_EQ(gCaptured, "Value    42");
  gCaptured.clear();
  // The format holds a backslash and an n as two characters, which the print call turns into a
  // newline.
  f = "x=%6.3f\\n";
  printFixedDouble(f.data(), &x, static_cast<std::int32_t>(f.size()));
  EXPECT_EQ(gCaptured, "x= 1.500\n");
  // A format that does not fit the number is printed as text, never read past its argument.
  gCaptured.clear();
  f = "%s and %d";
  printFixedInt(f.data(), &i, static_cast<std::int32_t>(f.size()));
  EXPECT_EQ(gCaptured, "%s and %d");
}

// Records written to unit 6 land in a file we can read back.
class ChannelSixTest : public ::testing::Test {
 protected:
  std::string path_;
  void SetUp() override {
    char tmpl[] = "/tmp/qv_common_unit6_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // mkstemp is used for its unique name; the unit opens the file again by path.
    close(fd);
    path_ = tmpl;
    qv::fortio::OpenSpec spec;
    // The file exists already, so the open must be one that replaces it.
    spec.status = qv::fortio::Status::Replace;
    ASSERT_EQ(qv::fortio::open(6, path_, spec), 0);
    useFortOutput(qv::common::activeRun());
  }
  void TearDown() override {
    qv::common::activeRun().output.sink = &printToStdout;
    // The sink no longer leads to unit 6 at this point, and the units are reset before the file is
    // removed.
    qv::fortio::resetAll();
    std::remove(path_.c_str());
  }
  // Flushes the unit and then reads the file from its start through a second handle, so each call
  // returns the records since SetUp and not just the new ones. Line ends are cut off, and an empty
  // record comes back as an empty string.
  std::vector<std::string> records() {
    qv::fortio::flush(6);
    std::vector<std::string> out;
    std::FILE* f = std::fopen(path_.c_str(), "r");
    char line[4096];
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
      std::string s = line;
      if (!s.empty() && s.back() == '\n') s.pop_back();
      out.push_back(s);
    }
    if (f != nullptr) std::fclose(f);
    return out;
  }
};

TEST_F(ChannelSixTest, MessagesBecomeRecordsWhenTheLineIsComplete) {
  jobPrintf("abc");
  // A text without a newline waits in the run; the record is written when the line is complete.
  EXPECT_TRUE(records().empty());
  jobPrintf("def\n");
  EXPECT_EQ(records(), std::vector<std::string>{"abcdef"});
}

TEST_F(ChannelSixTest, LongLinesSplitAt1024) {
  std::string big(2500, 'q');
  fortbuf(big.c_str());
  fortbuf("\n");
  auto r = records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].size(), 1024u);
  EXPECT_EQ(r[1].size(), 1024u);
  // 2500 = 1024 + 1024 + 452. The newline ends the third piece and adds no empty record.
  EXPECT_EQ(r[2].size(), 452u);
}

TEST_F(ChannelSixTest, InterleavesWithFormattedRecords) {
  jobPrintf(" message one\n");
  qv::fortio::writeRecord(6, " numeric record");
  // fortputs ends the line itself, so an empty text gives an empty record.
  fortputs(" message two");
  fortputs("");
  EXPECT_EQ(records(), (std::vector<std::string>{" message one", " numeric record", " message two", ""}));
}

}  // namespace

// A sub-job runs under a copy of the program's run: its messages neither finish the program's half
// line nor become the program's last message block, and the program's sink comes back with it.
TEST_F(ChannelSixTest, SubJobRunKeepsItsOwnLineAndBlock) {
  qv::common::BackendRun program;
  useFortOutput(program);
  qv::common::ActiveRun active(program);
  // Leaves " half" waiting in program as an unfinished line, to be completed after the sub-job has
  // ended.
  jobPrintf(" Reading the deck\n\n half");
  {
    qv::common::BackendRun sub = program;
    qv::common::ActiveRun inSub(sub);
    jobPrintf(" sub-job line\n");
    EXPECT_EQ(qv::common::lastMessageBlock(), "sub-job line");
    // Clears the sink of the copy; the check after the block shows that program still has its own.
    sub.output.sink = nullptr;
    jobPrintf(" dropped\n");
  }
  EXPECT_EQ(program.output.sink, &qv::common::fortOutputCB);
  jobPrintf(" done\n");
  // The sub-job's line comes before " half done" because records appear in the order in which
  // lines are completed, not begun.
  EXPECT_EQ(records(), (std::vector<std::string>{" Reading the deck", "", " sub-job line", " half done"}));
  // The blank line separates blocks, so the first line is not part of the last one.
  EXPECT_EQ(qv::common::lastMessageBlock(), "half done");
}
