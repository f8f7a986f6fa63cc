// Collects what the back end prints while it lives.
#pragma once

#include <string>

#include "qv/common/messages.h"

class OutputCapture {
 public:
  OutputCapture() {
    text_().clear();
    qv::QVSetOutputCB(&OutputCapture::sink);
  }
  ~OutputCapture() { qv::QVSetOutputCB(&qv::unixPrintOut); }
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
