// Lines of the constraint routines on the job output (channel 6).
#pragma once

#include <cstdio>
#include <string_view>

#include "qv/fortio/fortio.h"

namespace qv::constraints::detail {

inline void put(std::string_view text) { qv::fortio::writeRecord(6, text); }

template <class... A>
void putf(const char* format, A... args) {
  char line[200];
  std::snprintf(line, sizeof line, format, args...);
  put(line);
}

}  // namespace qv::constraints::detail
