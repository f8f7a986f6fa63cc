// A small single-threaded event loop over poll(2): descriptor watches, one-shot and repeating
// timers on the monotonic clock, and signals delivered through a signalfd, so a signal handler
// never runs asynchronously. Callbacks run one after another on the thread that calls run().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qv::posix {

class PollLoop {
 public:
  using FdCallback = std::function<void(short revents)>;
  using Callback = std::function<void()>;

  PollLoop();
  ~PollLoop();
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // Watches fd for events (POLLIN, POLLOUT ...); replaces an earlier watch of the same fd. The loop
  // never closes a watched descriptor.
  void watch(int fd, short events, FdCallback cb);
  void unwatch(int fd);

  // Runs cb after ms milliseconds, then every periodMs when periodMs > 0. Returns an id for cancel.
  uint64_t addTimer(int64_t ms, int64_t periodMs, Callback cb);
  void cancelTimer(uint64_t id);

  // Blocks signo for the process and delivers it to cb through a signalfd. 0 or an errno value.
  int onSignal(int signo, Callback cb);

  // Runs after every wake-up once all ready descriptors and due timers have been served.
  void afterEachPass(Callback cb) { after_ = std::move(cb); }

  // Serves until stop(). 0, or the errno of a failing poll.
  int run();
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  static int64_t nowMs();

 private:
  struct Watch {
    short events;
    FdCallback cb;
  };
  struct Timer {
    int64_t period;
    Callback cb;
  };
  void readSignals();

  std::map<int, Watch> watches_;
  std::multimap<int64_t, uint64_t> due_;  // due time -> timer id
  std::map<uint64_t, std::pair<int64_t, Timer>> timers_;
  std::map<int, Callback> signals_;
  uint64_t nextTimer_ = 1;
  int signalFd_ = -1;
  bool stopped_ = false;
  Callback after_;
};

}  // namespace qv::posix
