// Keep-files flag (keyword SAVEFILES, the active run's exit.keepFiles) and clean-up of a finished
// job directory by keep level.
#pragma once

#include <cstdint>
#include <string>

namespace qv::common {

void setKeepFilesFlag();
int getSavefileFlag();
// Unless the keep-files flag is set, cleans the active run's job directory at keep level
// 2. Returns the flag.
int cleanJobDir();
// Removes the scratch directories and the files of directory that keepLevel does not keep
// (0 everything, 1 the molecule's own files, 2 also output, archive, logs and graphics requests).
// Links are never followed; nothing outside directory is touched.
void cleanJobDirectory(const char* directory, int keepLevel);
void sleepHundredths(int hundredths);
// After a failed write: whether the job directory's disk has no room left (the output file
// cannot say so then; the return code can).
bool jobDiskFull();
// The reason of a run whose file (the archive, the property archive) could not be written:
// "The <file> could not be written: the disk is full", else "..., see output.".
std::string unwrittenFileReason(const char* file);

}  // namespace qv::common
