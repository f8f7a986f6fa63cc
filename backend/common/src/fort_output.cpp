// The channel-6 sink: messages become records of the output unit, so they interleave in order
// with the formatted output of the numeric code. A line shows only once it is complete.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "qv/fortio/fortio.h"
#include "qv/common/messages.h"

namespace qv::common {

// Process-wide: the output name, and the line being assembled for channel 6.
char abinitioOutputName[2048] = "-";

namespace {
char gLine[1024];
int gLineCount = 0;
}  // namespace

void useFortOutput(int) { setOutputSink(&fortOutputCB); }

void fortOutputCB(const char* text) { fortbuf(text); }

void fortbuf(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      fortline(gLine, gLineCount);
      gLineCount = 0;
      continue;
    }
    gLine[gLineCount++] = *p;
    if (gLineCount == static_cast<int>(sizeof gLine)) {
      fortline(gLine, gLineCount);
      gLineCount = 0;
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
  if (*channel == 6 && std::strcmp(abinitioOutputName, "-") != 0) qv::fortio::flush(6);
}

void flushunit(const std::int32_t* channel) { qv::fortio::flush(*channel); }

void lineBufStdout() { lineBuf(stdout); }

void lineBuf(std::FILE* stream) {
  std::fflush(stream);
  std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
}

}  // namespace qv::common
