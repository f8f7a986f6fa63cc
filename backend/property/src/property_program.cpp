// The properties back end as a program (qv_property): the driver with its wave-function analyses,
// ended through the back-end exit.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/common/backend_exit.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/property/property_job.h"
#include "wavefunction_analyses.h"

namespace {

constexpr int kProgramCode = 164;
constexpr const char* kProgramName = "Properties";
std::FILE* gOut = nullptr;

void writeOut(const char* text) {
  if (!gOut) return;
  std::fputs(text, gOut);
  std::fflush(gOut);
}

}  // namespace

void qv::property::runPropertyJob(qv::common::BackendRun& run, int argc, char** argv) {
  // Recorded during start-up, answered once the stop can say so in the return-code file.
  std::signal(SIGTERM, &qv::common::onSoftKillSignal);
  gOut = stdout;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  run.output.sink = &writeOut;
  qv::property::enableWavefunctionAnalyses();
  int count = 0;
  char** args = nullptr;
  qv::common::startBackend(run, argc, argv, &count, &args, kProgramCode, kProgramName);
  // The analyses poll no request: a stop ends the run at once.
  qv::common::installStopRequest();
  std::string reason;
  const std::int32_t status = runPropertySteps(run, reason);
  qv::common::exitBackend(status, reason.c_str(), 0, kProgramCode, 1, kProgramName);
  std::_Exit(status);
}
