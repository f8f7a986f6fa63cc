/*
 * Runs descriptor, signal and timer callbacks on the thread that calls run. Each pass builds the
 * poll set from watches_ and the signal descriptor, sleeps until the nearest deadline, then serves
 * ready descriptors, due timers and last after_. A timer lives both in timers_ by id and in due_
 * by deadline, and the two deadlines must stay equal or cancelTimer cannot find its entry.
 */
#include "qv/posix/poll_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace qv::posix {

PollLoop::PollLoop() = default;

PollLoop::~PollLoop() {
  if (signalFd_ >= 0) ::close(signalFd_);
}

int64_t PollLoop::nowMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PollLoop::watch(int fd, short events, FdCallback cb) {
  watches_[fd] = Watch{events, std::move(cb)};
}

void PollLoop::unwatch(int fd) { watches_.erase(fd); }

uint64_t PollLoop::addTimer(int64_t ms, int64_t periodMs, Callback cb) {
  const uint64_t id = nextTimer_++;
  const int64_t when = nowMs() + (ms > 0 ? ms : 0);
  timers_[id] = {when, Timer{periodMs, std::move(cb)}};
  due_.emplace(when, id);
  return id;
}

void PollLoop::cancelTimer(uint64_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Timers may share a deadline, so the id picks the right entry among equals.
  auto range = due_.equal_range(it->second.first);
  for (auto d = range.first; d != range.second; ++d)
    if (d->second == id) {
      due_.erase(d);
      break;
    }
  timers_.erase(it);
}

int PollLoop::onSignal(int signo, Callback cb) {
  sigset_t set;
  sigemptyset(&set);
  for (const auto& s : signals_) sigaddset(&set, s.first);
  sigaddset(&set, signo);
  // An unblocked signal would take its normal action instead of queueing for signalfd.
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return errno;
  // signalfd replaces the whole mask of an existing descriptor, hence the set rebuilt above; -1
  // makes a new one.
  const int fd = ::signalfd(signalFd_, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) return errno;
  signalFd_ = fd;
  signals_[signo] = std::move(cb);
  return 0;
}

void PollLoop::readSignals() {
  struct signalfd_siginfo info;
  while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    auto it = signals_.find(static_cast<int>(info.ssi_signo));
    if (it != signals_.end()) {
      Callback cb = it->second;  // the callback may replace its own entry
      cb();
    }
  }
}

int PollLoop::run() {
  stopped_ = false;
  std::vector<struct pollfd> fds;
  while (!stopped_) {
    fds.clear();
    if (signalFd_ >= 0) fds.push_back({signalFd_, POLLIN, 0});
    for (const auto& w : watches_) fds.push_back({w.first, w.second.events, 0});
    int timeout = -1;
    if (!due_.empty()) {
      const int64_t wait = due_.begin()->first - nowMs();
      // The cap keeps the value within int; a longer wait just takes more passes.
      timeout = wait <= 0 ? 0 : static_cast<int>(wait > 1000000 ? 1000000 : wait);
    }
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (const struct pollfd& p : fds) {
      if (stopped_) break;
      if (p.revents == 0) continue;
      if (p.fd == signalFd_) {
        readSignals();
        continue;
      }
      // A callback earlier in this pass may have removed or replaced this watch.
      auto it = watches_.find(p.fd);
      if (it == watches_.end()) continue;
      // Called through a copy, since the callback may unwatch its own descriptor.
      FdCallback cb = it->second.cb;
      cb(p.revents);
    }
    const int64_t now = nowMs();
    while (!stopped_ && !due_.empty() && due_.begin()->first <= now) {
      const uint64_t id = due_.begin()->second;
      due_.erase(due_.begin());
      auto t = timers_.find(id);
      if (t == timers_.end()) continue;
      Callback cb = t->second.second.cb;
      if (t->second.second.period > 0) {
        // Counted from now, so missed periods are not made up: period 100, due at 1000 but served
        // at 1350, runs once and next at 1450.
        t->second.first = now + t->second.second.period;
        due_.emplace(t->second.first, id);
      } else {
        timers_.erase(t);
      }
      cb();
    }
    if (after_) after_();
  }
  return 0;
}

}  // namespace qv::posix
