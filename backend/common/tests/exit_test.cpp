// The exit entries, run in a child program: the reason and timing lines printed, the exact
// return-code file left behind, the exit status; and status 125 when the child is killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "qv/testing/child_process.h"
#include "qv/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs a small helper program once per case and judges it from outside by its exit status, its
// standard output and the ret_code file in its job directory. Environment variables choose the
// exit entry and its arguments, since an entry that ends the process cannot be called inside the
// test itself. Start-up leaves a provisional file with status 125, and a proper exit replaces it.
// A test that finds the provisional text afterwards therefore shows that the exit wrote nothing.
const std::string kPending =
    " 125 0 %s qv_common_exit_child (This should be rewritten when task finishes)\n"
    " Job terminated via a system signal, see output.\n";

// The code is pasted in as text, not formatted, so callers pad it to three characters themselves:
// "  0" or "164".
std::string pending(const char* code) {
  std::string s = kPending;
  return s.replace(s.find("%s"), 2, code);
}

// Gives the child an input path inside a job directory of its own, next to which ret_code appears.
// Several runs in one test share that directory and so the file.
class ExitTest : public ::testing::Test {
 protected:
  qvtest::TempDir root_{"qv_exit"};
  fs::path job_ = root_.path() / "mol.qmol_Fld";
  void SetUp() override { fs::create_directories(job_); }
  std::string retCode() const { return qvtest::readFile((job_ / "ret_code").string()); }
  struct Run {
    int status;
    std::string out;
  };
  // Blocks until the child has ended, so it does not suit a child that waits for a signal; those
  // tests hold the Child themselves.
  Run run(std::map<std::string, std::string> env) {
    qvtest::Child child({QV_EXIT_CHILD, (job_ / "input").string()}, env);
    Run r;
    r.status = child.wait();
    r.out = child.output();
    return r;
  }
  // A child killed by a signal gives -1, which no expected status equals, so a crash cannot pass
  // for an exit.
  static int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// "  %s CPU Time : %3d:%02d:%04.1f\n", "  %s Wall Time: %3d:%02d:%04.1f\n", "\n"
std::string timingPattern(const std::string& label) {
  // "[ 0-9]{2}[0-9]" stands for a blank-padded %3d: hours may be "  0" or "100", but the last
  // place is a digit.
  return "  " + label + " CPU Time : [ 0-9]{2}[0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]\n" + "  " + label +
         " Wall Time: [ 0-9]{2}[0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]\n\n";
}

TEST_F(ExitTest, SuccessfulCompletion) {
  Run r = run({{"QV_CHILD_ENTRY", "exitBackendFinal"}, {"QV_CHILD_STATUS", "0"}, {"QV_CHILD_EXIT_CODE", "167"},
               {"QV_CHILD_NAME", "HF Program"}});
  EXPECT_EQ(exitStatus(r.status), 0);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("\n  Reason for exit: Successful completion\n" +
                                                 timingPattern("HF Program"))))
      << r.out;
  // The third field is the exit code handed to the call, 167, not the start-up code, which is 0
  // here.
  EXPECT_EQ(retCode(), "    0 0 167 qv_common_exit_child\nSuccessful completion\n");
}

TEST_F(ExitTest, ErrorWithoutMessage) {
  Run r = run({{"QV_CHILD_ENTRY", "exitBackendFinal"}, {"QV_CHILD_STATUS", "5"}, {"QV_CHILD_EXIT_CODE", "3"}});
  EXPECT_EQ(exitStatus(r.status), 5);
  // With no message and nothing printed earlier, the output and the file carry different stock
  // texts. Only the start is compared because the timing lines that follow vary.
  EXPECT_EQ(r.out.rfind("\n  Reason for exit: No Message Returned\n", 0), 0u) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(timingPattern("Job"))));
  EXPECT_EQ(retCode(), "    5 0   3 qv_common_exit_child\nError Occurred, see output for details\n");
}

// A refusal that names no reason of its own leaves the message it printed last in the file.
TEST_F(ExitTest, RefusalWithoutAReasonLeavesItsPrintedMessage) {
  // The trailing blanks and the blank lines around the text must not reach the reason.
  const std::string keyword = "\n  Unrecognizable keyword: CHARGE              \n\n";
  // A missing or stock message gives way to the last text printed, while a specific one such as
  // "Too many atoms" stays. Status 0 and status 14 keep their own reasons, even after a keyword
  // complaint. In the jobStop cases line breaks and runs of blanks shrink to one blank, a blank
  // line separates blocks so that only "second block" counts, and a record written to channel 6
  // serves as well as a printed message.
  struct Case {
    const char* entry;
    const char* status;
    const char* message;  // null: none given
    std::string say, record;
    std::string reason;
  } cases[] = {
      {"exitBackendFinal", "1", nullptr, keyword, "", "Unrecognizable keyword: CHARGE"},
      {"exitBackend", "1", "Bad input file, see output.", keyword, "", "Unrecognizable keyword: CHARGE"},
      {"exitBackend", "1", "Error Occurred, see output for details", keyword, "",
       "Unrecognizable keyword: CHARGE"},
      {"exitBackend", "1", "Too many atoms", keyword, "", "Too many atoms"},
      {"exitBackend", "0", nullptr, keyword, "", "Successful completion"},
      {"exitBackend", "14", "Error Occurred, see output for details", keyword, "", "Stopped on request"},
      {"exitBackendFinal", "14", nullptr, keyword, "", "Stopped on request"},
      {"exitBackend", "14", "Terminated by request", keyword, "", "Terminated by request"},
      {"jobStop", "1", nullptr, "\n  ***ERROR*** Insufficient scratch space\n      to   10 words.\n\n", "",
       "***ERROR*** Insufficient scratch space to 10 words."},
      {"jobStop", "1", nullptr, "first block\n\nsecond block\n", "", "second block"},
      {"jobStop", "1", nullptr, "", "    6-31Q*          is not a valid basis set ",
       "6-31Q* is not a valid basis set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.status + " " + c.say + c.record);
    // jobStop takes nothing but a status, so its 164 must come from start-up, while the other two
    // entries receive 164 as an argument. Setting both lets one expected heading serve all cases.
    std::map<std::string, std::string> env = {{"QV_CHILD_ENTRY", c.entry},
                                              {"QV_CHILD_STATUS", c.status},
                                              {"QV_CHILD_CODE", "164"},
                                              {"QV_CHILD_EXIT_CODE", "164"}};
    // Left unset, the variable reaches the entry as a null message, which is not the same case as
    // an empty one.
    if (c.message) env["QV_CHILD_MESSAGE"] = c.message;
    if (!c.say.empty()) env["QV_CHILD_SAY"] = c.say;
    if (!c.record.empty()) env["QV_CHILD_RECORD"] = c.record;
    Run r = run(env);
    EXPECT_EQ(exitStatus(r.status), std::atoi(c.status));
    char head[64];
    std::snprintf(head, sizeof head, " %4d 0 164 qv_common_exit_child\n", std::atoi(c.status));
    // The status is right-aligned in four places after a blank, so 14 gives "   14 0 164".
    EXPECT_EQ(retCode(), head + c.reason + "\n");
    EXPECT_NE(r.out.find("  Reason for exit: " + c.reason + "\n"), std::string::npos) << r.out;
  }
}

TEST_F(ExitTest, MessagesAreCutAt255) {
  Run r = run({{"QV_CHILD_ENTRY", "exitBackendFinal"}, {"QV_CHILD_STATUS", "1"}, {"QV_CHILD_FINISH", "-1"},
               {"QV_CHILD_MESSAGE", std::string(300, 'm')}});
  EXPECT_EQ(exitStatus(r.status), 1);
  EXPECT_EQ(r.out, "");  // finishFlag -1 writes the file only
  // Of the 300 characters given, 255 remain, followed by the newline.
  EXPECT_EQ(retCode(), "    1 0   0 qv_common_exit_child\n" + std::string(255, 'm') + "\n");
}

TEST_F(ExitTest, FinishFlagZeroLeavesTheFile) {
  Run r = run({{"QV_CHILD_ENTRY", "exitBackendFinal"}, {"QV_CHILD_STATUS", "4"}, {"QV_CHILD_FINISH", "0"},
               {"QV_CHILD_MESSAGE", "gone"}});
  EXPECT_EQ(exitStatus(r.status), 4);
  EXPECT_EQ(r.out, "");
  // Neither the status 4 nor the message "gone" is recorded; only the process status shows them
  // apart from a killed job.
  EXPECT_EQ(retCode(), pending("  0"));
}

TEST_F(ExitTest, WrappersTakeCodeAndNameFromStartUp) {
  struct Case {
    const char* entry;
    const char* code;       // start-up program code
    const char* status;
    const char* message;
    const char* length;
    bool printed;
    std::string file;
  };
  // Length -1 takes the whole message and 5 cuts "abcdefg" to "abcde". Start-up code 0 means
  // nothing is printed and the provisional file stays, though the process still ends with the
  // requested status.
  const Case cases[] = {
      {"exitBackend", "164", "2", "bad input", "-1", true, "    2 0 164 qv_common_exit_child\nbad input\n"},
      {"exitBackendMessage", "164", "6", "Unable to find MMFF94 parameter file.", "-1", true,
       "    6 0 164 qv_common_exit_child\nUnable to find MMFF94 parameter file.\n"},
      {"exitBackendMessage", "0", "6", "not written", "-1", false, pending("  0")},
      {"exitBackendText", "164", "7", "seven", "-1", true, "    7 0 164 qv_common_exit_child\nseven\n"},
      {"exitBackendFixed", "164", "8", "abcdefg", "5", true, "    8 0 164 qv_common_exit_child\nabcde\n"},
      {"exitBackendStatus", "164", "0", nullptr, "0", true,
       "    0 0 164 qv_common_exit_child\nSuccessful completion\n"},
      {"startBackendKeepingCode", "0", "3", nullptr, "0", false, pending("  0")},
  };
  for (const Case& c : cases) {
    // The directory is shared by all cases, so without this a file from the case before could
    // satisfy the next one.
    fs::remove(job_ / "ret_code");
    std::map<std::string, std::string> env = {{"QV_CHILD_ENTRY", c.entry}, {"QV_CHILD_CODE", c.code},
                                              {"QV_CHILD_STATUS", c.status}, {"QV_CHILD_LENGTH", c.length},
                                              {"QV_CHILD_NAME", "Properties"}};
    if (c.message != nullptr) env["QV_CHILD_MESSAGE"] = c.message;
    Run r = run(env);
    EXPECT_EQ(exitStatus(r.status), std::stoi(c.status)) << c.entry;
    if (std::string(c.entry) == "startBackendKeepingCode") {
      // No program code: nothing printed, the provisional file stays.
      EXPECT_EQ(r.out, "") << c.entry;
    } else if (c.printed) {
      EXPECT_NE(r.out.find("  Reason for exit: "), std::string::npos) << c.entry;
      EXPECT_TRUE(std::regex_search(r.out, std::regex(timingPattern("Properties")))) << c.entry << r.out;
    } else {
      EXPECT_EQ(r.out, "") << c.entry;
    }
    EXPECT_EQ(retCode(), c.file) << c.entry;
  }
}

TEST_F(ExitTest, FailedAllocation) {
  // The request is 0x7fffffff words of 8 bytes, about 16 GiB. A plain child limits its address
  // space to make that fail; a child built with the address sanitizer cannot, so its allocator is
  // told to refuse anything above 1 GiB and return null.
  const std::string asan = "allocator_may_return_null=1:max_allocation_size_mb=1024";
  // A back end with a program code reports it.
  Run r = run({{"QV_CHILD_ENTRY", "memgrab"}, {"QV_CHILD_CODE", "164"}, {"QV_CHILD_NAME", "Properties"},
               {"ASAN_OPTIONS", asan}});
  EXPECT_EQ(exitStatus(r.status), 9);
  EXPECT_EQ(r.out.rfind("\n  Reason for exit: Memory allocation failed\n", 0), 0u) << r.out;
  EXPECT_EQ(retCode(), "    9 0 164 qv_common_exit_child\nMemory allocation failed\n");
  // Program code 0: status 9, nothing printed, the file keeps the start-up status.
  r = run({{"QV_CHILD_ENTRY", "memgrab"}, {"ASAN_OPTIONS", asan}});
  EXPECT_EQ(exitStatus(r.status), 9);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(retCode(), pending("  0"));
  // Fail flag 0: null comes back and the job goes on.
  r = run({{"QV_CHILD_ENTRY", "memgrab"}, {"QV_CHILD_FAIL", "0"}, {"ASAN_OPTIONS", asan}});
  // 3 is what the child returns itself once the request has come back to it, so it proves the exit
  // routine was not entered.
  EXPECT_EQ(exitStatus(r.status), 3);
  EXPECT_EQ(r.out, "memgrab returned null\n");
}

TEST_F(ExitTest, MemoryCheckStopsWithStatus9) {
  // The child asks for 12582913 words and has 12582912, the smallest possible excess. It would
  // return 3 if the check let it go on.
  Run r = run({{"QV_CHILD_ENTRY", "checkWorkMemory"}});
  EXPECT_EQ(exitStatus(r.status), 9);
  EXPECT_EQ(r.out,
            "\n  ***ERROR*** Insufficient scratch space to satisfy extension\n"
            "      to   12582913 words. Current limit is   12582912 words.\n"
            "            See EXTRAMEM keyword for more help\n\n");
}

TEST_F(ExitTest, DefaultSinkFlushesAfterALoneProgressCharacter) {
  Run r = run({{"QV_CHILD_ENTRY", "dots"}, {"QV_CHILD_CODE", "-1"}});
  EXPECT_EQ(exitStatus(r.status), 0);
  // Each bar bypasses the stdio buffer. "ab" is still buffered at the first bar, the lone "."
  // pushes out "ab.", and the blank and the empty string flush nothing, so the blank appears last,
  // when the child exits.
  EXPECT_EQ(r.out, "|ab.|| ");
}

TEST_F(ExitTest, MemoryFactorTable) {
  Run r = run({{"QV_CHILD_ENTRY", "memfactors"}, {"QV_CHILD_CODE", "-1"}});
  EXPECT_EQ(exitStatus(r.status), 0);
  EXPECT_EQ(r.out.rfind("  64 Kb -> 15 \n 128 Kb -> ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n   8 Gb -> 201 \n256-32 ->> "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n256-64 ->> "), std::string::npos);
  // Most rows are not compared, so the line count catches a row lost or added.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 25);
}

TEST_F(ExitTest, MemoryCheckEndsThroughTheBackEndsStop) {
  Run r = run({{"QV_CHILD_ENTRY", "checkWorkMemory-own-stop"}});
  // 77 is the status of the child's own stop routine. Its printed line shows that it received
  // status 9 and a null reason, after the explanation had been printed.
  EXPECT_EQ(exitStatus(r.status), 77);
  EXPECT_NE(r.out.find("See EXTRAMEM keyword for more help\n\nown stop 9 (table)\n"), std::string::npos) << r.out;
}

TEST_F(ExitTest, KilledJobKeepsStatus125) {
  qvtest::Child child({QV_EXIT_CHILD, (job_ / "input").string()},
                      {{"QV_CHILD_ENTRY", "wait"}, {"QV_CHILD_CODE", "164"}});
  // "ready" is printed after start-up, so the provisional file exists before the signal is sent.
  ASSERT_TRUE(child.readUntil("ready\n"));
  kill(child.pid(), SIGTERM);
  int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // Nothing runs in the child after the signal, so what start-up wrote is what remains.
  EXPECT_EQ(retCode(), pending("164"));
}

// A back end that polls no request (the hook of those that handle no signal) ends at once on
// SIGTERM with status 14, and its return-code file says so instead of keeping 125.
TEST_F(ExitTest, StopRequestWithoutAPollEndsAtOnceWithStatus14) {
  qvtest::Child child({QV_EXIT_CHILD, (job_ / "input").string()},
                      {{"QV_CHILD_ENTRY", "stop-wait"}, {"QV_CHILD_CODE", "165"}});
  // The child sets up its signal handling before it prints "ready"; a signal sent earlier could
  // kill it outright.
  ASSERT_TRUE(child.readUntil("ready\n"));
  kill(child.pid(), SIGTERM);
  const int status = child.wait();
  // On failure this shows the number of the signal that ended the child, or -1 if no signal did.
  ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
  EXPECT_EQ(WEXITSTATUS(status), 14);
  EXPECT_EQ(retCode(), "   14 0 165 qv_common_exit_child\nTerminated by request\n");
}

}  // namespace
