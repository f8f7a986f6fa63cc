// Batchwell: runs the molecules of one list. Locks the list and its molecules, registers every
// step with the job monitor, then runs Stepwell on one molecule at a time while the list holds a
// slot of the list quota. Every ending after start-up goes through ListRunnerExit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/composer/chem_name.h"
#include "qv/composer/cmd_list.h"
#include "qv/composer/cmdlist_params.h"
#include "qv/composer/composer_utils.h"
#include "qv/jobs/list_package.h"
#include "qv/jobs/monitor_client.h"
#include "qv/jobs/monitor_discovery.h"
#include "qv/jobs/monitor_record.h"
#include "qv/jobs/result_warning.h"
#include "qv/molfile/molfile.h"
#include "qv/posix/posix.h"
#include "qv/prefs/prefs.h"
#include "qv/runners/failure_reason.h"
#include "qv/runners/list_quota.h"
#include "qv/runners/programs.h"
#include "qv/runners/runner_support.h"
#include "qv/runners/step_watch.h"

using qv::composer::CmdList2;
using qv::composer::CmdListOptions;
using qv::composer::CmdListParams;
using qv::composer::GetCmdListParams;
using qv::composer::MakeStepDesc2;
using qv::composer::Msgets;
using qv::composer::chemNameCmp;
using qv::composer::kCmdListSize;
using qv::composer::kModeCompleted;
using qv::molfile::AutoRepairMolFilePOSIX;
using qv::jobs::ComposeMonitorField;
using qv::jobs::EstablishMonitorConnection;
using qv::jobs::MakeEscapedQuotedString;
using qv::jobs::XferListOutputPOSIX;
using qv::molfile::sKeywordArray;
extern char** environ;

namespace qv::runners {

namespace {

namespace fs = std::filesystem;

// A molecule that runs goes from kWaiting through kRunning to kExited. kSkipped, kAborted and a
// kExited set at load are reached without a runner. The main loop reports each of these endings
// once and then sets kClosed.
enum State { kWaiting, kRunning, kSkipped, kExited, kAborted, kClosed };
// The status of a molecule a stop request kept from starting: the back ends' status of a stop.
constexpr int kStoppedStatus = 14;

// One molecule of the list. Its index in L.jobs plus one is its number in the monitor's keys, so
// the vector must not be reordered or thinned out once built. The struct has no destructor: copies
// share stream and reasonFd, and the code closes them by hand.
struct Entry {
  std::string name;
  int state = kWaiting;
  int exitCode = 0;
  pid_t pid = 0;
  std::FILE* stream = nullptr;
  std::string reason;  // why the molecule failed, for the list output
  int reasonFd = -1;   // read end of the molecule runner's reason pipe
  std::string progress;  // the progress line last written for it
  long progressAt = 0;   // and when (wall-clock seconds)
};

// The state of the one list this process runs, shared by the functions below. Several members
// double as marks of how far start-up got: ListRunnerExit leaves out the steps whose output, list,
// prefix or tablePath is not set yet.
struct List {
  std::FILE* log = nullptr;
  std::string listPath, listDir, listFile, listName, runnerDir, gpidText = "0", port, arch, prefix,
      tablePath;
  int gpid = 0;
  pid_t self = 0;
  std::FILE* list = nullptr;
  std::FILE* output = nullptr;
  std::vector<Entry> jobs;
  int signalFd = -1;
  bool echo = false;
} L;

void logMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMsg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RunnerLogMsgV(L.log, "BWR", format, args);
  va_end(args);
}

// The list goes on when the monitor is lost: a record it could not take is only logged.
int send(const char* verb, const std::string& payload, std::string* reply, bool wait) {
  const int st = SendRunnerXactionRecovering(L.port, L.runnerDir, verb, payload, reply, wait);
  if (st != 0) logMsg("monitor transaction %s returned %d\n", verb, st);
  return st;
}

// Keeps the low 32 bits and always gives eight digits: 255 becomes "000000ff" and -1 becomes
// "ffffffff".
std::string hex8(long v) {
  char t[16];
  std::snprintf(t, sizeof t, "%8.8lx", static_cast<unsigned long>(v) & 0xFFFFFFFFul);
  return t;
}

// Flushed line by line, so that whoever reads the output file during a long list sees each
// molecule as it starts and ends.
void outLine(const std::string& text) {
  if (L.output) {
    std::fputs(text.c_str(), L.output);
    std::fflush(L.output);
  }
  // Started in the foreground (-i), the runner shows its list output as it goes; the detached copy
  // has /dev/null as standard output.
  if (L.echo) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
}

// The order matters: the output is finished and handed to the list file while that is still open,
// then the list is closed, and only then is the monitor told that it is free. The entry in the PID
// table is dealt with last. The exit code keeps eight bits, so a status of -1 ends the process
// with 255.
[[noreturn]] void ListRunnerExit(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void ListRunnerExit(int status, const char* format, ...) {
  char message[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (L.output) {
    std::fprintf(L.output, "%s\n\n", message);
    std::fprintf(L.output, "\nEnd-   list \"%s\" %s\n", L.listName.c_str(), RunnerDate().c_str());
    if (L.echo) std::printf("%s\n\nEnd-   list \"%s\" %s\n", message, L.listName.c_str(), RunnerDate().c_str());
    logMsg("%s", message);
    std::fflush(L.output);
    // The stream was opened for reading as well as writing and stands at its end; the transfer has
    // to read it from the start.
    std::rewind(L.output);
    const int st = L.list ? XferListOutputPOSIX(L.list, L.output, nullptr, true) : -38;
    // The list file keeps its reference to the output file, which then stays.
    if (st != 0) {
      logMsg("The list file could not take the list output [%d]\n", st);
      ::fseeko(L.output, 0, SEEK_END);
      std::fprintf(L.output, "The list file could not be updated [%d]- this output stays in %s/output\n", st,
                   L.listDir.c_str());
    }
    std::fclose(L.output);
    L.output = nullptr;
    // Removed only after the list file took the text; otherwise this file is the sole copy of the
    // output.
    if (st == 0) ::unlink((L.listDir + "/output").c_str());
  }
  if (L.list) std::fclose(L.list);
  L.list = nullptr;
  char head[64];
  std::snprintf(head, sizeof head, "%d|%s|%s|", status, hex8(L.gpid).c_str(), hex8(L.self).c_str());
  send("UNLLST", head + L.listDir + "/" + L.listFile + "\n", nullptr, false);
  // Empty when the runner ends before its user name is known. No record was registered under a
  // prefix then, so there is none to close or delete.
  if (!L.prefix.empty()) {
    std::string reply;
    send("CLSJOB", L.prefix + "0000:0000:0000:0000" +
                       ComposeMonitorField("JSTAT", status == 0 ? "Completed" : "Failed") +
                       RunnerTimeField("WEND") + "\n", &reply, true);
    reply.clear();
    const int st = send("DELBLK", L.prefix + "\n", &reply, true);
    // Two things can go wrong separately: the transaction itself, seen in st, and the monitor's
    // answer, which has to begin with %SUCCESS.
    if (st != 0 || reply.rfind("%SUCCESS", 0) != 0) logMsg("Delete attempt returned error of |%s|\n", reply.c_str());
  }
  if (L.log && L.log != stdout) std::fclose(L.log);
  // Still empty for an ending before the quota set-up, such as a list with no new tasks, which has
  // no entry of its own to change.
  if (!L.tablePath.empty()) SetListPIDTable(L.tablePath, L.self, 2);
  std::exit(status & 0xFF);
}

// The sort name of a molecule file: its name without a final ".qmol".
std::string sortName(const std::string& n) {
  // The test on the length keeps a file named just ".qmol" from getting an empty sort name. Case
  // does not matter: "Water.QMOL" and "Water" both sort as "Water".
  if (n.size() > 5 && strcasecmp(n.c_str() + n.size() - 5, ".qmol") == 0) return n.substr(0, n.size() - 5);
  return n;
}

// Takes a regular file by its extension or, failing that, when its first six bytes are "INPUT=".
// The names come in whatever order the directory yields them; orderMolecules settles the order. A
// directory that cannot be opened gives an empty list.
std::vector<std::string> gatherMolecules() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(L.listDir, ec)) {
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    const std::string n = e.path().filename().string();
    // A new molecule file its runner was killed before renaming into place is no molecule.
    if (n.size() > 7 && qv::posix::isReplaceTemporary(n, n.substr(0, n.size() - 7)) &&
        fs::exists(e.path().parent_path() / n.substr(0, n.size() - 7), ec))
      continue;
    bool take = n.size() > 5 && strcasecmp(n.c_str() + n.size() - 5, ".qmol") == 0;
    if (!take) {
      char head[7] = {};
      if (std::FILE* f = OpenWorkFileForReading(e.path().string())) {
        take = std::fread(head, 1, 6, f) == 6 && std::string(head) == "INPUT=";
        std::fclose(f);
      }
    }
    if (take) names.push_back(n);
  }
  return names;
}

// Puts the names in the order of the quoted lines between BEGIN_MOLECULE_ORDERING and
// END_MOLECULE_ORDERING. Molecules the block does not name follow in directory order. If it places
// none, all are sorted by chemical name instead.
void orderMolecules(std::vector<std::string>& names) {
  // The package's files are read only as its own regular files, never through a link.
  auto slurp = [](const std::string& path, bool& found) {
    std::string text;
    std::FILE* f = OpenWorkFileForReading(path);
    found = f != nullptr;
    if (f) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  };
  bool haveSheet = false, haveList = false;
  const std::string sheetText = slurp(L.listDir + "/sheet", haveSheet);
  // The list file is read only when the sheet cannot be opened. A sheet without an ordering block
  // therefore leads to sorting by name, even if the list file has such a block.
  std::istringstream in(haveSheet ? sheetText : slurp(L.listPath, haveList));
  std::string line;
  bool block = false;
  std::vector<std::string> placed;
  // Each file is placed once. Two files with the same sort name, such as "ethane" and
  // "ethane.qmol", need two lines in the block to be both placed by it; a further line with that
  // name finds nothing.
  std::vector<bool> used(names.size(), false);
  while (std::getline(in, line)) {
    if (!block) {
      block = strncasecmp(line.c_str(), "BEGIN_MOLECULE_ORDERING", 23) == 0;
      continue;
    }
    if (strncasecmp(line.c_str(), "END_MOLECULE_ORDERING", 21) == 0) break;
    // The name runs from the first quote to the last, so quotes inside it survive. A line with a
    // single quote has a equal to b and is skipped.
    size_t a = line.find('"'), b = line.rfind('"');
    if (a == std::string::npos || b <= a) continue;
    const std::string quoted = line.substr(a + 1, b - a - 1);
    for (size_t i = 0; i < names.size(); ++i)
      if (!used[i] && sortName(names[i]) == quoted) {
        used[i] = true;
        placed.push_back(names[i]);
        break;
      }
  }
  if (!placed.empty()) {
    for (size_t i = 0; i < names.size(); ++i)
      if (!used[i]) placed.push_back(names[i]);
    names = placed;
    return;
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return chemNameCmp(sortName(a).c_str(), sortName(b).c_str()) < 0;
  });
}

// The monitor block of one molecule, or "" with work false when it has nothing to do.
int MonitorListLoad(std::FILE* mol, const std::string& name, int number, std::string& block, bool& work) {
  // A nonzero return means the molecule file could not be repaired or its parameters not read.
  // With a return of 0, work tells whether there is anything to run; work true with an empty block
  // means commands without a titled step, and that molecule runs without records of its own.
  block.clear();
  work = false;
  sKeywordArray table;
  if (int st = AutoRepairMolFilePOSIX(mol, table)) return st;
  CmdListParams params;
  if (int st = GetCmdListParams(mol, params)) return st;
  std::vector<char> list(kCmdListSize, '\0');
  const int mode = CmdList2(params, CmdListOptions{}, list.data(), kCmdListSize);
  if (mode == kModeCompleted) return 0;
  // A cut list never runs; the molecule fails in its runner without starting a step.
  char key[32];
  // The key's fields are molecule, step, part of a step and a last field left at zero. Molecule 3
  // has "0003:0000:0000:0000" and its second step "0003:0002:0000:0000".
  std::snprintf(key, sizeof key, "%04d:0000:0000:0000", number);
  const std::string molRecord = L.prefix + key + ComposeMonitorField("DESC", name) +
                                ComposeMonitorField("JSTAT", "Pending") + "\n";
  struct Title {
    const char* word;
    const char* title;
  };
  static const Title kTitles[] = {
      {"RunMechanics", "QUORVEL Mechanics"}, {"RunSemiempirical", "QUORVEL Semiempirical"},
      {"RunAbinitio", "QUORVEL Ab Initio"},  {"RunLDFT", "QUORVEL Density Functional"},
      {"RunKelvo", "KELVO"},                 {"RunConfanal", "Conformer Search"},
      {"RunDyncon", "Dynamic Constraints"},  {"RunQmMmDriver", "QUORVEL QM/MM"},
      {"RunProperty", "QUORVEL Properties"}, {"RunGraphics", "QUORVEL Surfaces"},
  };
  std::string title, desc2, keys;
  int step = 1;
  const char* c = list.data();
  char line[1024];
  bool first = true;
  // A small state machine over the command list: a line starting with one of the Run words above
  // opens a step and sets its title, the lines after it collect in keys, and EndStep turns both
  // into a record and resets the titles.
  while (*c) {
    Msgets(c, line, sizeof line);
    const std::string l = line;
    if (l.rfind("#", 0) == 0) continue;
    const Title* t = nullptr;
    for (const Title& x : kTitles)
      if (l.rfind(x.word, 0) == 0) t = &x;
    if (t) {
      title = t->title;
      // A preset text here keeps EndStep from deriving one from the keywords, which is done only
      // while desc2 is empty.
      desc2 = std::strcmp(t->word, "RunProperty") == 0 ? "Properties" : "";
      keys.clear();
      continue;
    }
    if (l.rfind("EndStep", 0) == 0) {
      // An EndStep without a title writes no record and uses up no step number, so the numbers of
      // the recorded steps have no gaps.
      if (!title.empty()) {
        if (desc2.empty()) desc2 = MakeStepDesc2(keys.c_str(), title.c_str());
        // The molecule's own record goes in front of its first step. A molecule without a titled
        // step thus ends with an empty block.
        if (first) block += molRecord, first = false;
        char k[64];
        std::snprintf(k, sizeof k, "%04d:%04d:0000:0000", number, step);
        block += L.prefix + k + ComposeMonitorField("DESC", title) + ComposeMonitorField("DESC2", desc2) +
                 ComposeMonitorField("GPID", std::to_string(L.gpid)) + ComposeMonitorField("JSTAT", "Pending") + "\n";
        if (title == "Conformer Search" || title == "Dynamic Constraints") {
          // These two kinds of step get a further record, 0001 in the third field, whose text
          // starts at "0 of 0". It is left out when the keywords hold both SCONFANAL and " MMFF".
          if (!(keys.find("SCONFANAL") != std::string::npos && keys.find(" MMFF") != std::string::npos)) {
            std::snprintf(k, sizeof k, "%04d:%04d:0001:0000", number, step);
            block += L.prefix + k +
                     ComposeMonitorField("DESC", title == "Conformer Search" ? "Conformer 0 of 0" : "Step 0 of 0") +
                     ComposeMonitorField("DESC2", " ") + ComposeMonitorField("GPID", std::to_string(L.gpid)) +
                     ComposeMonitorField("JSTAT", "Pending") + "\n";
          }
        }
        ++step;
      }
      title.clear();
      desc2.clear();
      continue;
    }
    // Lines of these helper commands are kept out of keys, so they cannot affect the step's
    // description. The goto is needed because a continue would only go on with the inner loop.
    for (const char* skip : {"RunInitializeJob", "UnPackGraphics", "PackGraphics", "UpdateGraphics", "RunTovar"})
      if (l.rfind(skip, 0) == 0) goto next;
    keys += l;
  next:;
  }
  work = true;
  if (first) block.clear();
  return 0;
}

// Adds one entry for each gathered name, also for those that cannot run, so that entry i always
// carries the monitor number i + 1. The entries that will not run already have their final state
// and are reported by the main loop in their turn.
void BuildJobArray(const std::string& listHeader) {
  std::vector<std::string> names = gatherMolecules();
  logMsg(" %d molecules in list directory gathered\n", static_cast<int>(names.size()));
  orderMolecules(names);
  bool sentHeader = false;
  int blocks = 0, failedAtLoad = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    Entry e;
    e.name = names[i];
    const std::string path = L.listDir + "/" + e.name;
    qv::posix::OpenStatus os;
    // A name holding a line break cannot go into the monitor's records nor the list's lines.
    if (e.name.find_first_of("\n\r") != std::string::npos) {
      std::string shown;
      for (char c : e.name) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
      e.name = shown;  // only shown from here on: the molecule never runs
      outLine(" -> The name of molecule file " + shown + " holds a line break- not run\n");
      e.state = kExited;
      e.exitCode = 1;
      ++failedAtLoad;
      L.jobs.push_back(e);
      continue;
    }
    // The stream stays open in the entry until just before the molecule's runner is started, which
    // keeps the exclusive hold while earlier molecules run.
    e.stream = qv::posix::fopenExclusive(path, "r+", &os, O_NOFOLLOW);
    if (!e.stream) {
      outLine(" -> Couldn't open " + path + " for exclusive access- skipping\n");
      e.state = kSkipped;
      L.jobs.push_back(e);
      continue;
    }
    std::string block;
    bool work = false;
    const int st = MonitorListLoad(e.stream, e.name, static_cast<int>(i) + 1, block, work);
    if (st != 0 || !work) {
      outLine(st != 0 ? "  -> Error [" + std::to_string(st) + "] while creating Monitor tasks for " + e.name + "- skipping\n"
                      : " -> Molecule " + e.name + " requires no processing- skipping\n");
      std::fclose(e.stream);
      e.stream = nullptr;
      if (st == 0) {
        e.state = kSkipped;
        L.jobs.push_back(e);
        continue;
      }
      // A molecule file that cannot be read is a failed molecule, not one with nothing to do:
      // it counts against the list and the monitor shows it.
      e.state = kExited;
      e.exitCode = st;
      e.reason = UnreadableMoleculeReason(st);
      char key[32];
      std::snprintf(key, sizeof key, "%04d:0000:0000:0000", static_cast<int>(i) + 1);
      block = L.prefix + key + ComposeMonitorField("DESC", e.name) + ComposeMonitorField("JSTAT", "Pending") + "\n";
    }
    if (!block.empty()) {
      std::string reply;
      // The list's own record is sent once, ahead of the first molecule block. A list in which no
      // molecule has a block never registers with the monitor at all.
      if (!sentHeader) {
        const int s2 = send("ADDBLK", listHeader, &reply, true);
        if (s2 != 0) logMsg("  -> Error [%d] \"%s\" while loading Monitor tasks for %s\n", s2, reply.c_str(), e.name.c_str());
        sentHeader = true;
      }
      reply.clear();
      // Without a monitor the molecules still run; a block the monitor refuses fails its molecule alone.
      const int s3 = send("ADDBLK", block, &reply, true);
      if (s3 != 0) logMsg("  -> Error [%d] while loading Monitor tasks for %s\n", s3, e.name.c_str());
      if (s3 == 0 && reply.rfind("%SUCCESS", 0) != 0) {
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        outLine("  -> The Monitor returned [" + reply + "] while loading Monitor tasks for " + e.name + "- not run\n");
        std::fclose(e.stream);
        e.stream = nullptr;
        e.state = kExited;
        e.exitCode = 104;
        ++failedAtLoad;
        L.jobs.push_back(e);
        continue;
      }
      // Counted even when the transaction failed, so a list without a monitor is not mistaken for
      // one with no tasks.
      ++blocks;
    }
    L.jobs.push_back(e);
  }
  // Example: three molecules that are all complete are skipped, both counters stay at 0 and the
  // list ends with 109. One molecule refused by the monitor is enough to go on, so that its
  // failure is reported.
  if (blocks == 0 && failedAtLoad == 0) ListRunnerExit(109, "  -> There are no new tasks to be performed for list %s.\n", L.listName.c_str());
}

// Expects the value on the line after the key and cuts it from "com." up to the closing tag:
// "<string>com.a.b</string>" gives "com.a.b". Anything else gives an empty string, and the caller
// then uses its fixed domain.
std::string productIdentifier() {
  std::ifstream in(L.runnerDir + "/../Info.plist");
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("CFBundleIdentifier") == std::string::npos) continue;
    if (!std::getline(in, line)) return {};
    const size_t a = line.find("com."), b = line.find("</string>");
    if (a == std::string::npos || b == std::string::npos || b < a) return {};
    return line.substr(a, b - a);
  }
  return {};
}

// Loops until no ended child is left, because several children ending close together may raise a
// single SIGCHLD. WNOHANG keeps it from waiting for one still running. A child that belongs to no
// running entry is logged and otherwise ignored.
void reap() {
  int status = 0;
  rusage ru{};
  pid_t pid;
  while ((pid = wait4(-1, &status, WNOHANG, &ru)) > 0) {
    logMsg("child %d returned\n", static_cast<int>(pid));
    for (Entry& e : L.jobs)
      if (e.state == kRunning && e.pid == pid) {
        e.state = kExited;
        // A runner ended by a signal did not finish its molecule: that is a failure.
        e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
  }
}

// Leaves no entry waiting, so the main loop starts nothing more. A running molecule keeps its
// state until reap collects its runner, and is then reported with the status that runner returned.
void onTerm() {
  logMsg("SIGTERM received\n");
  for (Entry& e : L.jobs) {
    // Never started: stopped, with the status of a stop (a 0 would read as a success).
    if (e.state == kWaiting) e.state = kAborted, e.exitCode = kStoppedStatus;
    if (e.state == kRunning) ::kill(e.pid, SIGTERM);
  }
}

// The running molecule's progress (its back end's progress line) in the list output: when it
// changed, at most every 10 seconds, so a long step is seen to move without flooding the list.
void showProgress() {
  long now, us;
  WallClock(now, us);
  for (Entry& e : L.jobs) {
    // progressAt starts at 0, so the first progress line appears at once. After a line at second
    // 100 the file is not even read again before second 110, and what it holds then is shown if it
    // differs.
    if (e.state != kRunning || now - e.progressAt < 10) continue;
    const std::string text = ReadStepProgress(L.listDir + "/" + e.name + "_Fld");
    if (text.empty() || text == e.progress) continue;
    e.progress = text;
    e.progressAt = now;
    outLine(" Progress- Molecule \"" + e.name + "\"  " + RunnerDate() + "  " + text + "\n");
  }
}

// Waits up to timeoutMs, or less if a signal arrives; 0 only looks. Reaping follows in either
// case, not just after a SIGCHLD. The stop request is handled first, while the entries of ended
// children still count as running.
void handleSignals(int timeoutMs) {
  pollfd p{L.signalFd, POLLIN, 0};
  ::poll(&p, 1, timeoutMs);
  bool term = false, child = false;
  DrainRunnerSignals(L.signalFd, term, &child);
  if (term) onTerm();
  reap();
}

void printUsage() {
  std::printf("Usage: Batchwell <full list path> \n                  [-r runtime_arch]\n"
              "                  [-g GUI parent PID]\n                  [-m monitor port ID]\n"
              "                  [-i] : run interactive (not daemonized)\n");
}

}  // namespace

}  // namespace qv::runners

// Runs in phases that build on each other: detach, read the arguments, lock the list, open the
// output, find the monitor, load the molecules, set up the quota, then loop over the molecules.
// Failures before the list is open return directly; later ones go through ListRunnerExit, which
// undoes what was set up by then.
int qv::runners::batchwellMain(int argc, char** argv) {
  // Detach unless told to run in the foreground; the detached copy runs with "-i".
  std::vector<std::string> args;
  bool interactive = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "-i") == 0) interactive = true;
    else args.push_back(argv[i]);
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      printUsage();
      return 0;
    }
  L.echo = interactive;
  // Any "-i" given was left out above, so the new copy sees exactly one and does not detach again.
  args.push_back("-i");
  if (!interactive) {
    if (daemon(0, 0) != 0) {
      std::fprintf(stderr, "Batchwell: couldn't daemonize, errno = %d\n", errno);
      return errno;
    }
    // The pointers refer to the strings in args, which must not change before the exec. execv
    // returns only when it fails; this process, already detached, then carries on itself.
    std::vector<char*> v;
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    ::execv("/proc/self/exe", v.data());
  }
  L.signalFd = OpenRunnerSignals();
  // A write past the file-size limit is a failed write the runner reports, not an end without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  if (auto v = qv::prefs::getString("com.orvanta.Quorvel", "ListStreamDebug")) L.log = OpenRunnerLog(*v);
  logMsg("---Batchwell started---\n");
  for (int i = 0; i < argc; ++i) logMsg("argv[%i] is %s\n", i, argv[i]);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a[0] != '-') {
      if (a.size() > 4096) {
        std::fprintf(stderr, "Batchwell: list path longer than 4096 characters\n");
        return 1;
      }
      L.listPath = a;
      continue;
    }
    // Only the first two characters count, so "-mport" is read as "-m" and still takes its value
    // from the next argument. An option that lacks its value at the end of the line is reported as
    // unrecognized.
    const std::string opt = a.substr(0, 2);
    if (opt == "-i") continue;
    if ((opt == "-r" || opt == "-g" || opt == "-m") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (opt == "-r") L.arch = v.substr(0, 9);
      if (opt == "-g") L.gpidText = v, L.gpid = std::atoi(v.c_str());
      if (opt == "-m") L.port = v.substr(0, 8);
      continue;
    }
    std::fprintf(stderr, "unrecognized switch %s\n", a.c_str());
    printUsage();
    return 1;
  }
  if (L.listPath.empty()) {
    std::printf("Usage: Batchwell <full list path> [-r runtime_arch] [-g GUI parent PID] [-m monitor port ID] [-i]\n");
    return 100;
  }
  // Must come after the detaching, which forks: this number identifies the runner in the monitor
  // prefix and in the quota table.
  L.self = getpid();
  L.runnerDir = RunnerDirectory(argv[0]);
  // The molecule runners work in other directories: a list named relative to ours is made whole.
  {
    std::error_code ec;
    const fs::path whole = fs::absolute(L.listPath, ec);
    if (!ec) L.listPath = whole.lexically_normal().string();
  }
  const fs::path lp(L.listPath);
  L.listDir = lp.parent_path().string();
  L.listFile = lp.filename().string();
  L.listName = fs::path(L.listDir).filename().string();
  qv::posix::OpenStatus os;
  // Held open until ListRunnerExit, so the list stays locked for the whole run.
  L.list = qv::posix::fopenExclusive(L.listPath, "r+", &os, O_NOFOLLOW);
  if (!L.list) {
    std::fprintf(stderr, "Batchwell:Couldn't open %s list file\n", L.listPath.c_str());
    return 101;
  }
  ::setenv("QUOR_EXEC", L.runnerDir.c_str(), 0);
  // Goes three directories up: for a runner directory "/a/b/c/d" this is "/a/Frameworks". It is
  // added behind an existing LD_LIBRARY_PATH, whose directories are thus searched first, and takes
  // effect in the child processes.
  const std::string frameworks = fs::path(L.runnerDir).parent_path().parent_path().parent_path().string() + "/Frameworks";
  const char* old = std::getenv("LD_LIBRARY_PATH");
  ::setenv("LD_LIBRARY_PATH", old && *old ? (std::string(old) + ":" + frameworks).c_str() : frameworks.c_str(), 1);

  const std::string outputPath = L.listDir + "/output";
  // Empties what an earlier run left there. It is opened for reading too, since ListRunnerExit
  // reads the text back for the list file.
  const int ofd = qv::posix::openNoFollow(outputPath, O_RDWR | O_CREAT | O_TRUNC, 0644);
  L.output = ofd >= 0 ? ::fdopen(ofd, "w+") : nullptr;
  if (!L.output) ListRunnerExit(101, "<output not open>");
  XferListOutputPOSIX(L.list, nullptr, L.listDir.c_str(), false);
  outLine("\n\nStart- list \"" + L.listName + "\" " + RunnerDate() + "\n");

  if (L.port.empty()) {
    logMsg("The monitor port was not passed with -m, looking for it ourselves\n");
    int port = 0;
    if (int st = EstablishMonitorConnection(L.runnerDir, port))
      ListRunnerExit(103, "  -> Error [%d] encountered while searching for the Monitor\n", st);
    L.port = std::to_string(port);
  }
  ::setenv("QV_MONITOR_PORT_STR", L.port.c_str(), 1);
  send("OUTPTH", hex8(L.gpid) + "|L|\"" + MakeEscapedQuotedString(L.listPath) + "\"|\"" +
                     MakeEscapedQuotedString(outputPath) + "\"\n", nullptr, false);
  const std::string user = qv::posix::userName();
  if (user.empty()) ListRunnerExit(102, "  -> The monitor couldn't determine the username\n");
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%-15.15s%-15.15s%08x0001:", user.c_str(), "127.0.0.1",
                static_cast<unsigned>(L.self));
  L.prefix = prefix;
  long s, us;
  WallClock(s, us);
  char wstart[64];
  std::snprintf(wstart, sizeof wstart, "%ld~%ld", s, us);
  const std::string header = L.prefix + "0000:0000:0000:0000" + ComposeMonitorField("DESC", L.listName) +
                             ComposeMonitorField("JSTAT", "Pending") + ComposeMonitorField("WSTART", wstart) + "\n";
  // The header is only handed over here; it is sent once a molecule has something to register.
  // This call does not return when there are no new tasks.
  BuildJobArray(header);

  const std::string ident = productIdentifier();
  int quota = 1;
  // Looks in the product's own domain first, then in the fixed one, then in the application's. The
  // first value found wins, and without one a single list runs at a time.
  auto q = qv::prefs::getInteger(ident.empty() ? "com.orvanta.Quorvel" : ident, "concListQuota");
  if (!q && !ident.empty()) q = qv::prefs::getInteger("com.orvanta.Quorvel", "concListQuota");
  // The application's preferences palette keeps the quota in the application's own domain.
  if (!q) q = qv::prefs::getInteger(qv::prefs::kAppDomain, "concListQuota");
  if (q) quota = static_cast<int>(*q);
  if (int st = ListPIDTablePath(L.tablePath)) ListRunnerExit(st, "  -> Error [%d] getting host Prefs path\n", st);
  std::vector<pid_t> dead;
  host_loadDB_sanity_check(L.tablePath, dead);
  for (pid_t d : dead) {
    std::string reply;
    send("DELPID", hex8(d) + "\n", &reply, true);
  }
  {
    std::string reply;
    if (int st = send("CHK_DB", "", &reply, true)) logMsg("Error [%d] while sending CHK_DB to monitor\n", st);
  }

  const std::string stepwell = L.runnerDir + "/Stepwell";
  ::setenv(kListRunnerVariable, std::to_string(L.self).c_str(), 1);
  ::setenv(kListFileVariable, L.listPath.c_str(), 1);
  // Each pass handles signals, reports the molecules that have ended, and then either waits for
  // the running one or starts the next. Failed starts and quota waits simply begin another pass.
  for (;;) {
    handleSignals(0);
    int running = 0;
    for (size_t i = 0; i < L.jobs.size(); ++i) {
      Entry& e = L.jobs[i];
      // The list output keeps the molecules' order: those after the running one end after it.
      if (e.state == kRunning) {
        ++running;
        break;
      }
      if (e.state == kExited && e.reasonFd >= 0) {
        // Its runner has ended: whatever it said is in the pipe.
        char text[1100];
        // The read end does not block, so this returns at once even if nothing was written or
        // something still holds the other end. An error counts as no text.
        const ssize_t n = ::read(e.reasonFd, text, sizeof text - 1);
        ::close(e.reasonFd);
        e.reasonFd = -1;
        std::string said(text, n > 0 ? static_cast<size_t>(n) : 0);
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
        // The runner's own words replace a reason set earlier, but only for a failure; what a
        // successful runner wrote is dropped.
        if (!said.empty() && e.exitCode != 0) e.reason = said;
      }
      if (e.state == kSkipped || e.state == kExited || e.state == kAborted) {
        const char* verdict = e.state == kSkipped ? "Skipped" : e.state == kAborted ? "Aborted"
                              : e.exitCode == 0   ? "Completed" : "Failed";
        char line[512];
        std::snprintf(line, sizeof line, " End-   Molecule \"%s\"  %s  %s[status:%d]\n", e.name.c_str(),
                      RunnerDate().c_str(), verdict, e.exitCode);
        outLine(line);
        if (e.state == kExited && e.exitCode != 0) {
          // The molecule file is asked only when neither loading nor the runner gave a reason.
          if (e.reason.empty()) e.reason = MoleculeFailureReason(L.listDir + "/" + e.name);
          if (!e.reason.empty()) outLine("  -> " + e.reason + "\n");
        } else if (e.state == kExited) {
          // A molecule that completed with a warning on its result shows it under its line.
          const std::string warning = MoleculeFailureReason(L.listDir + "/" + e.name);
          if (qv::jobs::IsResultWarning(warning)) outLine("  -> " + warning + "\n");
        }
        // Still open only for a molecule that a stop request caught while it was waiting; the
        // others were closed at load or before their start.
        if (e.stream) std::fclose(e.stream), e.stream = nullptr;
        char key[32];
        std::snprintf(key, sizeof key, "%04d:0000:0000:0000", static_cast<int>(i) + 1);
        send("CLSJOB", L.prefix + key + ComposeMonitorField("JSTAT", verdict) + RunnerTimeField("WEND") + "\n", nullptr, false);
        e.state = kClosed;
        send("UNLMOL", hex8(L.gpid) + "|" + L.listDir + "/" + e.name + "\n", nullptr, false);
      }
    }
    // Nothing new starts while a molecule runs. The wait ends early on a signal, so an ended
    // runner is noticed right away, and the second's limit paces the progress check.
    if (running > 0) {
      handleSignals(1000);
      showProgress();
      continue;
    }
    Entry* next = nullptr;
    size_t index = 0;
    for (size_t i = 0; i < L.jobs.size() && !next; ++i)
      if (L.jobs[i].state == kWaiting) next = &L.jobs[i], index = i;
    // With none running and none waiting, the pass above has reported and closed every entry.
    if (!next) break;
    // Asked again before each molecule, not once for the list. A negative answer ends the list, 0
    // means that no slot is free at present, and a positive one lets the molecule start.
    const int slot = CheckListQuota(L.tablePath, L.self, quota);
    if (slot < 0) ListRunnerExit(-1, "Error [%d] opening listPID Table %s\n", slot, L.tablePath.c_str());
    if (slot == 0) {
      logMsg("out of quota (lists).. will try again after signal or 5 secs\n");
      handleSignals(5000);
      continue;
    }
    send("UPDFLD", L.prefix + "0000:0000:0000:0000" + ComposeMonitorField("JSTAT", "In Progress") + "\n", nullptr, false);
    const std::string path = L.listDir + "/" + next->name;
    char key[16];
    std::snprintf(key, sizeof key, "%04d", static_cast<int>(index) + 1);
    std::vector<std::string> a = {stepwell, path, "-h", L.prefix + key, "-g", L.gpidText};
    if (!L.arch.empty()) a.insert(a.end(), {"-r", L.arch});
    std::vector<char*> v;
    for (std::string& x : a) v.push_back(x.data());
    v.push_back(nullptr);
    // Gives up the exclusive hold just before the runner starts; after this the file is used here
    // only by its path.
    if (next->stream) std::fclose(next->stream), next->stream = nullptr;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives an exec. With an empty one the runner does not inherit signals
    // blocked here, and the SIGTERM passed on by onTerm can reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setsigmask(&attr, &none);
    // The reason pipe: its write end is the runner's descriptor kRunnerReasonFd.
    int reason[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both ends close on exec, while the copy made by the dup2 action does not, so the child keeps
    // just that one. Without a pipe the molecule still runs, and the unset variable tells its
    // runner that there is none.
    if (::pipe2(reason, O_CLOEXEC | O_NONBLOCK) == 0) {
      posix_spawn_file_actions_adddup2(&actions, reason[1], kRunnerReasonFd);
      ::setenv(kRunnerReasonFdVariable, std::to_string(kRunnerReasonFd).c_str(), 1);
    } else {
      ::unsetenv(kRunnerReasonFdVariable);
    }
    pid_t child = -1;
    const int err = posix_spawn(&child, stepwell.c_str(), &actions, &attr, v.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::unsetenv(kRunnerReasonFdVariable);
    // The child has its own copy by now; keeping this one would use up a descriptor for each
    // molecule.
    if (reason[1] >= 0) ::close(reason[1]);
    if (err != 0 && reason[0] >= 0) ::close(reason[0]), reason[0] = -1;
    next->reasonFd = reason[0];
    // posix_spawn returns the error instead of setting errno. The entry counts as exited and gets
    // its normal end line in the next pass.
    if (err != 0) {
      outLine("  -> Couldn't create child process for " + next->name + "\n");
      next->state = kExited;
      next->exitCode = 250;
      continue;
    }
    logMsg("spawned child %d\n", static_cast<int>(child));
    outLine(" Start- Molecule \"" + next->name + "\"  " + RunnerDate() + "\n");
    // A runner that has ended already is not missed: children are collected only in handleSignals,
    // which next runs after the state and pid are set.
    next->state = kRunning;
    next->pid = child;
  }
  int failed = 0;
  // Counts aborted molecules too, as they carry status 14, while skipped ones keep 0. One
  // completed, one skipped and one aborted molecule make a failed list with 1 entry.
  for (const Entry& e : L.jobs) failed += e.exitCode != 0 ? 1 : 0;
  if (failed == 0) ListRunnerExit(0, "Successful Completion- list %s\n", L.listName.c_str());
  if (failed == 1) ListRunnerExit(1, "List %s failed- 1 entry failed\n", L.listName.c_str());
  ListRunnerExit(1, "List %s failed- %d entries failed\n", L.listName.c_str(), failed);
}
