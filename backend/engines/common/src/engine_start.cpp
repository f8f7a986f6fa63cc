/*
 * Brings an engine to the point where it can compute: output goes to stdout until the job's own
 * file is open, and the deck is read only after that, so its messages land in that file. The
 * stream is shared through gOut, which the installed sink writes to.
 */
#include "qv/engines/common/engine_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qv/common/job_stop.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"

namespace qv::engines::common {

namespace {

std::FILE* gOut = nullptr;

// The _Exit keeps the noreturn promise even if finish comes back.
[[noreturn]] void end(const EngineStart& start, int status, const char* message) {
  start.finish(status, message);
  std::_Exit(status);
}

}  // namespace

// Flushed after each text, so that what was written survives an abrupt end. Text sent before a
// stream is set is dropped.
void engineOutput(const char* text) {
  if (!gOut) return;
  std::fputs(text, gOut);
  std::fflush(gOut);
}

std::string logicalFile(const char* name) {
  char path[2048] = {};
  std::int32_t length = 0;
  qv::common::logicalFilePath(name, path, &length, 0, 0);
  return path;
}

void startEngineJob(qv::common::BackendRun& run, int argc, char** argv, const EngineStart& start, EngineDeck& deck) {
  std::signal(SIGTERM, &qv::common::onSigterm);
  gOut = stdout;
  run.output.sink = &engineOutput;
  qv::common::startBackend(run, argc, argv, nullptr, nullptr, start.programCode, start.programName);
  run.exit.stop = start.stop;
  const std::string out = logicalFile("OUT");
  // An empty name or "-" keeps stdout.
  if (out != "-" && !out.empty()) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
    if (!f) end(start, 13, "Unable to open the output file");
    gOut = f;
  }
  qv::common::jobPrintf("\n%s\n\n", start.title);
  std::string problem;
  if (!readEngineDeck(logicalFile("INPUT"), deck, problem)) end(start, 1, problem.c_str());
}

}  // namespace qv::engines::common
