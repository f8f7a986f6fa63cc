// Shared helpers of the properties tests: what the back end prints while a capture lives, and
// the stage records a list of property lines gives.
#pragma once

#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/property/prop_keywords.h"
#include "qv/property/prop_settings.h"

class OutputCapture {
 public:
  OutputCapture() {
    text_().clear();
    qv::common::activeRun().output.sink = &OutputCapture::sink;
  }
  ~OutputCapture() { qv::common::activeRun().output.sink = &qv::common::printToStdout; }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  const std::string& text() const { return text_(); }

 private:
  static std::string& text_() {
    static std::string t;  // process-wide: one capture at a time
    return t;
  }
  static void sink(const char* s) { text_() += s; }
};

// The stage records of these property lines (maxAtoms sizes the isotope list).
inline qv::property::PropSettings settingsOf(const std::vector<std::string>& lines = {},
                                             std::int32_t maxAtoms = 20) {
  qv::property::PropKeywordTargets t;
  t.maxAtoms = maxAtoms;
  return qv::property::propkeywords(qv::property::readpropline(lines), t);
}
