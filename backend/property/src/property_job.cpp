// The properties back end's job: reads the job's deck and archive, runs the analyses and writes
// the property archive; the status and reason go back to the program (property_program.cpp) or
// to another program that runs the step in its own process.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qv/common/job_dir.h"
#include "qv/common/messages.h"
#include "qv/fortio/fortio.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/property/prop_driver.h"
#include "qv/property/property_job.h"

using qv::common::jobPrintf;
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

std::vector<std::string> readLines(const std::string& path, bool& ok) {
  std::vector<std::string> lines;
  ok = readTextLines(path, lines);
  return lines;
}

}  // namespace

int qv::property::runPropertySteps(qv::common::BackendRun& run, std::string& reason) {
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
    useFortOutput(run);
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
    propdriver(run, readPropDeck(deckLines), archive);
  } catch (const PropStop& stop) {
    status = stop.status;
    reason = stop.what();
  } catch (const std::bad_alloc&) {
    status = 9;  // "Insufficient memory available"
    reason.clear();
  }
  if (status == 0 || qv::io::globalProperties.adds != 0) {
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
