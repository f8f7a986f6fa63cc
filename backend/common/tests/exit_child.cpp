// A small back end for the exit tests: starts the run time on its command line, then ends
// through the entry named by QV_CHILD_ENTRY (status, message and flags from the environment).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/common/backend_exit.h"
#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/common/messages.h"
#include "qv/common/named_memory.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/fortio/fortio.h"

using qv::common::checkWorkMemory;
using qv::common::exitBackend;
using qv::common::exitBackendFinal;
using qv::common::exitBackendFixed;
using qv::common::exitBackendMessage;
using qv::common::exitBackendStatus;
using qv::common::exitBackendText;
using qv::common::grabWorkBlock;
using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::common::printMemFactors;
using qv::common::printToStdout;
using qv::common::startBackend;
using qv::common::startBackendKeepingCode;

using namespace qv;

namespace {
const char* env(const char* name, const char* fallback = nullptr) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}
[[noreturn]] void ownStop(int status, const char* reason) {
  std::printf("own stop %d %s\n", status, reason != nullptr ? reason : "(table)");
  std::exit(77);
}
int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string entry = env("QV_CHILD_ENTRY", "");
  const int code = envInt("QV_CHILD_CODE", 0);
  const char* name = env("QV_CHILD_NAME");
  qv::common::BackendRun run;
  if (entry == "startBackendKeepingCode")
    startBackendKeepingCode(run, argc, argv, nullptr, nullptr);
  else
    startBackend(run, argc, argv, nullptr, nullptr, code, name);

  const std::int32_t status = envInt("QV_CHILD_STATUS", 0);
  const char* message = env("QV_CHILD_MESSAGE");
  const int length = envInt("QV_CHILD_LENGTH", -1);
  const int finish = envInt("QV_CHILD_FINISH", 1);
  const int exitCode = envInt("QV_CHILD_EXIT_CODE", 0);

  // What a refusing routine prints before it ends: messages, then records of channel 6.
  if (const char* say = env("QV_CHILD_SAY")) jobPrintf("%s", say);
  if (const char* record = env("QV_CHILD_RECORD")) qv::fortio::writeRecord(6, record);
  if (entry == "jobStop") jobStop(status);
  if (entry == "exitBackendFinal") exitBackendFinal(status, message, length, exitCode, finish, name);
  else if (entry == "exitBackend") exitBackend(status, message, length, exitCode, finish, nullptr);
  else if (entry == "exitBackendMessage") exitBackendMessage(status, message, length);
  else if (entry == "exitBackendText")
    exitBackendText(status, message);
  else if (entry == "exitBackendFixed")
    exitBackendFixed(&status, message, length);
  else if (entry == "exitBackendStatus" || entry == "startBackendKeepingCode")
    exitBackendStatus(&status);
  else if (entry == "memgrab") {
    // A request the address space cannot hold (16 GiB against a 2 GiB limit). An address
    // sanitizer needs its address space; the test limits its allocator instead.
#ifndef __SANITIZE_ADDRESS__
    rlimit limit{2ul << 30, 2ul << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    const std::int32_t words = 0x7fffffff, fail = envInt("QV_CHILD_FAIL", 1);
    double* p = grabWorkBlock(&words, "QV TEST ", &fail, 8);
    std::printf("memgrab returned %s\n", p == nullptr ? "null" : "a block");
    return 3;
  } else if (entry == "checkWorkMemory" || entry == "checkWorkMemory-own-stop") {
    if (entry == "checkWorkMemory-own-stop") qv::common::activeRun().exit.stop = &ownStop;
    const std::int32_t need = 12582913, have = 12582912;
    checkWorkMemory(&need, &have);
    return 3;
  } else if (entry == "dots") {
    // '|' goes around the stdio buffer, so it shows where each flush happened.
    printToStdout("ab");
    if (write(1, "|", 1) != 1) return 4;
    printToStdout(".");
    if (write(1, "|", 1) != 1) return 4;
    printToStdout(" ");
    printToStdout("");
    if (write(1, "|", 1) != 1) return 4;
    return 0;
  } else if (entry == "memfactors") {
    printMemFactors();
    return 0;
  } else if (entry == "wait" || entry == "stop-wait") {
    if (entry == "stop-wait") qv::common::sigInitStub();
    std::printf("ready\n");
    std::fflush(stdout);
    pause();
  }
  std::printf("returned\n");
  return 42;
}
