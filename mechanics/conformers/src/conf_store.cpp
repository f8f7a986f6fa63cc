#include "conf_store.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/common/messages.h"
#include "qv/fortio/fortio.h"
#include "qv/io/job_start.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/mechapp/mechanics_app.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/molfile/molfile.h"
#include "qv/molfile/molfile_io.h"
#include "qv/molfile/workdir.h"
#include "qv/posix/posix.h"
#include "qv/property/property_job.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::common::StepProgram;

namespace qv::conformers {

namespace {

constexpr StepProgram kStartProgram{174, "StartBackend", "qv_startbackend"};
constexpr StepProgram kMechanicsProgram{161, "Mechanics", "qv_mechanics"};
constexpr StepProgram kPropertyProgram{164, "Properties", "qv_property"};
// The runner's titles of the steps, in its message about a step that failed.
constexpr const char* kStepTitles[] = {"initializeJob", "QUORVEL Mechanics", "QUORVEL Properties"};

void setText(char* field, std::size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

// The program's run with the paths of a back end started on <work>/input.
common::BackendRun stepRun(const common::BackendRun& program, const std::string& work) {
  common::BackendRun step = program;
  common::JobPaths& p = step.paths;
  setText(p.jobDirectory, sizeof p.jobDirectory, work + "/");
  p.moleculePrefix[0] = '\0';
  setText(p.inputName, sizeof p.inputName, "input");
  p.outputName[0] = '\0';
  setText(p.moleculeName, sizeof p.moleculeName, "tempMol");
  return step;
}

// A step sees the job as a back end started on <work>/input does: its logical files in the
// working directory and its messages where the step says (a run of its own), a property
// dictionary of its own that starts empty; the program's own come back when the step ends.
class StepScope {
 public:
  StepScope(const common::BackendRun& program, const std::string& work)
      : step_(stepRun(program, work)), active_(step_) {
    using namespace qv::common;
    io::PropertyArchive& own = io::globalProperties;
    properties_ = std::move(own.entries);
    calls_ = own.adds;
    line1_ = std::move(own.firstLine);
    own.adds = 0;
    own.firstLine.clear();
  }
  ~StepScope() {
    using namespace qv::common;
    io::PropertyArchive& own = io::globalProperties;
    io::deletePropDict(&own.entries);
    own.entries = std::move(properties_);
    own.adds = calls_;
    own.firstLine = std::move(line1_);
  }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;
  common::BackendRun& run() { return step_; }

 private:
  common::BackendRun step_;
  common::ActiveRun active_;
  io::PropDict properties_;
  std::int32_t calls_ = 0;
  std::string line1_;
};

// The mechanics step's output: the working directory's output file, appended to as the program
// appends to it.
std::FILE* gStepOut = nullptr;

void writeStepOut(const char* text) {
  if (!gStepOut) return;
  std::fputs(text, gStepOut);
  const std::size_t n = std::strlen(text);
  if (n == 1 || (n > 0 && text[n - 1] == '\n')) std::fflush(gStepOut);
}

std::FILE* openAppending(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "a+") : nullptr;
  if (!f && fd >= 0) ::close(fd);
  return f;
}

int runStartStep(const common::BackendRun& program, const std::string& work) {
  StepScope scope(program, work);
  const double cpu = common::cpuTime(), wall = common::elapsedTime();
  std::string message;
  const int status = io::startJobFiles(message);
  // The job start prints nothing: its reason goes only into the return-code file.
  return common::finishStep(status, message.c_str(), kStartProgram, false, cpu, wall);
}

int runMechanicsStep(const common::BackendRun& program, mmdriver::MmffServices& field, const std::string& work) {
  // The runner hands the mechanics step the archive as its previous archive.
  const int fd = posix::openNoFollow(work + "/parchive", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::FILE* previous = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!previous) {
    if (fd >= 0) ::close(fd);
    return 101;
  }
  if (std::FILE* in = std::fopen((work + "/archive").c_str(), "re")) {
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    if (size > 0) molfile::CopyChunkPOSIXToUnixTerms(in, previous, 0, size);
    std::fclose(in);
  }
  std::fclose(previous);
  StepScope scope(program, work);
  gStepOut = openAppending(work + "/output");
  if (!gStepOut) return 3;
  scope.run().output.sink = &writeStepOut;
  const double cpu = common::cpuTime(), wall = common::elapsedTime();
  std::string reason;
  // The working directory is packed and removed as soon as the steps are done: its files need
  // no sync.
  int status = mechapp::runMechanicsDeck(scope.run(), field, reason, mechapp::ResultFiles::Scratch);
  status = common::finishStep(status, reason.c_str(), kMechanicsProgram, true, cpu, wall);
  std::fclose(gStepOut);
  gStepOut = nullptr;
  return status;
}

int runPropertyStep(const common::BackendRun& program, const std::string& work) {
  StepScope scope(program, work);
  const double cpu = common::cpuTime(), wall = common::elapsedTime();
  std::string reason;
  int status = property::runPropertySteps(scope.run(), reason);
  status = common::finishStep(status, reason.c_str(), kPropertyProgram, true, cpu, wall);
  fortio::close(6);
  return status;
}

// What the runner adds to the output at the end of a molecule.
void endOfMolecule(const std::string& work, const std::string& message) {
  std::FILE* f = openAppending(work + "/output");
  if (!f) return;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[50];
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tm);
  std::fprintf(f, "%s\n\n", message.c_str());
  std::fprintf(f, "\nEnd-   molecule \"tempMol\" %s\n", date);
  std::fclose(f);
}

// One section of the molecule file into a file of the directory.
int copySection(std::FILE* molecule, const std::string& target, int section) {
  std::FILE* out = std::fopen(target.c_str(), "we");
  if (!out) {
    jobPrintf(" cannot rewrite temporary archive %s\n", target.c_str());
    return 120;
  }
  const int status = molfile::MakeSectionFilePOSIX(molecule, out, section);
  std::fclose(out);
  if (status != 0) jobPrintf(" problem reading temporary mac file (%d) '%s'\n", status, target.c_str());
  return status != 0 ? 120 : 0;
}

// The finished molecule file where the conformer's directory keeps it, written as its siblings
// archive and output are (the runner makes its durable copy when it packs the directory).
int copyWhole(std::FILE* molecule, const std::string& target) {
  std::FILE* out = std::fopen(target.c_str(), "we");
  const int64_t size = molfile::molio::streamSize(molecule);
  int status = out && size >= 0 ? 0 : 120;
  if (status == 0 && size > 0 && molfile::CopyChunkPOSIX(molecule, out, 0, size) != 0) status = 120;
  if (out && std::fclose(out) != 0) status = 120;
  if (status != 0) {
    const int error = errno;
    jobPrintf(" cannot create temporary mac file '%s'\n", target.c_str());
    jobPrintf(" %d: %s\n", error, std::strerror(error));
  }
  return status;
}

}  // namespace

bool storesInProcess(const ConfJob& job) {
  if (job.subJobMode != 0) return false;
  for (const std::string& line : job.propinLines)
    if (line.find_first_not_of(" \t\r\n") != std::string::npos) return false;
  return true;
}

std::string singlePointStepKeywords(const std::string& deckPath) {
  std::string line = "  SOPT ";
  std::FILE* f = std::fopen(deckPath.c_str(), "re");
  if (!f) return line;
  char text[4096];
  for (bool more = true; more && text::gFGETS(text, sizeof text, f);) {
    more = text[0] == 'C' && (text[1] == ' ' || text[1] == '\n' || text[1] == '\0');
    char* save = nullptr;
    bool mark = more;  // the continuation mark is no keyword
    for (char* w = strtok_r(text, " \t\r\n", &save); w; w = strtok_r(nullptr, " \t\r\n", &save)) {
      if (std::exchange(mark, false)) continue;
      if (std::strcmp(w, "SOPT") != 0) line += std::string(w) + " ";
    }
  }
  std::fclose(f);
  return line;
}

std::string makeMemoryScratch() {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) return {};
  char name[] = "/dev/shm/qv_conf.XXXXXX";
  return ::mkdtemp(name) ? std::string(name) : std::string();
}

int storeConformer(const common::BackendRun& run, mmdriver::MmffServices& field, const std::string& directory,
                   const std::string& scratchRoot) {
  const std::time_t started = std::time(nullptr);
  const std::string moleculePath = directory + "/tempMol";
  // Every pack and unpack replaces the molecule file with two syncs; only its last version is
  // a result, so the others are made in memory when there is a scratch there.
  const std::string workingPath = scratchRoot.empty() ? moleculePath : scratchRoot + "/tempMol";
  std::FILE* molecule = std::fopen(workingPath.c_str(), "w+e");
  if (!molecule) {
    const int error = errno;
    jobPrintf(" cannot create temporary mac file '%s'\n", workingPath.c_str());
    jobPrintf(" %d: %s\n", error, std::strerror(error));
    return 120;
  }
  if (const int packed = molfile::BundleMacMol(molecule, directory.c_str(), true, true); packed != 0) {
    jobPrintf(" problems packageing temporary mac file %d %s\n", packed, moleculePath.c_str());
    std::fclose(molecule);
    return 120;
  }
  std::fflush(molecule);
  std::string work;
  int status = molfile::CreateWorkingDir(workingPath.c_str(), work);
  if (status == 0) status = molfile::UnbundleMacMol(molecule, work.c_str());
  if (status != 0) {
    jobPrintf(" Error [%d] encountered from UnbundleMacMol %s\n", status, moleculePath.c_str());
    if (!work.empty()) posix::removeTree(work);
    std::fclose(molecule);
    return status;
  }
  const std::string keywords = singlePointStepKeywords(directory + "/input");
  const std::string input = work + "/input";
  std::string failure;
  for (int step = 0; step < 3 && status == 0; ++step) {
    status = molfile::MakeInputFile(molecule, input.c_str(), keywords.c_str());
    if (status != 0) {
      failure = "Error [" + std::to_string(status) + "] occurred composing input file for " + kStepTitles[step];
      break;
    }
    ::unlink((work + "/ret_code").c_str());
    status = step == 0   ? runStartStep(run, work)
             : step == 1 ? runMechanicsStep(run, field, work)
                         : runPropertyStep(run, work);
    if (status != 0) failure = std::string("Task \"") + kStepTitles[step] + "\" returned [" + std::to_string(status) + "]";
  }
  // The runner's wall time of the molecule, in minutes, closes the property archive.
  if (std::FILE* f = ::access((work + "/proparc").c_str(), W_OK) == 0 ? openAppending(work + "/proparc") : nullptr) {
    std::fprintf(f, "PROP VALUE TOTAL_WALL_TIME = %13.4f\n", static_cast<double>(std::time(nullptr) - started) / 60.0);
    std::fclose(f);
  }
  if (status == 0)
    endOfMolecule(work, "molecule tempMol terminated normally\n");
  else
    endOfMolecule(work, failure + "\n");
  const int packed = molfile::BundleMacMol(molecule, work.c_str(), false, false);
  std::fflush(molecule);
  if (packed != 0) {
    jobPrintf(" problems packageing temporary mac file %d %s\n", packed, moleculePath.c_str());
    std::fclose(molecule);
    return 120;
  }
  if (workingPath != moleculePath && copyWhole(molecule, moleculePath) != 0) {
    std::fclose(molecule);
    return 120;
  }
  // The archive of a failed run is still copied out, as the sub-job copies it.
  const int archived = copySection(molecule, directory + "/archive", molfile::kSecArchive);
  copySection(molecule, directory + "/output", molfile::kSecOutput);
  std::fclose(molecule);
  if (workingPath != moleculePath) ::unlink(workingPath.c_str());
  return archived != 0 ? archived : status;
}

}  // namespace qv::conformers
