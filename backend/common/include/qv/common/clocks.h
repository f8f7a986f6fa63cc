// Process clocks, the final timing lines, the date stamp and the program identification line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qv/common/backend_run.h"

namespace qv::common {

double cpuTime();   // user CPU seconds of the process and its finished children
double systemCpuTime();  // system CPU seconds of the process and its finished children
// Wall-clock seconds since the run's first reading (0 at the first); the first form reads the
// active run's clock.
double elapsedTime();
double elapsedTime(BackendRun& run);

// "  %s CPU Time : %3d:%02d:%04.1f\n", "  %s Wall Time: ...\n" and an empty line, through jobPrintf.
// The name is "Job" when null or empty, else at most 60 characters (and at most length when > 0).
void printFinalTime(const char* name, std::int32_t length);
// The same lines for a step run inside another program: the times since the clocks read
// cpuStart and wallStart.
void printStepTime(const char* name, std::int32_t length, double cpuStart, double wallStart);
// The same lines on a stream; the first character of the name is always taken, further ones only
// while fewer than length and fewer than 60 have been taken.
void printFinalTime2(const char* name, std::int32_t length, std::FILE* stream);

// Local date and time in the calendar form, at most capacity characters, no line end.
void dateStamp(char* buffer, std::int32_t* outLength, std::int32_t capacity);
// Program identification line; returns its length (also stored in outLength).
std::int32_t progIdBanner(const void* ignored, char* buffer, std::int32_t* outLength,
                          const std::int32_t* width, const std::int32_t* style, std::int32_t capacity);

}  // namespace qv::common
