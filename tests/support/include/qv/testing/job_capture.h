// The run time's side of a test: its messages captured, its job stops turned into exceptions
// that carry the status and the reason. Header-only, for tests that link the run time
// (qv_common); qv_test_support itself stays below it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/testing/unit6_capture.h"

namespace qvtest {

// A job stop inside a test.
struct Stopped : std::runtime_error {
  int status;
  std::string reason;
  Stopped(int s, const char* r) : std::runtime_error("job stopped"), status(s), reason(r != nullptr ? r : "") {}
};

[[noreturn]] inline void throwingStop(int status, const char* reason) { throw Stopped(status, reason); }

// Job stops throw Stopped for the object's lifetime.
class StopsThrow {
 public:
  StopsThrow() { qv::common::activeRun().exit.stop = &throwingStop; }
  ~StopsThrow() { qv::common::activeRun().exit.stop = nullptr; }
  StopsThrow(const StopsThrow&) = delete;
  StopsThrow& operator=(const StopsThrow&) = delete;
};

// Everything the run time's message printer receives (jobPrintf and the like).
inline std::string& capturedMessages() {
  static std::string text;
  return text;
}
inline void appendMessage(const char* text) { capturedMessages() += text; }

// Messages go to capturedMessages() (cleared first) for the object's lifetime; then the sink
// given (the plain standard-output one unless said) takes over.
class MessageCapture {
 public:
  explicit MessageCapture(qv::common::OutputCB after = &qv::common::printToStdout) : after_(after) {
    capturedMessages().clear();
    qv::common::activeRun().output.sink = &appendMessage;
  }
  ~MessageCapture() { qv::common::activeRun().output.sink = after_; }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  const std::string& text() const { return capturedMessages(); }
  void clear() { capturedMessages().clear(); }

 private:
  qv::common::OutputCB after_;
};

// Channel 6 captured and job stops thrown, the usual set-up of a test of printing code.
class CapturedOutput : public Unit6Capture, private StopsThrow {};

}  // namespace qvtest
