// Shared set-up of the deck and archive fuzz targets: a job directory of their own, messages
// dropped, fatal stops turned into an exception the target catches.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "qv/common/backend_run.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"

using namespace qv;

struct FuzzStopped {
  int status;
};

[[noreturn]] inline void fuzzStop(int status, const char*) { throw FuzzStopped{status}; }

// A plain buffer: the exit handler runs after static strings are gone.
inline char fuzzJobDirPath[4096];

inline void removeFuzzJobDir() {
  std::error_code ec;
  std::filesystem::remove_all(fuzzJobDirPath, ec);  // removes links, never what they point to
}

// The job directory (created once under $TMPDIR, removed at exit). The process works inside it
// and names it "./": a random name in the paths the readers see would make runs of the same
// inputs take different branches. Corpus and artifact paths given to libFuzzer must be absolute.
inline const std::string& fuzzJobDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/qv_fuzz_io_XXXXXX";
    if (tmpl.size() >= sizeof fuzzJobDirPath || mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::string d = tmpl;
    std::snprintf(fuzzJobDirPath, sizeof fuzzJobDirPath, "%s", d.c_str());
    std::atexit(removeFuzzJobDir);
    if (::chdir(d.c_str()) != 0) std::abort();
    static qv::common::BackendRun run;
    qv::common::makeActive(run);
    std::snprintf(run.paths.jobDirectory, sizeof run.paths.jobDirectory, "./");
    run.paths.fileNameMode = 0;
    qv::common::activeRun().output.sink = nullptr;
    qv::common::activeRun().exit.stop = &fuzzStop;
    return std::string("./");
  }();
  return dir;
}

inline void fuzzWriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}
