// Test support: fatal stops become exceptions, and channel 6 is captured in a file.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"

namespace qv::testing {

struct Stopped : std::runtime_error {
  int status;
  std::string reason;
  Stopped(int s, const char* r) : std::runtime_error("stopped"), status(s), reason(r ? r : "") {}
};

inline void throwingStop(int status, const char* reason) { throw Stopped(status, reason); }

// Installs the throwing stop and points channel 6 at a scratch file for the test's lifetime.
class CapturedOutput {
 public:
  CapturedOutput() {
    char tmpl[] = "/tmp/qv_basis_out_XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    path_ = tmpl;
    fortio::OpenSpec spec;
    spec.status = fortio::Status::Replace;
    fortio::open(6, path_, spec);
    setJobStop(throwingStop);
  }
  ~CapturedOutput() {
    fortio::close(6);
    setJobStop(nullptr);
    std::remove(path_.c_str());
  }
  std::string text() {
    fortio::flush(6);
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

}  // namespace qv::testing
