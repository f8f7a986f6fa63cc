// Runs a printout with channel 6 on a temporary file and returns what it wrote, line by line.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qv/fortio/fortio.h"

inline std::vector<std::string> capture6(const std::function<void()>& print) {
  char name[] = "/tmp/qv-driver-print.XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) ::close(fd);
  qv::fortio::OpenSpec spec;
  spec.status = qv::fortio::Status::Replace;
  qv::fortio::open(6, name, spec);
  print();
  qv::fortio::close(6);
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(name);
  return lines;
}
