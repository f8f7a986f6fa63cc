// The direct graphics run of one molecule. Where the back end's own road goes through the job
// runners, this one forks and execs qv_graphics from the application and polls it with a timer.
#include "qv/shell/model_graphics.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "qv/appcore/debug_log.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/molfile/molfile.h"
#include "qv/molfile/workdir.h"
#include "qv/posix/posix.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/surface_wiring.h"
#include "qv/surfaces/entities.h"
#include "qv/surfaces/requests.h"

extern char** environ;

namespace qv::shell {

using appcore::log_msg;

namespace {

std::map<pid_t, GraphicsRun>& runs() { return app().aux.graphicsRuns; }

std::string format(const char* pattern, long a, long b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

documents::MolDoc* documentOf(const molecule::MoleculeRecord* m) {
  for (auto& e : app().lists)
    for (int i = 0; i < e->list.count(); ++i)
      if (e->list.molecule(i) == m) return e->list.document(i);
  return nullptr;
}

// Reads the molecule's surfaces again from its file, as the graphics run left them.
void reloadSurfaces(molecule::MoleculeRecord* m) {
  documents::MolDoc* doc = documentOf(m);
  if (!doc || doc->path.empty()) return;
  FILE* f = std::fopen(doc->path.c_str(), "rbe");
  if (!f) return;
  if (molfile::ParseHeaderRecordPOSIX(f, doc->sectionTable) == 0) documents::ReadSurfaceSections(*doc, f);
  std::fclose(f);
  // Property colours start from a range the user then narrows.
  for (auto& e : doc->surfaces.entities)
    if (surfaces::descriptionValue(e->description, "PROP=")) surfaces::setEntityItem(*e, "PVAL=", "-40.00@40.00");
  if (app().current && app().current->list.document(app().current->list.current()) == doc) SurfacePaletteReload();
}

}  // namespace

std::string GraphicsProgramFolder() {
  const std::string arch = BackEndArchitecture();
  return SharedSupportFolder() + "/" + (arch.empty() ? std::string() : arch + "/");
}

int SubmitModelGraphics(molecule::MoleculeRecord* m) {
  documents::MolDoc* doc = documentOf(m);
  if (!doc || doc->path.empty()) return -43;
  const std::string program = GraphicsProgramFolder() + "qv_graphics";
  posix::OpenStatus os;
  FILE* file = posix::fopenExclusive(doc->path, "r+", &os);
  if (!file) return -54;
  std::string dir;
  int st = molfile::CreateWorkingDir(doc->path.c_str(), dir);
  // Marked as the runners mark theirs, so a folder left by a crash is cleaned up as theirs are.
  if (st == 0)
    if (const int fd = posix::openNoFollow(dir + "/" + molfile::kWorkingDirMark, O_WRONLY | O_CREAT | O_EXCL, 0600); fd >= 0)
      ::close(fd);
  if (st == 0) st = molfile::UnbundleMacMol(file, dir.c_str());
  if (st == 0) st = molfile::UnbundleMacGraphics(file, dir.c_str());
  // The deck the back end reads: the molecule's own keyword line over its stored input.
  std::string keywords;
  if (st == 0) (void)documents::GetInputFileKeywords(*doc, file, keywords);
  if (st == 0) st = molfile::MakeInputFile(file, (dir + "/input").c_str(), keywords.c_str());
  if (st != 0) {
    log_msg(format("SubmitModelGraphics: unpacking failed [%ld]\n", st));
    if (!dir.empty()) molfile::deletePOSIXDirectory(dir.c_str());
    std::fclose(file);
    return st;
  }
  log_msg("execl will be:\n|" + program + "|\n|" + program + "|\n|" + dir + "/input|\n");
  // The child runs in the working folder. Its QUOR_EXEC is SharedSupport, as the runners give
  // their back ends: the parameter files live there, not in the architecture's folder.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "QUOR_EXEC=", 10) != 0) env.emplace_back(*e);
  env.push_back("QUOR_EXEC=" + SharedSupportFolder() + "/");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string input = dir + "/input";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(input.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    log_msg("fork child failed exec'ing " + program + " " + program + " " + input + "\n");
    molfile::deletePOSIXDirectory(dir.c_str());
    std::fclose(file);
    return -108;
  }
  m->graphicsChild = pid;
  log_msg("SubmitModelGraphics:after fork\n");
  GraphicsRun& run = runs()[pid];
  run.molecule = m;
  run.moleculePath = doc->path;
  run.workDir = dir;
  run.file = file;
  run.timer = std::make_unique<QTimer>();
  run.timer->setInterval(1000);
  QObject::connect(run.timer.get(), &QTimer::timeout, [pid] {
    // Looked at, not reaped: TerminateFunction reaps it with its resource usage.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    log_msg(format("pid %ld exited\n", pid));
    TerminateFunction(pid);
  });
  run.timer->start();
  return 0;
}

void TerminateFunction(pid_t pid) {
  auto it = runs().find(pid);
  log_msg("TerminateFunction: waiting for zombie\n");
  int status = 0;
  struct rusage usage{};
  // A child of this run has ended when its timer calls; any other pid is only looked at, never
  // waited for, so a call for a process still running cannot hold the event loop.
  const pid_t got = ::wait4(pid, &status, it != runs().end() ? 0 : WNOHANG, &usage);
  log_msg(format("TerminateFunction: PID %ld returned\n", pid));
  if (got == pid) {
    if (WIFSIGNALED(status)) log_msg(format("TerminateFunction: PID %ld returned on SIGNAL [%ld]\n", pid, WTERMSIG(status)));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
      log_msg(format("TerminateFunction: PID %ld returned success status %ld\n", pid, 0));
    else if (WIFEXITED(status))
      log_msg(format("TerminateFunction: PID %ld returned error status of %ld\n", pid, WEXITSTATUS(status)));
    log_msg(format("TerminateFunction:System   :%ld secs %ld usecs\n", usage.ru_stime.tv_sec, usage.ru_stime.tv_usec));
  }
  if (it == runs().end()) return;
  GraphicsRun run = std::move(it->second);
  runs().erase(it);
  if (run.timer) run.timer->stop();
  // What the back end wrote goes into the molecule file before its lock is let go.
  ::unlink((run.workDir + "/" + molfile::kWorkingDirMark).c_str());
  const int packed = molfile::BundleMacMol(run.file, run.workDir.c_str(), false, false);
  if (packed != 0) log_msg(format("TerminateFunction: packing returned %ld\n", packed));
  std::fflush(run.file);
  std::fclose(run.file);
  for (auto& e : app().lists)
    for (int i = 0; i < e->list.count(); ++i)
      if (molecule::MoleculeRecord* m = e->list.molecule(i); m == run.molecule && m->graphicsChild == pid) {
        m->graphicsChild = -pid;
        reloadSurfaces(m);
      }
}

}  // namespace qv::shell
