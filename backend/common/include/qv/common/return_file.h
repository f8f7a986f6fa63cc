// The return-code file (logical name RETURN): two lines, " %4d %d %3d %s" (status, 0, program
// code, executable name) and the reason. Written to a temporary beside it and renamed over it, so
// a reader never sees half a file. Readers take the first integer as the status.
#pragma once

// Writes the two lines; false when the file could not be written (nothing is reported).
bool writeReturnFile(int status, int programCode, const char* reason);
// The start-up content: status 125, kept when the job is killed.
bool writeProvisionalReturnFile(int programCode);
