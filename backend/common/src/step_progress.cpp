#include "qv/common/step_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "qv/common/backend_run.h"
#include "qv/posix/posix.h"

namespace qv::common {

using Clock = std::chrono::steady_clock;

// Kept alive by the writer thread once it runs: it may still wait on the line while the run and
// the static objects go at exit.
struct ProgressLine {
  pid_t owner = ::getpid();
  std::mutex lock;
  std::condition_variable held_changed;
  std::string outer;  // the last outer report
  std::string written, held, heldDirectory;
  Clock::time_point lastWrite;
  bool everWritten = false, writerStarted = false;

  void writeLocked(std::string text, const std::string& dir);
};

namespace {

bool progressWanted() {
  const char* v = std::getenv("QUORVEL_STEP_PROGRESS");
  return v != nullptr && v[0] == '1' && v[1] == '\0';
}

// The watcher reads the line about once a second, so a line is written only when its text
// changed and at most four times a second. A fast loop (conformer trials) then costs a few renames
// a second instead of one a step. A line held back by the pause is written when the pause ends,
// by a small thread of its own, so the last report before a long silent phase (an integral pass,
// a set-up) is the one the watcher sees, and at exit, so the file always ends on the last one.
constexpr auto kWritePause = std::chrono::milliseconds(250);

// The job directory as the report found it: the conformer search runs its trials under sub-job
// runs in in-memory folders between its reports, and a held line belongs to the step's own.
std::string progressDirectory(const BackendRun& run) {
  const char* jobDirectory = run.paths.jobDirectory;
  std::string dir = jobDirectory[0] != '\0' ? jobDirectory : ".";
  if (dir.back() != '/') dir += '/';
  return dir;
}

void writeProgress(const std::string& dir, const std::string& text) {
  const std::string temporary = dir + "progress.new", path = dir + "progress";
  const int fd = qv::posix::openNoFollow(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const std::string line = text + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (::close(fd) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  ::unlink(temporary.c_str());
}

// At exit the held line is written, so the file always ends on the last report.
void flushAtExit(int, void* arg) {
  ProgressLine* line = static_cast<ProgressLine*>(arg);
  if (line->owner != ::getpid()) return;
  std::lock_guard<std::mutex> guard(line->lock);
  if (!line->held.empty()) line->writeLocked(line->held, line->heldDirectory);
}

void writerLoop(std::shared_ptr<ProgressLine> line) {
  std::unique_lock<std::mutex> guard(line->lock);
  for (;;) {
    line->held_changed.wait(guard, [&] { return !line->held.empty(); });
    const auto due = line->lastWrite + kWritePause;
    if (Clock::now() < due) {
      line->held_changed.wait_until(guard, due);
      continue;  // look again: the held line may have been written or replaced meanwhile
    }
    line->writeLocked(line->held, line->heldDirectory);
  }
}

ProgressLine& theLine(BackendRun& run) {
  // A child forked after the writer started has no writer and may hold a copy of a locked mutex:
  // it starts a line of its own.
  std::shared_ptr<ProgressLine>& line = run.progress.line;
  if (line == nullptr || line->owner != ::getpid()) line = std::make_shared<ProgressLine>();
  return *line;
}

void offer(BackendRun& run, ProgressLine& line, std::string text) {
  if (text == line.written) {
    line.held.clear();
    return;
  }
  if (!line.everWritten || Clock::now() - line.lastWrite >= kWritePause) {
    line.writeLocked(std::move(text), progressDirectory(run));
    return;
  }
  line.held = std::move(text);
  line.heldDirectory = progressDirectory(run);
  if (!line.writerStarted) {
    line.writerStarted = true;
    std::thread(writerLoop, run.progress.line).detach();
    ::on_exit(&flushAtExit, &line);
  }
  line.held_changed.notify_one();
}

}  // namespace

void ProgressLine::writeLocked(std::string text, const std::string& dir) {
  written = std::move(text);
  held.clear();
  lastWrite = Clock::now();
  everWritten = true;
  writeProgress(dir, written);
}

// Read when the run is made (the runner sets it in the back end's environment); a copy of the run
// keeps what its original read.
RunProgress::RunProgress() : wanted(progressWanted()) {
  // Made at once, so that the sub-job copies of the run report on the run's own line.
  if (wanted) line = std::make_shared<ProgressLine>();
}

void reportStepProgress(const char* what, long long k, long long n) {
  BackendRun& run = activeRun();
  if (!run.progress.wanted) return;
  ProgressLine& line = theLine(run);
  std::lock_guard<std::mutex> guard(line.lock);
  line.outer = std::string(what) + " " + std::to_string(k);
  if (n > 0) line.outer += " of " + std::to_string(n);
  offer(run, line, line.outer);
}

void reportInnerProgress(const char* what, long long k, long long n) {
  BackendRun& run = activeRun();
  if (!run.progress.wanted) return;
  ProgressLine& line = theLine(run);
  std::lock_guard<std::mutex> guard(line.lock);
  std::string text = (line.outer.empty() ? std::string() : line.outer + ", ") + what + " " + std::to_string(k);
  if (n > 0) text += " of " + std::to_string(n);
  offer(run, line, std::move(text));
}

void reportScfCycle(int cycle) { reportInnerProgress("SCF cycle", cycle, 0); }

}  // namespace qv::common
