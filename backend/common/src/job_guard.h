// Start-up guards of a job directory: paths the run time can hold, one run at a time, no links
// where job files belong, no temporaries left by a killed run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"

namespace qv::common {

// Every job-file path goes through 2048-byte buffers (the start-up globals, logicalFilePath callers).
constexpr std::size_t kMaxJobPath = 2047;

// The job files and their paths, taken once for the checks below.
struct JobFile {
  const char* logicalName;
  std::string path;
};
std::vector<JobFile> jobFiles();

// Empty when every job file's path fits; else why not.
std::string jobPathTooLong(const std::vector<JobFile>& files);

enum class JobLock { held, busy, noDirectory, failed };
// Locks the run's job directory (flock on the directory itself) for as long as the run or a copy
// of it lasts (the program's run: until the process ends); the run's earlier lock is let go
// first. message says why on busy and failed.
JobLock lockJobDirectory(BackendRun& run, std::string& message);

// A job file the run must not open: the first one that is a symbolic link, else the first that
// is there and is no regular file, link or directory (a FIFO, a device, a socket: opening or
// reading one may never end, and a run blocked there hears no stop request); the input deck
// too. Each file is looked at once (one lstat).
struct UnsafeJobFile {
  bool link = false;
  std::string path, logicalName;  // empty path: none
};
UnsafeJobFile unsafeJobFile(const std::vector<JobFile>& files);

// Removes the temporaries a killed run of this job left beside the files it replaces.
void removeStaleTemporaries();

// The line (from 1) of the first NUL byte in the input deck, or 0 when it has none (or cannot be
// read: its reader says why). A NUL ends every C string the deck's words pass through, so the
// words after it would be dropped without a word and the job run as something else.
long deckNulLine();

}  // namespace qv::common
