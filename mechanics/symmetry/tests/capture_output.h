// Captures what the routines print on unit 6 during one call.
#pragma once

#include "qv/fortio.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace symtest {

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
