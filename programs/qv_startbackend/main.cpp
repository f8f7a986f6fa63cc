// qv_startbackend: the first step of every job (qv/io/job_start.h).
#include <string>

#include "qv/common/backend_exit.h"
#include "qv/common/startup.h"
#include "qv/io/job_start.h"

namespace {
// This code goes into the job's return file: a good run's first line reads "0 0 174
// qv_startbackend".
constexpr int kProgramCode = 174;
constexpr const char* kProgramName = "StartBackend";
}  // namespace

int main(int argc, char** argv) {
  qv::common::BackendRun run;
  qv::common::startBackend(run, argc, argv, nullptr, nullptr, kProgramCode, kProgramName);
  std::string message;
  const int status = qv::io::startJobFiles(message);
  // The status and message of startJobFiles are reported here; should the call return, main ends
  // with the same status.
  qv::common::exitBackend(status, message.c_str(), 0, kProgramCode, -1, kProgramName);
  return status;
}
