/*
 * Tests the job windows on inputs made on the spot: job records, text files in a temporary
 * directory and forked children. The status window is handed records from a job list, the monitor
 * reads its rows from a database file, the output window asks a callback for the file to follow,
 * and the submit dialog writes its choice back into the caller's string. The tests change the
 * input and then call showRecord, reload or scan themselves; closing a window and a child's exit
 * are instead awaited by running the event loop up to a limit. The last two tests compare window
 * images with stored ones, so what they show is held fixed.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/jobs/monitor_record.h"
#include "qv/jobwin/child_watch.h"
#include "qv/jobwin/job_status_window.h"
#include "qv/jobwin/monitor_window.h"
#include "qv/jobwin/output_window.h"
#include "qv/jobwin/submit_options.h"
#include "qv/testing/temp_dir.h"
#include "qv/testing/screen_match.h"

using namespace qv;
using qv::jobs::MakeMonitorRecordKey;

using namespace qv::jobwin;

namespace fs = std::filesystem;

namespace {

// Runs the event loop until the condition holds or the time is up. It reports nothing on a
// timeout, so the caller has to check the condition again afterwards.
template <class F>
void spin(F done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The key that begins a database record; the fields follow it as NAME="value". In these tests
// molecule 0 is the list's own entry, higher numbers are its molecules, and a step above 0 belongs
// to its molecule.
std::string key(int mol, int step = 0, pid_t runner = 0x1a85) {
  return MakeMonitorRecordKey("alice", runner, mol, step, 0, 0);
}

::testing::AssertionResult matchesScreen(const QImage& shot, const std::string& name, double tolerance = 6.0) {
  return qvtest::matchesStoredScreen(shot, {QV_SCREENS_DIR}, name, tolerance);
}

}  // namespace

TEST(JobStatusWindow, TheStartThenTheEndInOneWindow) {
  calc::JobRecList jobs;
  std::vector<int> sounds;
  int cleanups = 0;
  // The second callback stands for the clean-up at a list's end and supplies the message; the
  // count shows that it ran for the end and not for the start.
  JobStatusWindow w(
      jobs,
      [&](calc::JobRec& r) {
        ++cleanups;
        return calc::ComposeListEndMessage(r.name, r.status, {{"water", 0, ""}});
      },
      [&](int s) { sounds.push_back(s); });
  // The process number is given negative and stored positive: -42 becomes 42.
  calc::JobRec* rec = jobs.NewJobRec(-42, "/w/L.qlst/list", "L", nullptr);
  w.showRecord(rec);
  w.show();
  EXPECT_EQ(w.message(), " List \"L\" has started.");
  EXPECT_EQ(rec->pid, 42);
  EXPECT_EQ(jobs.head(), rec);
  // Kept to compare with the size after the long message below.
  const QSize started = w.size();
  // The end while the window is open: the same window, the list cleaned up, the record gone.
  rec->status = 109;
  w.showRecord(rec);
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(w.message(), "There were no new tasks to perform for job \"L\".");
  // The record has left the list by now, so rec is not used again.
  EXPECT_EQ(jobs.head(), nullptr);
  // One sound for the start, another for an end with nothing to do; the failed job below gives a
  // third.
  EXPECT_EQ(sounds, (std::vector<int>{3, 4}));
  // A long message and a detail widen and deepen the window.
  calc::JobRec* foreign = jobs.NewJobRec(0, "/w/x", std::string(120, 'n').c_str(), nullptr);
  foreign->status = 7;
  w.showRecord(foreign);
  EXPECT_GT(w.width(), started.width());
  EXPECT_GT(w.height(), started.height());
  EXPECT_NE(w.detail().indexOf("choose Output from the Display menu."), -1);
  EXPECT_EQ(sounds.back(), 5);
  // Return presses OK.
  QTest::keyClick(&w, Qt::Key_Return);
  // The window may close only after further events, so the test waits up to two seconds.
  spin([&] { return !w.isVisible(); }, 2000);
  EXPECT_FALSE(w.isVisible());
}

TEST(MonitorWindow, RowsFromTheDatabaseAndCollapsedChildren) {
  qvtest::TempDir dir;
  const std::string db = dir / "db";
  // Three records but two rows at first: the step stays hidden until its molecule is opened.
  std::ofstream(db) << key(0) << "DESC=\"L.qlst\"JSTAT=\"In Progress\"\n"
                    << key(1) << "DESC=\"water.qmol\"JSTAT=\"In Progress\"WSTART=\"1~0\"\n"
                    << key(1, 1) << "DESC=\"Step 1 of 1\"JSTAT=\"Completed\"\n";
  MonitorWindow w(db);
  w.show();
  ASSERT_EQ(w.table()->rowCount(), 2);
  EXPECT_NE(w.table()->item(0, 0)->text().indexOf("L"), -1);
  EXPECT_NE(w.table()->item(1, 0)->text().indexOf("water"), -1);
  EXPECT_EQ(w.table()->item(1, 1)->text(), "In Progress");
  // The list and the molecule are both in progress, yet the header says 1: the list's own entry is
  // not counted as a task.
  EXPECT_NE(w.header().indexOf("1 task running"), -1);
  // A click on the molecule's first column shows its step; another hides it.
  QTest::mouseClick(w.table()->viewport(), Qt::LeftButton, {}, w.table()->visualItemRect(w.table()->item(1, 0)).center());
  EXPECT_EQ(w.table()->rowCount(), 3);
  // Does the same as a second click on row 1, which now stands open.
  w.toggleRow(1);
  EXPECT_EQ(w.table()->rowCount(), 2);
  // The database changes: the rows follow; an empty database says so.
  std::ofstream(db) << key(0) << "DESC=\"L.qlst\"JSTAT=\"Completed\"\n";
  // Writing the file again dropped the molecule and its step, so only the list's row is left.
  EXPECT_EQ(w.reload(), 0);
  EXPECT_EQ(w.table()->rowCount(), 1);
  EXPECT_NE(w.header().indexOf("0 tasks running"), -1);
  // Opening with trunc and closing at once leaves a file of no bytes. The table then keeps one
  // row, which carries the notice.
  std::ofstream(db, std::ios::trunc).close();
  w.reload();
  EXPECT_EQ(w.table()->item(0, 0)->text(), "No jobs running");
}

TEST(MonitorWindow, NoSignalForARecordNamingANonRunner) {
  qvtest::TempDir dir;
  const pid_t other = ::fork();
  // The child turns into sleep at once. Should exec fail, _exit ends it without running the exit
  // handlers inherited from the test program.
  if (other == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string db = dir / "db";
  // The record claims the sleeping process is the list's runner and the molecule's program.
  std::ofstream(db) << key(0, 0, other) << "DESC=\"L\"\n"
                    << key(1, 0, other) << "DESC=\"m\"PID=\"" << other << "\"\n";
  MonitorWindow w(db);
  // Row 0 leads to the process through the runner in its key, row 1 through its PID field as well;
  // both must be refused.
  EXPECT_FALSE(w.stopRow(0));
  EXPECT_FALSE(w.stopRow(1));
  int st = 0;
  EXPECT_EQ(::waitpid(other, &st, WNOHANG), 0);  // still running: nothing was sent
  ::kill(other, SIGKILL);
  ::waitpid(other, &st, 0);
  // Ending by SIGKILL shows that the test's own signal stopped the child, not an earlier one from
  // the window.
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
}

TEST(OutputWindow, FollowsTheFileAndReadsOnlyWhatIsNew) {
  qvtest::TempDir dir;
  const std::string out = dir / "output";
  // Captured by reference: while it is empty the window has no file, and setting it later gives
  // the next scan one.
  std::string current;
  OutputWindow w(
      [&](OutputChoice c, std::string& name) {
        name = "water";
        return c == OutputChoice::output ? current : std::string();
      },
      false);
  EXPECT_EQ(w.text(), "(No output available)");
  EXPECT_FALSE(w.choices()->isVisible());
  // Binary mode writes the line ends exactly as given, so the window itself has to turn CR LF into
  // one newline.
  std::ofstream(out, std::ios::binary) << "SCF energy\r\n";
  current = out;
  w.scan();
  EXPECT_EQ(w.text(), "SCF energy\n");
  EXPECT_EQ(w.windowTitle(), "Output for \"water\"");
  std::ofstream(out, std::ios::app | std::ios::binary) << "converged\r";
  // The file now ends in a lone CR, which could be the first half of a CR LF. After two scans it
  // must count as a single newline, and no text may appear twice.
  w.scan();
  w.scan();
  EXPECT_EQ(w.text(), "SCF energy\nconverged\n");
  // Counts bytes of the file, not characters shown: 12 + 10 = 22 bytes, while the text has 21
  // characters.
  EXPECT_EQ(w.follower().bytesRead(), static_cast<std::int64_t>(fs::file_size(out)));
  // The list output has no file here.
  w.setChoice(OutputChoice::list);
  EXPECT_EQ(w.text(), "(No output available)");
  OutputWindow extended([](OutputChoice, std::string&) { return std::string(); }, true);
  EXPECT_EQ(extended.choices()->count(), 7);
}

TEST(OutputWindow, FindSelectsEachMatchInTurnThenStartsAgainAtTheTop) {
  qvtest::TempDir dir;
  const std::string out = dir / "output";
  std::ofstream(out, std::ios::binary) << "Cycle 1 energy\nCycle 2 ENERGY\nconverged\n";
  OutputWindow w([&](OutputChoice, std::string&) { return out; }, false);
  FindContextRec ctx;
  ctx.text = "energy";
  // Status 0 means a match at start; status 1 means none, with start at -1 and the next search set
  // back to the top.
  struct Step {
    bool ignoreCase;
    int status;
    qsizetype start;
  };
  // Ignoring case both lines match, then the search wraps; with case only the first matches.
  const Step steps[] = {{true, 0, 8}, {true, 0, 23}, {true, 1, -1}, {true, 0, 8}, {false, 1, -1}};
  ctx.startOffset = 0;
  // The context carries the offset from one search to the next, so the order of the steps matters.
  for (const Step& s : steps) {
    // Starts just past the match at 8, so that only the capital ENERGY is left and a search with
    // case finds nothing.
    if (!s.ignoreCase) ctx.startOffset = 9;
    ctx.ignoreCase = s.ignoreCase;
    EXPECT_EQ(w.OutputWinFind(ctx), s.status);
    EXPECT_EQ(ctx.matchStart, s.start);
    if (s.status == 0) EXPECT_EQ(w.selectedText().toLower(), "energy");
    else EXPECT_EQ(ctx.startOffset, 0);
  }
  ctx.text.clear();
  EXPECT_EQ(w.OutputWinFind(ctx), 1);
}

TEST(ChildExitWatch, CallsBackWhenTheChildEnds) {
  ChildExitWatch watch;
  // Process 0 and a missing callback are refused with codes of their own, before any child is
  // involved.
  EXPECT_EQ(watch.install(0, [](int) { return 0; }), -1);
  EXPECT_EQ(watch.install(1, nullptr), -2);
  const pid_t child = ::fork();
  // The short sleep gives the parent time to install the watch before the child ends.
  if (child == 0) {
    ::usleep(50000);
    ::_exit(0);
  }
  int ended = 0;
  ASSERT_EQ(watch.install(child, [&](int pid) { return ended = pid; }), 0);
  // The callback comes while events are processed, so the loop has to run; the child's number,
  // never 0 here, marks the end.
  spin([&] { return ended != 0; }, 5000);
  EXPECT_EQ(ended, child);
  int st = 0;
  ::waitpid(child, &st, 0);
}

TEST(SubmitOptions, TheArchitectureFoldersAndOkOnly) {
  qvtest::TempDir dir;
  // The params folder is there to be left out: only P2 and P4 may be offered as architectures.
  for (const char* d : {"P2", "P4", "params"}) fs::create_directories(dir.path() / d);
  std::string choice = "P4";
  int submitted = 0;
  {
    SubmitOptionsDialog d(choice, dir.path().string(), [&] { ++submitted; });
    ASSERT_EQ(d.architectures()->count(), 3);  // P2, P4 and the runners' own pick
    EXPECT_EQ(d.architectures()->currentText(), "P4");
    // A different item is picked before the dialog is rejected, so an unchanged P4 shows that the
    // choice is written on OK alone.
    d.architectures()->setCurrentIndex(0);
    d.reject();
  }
  EXPECT_EQ(choice, "P4");
  EXPECT_EQ(submitted, 0);
  {
    SubmitOptionsDialog d(choice, dir.path().string(), [&] { ++submitted; });
    d.show();
    d.architectures()->setCurrentIndex(0);
    QTest::keyClick(&d, Qt::Key_Return);
  }
  EXPECT_EQ(choice, "P2");
  EXPECT_EQ(submitted, 1);
  {
    // The automatic choice is the empty architecture, which leaves -r out.
    SubmitOptionsDialog d(choice, dir.path().string(), [&] { ++submitted; });
    d.show();
    // The runners' own pick stands last, after P2 and P4, hence index 2.
    d.architectures()->setCurrentIndex(2);
    QTest::keyClick(&d, Qt::Key_Return);
  }
  EXPECT_EQ(choice, "");
}

TEST(JobWindows, TheMonitorAndOutputWindowsLookAsStored) {
  qvtest::TempDir dir;
  const std::string db = dir / "db";
  // Finished entries only, so every time text is fixed by the record.
  std::ofstream(db) << key(0) << "DESC=\"L.qlst\"JSTAT=\"Completed\"WSTART=\"1000~0\"WEND=\"1075~500000\"\n"
                    << key(1) << "DESC=\"water.qmol\"JSTAT=\"Completed\"DESC2=\"Energy\"WSTART=\"1000~0\""
                                 "WEND=\"1042~250000\"CPU=\"41~0\"\n"
                    << key(1, 1) << "DESC=\"Step 1 of 1\"JSTAT=\"Completed\"\n"
                    << key(2) << "DESC=\"hydrogen_fluoride.qmol\"JSTAT=\"Failed\"WSTART=\"1042~0\""
                                 "WEND=\"1075~0\"CPU=\"32~500000\"\n";
  MonitorWindow monitor(db);
  // A fixed size, as the picture is compared with a stored one.
  monitor.resize(560, 240);
  monitor.show();
  ASSERT_EQ(monitor.table()->rowCount(), 3);
  // The header names this machine: a fixed host and processor stand in for it.
  QLabel* header = nullptr;
  // The label is found by its text, which must equal what header() returns at this moment, so the
  // search comes before the text is replaced.
  for (QLabel* l : monitor.findChildren<QLabel*>())
    if (l->text() == monitor.header()) header = l;
  ASSERT_NE(header, nullptr);
  header->setText(QString::fromStdString(
      calc::MonitorHeaderText(0, "testhost", calc::MonitorMachineSpecs("Test processor", 2.0e9, 4, "G4"))));
  QApplication::processEvents();
  EXPECT_TRUE(matchesScreen(monitor.grab().toImage(), "monitor_window"));

  const std::string out = dir / "output";
  std::ofstream(out, std::ios::binary) << " SCF converged after 9 iterations\r\n"
                                          " FINAL ENERGY   -75.585396070 HARTREES\n"
                                          " Successful completion\n";
  OutputWindow output(
      [&](OutputChoice c, std::string& name) {
        name = "water";
        return c == OutputChoice::output ? out : std::string();
      },
      false);
  output.resize(480, 260);
  output.show();
  // Scanned by hand, so that the text is in the window before the picture is taken.
  output.scan();
  QApplication::processEvents();
  EXPECT_TRUE(matchesScreen(output.grab().toImage(), "output_window_water"));
}

TEST(JobWindows, TheSubmitOptionsAndAFailedListsEndLookAsStored) {
  qvtest::TempDir dir;
  for (const char* d : {"P2", "P4", "params"}) fs::create_directories(dir.path() / d);
  std::string choice = "P4";
  SubmitOptionsDialog options(choice, dir.path().string(), [] {});
  options.show();
  QApplication::processEvents();
  EXPECT_TRUE(matchesScreen(options.grab().toImage(), "submit_options"));
  options.reject();

  // One molecule failed: its reason, the detail text, and the failure sound.
  calc::JobRecList jobs;
  // The message is made from two results, of which the failed one alone is named; the sound
  // callback does nothing here.
  JobStatusWindow status(
      jobs,
      [](calc::JobRec& r) {
        return calc::ComposeListEndMessage(r.name, r.status,
                                           {{"water", 0, ""}, {"hydrogen_fluoride", 1, "SCF did not converge"}});
      },
      [](int) {});
  calc::JobRec* rec = jobs.NewJobRec(42, "/w/L.qlst/list", "L", nullptr);
  // Set before the record is first shown, so the window opens on the end of the job and not on its
  // start.
  rec->status = 1;
  status.showRecord(rec);
  status.show();
  QApplication::processEvents();
  EXPECT_EQ(status.message(), "Job \"hydrogen_fluoride\" terminated with \"SCF did not converge\".");
  EXPECT_TRUE(matchesScreen(status.grab().toImage(), "job_status_one_failed"));
}
