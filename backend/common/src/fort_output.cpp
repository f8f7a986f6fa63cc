// The channel-6 sink: messages become records of the output unit, so they interleave in order
// with the formatted output of the numeric code. A line shows only once it is complete.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "qv/common/backend_run.h"
#include "qv/fortio/fortio.h"
#include "qv/common/messages.h"

namespace qv::common {

void useFortOutput(BackendRun& run) { run.output.sink = &fortOutputCB; }

void fortOutputCB(const char* text) { fortbuf(text); }

// The sink is a plain function: the line it assembles is the active run's.
void fortbuf(const char* text) {
  auto& line = activeRun().output.unit6Line;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      fortline(line.chars, line.count);
      line.count = 0;
      continue;
    }
    line.chars[line.count++] = *p;
    if (line.count == static_cast<int>(sizeof line.chars)) {
      fortline(line.chars, line.count);
      line.count = 0;
    }
  }
}

void fortputs(const char* text) {
  fortbuf(text);
  std::size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] != '\n') fortbuf("\n");
}

void fortline(const char* chars, std::int32_t count) {
  qv::fortio::writeRecord(6, std::string_view(chars, count > 0 ? static_cast<std::size_t>(count) : 0));
  qv::fortio::flush(6);
}

void flushout(const std::int32_t* channel) {
  if (*channel == 6 && std::strcmp(activeRun().output.unit6File, "-") != 0) qv::fortio::flush(6);
}

void flushunit(const std::int32_t* channel) { qv::fortio::flush(*channel); }

void lineBufStdout() { lineBuf(stdout); }

void lineBuf(std::FILE* stream) {
  std::fflush(stream);
  std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
}

}  // namespace qv::common
