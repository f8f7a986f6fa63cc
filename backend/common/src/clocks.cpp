// Process clocks and the final timing lines.
#include "qv/common/clocks.h"

#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "qv/common/backend_run.h"
#include "qv/common/messages.h"
#include "run_time_split.h"

namespace qv::common {

namespace {

// Measures the process's CPU and wall time and prints them as hours, minutes and seconds. CPU time
// comes from times() and includes children that have been waited for; wall time comes from the
// monotonic clock, so setting the system date does not disturb it. The wall origin lives in the
// run and is set by the first elapsedTime call, so that call has to come early if the job's whole
// length is to be counted.
double ticksToSeconds(clock_t ticks) {
  // The count is read as unsigned 32-bit, as the timing lines always were.
  const long perSecond = sysconf(_SC_CLK_TCK);
  return static_cast<double>(static_cast<std::uint32_t>(ticks)) / static_cast<double>(perSecond > 0 ? perSecond : 100);
}

std::int64_t wallTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Hundredths of a second, rounded down: 2 s and 579000000 ns give 257.
  return static_cast<std::int64_t>(ts.tv_sec) * 100 + ts.tv_nsec / 10000000;
}

// A length of 0 or less takes the name up to its terminator; 60 characters is the limit either
// way.
std::string label(const char* name, std::int32_t length) {
  if (name == nullptr || name[0] == '\0') return "Job";
  std::size_t n = strnlen(name, 60);
  if (length > 0 && static_cast<std::size_t>(length) < n) n = static_cast<std::size_t>(length);
  return std::string(name, n);
}

}  // namespace

void splitTime(double t, int& h, int& m, double& s) {
  long whole = static_cast<long>(std::floor(t));
  h = static_cast<int>(whole / 3600);
  m = static_cast<int>((whole % 3600) / 60);
  // Taken from t, not from the whole seconds, to keep the fraction: 3725.5 gives 1, 2 and 5.5.
  s = t - 3600.0 * h - 60.0 * m;
  if (s < 0) s = 0;
}

double cpuTime() {
  tms t{};
  times(&t);
  return ticksToSeconds(t.tms_utime + t.tms_cutime);
}

double systemCpuTime() {
  tms t{};
  times(&t);
  return ticksToSeconds(t.tms_stime + t.tms_cstime);
}

double elapsedTime() { return elapsedTime(activeRun()); }

double elapsedTime(BackendRun& run) {
  std::int64_t now = wallTicks();
  RunClocks& c = run.clocks;
  // The first call for a run returns 0, whatever time the process has already used.
  if (!c.wallStarted) {
    c.wallStarted = true;
    c.wallOrigin = now;
  }
  return static_cast<double>(now - c.wallOrigin) / 100.0;
}

void printFinalTime(const char* name, std::int32_t length) { printStepTime(name, length, 0, 0); }

void printStepTime(const char* name, std::int32_t length, double cpuStart, double wallStart) {
  std::string l = label(name, length);
  int h, m;
  double s;
  // The start values must come from cpuTime and elapsedTime. A start later than the present
  // reading prints as zero, not as a negative time.
  splitTime(std::max(0.0, cpuTime() - cpuStart), h, m, s);
  jobPrintf("  %s CPU Time : %3d:%02d:%04.1f\n", l.c_str(), h, m, s);
  splitTime(std::max(0.0, elapsedTime() - wallStart), h, m, s);
  jobPrintf("  %s Wall Time: %3d:%02d:%04.1f\n", l.c_str(), h, m, s);
  jobPrintf("\n");
}

// Writes straight to the stream, not through jobPrintf. Unlike in label, the first character is
// kept whatever the length, so a length of 0 prints one letter.
void printFinalTime2(const char* name, std::int32_t length, std::FILE* stream) {
  std::string l;
  if (name == nullptr || name[0] == '\0') {
    l = "Job";
  } else {
    l.push_back(name[0]);
    for (int i = 1; name[i] != '\0' && i < length && i < 60; ++i) l.push_back(name[i]);
  }
  int h, m;
  double s;
  splitTime(cpuTime(), h, m, s);
  std::fprintf(stream, "  %s CPU Time : %3d:%02d:%04.1f\n", l.c_str(), h, m, s);
  splitTime(elapsedTime(), h, m, s);
  std::fprintf(stream, "  %s Wall Time: %3d:%02d:%04.1f\n", l.c_str(), h, m, s);
  std::fprintf(stream, "\n");
}

void dateStamp(char* buffer, std::int32_t* outLength, std::int32_t capacity) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[64] = "";
  asctime_r(&local, text);
  std::int32_t n = 0;
  // Stops before the newline that asctime_r appends. A text that fills the capacity gets no
  // terminator, so callers then need outLength.
  while (n < capacity && text[n] != '\0' && text[n] != '\n' && text[n] != '\r') {
    buffer[n] = text[n];
    ++n;
  }
  if (n < capacity) buffer[n] = '\0';
  if (outLength != nullptr) *outLength = n;
}

}  // namespace qv::common
