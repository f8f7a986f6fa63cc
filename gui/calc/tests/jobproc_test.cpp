#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "qv/testing/temp_dir.h"
#include "qv/calc/jobproc.h"
#include "qv/runners/list_quota.h"

using namespace qv;
using qv::runners::ListPIDRecord;
using qv::runners::ListPIDTablePath;

using namespace qv::calc;

namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execv(a[0], a.data());
    ::_exit(127);
  }
  return pid;
}

// Shells named as the runners, so their processes run "Batchwell" and "Stepwell".
void fakeRunners(const fs::path& dir) {
  for (const char* name : {"Batchwell", "Stepwell"}) {
    fs::copy_file("/bin/sh", dir / name);
    fs::permissions(dir / name, fs::perms::owner_all);
  }
}

void reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int st = 0;
  ::waitpid(pid, &st, 0);
}

// Waits (bounded) until the process has the given number of children.
std::vector<pid_t> childrenOf(pid_t pid, size_t count) {
  std::vector<pid_t> c;
  for (int i = 0; i < 500; ++i) {
    c = ChildProcesses(pid);
    if (c.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return c;
}

}  // namespace

TEST(StartListRunner, FailuresStayFailures) {
  qvtest::TempDir t;
  EXPECT_NE(StartListRunner({(t.path() / "Batchwell").string(), "/l"}, nullptr), 0);
  EXPECT_EQ(StartListRunner({"/bin/sh", "-c", "exit 0"}, nullptr), 0);
  int raw = 0;
  EXPECT_EQ(StartListRunner({"/bin/sh", "-c", "exit 3"}, nullptr, &raw), 3);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 3);
  EXPECT_EQ(StartListRunner({"/bin/sh", "-c", "kill -9 $$"}, nullptr, &raw), -1);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL);
  EXPECT_NE(StartListRunner({}, nullptr), 0);
  // Arguments reach the runner as they are: no shell reads them.
  pid_t child = 0;
  EXPECT_EQ(StartListRunner({"/bin/sh", "-c", "[ \"$1\" = 'a b;touch x' ]", "sh", "a b;touch x"}, &child), 0);
  EXPECT_GT(child, 0);
}

TEST(SignalRules, OnlyTheListsRunnerAndItsStepwellTree) {
  qvtest::TempDir t;
  fakeRunners(t.path());
  const std::string stepwell = (t.path() / "Stepwell").string();
  // The runner starts one molecule runner with a back end below it, and a stray child.
  const pid_t batch = spawn({(t.path() / "Batchwell").string(), "-c",
                             stepwell + " -c 'sleep 30 & wait' & sleep 30 & wait"});
  const pid_t other = spawn({"/bin/sleep", "30"});
  ASSERT_GT(batch, 0);
  const std::vector<pid_t> kids = childrenOf(batch, 2);
  ASSERT_EQ(kids.size(), 2u);
  pid_t step = 0, stray = 0;
  for (pid_t k : kids) {
    std::string name = fs::read_symlink("/proc/" + std::to_string(k) + "/exe").filename().string();
    (name == "Stepwell" ? step : stray) = k;
  }
  ASSERT_GT(step, 0);
  const std::vector<pid_t> backEnd = childrenOf(step, 1);
  ASSERT_EQ(backEnd.size(), 1u);

  EXPECT_TRUE(MaySignalJobProcess(batch, batch));
  EXPECT_TRUE(MaySignalJobProcess(step, batch));
  EXPECT_TRUE(MaySignalJobProcess(backEnd[0], batch));
  EXPECT_FALSE(MaySignalJobProcess(stray, batch));   // not inside a Stepwell tree
  EXPECT_FALSE(MaySignalJobProcess(other, batch));   // a live process of ours, but no runner's
  EXPECT_FALSE(MaySignalJobProcess(other, other));   // a record naming a non-runner
  EXPECT_FALSE(MaySignalJobProcess(1, batch));
  EXPECT_FALSE(MaySignalJobProcess(step, step));     // the list's runner must run Batchwell

  // A refused request sends nothing.
  StopRequest refused;
  EXPECT_EQ(refused.start(other, other), -1);
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(other)));
  int st = 0;
  EXPECT_EQ(::waitpid(other, &st, WNOHANG), 0);

  // Stop Molecule: SIGTERM first. The back end ignores nothing here, so it ends at once.
  StopRequest stop;
  ASSERT_EQ(stop.start(backEnd[0], batch), 0);
  for (int i = 0; i < 500 && stop.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(stop.running());
  EXPECT_FALSE(stop.finish());

  reap(other);
  reap(batch);
  for (pid_t k : kids) ::kill(k, SIGKILL);
}

TEST(SignalRules, StopMoleculeKillsWhatIgnoresTheTerm) {
  qvtest::TempDir t;
  fakeRunners(t.path());
  const pid_t batch = spawn({(t.path() / "Batchwell").string(), "-c",
                             (t.path() / "Stepwell").string() + " -c 'trap \"\" TERM; sleep 30 & wait; wait' & wait"});
  const std::vector<pid_t> step = childrenOf(batch, 1);
  ASSERT_EQ(step.size(), 1u);
  // Wait until the trap is set (the shell has started its child).
  const std::vector<pid_t> backEnd = childrenOf(step[0], 1);
  ASSERT_EQ(backEnd.size(), 1u);
  StopRequest stop;
  ASSERT_EQ(stop.start(step[0], batch), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(stop.running());
  EXPECT_TRUE(stop.finish());
  for (int i = 0; i < 500 && fs::exists("/proc/" + std::to_string(step[0]) + "/exe"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reap(batch);
  ::kill(backEnd[0], SIGKILL);
}

TEST(ProcessFacts, CpuTimeTextFromProc) {
  EXPECT_EQ(CpuTicksText(0, 100), "0:00.00");
  EXPECT_EQ(CpuTicksText(12345, 100), "2:03.45");
  EXPECT_EQ(CpuTicksText(6000 * 75 + 1, 100), "75:00.01");
  EXPECT_EQ(CpuTicksText(250, 250), "0:01.00");
  EXPECT_FALSE(ProcessCpuText(::getpid()).empty());
  pid_t parent = 0;
  unsigned long long ticks = 0;
  ASSERT_TRUE(ProcessStat(::getpid(), parent, ticks));
  EXPECT_EQ(parent, ::getppid());
}

// Start List gives a slot only to a live list runner of this user, by its own record.
TEST(SignalRules, StartListChangesOnlyTheRunnersOwnRecord) {
  qvtest::TempDir t;
  fakeRunners(t.path());
  const fs::path rt = t.path() / "rt";
  fs::create_directories(rt);
  const char* old = std::getenv("QUORVEL_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("QUORVEL_RUNTIME_DIR", rt.c_str(), 1);
  const pid_t batch = spawn({(t.path() / "Batchwell").string(), "-c", "sleep 30 & wait"});
  const pid_t other = spawn({"/bin/sleep", "30"});
  ASSERT_GT(batch, 0);
  const std::vector<pid_t> kids = childrenOf(batch, 1);  // the runner has started its work
  std::string table;
  ASSERT_EQ(ListPIDTablePath(table), 0);
  const ListPIDRecord records[] = {{static_cast<std::int32_t>(other), 0}, {static_cast<std::int32_t>(batch), 0}};
  qvtest::writeFile(table, std::string(reinterpret_cast<const char*>(records), sizeof records));
  auto flags = [&] {
    const std::string bytes = qvtest::readFile(table);
    std::vector<ListPIDRecord> r(bytes.size() / sizeof(ListPIDRecord));
    std::memcpy(r.data(), bytes.data(), r.size() * sizeof(ListPIDRecord));
    std::vector<int> out;
    for (const ListPIDRecord& x : r) out.push_back(x.flag);
    return out;
  };
  EXPECT_EQ(StartListNow(other), ESRCH);  // a live process of ours that is no runner
  EXPECT_EQ(StartListNow(0), ESRCH);
  EXPECT_EQ(flags(), (std::vector<int>{0, 0}));
  EXPECT_EQ(StartListNow(batch), 0);
  EXPECT_EQ(flags(), (std::vector<int>{0, 1}));
  reap(other);
  reap(batch);
  for (pid_t k : kids) ::kill(k, SIGKILL);
  if (old) ::setenv("QUORVEL_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("QUORVEL_RUNTIME_DIR");
}
