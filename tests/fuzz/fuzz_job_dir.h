// Shared set-up of the deck and archive fuzz targets: a job directory of their own, messages
// dropped, fatal stops turned into an exception the target catches.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/common/backend_globals.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"

struct FuzzStopped {
  int status;
};

[[noreturn]] inline void fuzzStop(int status, const char*) { throw FuzzStopped{status}; }

// The job directory (created once, with a trailing slash).
inline const std::string& fuzzJobDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qv_fuzz_io_XXXXXX";
    std::string d = mkdtemp(tmpl);
    resetOVGlobals();
    std::snprintf(OV_BE_Current_Dir, sizeof OV_BE_Current_Dir, "%s/", d.c_str());
    OV_BE_fileNameMode = 0;
    QVSetOutputCB(nullptr);
    setJobStop(&fuzzStop);
    return d + "/";
  }();
  return dir;
}

inline void fuzzWriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}
