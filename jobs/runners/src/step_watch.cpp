/*
 * Reports a running step to the monitor: its latest progress line and the CPU time it has used so
 * far. Each poll reads the progress file and the child's process figures and sends what is new,
 * remembering what the monitor has accepted. Finishing comes after the child has been waited for
 * and reduces its final CPU time to the part not yet reported, so that the caller can send the
 * rest without counting any twice.
 */
#include "qv/runners/step_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "qv/jobs/monitor_record.h"
#include "qv/posix/posix.h"
#include "qv/runners/runner_support.h"

using qv::jobs::ComposeMonitorField;

namespace qv::runners {

namespace {

// User CPU time of a running process and of its children already reaped, in microseconds (the
// figure wait4 reports at its end); -1 when it cannot be read.
long long runningUserMicros(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold spaces or a parenthesis, so
  // counting starts after the last one.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  long long utime = -1, cutime = -1;
  // Fields after the name: state is field 3; utime is 14, cutime 16.
  for (int i = 3; i <= 16 && fields >> f; ++i) {
    if (i == 14) utime = std::stoll(f);
    if (i == 16) cutime = std::stoll(f);
  }
  const long tick = ::sysconf(_SC_CLK_TCK);
  if (utime < 0 || cutime < 0 || tick <= 0) return -1;
  // At 100 ticks a second, 150 own and 50 child ticks give 2000000.
  return (utime + cutime) * 1000000LL / tick;
}

}  // namespace

std::string ReadStepProgress(const std::string& workDir) {
  const int fd = qv::posix::openNoFollow(workDir + "/" + kStepProgressFile, O_RDONLY);
  if (fd < 0) return {};
  char buffer[256];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return {};
  std::string line(buffer, static_cast<size_t>(n));
  // A monitor field holds at most 132 characters once escaped.
  line = line.substr(0, std::min(line.find('\n'), size_t{100}));
  // Control characters become blanks because a record sent to the monitor is ended by a line end.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return line;
}

// The port stays the caller's: it must outlive this object, and send may change it when the
// monitor has moved. A null port turns reporting off.
StepWatch::StepWatch(std::string workDir, std::string* port, std::string runnerDir, std::string stepKey,
                     std::string kind, pid_t child)
    : workDir_(std::move(workDir)), port_(port), runnerDir_(std::move(runnerDir)), key_(std::move(stepKey)),
      kind_(std::move(kind)), child_(child) {}

int StepWatch::send(const char* verb, const std::string& payload, std::string* reply) {
  return SendRunnerXactionRecovering(*port_, runnerDir_, verb, payload, reply, true);
}

void ClearStepProgress(const std::string& workDir) { ::unlink((workDir + "/" + kStepProgressFile).c_str()); }

void StepWatch::poll() {
  if (port_ == nullptr || port_->empty() || key_.empty()) return;
  const std::string progress = ReadStepProgress(workDir_);
  std::string fields;
  // An unchanged line is not sent again.
  if (!progress.empty() && progress != shown_) {
    shown_ = progress;
    fields += ComposeMonitorField("DESC2", progress);
  }
  if (!fields.empty()) {
    std::string reply;
    send("UPDFLD", key_ + fields + "\n", &reply);
  }
  const long long used = runningUserMicros(child_);
  // Less than a second of new time waits for a later poll. An unreadable process gives -1 and
  // sends nothing.
  if (used > reportedMicros_ + 1000000LL) {
    const long long delta = used - reportedMicros_;
    char cpu[64];
    std::snprintf(cpu, sizeof cpu, "CPU=\"%lld~%lld\"", delta / 1000000LL, delta % 1000000LL);
    std::string reply;
    // The mark moves only when the monitor confirms, so a refused amount is part of the next
    // difference.
    if (send("ACCCPU", key_ + cpu + "\n", &reply) == 0 && reply.rfind("%SUCCESS", 0) == 0)
      reportedMicros_ = used;
  }
}

// Takes the child's total and gives back the unreported rest: 5 s 200000 us with 3500000 reported
// leaves 1 s 700000 us.
void StepWatch::finish(long& userSeconds, long& userMicros) {
  ClearStepProgress(workDir_);
  long long total = static_cast<long long>(userSeconds) * 1000000LL + userMicros - reportedMicros_;
  // The process figures are counted in clock ticks and can lie slightly above the final total.
  if (total < 0) total = 0;
  userSeconds = static_cast<long>(total / 1000000LL);
  userMicros = static_cast<long>(total % 1000000LL);
  // Only a step that showed progress needs its usual description put back.
  if (!shown_.empty() && port_ != nullptr && !port_->empty() && !key_.empty()) {
    std::string reply;
    send("UPDFLD", key_ + ComposeMonitorField("DESC2", kind_) + "\n", &reply);
  }
}

}  // namespace qv::runners
