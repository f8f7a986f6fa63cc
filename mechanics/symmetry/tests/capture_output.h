// Captures what the routines print during one call: message lines through the back-end sink.
#pragma once

#include "qv/fortio.h"
#include "qv/messages.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <string>

namespace symtest {

inline std::string& capturedText() {
  static std::string text;
  return text;
}

template <class F>
std::string captureMessages(F&& f) {
  capturedText().clear();
  QVSetOutputCB([](const char* text) { capturedText() += text; });
  f();
  QVSetOutputCB(unixPrintOut);
  return capturedText();
}

// Records written on unit 6 during one call.
template <class F>
std::string captureUnit6(F&& f) {
  char path[] = "/tmp/qv_symmetry_outXXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  qv::fortio::OpenSpec spec;
  spec.status = qv::fortio::Status::Replace;
  qv::fortio::open(6, path, spec);
  f();
  qv::fortio::close(6);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(path);
  return ss.str();
}

}  // namespace symtest
