// The printf-style entry, the sink pointer and the default sink.
#include "qv/common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qv/fortio/fortio.h"
#include "qv/text/line_sink.h"

namespace qv::inline common {

namespace {
OutputCB gOutputCB = &unixPrintOut;  // process-wide

// The core reports through this: messages through the message sink, records on unit 6.
void coreLines(qv::LineChannel channel, std::string_view line) {
  if (channel == qv::LineChannel::Record) {
    qv::fortio::writeRecord(6, line);
    return;
  }
  OV_printf("%.*s\n", static_cast<int>(line.size()), line.data());
}
// Every program that prints through the run time links this file, so the core's lines reach the
// job output from the first statement on.
[[maybe_unused]] const bool gCoreLinesInstalled = (qv::setLineSink(&coreLines), true);
}  // namespace

int OV_printf(const char* format, ...) {
  char buffer[2046];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n < 0) return n;
  OVGenericStdout(buffer);
  return n;
}

void OVGenericStdout(const char* text) {
  if (gOutputCB != nullptr) gOutputCB(text);
}

void QVSetOutputCB(OutputCB callback) { gOutputCB = callback; }

int isQVOutputSet() { return gOutputCB != nullptr ? 1 : 0; }

void unixPrintOut(const char* text) {
  std::fputs(text, stdout);
  // A lone progress character must show at once; whole lines wait for the line buffer.
  if (text[0] != '\0' && text[0] != ' ' && text[1] == '\0') std::fflush(stdout);
}

}  // namespace qv::inline common
