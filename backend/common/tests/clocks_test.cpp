// Timing lines, date stamp and program identification line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "qv/common/clocks.h"
#include "qv/common/messages.h"
#include "qv/testing/job_capture.h"
#include "run_time_split.h"

using qv::common::cpuTime;
using qv::common::dateStamp;
using qv::common::elapsedTime;
using qv::common::OutputCB;
using qv::common::printFinalTime;
using qv::common::printFinalTime2;
using qv::common::printToStdout;
using qv::common::progIdBanner;
using qv::common::splitTime;
using qv::common::systemCpuTime;

using namespace qv;

namespace {

// Checks how run times are split and printed, the date stamp and the identification line. Text
// printed through the active run's sink is caught in the shared string here, so a test must set
// the sink, clear the string before each call and put the sink back. Clock readings differ from
// run to run, so those lines are matched by pattern, while split times and the identification line
// are compared exactly.
std::string& gOut = qvtest::capturedMessages();
constexpr OutputCB capture = &qvtest::appendMessage;

TEST(Clocks, RunTimeFields) {
  struct Case { double t; const char* text; };
  // 3725.46 s is 1 h, 2 min and 5.46 s, which one decimal rounds to 05.5; 360000 s is 100 h and
  // fills the three-wide hour field.
  const Case cases[] = {{3725.46, "  1:02:05.5"}, {0.0, "  0:00:00.0"}, {59.94, "  0:00:59.9"},
                        {360000.0, "100:00:00.0"}, {61.0, "  0:01:01.0"}};
  for (const Case& c : cases) {
    int h, m;
    double s;
    splitTime(c.t, h, m, s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%3d:%02d:%04.1f", h, m, s);
    EXPECT_STREQ(buf, c.text) << c.t;
  }
}

const std::regex kTime("[ 0-9]{2}[0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]");

std::string linesFor(const std::string& label) {
  const std::string t = "[ 0-9]{2}[0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]";
  return "  " + label + " CPU Time : " + t + "\n  " + label + " Wall Time: " + t + "\n\n";
}

TEST(Clocks, FinalTimeLabels) {
  qv::common::activeRun().output.sink = capture;
  struct Case { const char* name; std::int32_t length; std::string label; };
  const std::string seventy(70, 'n');
  // A null or empty name becomes "Job" whatever the length; length 0 takes the whole name, 2 cuts
  // it to "HF", and 70 characters with length -1 stop at 60.
  const Case cases[] = {{nullptr, 0, "Job"}, {"", 5, "Job"}, {"HF Program", 0, "HF Program"},
                        {"HF Program", 2, "HF"}, {seventy.c_str(), -1, std::string(60, 'n')}};
  for (const Case& c : cases) {
    gOut.clear();
    printFinalTime(c.name, c.length);
    EXPECT_TRUE(std::regex_match(gOut, std::regex(linesFor(c.label)))) << gOut;
  }
  // The active run outlives this test, so its sink must not stay on the capture.
  qv::common::activeRun().output.sink = &printToStdout;
}

TEST(Clocks, FinalTimeOnAStream) {
  struct Case { const char* name; std::int32_t length; std::string label; };
  // Here length 0 yields one character, unlike printFinalTime, where it means the whole name; 99
  // is past the end and stops at the name's own 10.
  const Case cases[] = {{"Properties", 0, "P"}, {"Properties", 4, "Prop"}, {"Properties", 99, "Properties"}};
  for (const Case& c : cases) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    printFinalTime2(c.name, c.length, f);
    // The memory stream sets text and size only on a flush or close, so closing comes before the
    // match; the buffer is then the caller's to free.
    std::fclose(f);
    EXPECT_TRUE(std::regex_match(std::string(text), std::regex(linesFor(c.label)))) << text;
    std::free(text);
  }
}

TEST(Clocks, ClocksRun) {
  const double e0 = elapsedTime();
  EXPECT_GE(e0, 0.0);
  EXPECT_GE(elapsedTime(), e0);
  EXPECT_GE(cpuTime(), 0.0);
  EXPECT_GE(systemCpuTime(), 0.0);
}

TEST(Clocks, DateStamp) {
  char buf[64];
  std::int32_t n = 0;
  dateStamp(buf, &n, sizeof buf);
  EXPECT_EQ(n, 24);
  EXPECT_TRUE(std::regex_match(std::string(buf), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                                            "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
      << buf;
  char small[10];
  dateStamp(small, &n, 10);
  EXPECT_EQ(n, 10);
  // All 10 bytes are date characters with no terminator, so the string is built by count.
  EXPECT_EQ(std::string(small, 10), std::string(buf, 10));
}

TEST(Banner, IdentificationLine) {
  const std::string program = "QUORVEL KESTRIN HF Program:  (x86/Darwin)  ";
  struct Case { int width; int style; std::string line; };
  // The build text is set flush right: "build  126 (11/ 8)" has 18 characters, so width 80 less
  // the 43 of the program part leaves 19 blanks. Width 0 means no padding.
  const Case cases[] = {
      {80, 2, program + std::string(80 - program.size() - 18, ' ') + "build  126 (11/ 8)"},
      {0, 1, program + " 126"},
      {72, 1, program + std::string(72 - program.size() - 10, ' ') + "build  126"},
      {0, 3, program + " 126( Nov  8 2006 )"},
  };
  for (const Case& c : cases) {
    char buf[128];
    std::int32_t n = 0;
    const std::int32_t n2 = progIdBanner(nullptr, buf, &n, &c.width, &c.style, sizeof buf);
    EXPECT_EQ(std::string(buf), c.line) << c.width << "/" << c.style;
    EXPECT_EQ(n, static_cast<std::int32_t>(c.line.size()));
    EXPECT_EQ(n2, n);
  }
  char shortBuf[20];
  std::int32_t n = 0;
  const std::int32_t w = 80, st = 2;
  progIdBanner(nullptr, shortBuf, &n, &w, &st, sizeof shortBuf);
  // One of the 20 bytes goes to the terminator.
  EXPECT_EQ(n, 19);
  EXPECT_EQ(std::string(shortBuf), program.substr(0, 19));
}

}  // namespace
