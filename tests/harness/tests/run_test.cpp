// Running programs: exit statuses, output, arguments, environment, time-out and signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>

#include "qv/e2e/e2e.h"

namespace qv::e2e {
namespace {

using namespace std::chrono_literals;

const fs::path kChild = QV_E2E_CHILD;

struct ExitCase {
  const char* name;
  fs::path program;
  std::vector<std::string> args;
  int status;
};

TEST(E2eRun, ReportsExitStatus) {
  // The helper itself returns 100 for bad usage and 101 for a failed spawn, so 7 and 125 can't be
  // mistaken for either.
  const ExitCase cases[] = {
      {"true", "/bin/true", {}, 0},
      {"false", "/bin/false", {}, 1},
      {"status 7", kChild, {"exit", "7"}, 7},
      {"status 125", kChild, {"exit", "125"}, 125},
  };
  for (const ExitCase& c : cases) {
    RunOptions o;
    o.args = c.args;
    RunResult r = run(c.program, o);
    EXPECT_TRUE(r.started) << c.name;
    EXPECT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.exitStatus, c.status) << c.name;
    EXPECT_EQ(r.termSignal, 0) << c.name;
    EXPECT_FALSE(r.timedOut) << c.name;
  }
}

TEST(E2eRun, ArgumentsReachTheProgramUntouched) {
  RunOptions o;
  // A shell would expand $HOME and *, split at the semicolon and strip the quotes. echo joins its
  // arguments with single spaces, so the empty last one shows as the space before the newline.
  o.args = {"two  spaces", "$HOME", "a;b", "'q'\"", "*", ""};
  RunResult r = run("/bin/echo", o);
  EXPECT_EQ(r.out, "two  spaces $HOME a;b 'q'\" * \n");
}

TEST(E2eRun, EnvironmentIsAddedAndReplaced) {
  ::setenv("QV_E2E_INHERITED", "yes", 1);
  RunOptions o;
  o.env = {{"QV_E2E_PROBE", "x y=z"}, {"HOME", "/nowhere"}};
  RunResult r = run("/usr/bin/env", o);
  ASSERT_TRUE(r.exited);
  // The newlines on both sides pin the whole entry, and the value holds a space and an equals sign
  // to show that neither cuts it short.
  EXPECT_NE(r.out.find("\nQV_E2E_PROBE=x y=z\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HOME=/nowhere\n"), std::string::npos);
  EXPECT_EQ(r.out.find("HOME=", r.out.find("HOME=/nowhere") + 1), std::string::npos)
      << "HOME appears once";
  EXPECT_NE(r.out.find("\nQV_E2E_INHERITED=yes\n"), std::string::npos) << "the rest is inherited";
  ::unsetenv("QV_E2E_INHERITED");
}

TEST(E2eRun, OutputAndErrorAreCollectedApart) {
  RunOptions o;
  // The helper writes 244 blocks of 4096 bytes and a last one of 576. If run() waited for the exit
  // before reading, the helper would block on the full pipe and never end.
  o.args = {"spew", "1000000"};  // far more than a pipe holds
  RunResult r = run(kChild, o);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out.size(), 1000000u);
  EXPECT_EQ(r.out.find_first_not_of('x'), std::string::npos);
  EXPECT_EQ(r.err, "done\n");
}

TEST(E2eRun, WorkingDirectoryAndStandardInput) {
  TempDir dir;
  RunOptions o;
  o.args = {"-P"};
  o.workingDirectory = dir.path();
  // pwd -P prints the path with links resolved, so the expected one must be canonical too, in case
  // the temporary directory is reached through a link.
  EXPECT_EQ(run("/bin/pwd", o).out, fs::canonical(dir.path()).string() + "\n");
  // No time-out is set, so cat ends only because it meets end of file at once.
  RunResult cat = run("/bin/cat");
  EXPECT_TRUE(cat.exited) << "standard input is empty, not this process's";
  EXPECT_EQ(cat.out, "");
}

TEST(E2eRun, ProgramThatCannotStart) {
  RunResult r = run("/nonexistent/qv_nothing");
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.spawnError, ENOENT);
  EXPECT_FALSE(r.exited);
}

TEST(E2eRun, TimeOutKillsTheProgramAndWhatItStarted) {
  TempDir dir;
  const fs::path pidFile = dir.path() / "grandchild.pid";
  RunOptions o;
  o.args = {"grandchild", pidFile.string()};
  // Long enough for the helper to write the pid file, which is read below; after that it pauses
  // for ever, so only the time-out can end it.
  o.timeout = 300ms;
  RunResult r = run(kChild, o);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.termSignal, SIGKILL);

  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  // Gone, or a zombie waiting for whoever inherited it.
  bool dead = false;
  // Waits at most 400 times 5 ms, about 2 s. The grandchild sleeps for 30 s, so it can't have
  // ended by itself in that time.
  for (int i = 0; i < 400 && !dead; ++i) {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, comm, state;
    // A stat file that can't be opened or read means the process is gone; otherwise the third
    // field is its state.
    dead = !(stat >> pid >> comm >> state) || state == "Z";
    if (!dead) ::usleep(5000);
  }
  EXPECT_TRUE(dead);
}

TEST(E2eRun, SignalAfterADelay) {
  RunOptions o;
  o.args = {"30"};
  o.signal = SIGTERM;
  o.signalAfter = 50ms;
  // Shorter than the 30 s sleep, so a signal that never arrived would show as timedOut.
  o.timeout = 20s;  // only a safety net
  RunResult r = run("/bin/sleep", o);
  EXPECT_TRUE(r.signalSent);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGTERM);
}

TEST(E2eRun, SignalWhenAFileAppears) {
  TempDir dir;
  const fs::path ready = dir.path() / "ready";
  RunOptions o;
  o.args = {"wait-signal", ready.string()};
  o.signal = SIGUSR1;
  // The helper blocks the signal before it creates the file and lets it in only inside sigsuspend,
  // so one sent the moment the file appears is not lost. It is caught, hence a normal exit with
  // status 3.
  o.signalWhenExists = ready;
  o.timeout = 20s;
  RunResult r = run(kChild, o);
  EXPECT_TRUE(r.signalSent);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 3);
  EXPECT_EQ(r.out, "signal " + std::to_string(SIGUSR1) + "\n");
}

}  // namespace
}  // namespace qv::e2e
