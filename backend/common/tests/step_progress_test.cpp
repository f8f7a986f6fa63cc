// The progress line of a fast loop: a child process makes a thousand reports in a burst and
// exits; the directory watch counts how often the line was replaced, and the file must end on
// the last report.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "qv/common/backend_run.h"
#include "qv/common/step_progress.h"
#include "qv/testing/temp_dir.h"

namespace {

TEST(StepProgress, AFastLoopReplacesTheLineAFewTimesAndEndsOnItsLastReport) {
  qvtest::TempDir dir("qv-progress");
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CREATE), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QUORVEL_STEP_PROGRESS", "1", 1);
    qv::common::BackendRun run;
    qv::common::makeActive(run);
    std::snprintf(run.paths.jobDirectory, sizeof run.paths.jobDirectory, "%s", dir.path().c_str());
    for (int k = 1; k <= 1000; ++k) {
      qv::common::reportStepProgress("Conformer", k, 1000);
      // The same text again is never a new line.
      qv::common::reportStepProgress("Conformer", k, 1000);
    }
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int renames = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && std::strcmp(e->name, "progress") == 0) ++renames;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  ::close(watch);
  // The burst takes well under a second, so the first line and the last are all that need writing.
  EXPECT_GE(renames, 1);
  EXPECT_LE(renames, 8) << renames;
  EXPECT_EQ(qvtest::readFile(dir.path() / "progress"), "Conformer 1000 of 1000\n");
}

// A report held back by the pause must not wait for the next report: before a long silent phase
// (an integral pass, a set-up) the watcher must see the last line, not the one before it, and in
// the step's own folder, wherever the step works meanwhile.
TEST(StepProgress, AHeldLineIsWrittenWhenThePauseEndsEvenIfNoReportFollows) {
  qvtest::TempDir dir("qv-progress-held"), other("qv-progress-subjob");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QUORVEL_STEP_PROGRESS", "1", 1);
    qv::common::BackendRun run;
    qv::common::makeActive(run);
    std::snprintf(run.paths.jobDirectory, sizeof run.paths.jobDirectory, "%s", dir.path().c_str());
    qv::common::reportStepProgress("Optimization cycle", 1, 50);
    qv::common::reportInnerProgress("MP2 integral pass", 1, 4);
    // The silent phase, long against the pause, spent in a sub-job folder (as the conformer search
    // does); the file is read before the process exits.
    qv::common::BackendRun subJob = run;
    std::snprintf(subJob.paths.jobDirectory, sizeof subJob.paths.jobDirectory, "%s", other.path().c_str());
    const qv::common::ActiveRun inSubJob(subJob);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::ifstream in(dir.path() / "progress");
    std::string line;
    std::getline(in, line);
    if (std::filesystem::exists(other.path() / "progress")) std::_Exit(4);
    std::_Exit(line == "Optimization cycle 1 of 50, MP2 integral pass 1 of 4" ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3) << "the line before the silent phase stayed in the file";
  EXPECT_NE(WEXITSTATUS(status), 4) << "the held line went to the folder the step was in later";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
