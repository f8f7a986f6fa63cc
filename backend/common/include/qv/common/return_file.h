// The return-code file (logical name RETURN): two lines, " %4d %d %3d %s" (status, 0, program
// code, executable name) and the reason. Written to a temporary beside it and renamed over it, so
// a reader never sees half a file. Readers take the first integer as the status.
#pragma once

namespace qv::common {

// Writes the two lines; false when the file could not be written (the reason then goes to
// standard error). A link where the file belongs is refused, never followed.
bool writeReturnFile(int status, int programCode, const char* reason);
// The start-up content: status 125, kept when the job is killed.
bool writeProvisionalReturnFile(int programCode);
// When the file cannot be replaced: removes an earlier run's file, or else (a directory we may
// not change) empties it in place and writes this run's status and reason into it, so it never
// claims a success this run did not have. False when neither worked.
bool withdrawReturnFile(int status, int programCode, const char* reason);

}  // namespace qv::common
