// The ab initio exits and status table.
#include "qv/exits/hf_exit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/common/job_stop.h"
#include "qv/common/job_dir.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/return_file.h"
#include "qv/io/archive_file.h"
#include "qv/posix/posix.h"

using qv::common::cpuTime;
using qv::common::flushout;
using qv::common::isGeneralErrorText;
using qv::common::jobPrintf;
using qv::common::lastMessageBlock;
using qv::common::logicalFilePath;
using qv::common::printFinalTime;
using qv::common::writeReturnFile;

namespace qv::exits {

namespace {

// Process-wide: the reason the job ends with, and the one a stage gave for its failure.
char gReason[256] = "No Message Returned";
char gFailure[256] = "";
char gCompletion[256] = "";
bool gKeepPropertyArchive = false;
qv::io::PreviousArchive gPreviousArchive;

struct StatusText {
  std::int32_t status;
  const char* text;
};
// Searched in order up to the end marker (a negative code or an empty text).
const StatusText kStatusTable[] = {
    {1, "No error text returned (see output file for details)"},
    {9, "Insufficient memory available"},
    {14, "Stopped on request"},
    {-1, ""},
};

constexpr char kTimeRecord[] = " PROP VALUE BE_TIME_HF_MIN =";

// Records the CPU time in PROPARC, replacing the record an earlier job left there, so the file
// keeps one line of it and a lookup finds this job's time. The file is rewritten beside itself and
// renamed over it; one that cannot be read or written is left as it was, with a line saying so
// (false then).
bool recordCpuTime() {
  char path[2048] = "";
  logicalFilePath("PROPARC", path, nullptr, -1, -1);
  if (path[0] == '\0' || std::strcmp(path, "-") == 0) return true;
  // A new file starts with the header lines the reader expects.
  std::string content = " Quorvel Properties Archive 117\n    \n";
  const int fd = qv::posix::openNoFollow(path, O_RDONLY);
  if (fd < 0 && errno != ENOENT) {
    jobPrintf(" Unable to read the property archive %s: %s\n", path, std::strerror(errno));
    return false;
  }
  if (std::FILE* in = fd >= 0 ? fdopen(fd, "r") : nullptr) {
    content.clear();
    char buf[4096];
    std::string line;
    while (std::fgets(buf, sizeof buf, in) != nullptr) {
      line += buf;
      if (line.back() != '\n' && !std::feof(in)) continue;
      if (line.compare(0, sizeof kTimeRecord - 1, kTimeRecord) != 0) content += line;
      line.clear();
    }
    std::fclose(in);
    if (!content.empty() && content.back() != '\n') content += '\n';
  } else if (fd >= 0) {
    ::close(fd);
  }
  char record[128];
  std::snprintf(record, sizeof record, "%s %9.3f\n", kTimeRecord, cpuTime() / 60.0);
  content += record;
  if (const int e = qv::posix::replaceFile(path, content)) {
    jobPrintf(" Unable to write the property archive %s: %s\n", path, std::strerror(e));
    return false;
  }
  return true;
}

// Status only: the status table's reason (stopAbinitioJob), or, where the table has only the general text,
// the message the stopping routine printed just before; with a text: that reason (hfexit).
void stopHandler(int status, const char* reason) {
  if (reason == nullptr) hfstopSaid(status);
  hfexit(status, reason, -1);
}

}  // namespace

const char* hfExitReason() { return gReason; }

const char* hfStatusText(std::int32_t status) {
  if (status == 0) return "Successful completion";
  for (const StatusText& s : kStatusTable) {
    if (s.status < 0 || s.text[0] == '\0') break;
    if (s.status == status) return s.text;
  }
  return "Error Occurred, see output for details";
}

void hfexit(std::int32_t status, const char* text, std::int32_t length) {
  if (text != nullptr && length != 0) {
    std::size_t n = length > 0 ? strnlen(text, static_cast<std::size_t>(length)) : std::strlen(text);
    if (n > sizeof gReason - 1) n = sizeof gReason - 1;
    std::memmove(gReason, text, n);
    gReason[n] = '\0';
  }
  // The property archive the job leaves: one that cannot be written keeps an earlier job's, so a
  // job that had succeeded has not.
  if (!gKeepPropertyArchive && !recordCpuTime()) {
    // Neither file gets this job's results then: the archive goes back to what it was.
    gPreviousArchive.restore();
    if (status == 0) {
      status = 1;
      std::snprintf(gReason, sizeof gReason, "%s", qv::common::unwrittenFileReason("property archive").c_str());
    }
  }
  gPreviousArchive.drop();
  jobPrintf("  Reason for exit: %s\n", gReason);
  printFinalTime("HF Program", 0);
  // A run whose end cannot be recorded has not succeeded as far as its caller can tell.
  if (!writeReturnFile(status, kHfProgramCode, gReason) && status == 0) status = 13;
  const std::int32_t six = 6;
  flushout(&six);
  std::exit(status);
}

void hfexits(const std::int32_t* status, const char* text, std::int32_t length) { hfexit(*status, text, length); }

void hfexitm(const std::int32_t* status, const char* text, std::int32_t length) { hfexit(*status, text, length); }

void hfstopc(std::int32_t status) {
  const char* reason = hfStatusText(status);
  if (status != 0 && gFailure[0] != '\0') reason = gFailure;
  if (status == 0 && gCompletion[0] != '\0') reason = gCompletion;
  hfexit(status, reason, -1);
}

namespace {

void keep(char (&buffer)[256], const char* text) {
  buffer[0] = '\0';
  if (text == nullptr) return;
  std::size_t n = std::min(std::strlen(text), sizeof buffer - 1);
  std::memmove(buffer, text, n);
  buffer[n] = '\0';
}

}  // namespace

void setHfFailureReason(const char* text) { keep(gFailure, text); }

void setHfCompletionNote(const char* text) { keep(gCompletion, text); }

void keepPreviousPropertyArchive(const char* text) {
  gKeepPropertyArchive = true;
  setHfFailureReason(text);
}

bool previousPropertyArchiveKept() { return gKeepPropertyArchive; }

qv::io::PreviousArchive& previousArchive() { return gPreviousArchive; }

void stopAbinitioJob(const std::int32_t* status) { hfstopc(*status); }

void hfstopSaid(std::int32_t status) {
  const std::string said = lastMessageBlock();
  if (status != 0 && status != 14 && gFailure[0] == '\0' && !said.empty() &&
      isGeneralErrorText(hfStatusText(status)))
    hfexit(status, said.c_str(), -1);
  hfstopc(status);
}

void installHfExits(qv::common::BackendRun& run) {
  run.exit.stop = &stopHandler;
}

}  // namespace qv::exits
