/*
 * Waits for a process to end through a pidfd, which turns readable at that moment, and calls the
 * function once with the pid.
 */
#include "qv/jobwin/child_watch.h"

#include <unistd.h>

#include <cerrno>

#include "qv/posix/process.h"

namespace qv::jobwin {

ChildExitWatch::~ChildExitWatch() {
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

int ChildExitWatch::install(int pid, std::function<int(int)> function, int* error) {
  if (error) *error = 0;
  if (pid <= 0) return -1;
  if (!function) return -2;
  // Opened before the old watch is dropped, so a failed install leaves that one running.
  const int fd = posix::pidfdOpen(pid);
  if (fd < 0) {
    if (error) *error = errno;
    return -4;
  }
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  pid_ = pid;
  function_ = std::move(function);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    // An ended process's pidfd stays readable and would keep firing.
    notifier_->setEnabled(false);
    if (function_) function_(pid_);
  });
  return 0;
}

}  // namespace qv::jobwin
