// The printf-style entry and the default sink; the sink and the last block are the run's.
#include "qv/common/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "qv/common/backend_run.h"
#include "qv/fortio/fortio.h"
#include "qv/text/line_sink.h"

namespace qv::common {

namespace {
constexpr std::size_t kBlockLimit = 255;

void noteLine(RunOutput& out, std::string_view line) {
  std::string& gBlock = out.lastBlock;
  std::size_t b = 0, e = line.size();
  while (b < e && (line[b] == ' ' || line[b] == '\t' || line[b] == '\r')) ++b;
  while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t' || line[e - 1] == '\r')) --e;
  if (b == e) {
    out.blockClosed = !gBlock.empty();
    return;
  }
  if (out.blockClosed) gBlock.clear();
  out.blockClosed = false;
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

void noteText(RunOutput& out, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      noteLine(out, out.partial);
      out.partial.clear();
    } else if (out.partial.size() < 1024) {
      out.partial += *p;
    }
  }
}

void closePartial(RunOutput& out) {
  if (out.partial.empty()) return;
  noteLine(out, out.partial);
  out.partial.clear();
}

// The unit table reports its records through a plain function: they belong to the active run.
void noteRecord(int unit, std::string_view record) {
  if (unit != 6) return;
  RunOutput& out = activeRun().output;
  closePartial(out);
  noteLine(out, record);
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
  RunOutput& out = activeRun().output;
  // Channel 6 sees the text again as its records.
  if (out.sink != &fortOutputCB) noteText(out, text);
  if (out.sink != nullptr) out.sink(text);
}

std::string lastMessageBlock() {
  RunOutput& out = activeRun().output;
  closePartial(out);
  return out.lastBlock;
}

void clearLastMessageBlock() {
  RunOutput& out = activeRun().output;
  out.lastBlock.clear();
  out.partial.clear();
  out.blockClosed = false;
}

int isQVOutputSet() { return activeRun().output.sink != nullptr ? 1 : 0; }

void printToStdout(const char* text) {
  std::fputs(text, stdout);
  // A lone progress character must show at once; whole lines wait for the line buffer.
  if (text[0] != '\0' && text[0] != ' ' && text[1] == '\0') std::fflush(stdout);
}

}  // namespace qv::common
