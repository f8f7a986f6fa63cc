// Engines this installation does not have (the density-functional back ends and the QM/MM
// driver): the step that reaches one says plainly what it asked for is not available, ends with
// status 1 through the back-end exit (ret_code), and leaves both archives as they are.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/backend_exit.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/startup.h"
#include "qv/posix/posix.h"
#include "qv/standin/standin_words.h"

using qv::common::exitBackend;
using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::common::startBackend;
using qv::standin::standinRequest;

namespace {

std::FILE* gOut = nullptr;

void writeOut(const char* text) {
  if (!gOut) return;
  std::fputs(text, gOut);
  std::fflush(gOut);
}

std::string logical(const char* name) {
  char path[2048] = {};
  std::int32_t length = 0;
  logicalFilePath(name, path, &length, 0, 0);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  gOut = stdout;
  qv::common::BackendRun run;
  run.output.sink = &writeOut;
  startBackend(run, argc, argv, nullptr, nullptr, QV_STANDIN_CODE, QV_STANDIN_NAME);
  const std::string out = logical("OUT");
  if (out != "-" && !out.empty()) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (std::FILE* f = fd >= 0 ? ::fdopen(fd, "a") : nullptr) gOut = f;
  }
  std::vector<std::string> lines;
  const int in = qv::posix::openNoFollow(logical("INPUT"), O_RDONLY);
  if (std::FILE* f = in >= 0 ? ::fdopen(in, "r") : nullptr) {
    char buffer[4096];
    for (int n = 0; n < 64 && std::fgets(buffer, sizeof buffer, f); ++n) {
      std::string l(buffer);
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      lines.push_back(l);
    }
    std::fclose(f);
  }
  const std::string what = standinRequest(QV_STANDIN_ENGINE, lines);
  jobPrintf("\n  %s are not available in this installation\n", what.c_str());
  const std::string reason = what + " are not available in this installation";
  exitBackend(1, reason.c_str(), 0, QV_STANDIN_CODE, 1, QV_STANDIN_NAME);
  return 1;
}
