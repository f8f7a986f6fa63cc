// Channel 6 on a scratch file.
#include "qv/testing/unit6_capture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "qv/fortio/fortio.h"
#include "qv/testing/temp_dir.h"

namespace qvtest {

Unit6Capture::Unit6Capture() {
  std::string tmpl = (fs::temp_directory_path() / "qv-unit6-XXXXXX").string();
  // mkstemp creates the file to reserve a unique name. Its descriptor is not needed, as channel 6
  // opens the path itself and replaces the file.
  const int fd = ::mkstemp(tmpl.data());
  if (fd >= 0) ::close(fd);
  path_ = tmpl;
  qv::fortio::OpenSpec spec;
  spec.status = qv::fortio::Status::Replace;
  qv::fortio::open(6, path_, spec);
}

Unit6Capture::~Unit6Capture() {
  qv::fortio::close(6);
  std::remove(path_.c_str());
}

std::string Unit6Capture::text() const {
  // Output still buffered in the channel would be missing from the file without this flush.
  qv::fortio::flush(6);
  return readFile(path_);
}

std::vector<std::string> Unit6Capture::lines() const {
  std::istringstream in(text());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> unit6Lines(const std::function<void()>& print) {
  Unit6Capture capture;
  print();
  // The lines are copied out before capture closes the channel and removes its file.
  return capture.lines();
}

}  // namespace qvtest
