// Captures what the routines report during one call, through the core's line sink: message lines
// and output records apart, each line followed by a newline as the job output would show it.
#pragma once

#include <string>
#include <string_view>

#include "qv/text/line_sink.h"

namespace symtest {

inline std::string& capturedText() {
  static std::string text;
  return text;
}

template <qv::LineChannel Wanted, class F>
std::string captureChannel(F&& f) {
  capturedText().clear();
  const qv::LineSink old = qv::setLineSink([](qv::LineChannel channel, std::string_view line) {
    if (channel != Wanted) return;
    capturedText().append(line);
    capturedText() += '\n';
  });
  f();
  qv::setLineSink(old);
  return capturedText();
}

template <class F>
std::string captureMessages(F&& f) {
  return captureChannel<qv::LineChannel::Message>(static_cast<F&&>(f));
}

// Records written to the job output during one call.
template <class F>
std::string captureUnit6(F&& f) {
  return captureChannel<qv::LineChannel::Record>(static_cast<F&&>(f));
}

}  // namespace symtest
