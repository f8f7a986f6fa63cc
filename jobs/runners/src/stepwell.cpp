// Stepwell: runs the job of one molecule file. Locks and unpacks the file into its working
// directory, composes the molecule's command list, runs it step by step (each back end a child
// in its own process group) and packs the results back. Every ending goes through MolRunnerExit.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qv/composer/cmd_list.h"
#include "qv/composer/cmdlist_params.h"
#include "qv/composer/composer_utils.h"
#include "qv/hostinfo/host_description.h"
#include "qv/jobs/file_helpers.h"
#include "qv/jobs/list_package.h"
#include "qv/jobs/monitor_client.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/jobs/monitor_record.h"
#include "qv/molfile/workdir.h"
#include "qv/posix/posix.h"
#include "qv/prefs/prefs.h"
#include "qv/runners/archive_steps.h"
#include "qv/runners/failure_reason.h"
#include "qv/runners/programs.h"
#include "qv/runners/runner_support.h"
#include "qv/runners/step_watch.h"

using qv::composer::CheckJobKeywords;
using qv::composer::CmdList2;
using qv::composer::CmdListOptions;
using qv::composer::CmdListOverflowed;
using qv::composer::CmdListParams;
using qv::composer::GetCmdListParams;
using qv::composer::MakeStepDesc2;
using qv::composer::Msgets;
using qv::composer::kCmdListSize;
using qv::composer::kModeCompleted;
using qv::composer::kModePendingWithArchive;
using qv::composer::kModeRetry;
using qv::hostinfo::GetMachineCPUName;
using qv::molfile::BundleMacMol;
using qv::jobs::ComposeMonitorField;
using qv::molfile::CreateWorkingDir;
using qv::jobs::EstablishMonitorConnection;
using qv::jobs::MakeEscapedQuotedString;
using qv::molfile::MakeInputFile;
using qv::jobs::MakeUniqueNameFromBasePOSIX;
using qv::molfile::RemoveStaleWorkingDirs;
using qv::molfile::SalvageStaleWorkingDir;
using qv::jobs::SetFileCreatorTypePOSIX;
using qv::molfile::UnbundleMacGraphics;
using qv::molfile::UnbundleMacMol;
using qv::jobs::WriteListPackageData;
using qv::jobs::WriteStandardListFilePOSIX;
using qv::jobs::WriteStandardSheetFilePOSIX;
using qv::jobs::XferListOutputPOSIX;
using qv::jobs::kMonitorKeyLength;
using qv::molfile::kUnpackedMark;
using qv::molfile::kWorkingDirMark;
extern char** environ;

namespace qv::runners {

namespace {

namespace fs = std::filesystem;

// A step whose back end ended 0 without a return code file: the status the back ends end with
// when they cannot record their end.
constexpr int kNoReturnFileStatus = 13;

// A molecule whose results could not be packed into its file (a full disk).
constexpr int kPackFailedStatus = 61;

struct Run {
  std::FILE* log = nullptr;
  std::string moleculePath, moleculeName, header, moleculeKey, description, runnerDir, arch,
      backendDir, port, workDir;
  bool monitor = true, single = false, saveDebug = false, term = false;
  int entryStep = 0, frontEnd = 0, backupCounter = 1, signalFd = -1;
  std::FILE* molecule = nullptr;
  bool workDirExists = false;
  int reasonFd = -1;  // where the list runner takes the reason of a failure it cannot read itself
  long startWall = 0;
  int endSteps = 0;
  pid_t listRunner = 0;  // the Batchwell that started this runner, when one did
  std::string listFile;  // and its list file
  std::string resultWarning;  // a step's warning on its result, kept through the later steps
} R;

void logMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMsg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RunnerLogMsgV(R.log, "SWR", format, args);
  va_end(args);
}

// A record the monitor could not take is logged, never a failure of the work it describes.
int send(const char* verb, const std::string& payload, std::string* reply, bool wait = true) {
  const int st = SendRunnerXactionRecovering(R.port, R.runnerDir, verb, payload, reply, wait);
  if (st != 0) logMsg("monitor transaction %s returned %d\n", verb, st);
  return st;
}

// The list runner's pipe for reasons (see kRunnerReasonFdVariable), taken once and hidden from
// the back ends and the runners they start.
void TakeReasonPipe() {
  const char* v = std::getenv(kRunnerReasonFdVariable);
  if (!v) return;
  const int fd = std::atoi(v);
  struct stat st;
  if (fd > 2 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    R.reasonFd = fd;
  }
  ::unsetenv(kRunnerReasonFdVariable);
}

void ReportReason(const std::string& reason) {
  if (R.reasonFd < 0) return;
  // One write below the pipe's atomic size, read by the list runner once this runner has ended.
  const std::string text = reason.substr(0, 1000) + "\n";
  if (::write(R.reasonFd, text.data(), text.size()) < 0) logMsg("could not pass the reason to the list runner\n");
}

std::string padKey(std::string key) {
  while (key.size() < kMonitorKeyLength) key += ":0000";
  return key;
}

// The list runner that started this one was killed (SIGKILL leaves it no word) while the molecule
// ran: the molecule has been packed, and the list output gets the ends the list runner would have
// written, so that it tells what happened and no longer points at a file of a run that is over.
// A list runner started again on the list meanwhile holds the list and does that itself.
void closeListOfKilledRunner(int status) {
  qv::posix::OpenStatus os;
  std::FILE* list = qv::posix::fopenExclusive(R.listFile, "r+", &os, O_NOFOLLOW);
  if (!list) {
    logMsg("the list %s is held by another runner: its output is left to it\n", R.listFile.c_str());
    return;
  }
  const fs::path listDir = fs::path(R.listFile).parent_path();
  const std::string outputPath = (listDir / "output").string();
  const int fd = qv::posix::openNoFollow(outputPath, O_RDWR | O_APPEND);
  std::FILE* output = fd >= 0 ? ::fdopen(fd, "a+") : nullptr;
  if (!output) {
    if (fd >= 0) ::close(fd);
    std::fclose(list);
    return;
  }
  const std::string name = fs::path(R.moleculePath).filename().string();
  const std::string listName = listDir.filename().string();
  std::fprintf(output, " End-   Molecule \"%s\"  %s  %s[status:%d]\n", name.c_str(), RunnerDate().c_str(),
               status == 0 ? "Completed" : "Failed", status);
  if (status != 0)
    if (const std::string why = MoleculeFailureReason(R.moleculePath); !why.empty())
      std::fprintf(output, "  -> %s\n", why.c_str());
  std::fprintf(output, "  -> The list runner (pid %d) was killed: the molecules after %s were not run\n\n\n",
               static_cast<int>(R.listRunner), name.c_str());
  std::fprintf(output, "\nEnd-   list \"%s\" %s\n", listName.c_str(), RunnerDate().c_str());
  std::fflush(output);
  std::rewind(output);
  const int st = XferListOutputPOSIX(list, output, nullptr, true);
  std::fclose(output);
  if (st == 0) ::unlink(outputPath.c_str());
  else logMsg("Error [%d] while moving the output into the list of the killed runner\n", st);
  std::fclose(list);
  if (R.monitor && R.header.size() > 4) {
    // The list's records: what its runner's own end would have sent.
    const std::string prefix = R.header.substr(0, R.header.size() - 4);
    char head[64];
    std::snprintf(head, sizeof head, "1|%8.8x|%8.8x|", static_cast<unsigned>(R.frontEnd),
                  static_cast<unsigned>(R.listRunner));
    send("UNLLST", head + R.listFile + "\n", nullptr, false);
    std::string reply;
    send("CLSJOB", prefix + "0000:0000:0000:0000" + ComposeMonitorField("JSTAT", "Failed") + RunnerTimeField("WEND") + "\n",
         &reply);
    send("DELBLK", prefix + "\n", &reply);
  }
}

[[noreturn]] void MolRunnerExit(int status, bool rewrite, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void MolRunnerExit(int status, bool rewrite, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (R.workDirExists) {
    const std::string out = R.workDir + "/output";
    const int fd = qv::posix::openNoFollow(out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (std::FILE* f = fd >= 0 ? ::fdopen(fd, "a") : nullptr) {
      std::fprintf(f, "%s\n\n", message);
      std::fprintf(f, "\nEnd-   molecule \"%s\" %s\n", R.moleculeName.c_str(), RunnerDate().c_str());
      std::fclose(f);
    }
    logMsg("%s", message);
  }
  if (status != 0 && rewrite) {
    logMsg("Overwriting retcode with stream error\n");
    if (R.workDirExists) {
      // The message ends its line: the molecule file puts the section's end marker right after it.
      const std::size_t n = std::strlen(message);
      char text[1100];
      std::snprintf(text, sizeof text, "%d 0\n%s%s", status, message, n > 0 && message[n - 1] == '\n' ? "" : "\n");
      qv::posix::replaceFile(R.workDir + "/ret_code", text);
    }
  }
  if (R.workDirExists) ::unlink((R.workDir + "/" + kWorkingDirMark).c_str());
  if (R.molecule) {
    logMsg("Trying to Bundle...\n");
    std::string why;
    int st = R.workDirExists ? BundleMacMol(R.molecule, R.workDir.c_str(), R.saveDebug, false, &why) : 0;
    if (std::fclose(R.molecule) != 0 && st == 0) {
      st = -61;
      why = std::string("the molecule file could not be closed (") + std::strerror(errno) + ")";
    }
    R.molecule = nullptr;
    logMsg("BundleMacMol returned %d\n", st);
    // Results that did not reach the molecule file fail the molecule, whatever its steps did; the
    // old file is whole and the results stay in the working folder.
    if (st != 0) {
      std::string reason = "The molecule file was not updated: " + why + "- it is kept as it was, and the results are in " + R.workDir;
      if (R.workDirExists) {
        const int fd = qv::posix::openNoFollow(R.workDir + "/output", O_WRONLY | O_APPEND, 0644);
        if (fd >= 0) {
          const std::string line = reason + "\n";
          if (::write(fd, line.data(), line.size()) < 0) logMsg("could not note the failed pack in the output\n");
          ::close(fd);
        }
      }
      logMsg("%s\n", reason.c_str());
      if (status != 0) {
        std::string first = message;
        while (!first.empty() && (first.back() == '\n' || first.back() == ' ')) first.pop_back();
        reason = first + "; " + reason;
      }
      ReportReason(reason);
      if (status == 0) status = kPackFailedStatus;
    }
  }
  const char* state = status == 0 ? "Completed" : "Failed";
  if (R.monitor) {
    std::string reply;
    send("CLSJOB", R.header + ":0000:0000:0000" + ComposeMonitorField("JSTAT", state) +
                       RunnerTimeField("WEND") + "\n", &reply);
  }
  if (R.listRunner > 0 && ::getppid() != R.listRunner) closeListOfKilledRunner(status);
  logMsg("End Of Stepwell\n");
  if (R.log && R.log != stdout) std::fclose(R.log);
  std::exit(status & 0xFF);
}

void copyMolDir(const char* tag) {
  logMsg("backing up mol: tag %s\n", tag);
  char name[64];
  std::snprintf(name, sizeof name, ".%03d_%s", R.backupCounter, tag);
  const fs::path target = R.workDir + name;
  std::error_code ec;
  fs::create_directories(target, ec);
  for (const auto& e : fs::directory_iterator(R.workDir, ec)) {
    if (e.is_symlink(ec)) continue;  // a link is never followed into the backup
    fs::copy(e.path(), target / e.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  }
  fs::copy_file(R.moleculePath, target / R.moleculeName, fs::copy_options::overwrite_existing, ec);
  ++R.backupCounter;
}

struct StepWord {
  const char* word;
  const char* program;
  const char* title;
  bool record, ownCpu;
  int header;  // 0 none, 1 padded step key, 2 unpadded header and step
};
const StepWord kStepWords[] = {
    {"RunMechanics", "qv_mechanics", "QUORVEL Mechanics", true, false, 0},
    {"RunSemiempirical", "qv_semiemp", "QUORVEL Semiempirical", true, false, 0},
    {"RunAbinitio", "qv_abinitio", "QUORVEL Ab Initio", true, false, 0},
    {"RunLDFT", "Quorvel_LDFT", "QUORVEL Density Functional", true, false, 0},
    {"RunKelvo", "qv_kelvo", "KELVO", true, true, 1},
    {"RunConfanal", "qv_conf", "Conformer Search", true, false, 2},
    {"RunDyncon", "qv_conf", "Dynamic Constraints", true, false, 2},
    {"RunQmMmDriver", "qv_qmmm", "QUORVEL QM/MM", true, false, 0},
    {"RunProperty", "qv_property", "QUORVEL Properties", true, false, 0},
    {"RunGraphics", "qv_graphics", "QUORVEL Surfaces", true, false, 0},
    {"RunInitializeJob", "qv_startbackend", "initializeJob", false, false, 0},
};

struct Step {
  std::string program, title, keywords, headerValue;
  bool record = false, ownCpu = false;
};

void checkTermination() {
  DrainRunnerSignals(R.signalFd, R.term);
  if (R.term)
    MolRunnerExit(15, true, "Termination request received- closing\n");
}

// A guard process that kills the back end's group should this runner die while the step runs: a
// killed runner gets no chance to stop it, and the back end's own children would run on. The guard
// waits on a pipe; the runner's word ends it quietly, the pipe's end without one (the runner gone)
// makes it kill the group. -1 when no guard could be started.
pid_t startGroupGuard(pid_t group, int& wordFd) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return -1;
  const pid_t guard = ::fork();
  if (guard == 0) {
    ::close(p[1]);
    char c = 0;
    ssize_t n;
    while ((n = ::read(p[0], &c, 1)) < 0 && errno == EINTR) {
    }
    if (n <= 0) ::kill(-group, SIGKILL);
    _exit(0);
  }
  ::close(p[0]);
  if (guard < 0) {
    ::close(p[1]);
    return -1;
  }
  wordFd = p[1];
  return guard;
}

void stopGroupGuard(pid_t guard, int wordFd) {
  if (guard <= 0) return;
  if (::write(wordFd, "x", 1) != 1) logMsg("could not release the group guard\n");
  ::close(wordFd);
  while (::waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Runs one step's back end and waits for it. Returns the wait status.
void runStep(Step& s, int& stepNumber) {
  ++R.endSteps;
  std::string stepKey;
  if (s.record) {
    char n[16];
    std::snprintf(n, sizeof n, ":%04d", stepNumber);
    stepKey = padKey(R.header + n);
    ++stepNumber;
  }
  const std::string input = R.workDir + "/input";
  if (int st = MakeInputFile(R.molecule, input.c_str(), s.keywords.c_str()))
    MolRunnerExit(st, true, "Error [%d] occurred composing input file for %s\n", st, s.title.c_str());
  logMsg("Executing %s- |%s|\n", s.program.c_str(), s.keywords.c_str());
  ::unlink((R.workDir + "/ret_code").c_str());
  ClearStepProgress(R.workDir);
  const std::string program = R.backendDir + "/" + s.program;
  ::unsetenv("QUORVEL_MACX_JOB_HEADER");
  if (!s.headerValue.empty()) ::setenv("QUORVEL_MACX_JOB_HEADER", s.headerValue.c_str(), 1);
  logMsg("Attempting to fork |%s| |%s| |%s|\n", program.c_str(), s.program.c_str(), input.c_str());

  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(input.c_str()), nullptr};
  long startS, startUs;
  WallClock(startS, startUs);
  const pid_t self = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Outside a parent job the back end gets a group of its own, so a stop reaches its children.
    if (!R.single) ::setpgid(0, 0);
    // A back end whose runner is gone would run on with nobody to take its results.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != self) _exit(137);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(250);
  }
  // The parent sets the group too, so a stop that comes at once already finds it.
  if (child > 0 && !R.single) ::setpgid(child, child);
  const int spawnError = child < 0 ? errno : 0;
  int guardFd = -1;
  const pid_t guard = child > 0 && !R.single ? startGroupGuard(child, guardFd) : -1;
  auto closeStep = [&](const char* state) {
    if (s.record && R.monitor && !R.single) {
      std::string reply;
      const int st = send("CLSJOB", stepKey + ComposeMonitorField("JSTAT", state) + RunnerTimeField("WEND") + "\n", &reply);
      if (st != 0) logMsg("Error [%d] while closing task %s\n", st, s.title.c_str());
    }
  };
  if (spawnError != 0) {
    logMsg("fork failed with errno %d\n", spawnError);
    closeStep("Failed");
    MolRunnerExit(249, true, "%s task couldn't be started (fork err)\n", s.title.c_str());
  }
  if (s.record && R.monitor) {
    std::string payload, reply;
    char pid[32];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(child));
    char start[64];
    std::snprintf(start, sizeof start, "WSTART=\"%ld~%ld\"", startS, startUs);
    if (R.single)
      payload = R.moleculeKey + ComposeMonitorField("PID", pid) + ComposeMonitorField("JSTAT", "In Progress") +
                ComposeMonitorField("DESC2", s.title) + "\n";
    else if (s.ownCpu)
      payload = stepKey + ComposeMonitorField("JSTAT", "In Progress") + start + "\n";
    else
      payload = stepKey + ComposeMonitorField("PID", pid) + ComposeMonitorField("JSTAT", "In Progress") + start + "\n";
    logMsg("step start record returned %d\n", send("UPDFLD", payload, &reply));
  }
  logMsg("Waiting for %s (%d)...\n", s.program.c_str(), static_cast<int>(child));
  // A long step shows its progress and CPU time in its monitor record while it runs.
  const bool watched = s.record && R.monitor && !R.single && !s.ownCpu;
  StepWatch watch(R.workDir, watched ? &R.port : nullptr, R.runnerDir, stepKey,
                  s.title == "QUORVEL Properties" ? "Properties" : MakeStepDesc2(s.keywords.c_str(), s.title.c_str()),
                  child);

  // Wait, reading signals: a stop request asks the back end's group to end, then kills it.
  int status = 0;
  rusage usage{};
  bool asked = false;
  long deadline = 0;
  for (;;) {
    const pid_t got = wait4(child, &status, WNOHANG, &usage);
    if (got == child) break;
    if (got < 0 && errno != EINTR) break;
    pollfd p{R.signalFd, POLLIN, 0};
    long nowS, nowUs;
    WallClock(nowS, nowUs);
    const long nowMs = nowS * 1000 + nowUs / 1000;
    int timeout = 1000;
    if (asked) timeout = static_cast<int>(std::max(0L, std::min(1000L, deadline - nowMs)));
    ::poll(&p, 1, timeout);
    watch.poll();
    DrainRunnerSignals(R.signalFd, R.term);
    if (R.term && !asked) {
      logMsg("SIGTERM Received- shutting down\n");
      ::kill(R.single ? child : -child, SIGTERM);
      asked = true;
      deadline = nowMs + TerminationGraceMs();
    } else if (asked && nowMs >= deadline) {
      ::kill(R.single ? child : -child, SIGKILL);
      deadline = nowMs + 3600 * 1000L;
    }
  }
  stopGroupGuard(guard, guardFd);
  long userS = static_cast<long>(usage.ru_utime.tv_sec), userUs = static_cast<long>(usage.ru_utime.tv_usec);
  watch.finish(userS, userUs);
  if (R.saveDebug) copyMolDir(("aft_" + s.program).c_str());
  logMsg("%s (%d) returned\n", s.program.c_str(), static_cast<int>(child));
  if (s.record && R.monitor && !s.ownCpu) {
    char cpu[64];
    std::snprintf(cpu, sizeof cpu, "CPU=\"%ld~%ld\"", userS, userUs);
    std::string reply;
    const int st = send("ACCCPU", (R.single ? R.moleculeKey : stepKey) + cpu + "\n", &reply);
    if (st != 0) logMsg("Error [%d] while updating time stats for task %s\n", st, s.title.c_str());
    else if (reply.rfind("%SUCCESS", 0) != 0)
      logMsg("The Monitor returned [%s] while updating time stats for task %s\n", reply.c_str(), s.title.c_str());
  }
  if (WIFEXITED(status)) {
    int c = WEXITSTATUS(status);
    // The exit code alone does not tell: a back end may end 0 and still record a failure.
    int written = 0;
    const bool recorded = ReadReturnFileStatus(R.workDir + "/ret_code", written);
    if (c == 0 && recorded && written != 0) {
      logMsg("%s ended 0 but its return code file says %d\n", s.program.c_str(), written);
      c = written > 0 && written < 256 ? written : 1;
    }
    // Every back end records how it ended; one that left no record did not finish its step.
    if (c == 0 && !recorded) {
      closeStep("Failed");
      MolRunnerExit(kNoReturnFileStatus, true,
                    "Task \"%s\" ended without recording its status (no return code file)\n",
                    s.title.c_str());
    }
    // A back end asked to stop may end by itself, with a status of its own.
    if (c != 0 && asked) {
      closeStep("Aborted");
      MolRunnerExit(c, true, "Task \"%s\" was stopped by user request\n", s.title.c_str());
    }
    closeStep(c == 0 ? "Completed" : "Failed");
    if (c == 0) CarryResultWarning(R.workDir + "/ret_code", R.resultWarning);
    if (c == 250) MolRunnerExit(250, true, "The executable for \"%s\" could not be found.\n", s.title.c_str());
    if (c != 0) MolRunnerExit(c, false, "Task \"%s\" returned [%d]\n", s.title.c_str(), c);
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    closeStep("Aborted");
    if (sig == SIGKILL || sig == SIGTERM)
      MolRunnerExit(sig, true, "Task \"%s\" was stopped by user request\n", s.title.c_str());
    MolRunnerExit(sig, true, "Task \"%s\" was stopped by signal [%d]\n", s.title.c_str(), sig);
  }
  logMsg("return status of %s was %d\n", s.program.c_str(), 0);
  s.record = s.ownCpu = false;
}

// 1 when the directory holds an entry of exactly that name.
int DirHasEntry(const char* directory, const char* name) {
  DIR* d = ::opendir(directory);
  if (!d) return 0;
  int found = 0;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, name) == 0) { found = 1; break; }
  ::closedir(d);
  return found;
}

constexpr std::size_t kMaxPackPath = 4096;

// Ends a file of the new list package: written, synced and closed, or -61.
int closeSynced(std::FILE* f) {
  const bool ok = std::fflush(f) == 0 && !std::ferror(f) && ::fsync(fileno(f)) == 0;
  return std::fclose(f) == 0 && ok ? 0 : -61;
}

// The member is the molecule file the created directory's own runner packed back ("tempMol").
int MakeListCandidate(const std::string& created, const std::string& package) {
  const std::string member = package + "/" + fs::path(created).filename().string() + ".qmol";
  const std::string source = created + "/tempMol";
  if (member.size() >= kMaxPackPath || source.size() >= kMaxPackPath) return 420;
  logMsg("MakeListCandidate:creating/bundling mol in %s from %s\n", member.c_str(), source.c_str());
  std::FILE* in = OpenWorkFileForReading(source);
  if (!in) return errno;
  std::FILE* out = std::fopen(member.c_str(), "w+e");
  if (!out) {
    const int err = errno;
    std::fclose(in);
    return err;
  }
  int st = SetFileCreatorTypePOSIX(member.c_str(), "Qmol", "QvPr");
  if (st == 0) {
    char buf[1024];
    while (std::fgets(buf, sizeof buf, in))
      if (std::fputs(buf, out) == EOF) { st = -61; break; }
  }
  std::fclose(in);
  if (closeSynced(out) != 0 && st == 0) st = -61;
  return st;
}

// The member is packed from the created directory itself, which stays until the working
// directory goes: a package that cannot be finished is removed, and its molecules must not be.
int MakeUNIXListCandidate(const std::string& created, const std::string& package) {
  const std::string member = package + "/" + fs::path(created).filename().string() + ".qmol";
  if (member.size() >= kMaxPackPath) return 420;
  logMsg("MakeUNIXListCandidate:creating/bundling mol in %s from %s\n", member.c_str(), created.c_str());
  std::FILE* out = std::fopen(member.c_str(), "w+e");
  if (!out) return errno;
  int st = BundleMacMol(out, created.c_str(), true, true);
  logMsg("MakeUNIXListCandidate:BundleMacMol returned %d\n", st);
  if (closeSynced(out) != 0 && st == 0) st = -61;
  return st;
}

int FillCreatedList(const std::string& package, const char* suffix);

// The list of the molecules a step created, as a new list package beside the job's list. A
// package that cannot be written whole (a full disk) is removed: the molecules it would hold stay
// in the working directory, which is then kept.
int PackCreatedList(const char* suffix) {
  // The new list goes beside the list package that holds the job's molecule; a molecule file of
  // its own (Stepwell run on it alone) gets it in its own folder, not in the folder above.
  const fs::path moleculeFolder = fs::path(R.moleculePath).parent_path();
  const fs::path listFolder =
      moleculeFolder.extension() == ".qlst" ? moleculeFolder.parent_path() : moleculeFolder;
  std::string package = (listFolder / (R.moleculeName + suffix)).string();
  if (package.size() + 8 >= kMaxPackPath) return 420;
  logMsg("PackCreatedList:first try at package name is %s\n", package.c_str());
  const std::string base = package;
  // The name check and the mkdir are two steps: a name taken in between is tried again.
  for (int attempt = 0;; ++attempt) {
    package = base;
    if (int st = MakeUniqueNameFromBasePOSIX(package, ".qlst")) return st;
    if (::mkdir(package.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt == 10) return errno;
  }
  logMsg("PackCreatedList:Unique package name is %s\n", package.c_str());
  const int st = FillCreatedList(package, suffix);
  if (st != 0) {
    logMsg("PackCreatedList: %s not finished [%d]- removed\n", package.c_str(), st);
    qv::posix::removeTree(package);
    R.saveDebug = true;  // the working directory holds what the package would have
  }
  return st;
}

int FillCreatedList(const std::string& package, const char* suffix) {
  if (int st = WriteListPackageData(package.c_str())) return st;

  // Created molecules: directories of the working directory that hold the molecule tag file, in
  // the order the directory is read.
  std::vector<std::string> created;
  DIR* d = ::opendir(R.workDir.c_str());
  if (!d) return 421;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string path = R.workDir + "/" + e->d_name;
    if (path.size() >= kMaxPackPath) {
      ::closedir(d);
      return 420;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      ::closedir(d);
      return -1;
    }
    if (!S_ISDIR(st.st_mode)) continue;  // links to directories are not molecules of this run
    logMsg("PackCreatedList:found %s\n", path.c_str());
    if (DirHasEntry(path.c_str(), "_quorvel")) created.push_back(path);
  }
  ::closedir(d);
  const bool irc = std::strcmp(suffix, "_irc") == 0;
  for (const std::string& dir : created) {
    logMsg("PackCreatedList:making mol in %s from %s\n", package.c_str(), dir.c_str());
    if (int st = irc ? MakeUNIXListCandidate(dir, package) : MakeListCandidate(dir, package)) return st;
  }

  const std::string listFile = package + "/listoutput";
  logMsg("PackCreatedList:making list file %s\n", listFile.c_str());
  int st = 0;
  if (std::FILE* lf = std::fopen(listFile.c_str(), "w+e")) {
    st = SetFileCreatorTypePOSIX(listFile.c_str(), "Qlst", "QvPr");
    if (st == 0) st = WriteStandardListFilePOSIX(lf);
    if (st == 0) {
      if (std::FILE* out = OpenWorkFileForReading(R.workDir + "/output")) {
        st = XferListOutputPOSIX(lf, out, R.workDir.c_str(), true);
        std::fclose(out);
      }
    }
    if (closeSynced(lf) != 0 && st == 0) st = -61;
  } else {
    st = errno;
  }
  const std::string sheet = package + "/sheet";
  logMsg("PackCreatedList:making sheet file %s\n", sheet.c_str());
  if (std::FILE* sf = std::fopen(sheet.c_str(), "w+e")) {
    const int sst = WriteStandardSheetFilePOSIX(sf);
    if (closeSynced(sf) != 0 && st == 0) st = -61;
    if (st == 0) st = sst;
  } else if (st == 0) {
    st = errno;
  }
  if (st == 0) {
    char head[16];
    std::snprintf(head, sizeof head, "%8.8x|", R.frontEnd);
    const std::string payload = head + listFile + "\n";
    logMsg("PackCreatedList: OPEN_LIST xaction is:\n<BEGIN>\n%s<END>\n", payload.c_str());
    send("OPNLST", payload, nullptr, false);
  }
  return st;
}

void usage(std::FILE* to = stderr) {
  std::fputs("Usage: Stepwell <full mol path> \n                  [-r runtime_arch]\n"
             "                  [-g GUI parent PID]\n                  [-h monitor_header_string]\n"
             "                  [-d single entry description]\n                  [-n single entry step]\n",
             to);
}

}  // namespace

}  // namespace qv::runners

int qv::runners::stepwellMain(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      usage(stdout);
      return 0;
    }
  R.signalFd = OpenRunnerSignals();
  TakeReasonPipe();
  // A write past the file-size limit is a failed write the runner reports, not an end without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  if (auto v = qv::prefs::getString("com.orvanta.Quorvel", "MolStreamDebug")) R.log = OpenRunnerLog(*v);
  logMsg("---Stepwell started---\n");
  for (int i = 0; i < argc; ++i) logMsg("argv[%i] is %s\n", i, argv[i]);
  std::string arch;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a[0] != '-') {
      if (a.size() > 4095) {
        std::fprintf(stderr, "molecule path longer than 4095 characters\n");
        return 1;
      }
      R.moleculePath = a;
      continue;
    }
    const bool known = a == "-h" || a == "-d" || a == "-g" || a == "-n" || a.rfind("-r", 0) == 0;
    if (!known) {
      std::fprintf(stderr, "unrecognized switch '%s'\n", a.c_str());
      return 1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "flag value missing for '%s'\n", a.c_str());
      return 1;
    }
    const std::string v = argv[++i];
    // Values beyond the room of the records they go into are refused, never cut: a cut header
    // would address another job's records.
    const size_t limit = a == "-h" ? 95 : a == "-d" ? 331 : 4095;
    if (v.size() > limit) {
      std::fprintf(stderr, "value of '%s' longer than %zu characters\n", a.c_str(), limit);
      return 1;
    }
    if (a == "-h") R.header = v;
    else if (a == "-d") R.single = true, R.description = v;
    else if (a == "-g") R.frontEnd = std::atoi(v.c_str());
    else if (a == "-n") R.entryStep = std::atoi(v.c_str());
    else arch = v.substr(0, 8);
  }
  if (R.moleculePath.empty()) {
    usage();
    return 100;
  }
  if (R.header.empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "%15.15s%15.15s%8.8x0001:0001", qv::posix::userName().c_str(), "127.0.0.1", 0);
    R.header = text;
    R.monitor = false;
  }
  if (R.single) {
    char n[16];
    std::snprintf(n, sizeof n, ":%04d", R.entryStep <= 0 ? 1 : R.entryStep);
    R.header += n;
  }
  R.moleculeKey = padKey(R.header);
  // Started by a list runner: its pid and list file, for the case it is killed while this runs.
  // Neither reaches the back ends (a runner they start is not the list runner's).
  if (const char* p = std::getenv(kListRunnerVariable); p && !R.single) {
    const long pid = std::strtol(p, nullptr, 10);
    const char* file = std::getenv(kListFileVariable);
    if (pid > 0 && pid == ::getppid() && file && *file) R.listRunner = static_cast<pid_t>(pid), R.listFile = file;
  }
  ::unsetenv(kListRunnerVariable);
  ::unsetenv(kListFileVariable);
  R.runnerDir = RunnerDirectory(argv[0]);
  R.moleculeName = fs::path(R.moleculePath).stem().string().substr(0, 255);

  if (R.monitor) {
    if (const char* p = std::getenv("QV_MONITOR_PORT_STR"); p && *p) {
      R.port = std::string(p).substr(0, 8);
    } else {
      int port = 0;
      if (int st = EstablishMonitorConnection(R.runnerDir, port))
        MolRunnerExit(103, true, "  -> Error [%d] encountered while searching for the Monitor\n", st);
      R.port = std::to_string(port);
    }
  }
  R.arch = arch.empty() ? GetMachineCPUName().substr(0, 8) : arch;
  R.backendDir = R.runnerDir + "/" + R.arch;
  ::setenv("QUOR_ARCH", R.arch.c_str(), 0);
  // The back ends keep their progress line in the working directory for the runners to show.
  ::setenv("QUORVEL_STEP_PROGRESS", "1", 1);
  // Run alone (not under Batchwell), the back ends that start runners of their own (the
  // conformer search) still find them beside this one.
  ::setenv("QUOR_EXEC", R.runnerDir.c_str(), 0);

  qv::posix::OpenStatus os;
  R.molecule = qv::posix::fopenExclusive(R.moleculePath, "r+", &os);
  if (!R.molecule) MolRunnerExit(1, true, "Couldn't lock %s for exclusive access- Aborting\n", R.moleculePath.c_str());
  // Holding the lock, no live runner of this molecule can be using the folders a killed one left.
  // The newest is packed back first, so that its checkpoint and output are not lost.
  if (const int st = SalvageStaleWorkingDir(R.molecule, R.moleculePath.c_str()); st == 1)
    logMsg("packed back the folder a killed run left\n");
  else if (st != 0)
    logMsg("Error [%d] while packing back the folder a killed run left\n", st);
  if (const int n = RemoveStaleWorkingDirs(R.moleculePath.c_str())) logMsg("removed %d stale working folders\n", n);
  // New versions of the file a killed runner never renamed into place.
  qv::posix::removeReplaceTemporaries(fs::path(R.moleculePath).parent_path().string(),
                                      {fs::path(R.moleculePath).filename().string()});
  if (int st = CreateWorkingDir(R.moleculePath.c_str(), R.workDir))
    MolRunnerExit(st, true, "Error [%d] encountered from CreateWorkingDir %s- Aborting\n", st, R.moleculePath.c_str());
  R.workDirExists = true;
  if (const int fd = qv::posix::openNoFollow(R.workDir + "/" + kWorkingDirMark, O_WRONLY | O_CREAT | O_EXCL, 0600); fd >= 0)
    ::close(fd);
  if (int st = UnbundleMacMol(R.molecule, R.workDir.c_str()))
    MolRunnerExit(st, true, "Error [%d] encountered from UnbundleMacMol %s- Aborting\n", st, R.moleculePath.c_str());
  if (const int fd = qv::posix::openNoFollow(R.workDir + "/" + kUnpackedMark, O_WRONLY | O_CREAT | O_EXCL, 0600); fd >= 0)
    ::close(fd);
  if (::chdir(R.workDir.c_str()) != 0)
    MolRunnerExit(-1, true, "chdir to absolute path \"%s\" failed- Aborting\n", R.workDir.c_str());
  if (R.monitor && !R.single) {
    char head[16];
    std::snprintf(head, sizeof head, "%8.8x|", R.frontEnd);
    const std::string q = "\"" + MakeEscapedQuotedString(R.moleculePath) + "\"|\"";
    send("OUTPTH", head + std::string("M|") + q + MakeEscapedQuotedString(R.workDir + "/output") + "\"\n", nullptr, false);
    send("OUTPTH", head + std::string("V|") + q + MakeEscapedQuotedString(R.workDir + "/voutput") + "\"\n", nullptr, false);
  }
  CmdListParams params;
  if (int st = GetCmdListParams(R.molecule, params))
    MolRunnerExit(st, true, "Error [%d] encountered while getting CmdList parameters for %s\n", st, R.moleculeName.c_str());
  std::vector<char> list(kCmdListSize, '\0');
  CmdListOptions options;
  const int mode = CmdList2(params, options, list.data(), kCmdListSize);
  if (CmdListOverflowed(list.data()))
    MolRunnerExit(1, true, "The command list of %s does not fit- nothing was run\n", R.moleculeName.c_str());
  if (mode == kModeCompleted) MolRunnerExit(0, false, "No tasks needed to be executed for molecule %s\n", R.moleculeName.c_str());
  // A word a later step would refuse ends the molecule before its first step.
  if (mode >= kModeRetry && mode <= kModePendingWithArchive)
    if (const std::string problem = CheckJobKeywords(params); !problem.empty())
      MolRunnerExit(1, true, "%s", problem.c_str());

  long s, us;
  WallClock(s, us);
  if (R.monitor) {
    char start[64];
    std::snprintf(start, sizeof start, "WSTART=\"%ld~%ld\"", s, us);
    std::string payload = R.moleculeKey + ComposeMonitorField("JSTAT", "In Progress");
    if (R.single) payload += ComposeMonitorField("DESC", R.description) + start + "CPU=\"0~0\"\n";
    else payload += std::string(start) + "\n";
    std::string reply;
    if (int st = send("UPDFLD", payload, &reply))
      logMsg("Error [%d] while initializing time stats for mol %s\n", st, R.moleculeName.c_str());
  }
  logMsg("%s\n-----------------------\n", list.data());
  R.startWall = s;

  // The executor.
  Step step;
  int stepNumber = 1;
  const char* cursor = list.data();
  char line[1024];
  auto archiveWord = [&](const char* tag) {
    if (R.saveDebug) copyMolDir(tag);
  };
  while (*cursor) {
    Msgets(cursor, line, sizeof line);
    const std::string l = line;
    // A stop ends the run before the next back end starts; the archive and packing lines of the
    // steps that ran are always carried out, so a job whose last step ended is complete.
    if (l.rfind("EndStep", 0) == 0) checkTermination();
    auto starts = [&](const char* w) { return l.rfind(w, 0) == 0; };
    if (starts("#")) continue;
    if (starts("SaveDebugFiles")) { R.saveDebug = true; continue; }
    if (starts("CopyArchiveToPreviousArchive")) { logMsg("Transferring archive\n"); CopyArchiveToPreviousArchive(R.workDir); archiveWord("aft_ArchiveCopy"); continue; }
    if (starts("MergePreviousArchiveIntoArchive")) {
      logMsg("Merging archive\n");
      if (int st = MergeArchives(R.workDir)) MolRunnerExit(st, true, "The MergeArchive operation failed with error [%d]\n", st);
      archiveWord("aft_ArchiveMerge");
      continue;
    }
    if (starts("DeleteArchive")) { logMsg("Deleting archive\n"); DeleteArchive(R.workDir); archiveWord("aft_ArchiveDel"); continue; }
    if (starts("MarkArchiveIncomplete")) { MarkArchiveIncomplete(R.workDir + "/archive"); archiveWord("aft_ArchiveInc"); continue; }
    const char* suffix = starts("PackConfanalResults") || starts("PackResults Conformer") ? "_conf"
                         : starts("PackDynconResults") || starts("PackResults Profile")   ? "_prof"
                         : starts("PackResults IRC")                                       ? "_irc"
                         : starts("PackResults DynamicConfigs")                            ? "_dynconf"
                                                                                           : nullptr;
    if (suffix) {
      if (int st = PackCreatedList(suffix))
        MolRunnerExit(st, true, "Error [%d] occurred while creating(packing) product list for %s\n", st, step.title.c_str());
      continue;
    }
    if (starts("EndStep")) {
      runStep(step, stepNumber);
      continue;
    }
    if (starts("UnPackGraphics")) {
      if (int st = UnbundleMacGraphics(R.molecule, R.workDir.c_str()))
        MolRunnerExit(st, true, "Error [%d] unpacking the graphics requests of %s\n", st, R.moleculeName.c_str());
      continue;
    }
    if (starts("PackGraphics") || starts("UpdateGraphics")) continue;
    if (starts("Run")) {
      const StepWord* found = nullptr;
      for (const StepWord& w : kStepWords)
        if (starts(w.word)) found = &w;
      // A step word without a back end of this installation starts nothing.
      if (found == nullptr) {
        const std::string word = l.substr(0, l.find(' '));
        MolRunnerExit(250, true, "The step \"%s\" has no back end in this installation- nothing was started\n", word.c_str());
      }
      step.program = found->program;
      step.title = found->title;
      step.keywords.clear();
      step.headerValue.clear();
      if (found->record) step.record = true;
      step.ownCpu = found->ownCpu;
      char n[16];
      std::snprintf(n, sizeof n, ":%04d", stepNumber);
      if (found->header == 1) step.headerValue = padKey(R.header + n);
      if (found->header == 2) step.headerValue = R.header + n;
      continue;
    }
    if (step.keywords.size() + l.size() < 4096) step.keywords += l;
  }
  if (R.endSteps > 0) {
    long nowS, nowUs;
    WallClock(nowS, nowUs);
    const std::string proparc = R.workDir + "/proparc";
    if (::access(proparc.c_str(), W_OK) == 0) {
      const int fd = qv::posix::openNoFollow(proparc, O_WRONLY | O_APPEND, 0644);
      if (std::FILE* f = fd >= 0 ? ::fdopen(fd, "a") : nullptr) {
        std::fprintf(f, "PROP VALUE TOTAL_WALL_TIME = %13.4f\n", static_cast<double>(nowS - R.startWall) / 60.0);
        std::fclose(f);
      }
    }
  }
  MolRunnerExit(0, false, "molecule %s terminated normally\n", R.moleculeName.c_str());
}
