// Collects what the mechanics code prints, for tests of its messages.
#pragma once

#include "qv/common/messages.h"

#include <string>

using namespace qv;

namespace mmtest {

inline std::string& captured() {
  static std::string text;
  return text;
}
inline void collect(const char* text) { captured() += text; }

// Captures the output for the lifetime of the object.
struct CaptureOutput {
  CaptureOutput() {
    captured().clear();
    qv::common::activeRun().output.sink = &collect;
  }
  ~CaptureOutput() { qv::common::activeRun().output.sink = nullptr; }
  const std::string& text() const { return captured(); }
};

}  // namespace mmtest
