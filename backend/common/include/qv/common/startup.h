// Back-end start-up: executable path, job path and options from the command line, monitor key,
// file-name mode, and the pre-written return-code file (status 125 until a regular end).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qv/common/backend_run.h"

namespace qv::common {

// Fills run from the command line and makes it the active run. programCode: 0 keeps the run's
// code, -1 library use (exits return, no return-code file), else the code for the return-code
// file. outCount/outArgv (may be null) receive the arguments start-up did not consume; the vector
// belongs to the run (valid until its next start-up) and is not null-terminated.
void startBackend(BackendRun& run, int argc, char** argv, int* outCount, char*** outArgv, int programCode,
                  const char* programName);
void startBackendKeepingCode(BackendRun& run, int argc, char** argv, int* outCount, char*** outArgv);
void startBackendDefault(BackendRun& run, int argc, char** argv);

// Processor subdirectory of the active run: with a null buffer the run's own text (null when
// empty), else copied.
char* getCpuDir(char* buffer);
void dumpBackendRun(std::FILE* stream);  // the active run; stderr when null
// Host name ("Unknown Host" when unavailable), at most capacity bytes; outLength = copied - 1.
void hostName(char* buffer, std::int32_t* outLength, std::int32_t capacity);

}  // namespace qv::common
