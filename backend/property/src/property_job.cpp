// The properties back end's job (the whole of qv_property): reads the job's deck and archive, runs
// the analyses and writes the property archive; ends through the back-end exit with its status and
// reason.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qv/common/backend_exit.h"
#include "qv/common/job_dir.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/fortio/fortio.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/property/prop_driver.h"
#include "qv/property/property_job.h"

using qv::common::exitBackend;
using qv::common::jobPrintf;
using qv::common::onSoftKillSignal;
using qv::common::setOutputSink;
using qv::common::startBackend;
using qv::common::useFortOutput;
using qv::property::JobArchive;
using qv::property::logicalPath;
using qv::property::propexit;
using qv::property::PropStop;
using qv::property::propstop;
using qv::property::propStopReason;
using qv::property::readPropDeck;
using qv::property::readTextLines;

namespace {

constexpr int kProgramCode = 164;
constexpr const char* kProgramName = "Properties";
std::FILE* gOut = nullptr;

void writeOut(const char* text) {
  if (!gOut) return;
  std::fputs(text, gOut);
  std::fflush(gOut);
}

std::vector<std::string> readLines(const std::string& path, bool& ok) {
  std::vector<std::string> lines;
  ok = readTextLines(path, lines);
  return lines;
}

}  // namespace

int qv::property::runPropertySteps(std::string& reason) {
  std::int32_t status = 0;
  reason.clear();
  try {
    bool ok = false;
    const std::vector<std::string> deckLines = readLines(logicalPath("INPUT"), ok);
    if (!ok) propstop(501);
    const std::string out = logicalPath("OUT");
    if (out.size() > 1 && out[0] != '-') {
      // Unit 6 is the output file too, so the analyses' records and these lines stay in order.
      qv::fortio::OpenSpec spec;
      spec.append = true;
      spec.noFollow = true;
      spec.requireWrite = true;
      if (qv::fortio::open(6, out, spec) != 0) propstop(3);
    }
    useFortOutput(6);
    JobArchive archive;
    const std::string arc = logicalPath("ARCHIVE");
    const std::vector<std::string> arcLines = readLines(arc, ok);
    if (!ok) {
      jobPrintf(" Unable to find the archive file %s\n", arc.c_str());
      propexit(502, " No archive found");
    }
    jobPrintf("\n%-79.79s\n", "QUORVEL PROPERTIES PACKAGE: Linux              build 126ab8  ");
    archive.lines = arcLines;
    std::int32_t loaded = 0;
    qv::io::loadPropertyArchive(&loaded);
    parseArchiveHead(archive);
    propdriver(readPropDeck(deckLines), archive);
  } catch (const PropStop& stop) {
    status = stop.status;
    reason = stop.what();
  } catch (const std::bad_alloc&) {
    status = 9;  // "Insufficient memory available"
    reason.clear();
  }
  if (status == 0 || qv::io::calls != 0) {
    std::int32_t written = 0;
    qv::io::finishPropertyArchive(&written);
    // The old property archive is still there: the run's results are not, so it has not succeeded.
    if (written == -2 && status == 0) {
      status = 1;
      reason = qv::common::unwrittenFileReason("property archive");
    }
  }
  if (reason.empty()) reason = propStopReason(status);
  return status;
}

void qv::property::runPropertyJob(int argc, char** argv) {
  // Recorded during start-up, answered once the stop can say so in the return-code file.
  std::signal(SIGTERM, &onSoftKillSignal);
  gOut = stdout;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setOutputSink(&writeOut);
  int count = 0;
  char** args = nullptr;
  startBackend(argc, argv, &count, &args, kProgramCode, kProgramName);
  // The analyses poll no request: a stop ends the run at once.
  qv::common::installStopRequest();
  std::string reason;
  const std::int32_t status = runPropertySteps(reason);
  exitBackend(status, reason.c_str(), 0, kProgramCode, 1, kProgramName);
  std::_Exit(status);
}
