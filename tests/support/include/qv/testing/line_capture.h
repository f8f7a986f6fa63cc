// What core routines report through the core's line sink during one call: message lines and
// output records apart, each line followed by a newline as the job output would show it.
#pragma once

#include <string>
#include <string_view>

#include "qv/text/line_sink.h"

namespace qvtest {

inline std::string& coreLinesText() {
  static std::string text;
  return text;
}

template <qv::text::LineChannel Wanted, class F>
std::string captureCoreLines(F&& f) {
  coreLinesText().clear();
  const qv::text::LineSink old = qv::text::setLineSink([](qv::text::LineChannel channel, std::string_view line) {
    if (channel != Wanted) return;
    coreLinesText().append(line);
    coreLinesText() += '\n';
  });
  f();
  qv::text::setLineSink(old);
  return coreLinesText();
}

// Message lines reported during one call.
template <class F>
std::string captureCoreMessages(F&& f) {
  return captureCoreLines<qv::text::LineChannel::Message>(static_cast<F&&>(f));
}

// Output records reported during one call.
template <class F>
std::string captureCoreRecords(F&& f) {
  return captureCoreLines<qv::text::LineChannel::Record>(static_cast<F&&>(f));
}

}  // namespace qvtest
