// The printf-style entry, the sink pointer and the default sink.
#include "qv/common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "qv/fortio/fortio.h"
#include "qv/text/line_sink.h"

namespace qv::common {

namespace {
OutputCB gOutputCB = &printToStdout;  // process-wide

// Process-wide: the block of message lines printed last, the line being assembled, and whether a
// blank line has closed the block (the next text starts a new one).
std::string gBlock, gPartial;
bool gBlockClosed = false;
constexpr std::size_t kBlockLimit = 255;

void noteLine(std::string_view line) {
  std::size_t b = 0, e = line.size();
  while (b < e && (line[b] == ' ' || line[b] == '\t' || line[b] == '\r')) ++b;
  while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t' || line[e - 1] == '\r')) --e;
  if (b == e) {
    gBlockClosed = !gBlock.empty();
    return;
  }
  if (gBlockClosed) gBlock.clear();
  gBlockClosed = false;
  std::string text;
  bool blank = false;
  for (std::size_t i = b; i < e; ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += c;
  }
  if (!gBlock.empty()) gBlock += ' ';
  gBlock += text;
  if (gBlock.size() > kBlockLimit) gBlock.resize(kBlockLimit);
}

void noteText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      noteLine(gPartial);
      gPartial.clear();
    } else if (gPartial.size() < 1024) {
      gPartial += *p;
    }
  }
}

void noteRecord(int unit, std::string_view record) {
  if (unit != 6) return;
  if (!gPartial.empty()) {
    noteLine(gPartial);
    gPartial.clear();
  }
  noteLine(record);
}
[[maybe_unused]] const bool gRecordsObserved = (qv::fortio::setRecordObserver(&noteRecord), true);

// The core reports through this: messages through the message sink, records on unit 6.
void coreLines(qv::text::LineChannel channel, std::string_view line) {
  if (channel == qv::text::LineChannel::Record) {
    qv::fortio::writeRecord(6, line);
    return;
  }
  jobPrintf("%.*s\n", static_cast<int>(line.size()), line.data());
}
// Every program that prints through the run time links this file, so the core's lines reach the
// job output from the first statement on.
[[maybe_unused]] const bool gCoreLinesInstalled = (qv::text::setLineSink(&coreLines), true);
}  // namespace

int jobPrintf(const char* format, ...) {
  char buffer[2046];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n < 0) return n;
  genericStdout(buffer);
  return n;
}

void genericStdout(const char* text) {
  // Channel 6 sees the text again as its records.
  if (gOutputCB != &fortOutputCB) noteText(text);
  if (gOutputCB != nullptr) gOutputCB(text);
}

std::string lastMessageBlock() {
  if (!gPartial.empty()) {
    noteLine(gPartial);
    gPartial.clear();
  }
  return gBlock;
}

void clearLastMessageBlock() {
  gBlock.clear();
  gPartial.clear();
  gBlockClosed = false;
}

void setOutputSink(OutputCB callback) { gOutputCB = callback; }

OutputCB outputSink() { return gOutputCB; }

int isQVOutputSet() { return gOutputCB != nullptr ? 1 : 0; }

void printToStdout(const char* text) {
  std::fputs(text, stdout);
  // A lone progress character must show at once; whole lines wait for the line buffer.
  if (text[0] != '\0' && text[0] != ' ' && text[1] == '\0') std::fflush(stdout);
}

}  // namespace qv::common
