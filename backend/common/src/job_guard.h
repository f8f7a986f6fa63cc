// Start-up guards of a job directory: paths the run time can hold, one run at a time, no links
// where job files belong, no temporaries left by a killed run.
#pragma once

#include <cstddef>
#include <string>

namespace qv::common {

// Every job-file path goes through 2048-byte buffers (the start-up globals, logicalFilePath callers).
constexpr std::size_t kMaxJobPath = 2047;

// Empty when every job file's path fits; else why not.
std::string jobPathTooLong();

enum class JobLock { held, busy, noDirectory, failed };
// Locks the job directory (flock on the directory itself) until the process ends; a later call
// lets go of the earlier lock first. message says why on busy and failed.
JobLock lockJobDirectory(std::string& message);

// The path of the first job file that is a symbolic link, or empty.
std::string linkedJobFile(std::string* logicalName = nullptr);

// The path of the first job file that is there and is no regular file, link or directory (a FIFO,
// a device, a socket: opening or reading one may never end), or empty. The input deck may be a
// FIFO: the caller that names it writes it.
std::string specialJobFile(std::string* logicalName = nullptr);

// Removes the temporaries a killed run of this job left beside the files it replaces.
void removeStaleTemporaries();

}  // namespace qv::common
