// The installable line sink of the core.
#include "qv/text/line_sink.h"

namespace qv::text {
namespace {
LineSink gSink = nullptr;  // process-wide; installed once at start-up
}

LineSink setLineSink(LineSink sink) {
  const LineSink old = gSink;
  gSink = sink;
  return old;
}

LineSink lineSink() { return gSink; }

void emitLine(LineChannel channel, std::string_view line) {
  if (gSink != nullptr) gSink(channel, line);
}

}  // namespace qv::text
