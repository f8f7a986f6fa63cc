// qv_subjob: the molecule-file side of a back end's sub-job, for back ends below the jobs tier.
//   qv_subjob run <directory> <runner> [runner arguments...]
//     packs the molecule directory into <directory>/tempMol, runs the runner on it (argument
//     vector, no shell) and copies the archive and output sections back into the directory. Exits
//     with the runner's exit code, or ends by the runner's signal; 120 when the molecule file
//     cannot be made or read.
//   qv_subjob updfld <port> <payload>
//     sends the payload as an "UPDFLD" transaction to the job monitor, without waiting for a reply.
//   qv_subjob acccpu <port> <payload>
//     sends the payload as an "ACCCPU" transaction (a back end's own CPU time) and waits for the
//     reply: 0 when it is "%SUCCESS", else 1 with the reply on standard output.
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/jobs/monitor_client.h"
#include "qv/molfile/molfile.h"
#include "qv/molfile/workdir.h"
#include "qv/runners/programs.h"

extern char** environ;

namespace {

constexpr int kMoleculeFileFailed = 120;

int copySection(const std::string& molecule, const std::string& target, int section) {
  std::FILE* in = std::fopen(molecule.c_str(), "rbe");
  if (!in) {
    std::printf(" cannot open temporary mac file %s\n", molecule.c_str());
    return kMoleculeFileFailed;
  }
  std::FILE* out = std::fopen(target.c_str(), "we");
  if (!out) {
    std::printf(" cannot rewrite temporary archive %s\n", target.c_str());
    std::fclose(in);
    return kMoleculeFileFailed;
  }
  const int status = qv::molfile::MakeSectionFilePOSIX(in, out, section);
  std::fclose(in);
  std::fclose(out);
  if (status != 0) {
    std::printf(" problem reading temporary mac file (%d) '%s'\n", status, molecule.c_str());
    return kMoleculeFileFailed;
  }
  return 0;
}

int run(const std::string& directory, char** runnerArgs) {
  const std::string molecule = directory + "/tempMol";
  std::FILE* f = std::fopen(molecule.c_str(), "w+e");
  if (!f) {
    const int error = errno;
    std::printf(" cannot create temporary mac file '%s'\n", molecule.c_str());
    std::printf(" %d: %s\n", error, std::strerror(error));
    return kMoleculeFileFailed;
  }
  const int packed = qv::molfile::BundleMacMol(f, directory.c_str(), true, true);
  std::fclose(f);
  if (packed != 0) {
    std::printf(" problems packageing temporary mac file %d %s\n", packed, molecule.c_str());
    return kMoleculeFileFailed;
  }
  std::fflush(stdout);
  pid_t pid = -1;
  if (::posix_spawn(&pid, runnerArgs[0], nullptr, nullptr, runnerArgs, environ) != 0) {
    std::printf(" cannot start %s\n", runnerArgs[0]);
    return 1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 1;
  // The archive of a failed run is still copied out: whatever it holds is read back.
  if (copySection(molecule, directory + "/archive", qv::molfile::kSecArchive) != 0) return kMoleculeFileFailed;
  copySection(molecule, directory + "/output", qv::molfile::kSecOutput);
  std::fflush(stdout);
  if (WIFSIGNALED(status)) {
    // Ended the same way, so the back end sees the signal.
    const int sig = WTERMSIG(status);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return 128 + sig;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int qv::runners::subjobMain(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs("Usage: qv_subjob run <directory> <runner> [arguments...]\n"
               "       qv_subjob updfld <port> <payload>\n"
               "       qv_subjob acccpu <port> <payload>\n"
               "  Runs a molecule runner for a sub-job of the conformer search, or sends one\n"
               "  monitor field update. The conformer back end starts it.\n",
               stdout);
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "run") == 0) return run(argv[2], argv + 3);
  if (argc == 4 && std::strcmp(argv[1], "updfld") == 0)
    return qv::jobs::SendXactionToSocketNoWait("127.0.0.1", argv[2], "UPDFLD", argv[3],
                                               static_cast<int64_t>(std::strlen(argv[3])));
  if (argc == 4 && std::strcmp(argv[1], "acccpu") == 0) {
    std::string reply;
    const int sent = qv::jobs::SendXactionToSocketWait("127.0.0.1", argv[2], "ACCCPU", argv[3],
                                                       static_cast<int64_t>(std::strlen(argv[3])), &reply);
    if (sent == 0 && reply.rfind("%SUCCESS", 0) == 0) return 0;
    std::printf("%s\n", sent == 0 ? reply.c_str() : "no monitor");
    return 1;
  }
  std::fprintf(stderr, "usage: qv_subjob run <directory> <runner> [arguments...]\n"
                       "       qv_subjob updfld <port> <payload>\n"
                       "       qv_subjob acccpu <port> <payload>\n");
  return 64;
}
