#include "qv/common/step_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/common/backend_globals.h"
#include "qv/posix/posix.h"

namespace qv::common {

namespace {

bool wanted() {
  static const bool on = [] {
    const char* v = std::getenv("QUORVEL_STEP_PROGRESS");
    return v != nullptr && v[0] == '1' && v[1] == '\0';
  }();
  return on;
}

std::string gOuter;  // the last outer report
std::chrono::steady_clock::time_point gLastInner;

// The watcher reads the line about once a second, so a line is written only when its text
// changed and at most four times a second; a line held back goes out with the next report after
// the pause, or at exit, so the file always ends on the last one. A fast loop (conformer trials)
// then costs a few renames a second instead of one a step.
constexpr auto kWritePause = std::chrono::milliseconds(250);
std::string gWritten, gHeld;
std::chrono::steady_clock::time_point gLastWrite;
bool gEverWritten = false;

void writeProgress(const std::string& text) {
  std::string dir = jobDirectory[0] != '\0' ? jobDirectory : ".";
  if (dir.back() != '/') dir += '/';
  const std::string temporary = dir + "progress.new", path = dir + "progress";
  const int fd = qv::posix::openNoFollow(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const std::string line = text + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (::close(fd) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  ::unlink(temporary.c_str());
}

void flushHeld() {
  if (gHeld.empty()) return;
  std::string text;
  text.swap(gHeld);
  gWritten = text;
  gLastWrite = std::chrono::steady_clock::now();
  writeProgress(text);
}

void offer(const std::string& text) {
  if (text == gWritten) {
    gHeld.clear();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!gEverWritten) {
    gEverWritten = true;
    std::atexit(flushHeld);
  } else if (now - gLastWrite < kWritePause) {
    gHeld = text;
    return;
  }
  gHeld = text;
  flushHeld();
}

}  // namespace

void reportStepProgress(const char* what, long long k, long long n) {
  if (!wanted()) return;
  gOuter = std::string(what) + " " + std::to_string(k);
  if (n > 0) gOuter += " of " + std::to_string(n);
  offer(gOuter);
}

void reportInnerProgress(const char* what, long long k, long long n) {
  if (!wanted()) return;
  const auto now = std::chrono::steady_clock::now();
  if (k > 1 && now - gLastInner < std::chrono::milliseconds(500)) return;
  gLastInner = now;
  std::string text = (gOuter.empty() ? std::string() : gOuter + ", ") + what + " " + std::to_string(k);
  if (n > 0) text += " of " + std::to_string(n);
  offer(text);
}

void reportScfCycle(int cycle) { reportInnerProgress("SCF cycle", cycle, 0); }

}  // namespace qv::common
