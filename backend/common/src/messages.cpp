// The printf-style entry, the sink pointer and the default sink.
#include "qv/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
OutputCB gOutputCB = &unixPrintOut;
}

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
