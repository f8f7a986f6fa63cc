// The job monitor's server: one poll loop serving the transactions of the user's job programs on
// 127.0.0.1, the registry of front ends that hear about jobs, and the forwarding to them.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "qv/monitor/monitor_db.h"
#include "qv/posix/poll_loop.h"

namespace qv::monitor {

// The program QuorvelJobMonitor: its command line, detaching and serving; the exit status.
int monitorMain(int argc, char** argv);

class MonitorServer {
 public:
  struct Options {
    int port = 0;  // 0: chosen by the system
    pid_t frontEndPid = 0;
    int frontEndPort = 0;
    std::string logPath;  // empty: no debug log
  };

  explicit MonitorServer(Options options) : options_(std::move(options)) {}
  ~MonitorServer();

  // Opens the database, listens and writes the port file. 0, or 1 with the reason in why.
  int start(const std::string& runtimeDir, std::string& why);
  int port() const { return port_; }
  // Serves until SIGTERM, DOEXIT or idleness; then removes the port file. The exit status.
  int serve();

  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  enum class ConnState { reading, awaitingCommit, writing };
  struct Conn {
    int fd = -1;
    ConnState state = ConnState::reading;
    std::string in;
    std::string out;
    size_t sent = 0;
    uint64_t timer = 0;
    int64_t since = 0;  // accepted at (PollLoop::nowMs)
  };
  struct FrontEnd {
    pid_t pid;
    std::string port;
    int pidfd;
  };
  struct Outgoing {
    pid_t pid;
    std::string port;
    std::string bytes;
    bool started = false;
  };

  void onAccept();
  void onReadable(int fd);
  void onWritable(int fd);
  void closeConn(int fd);
  void onConnTimer(int fd);
  bool evictOldestReader();
  void answer(int fd, std::string reply);
  void dispatch(int fd, const std::string& verb, std::string_view payload, std::string_view whole);
  void flush();
  void afterPass();

  std::string registerFrontEnd(std::string_view payload);
  void unregisterFrontEnd(pid_t pid);
  void relayToFrontEnds(std::string_view bytes);
  void notifyChanged();
  void pumpOutgoing();
  void finishOutgoing(int status);
  // The message's log line, once: when it has been sent, or when it failed.
  void logOutgoing(int status);
  void checkForAllDone();

  void writePortFile();
  void tickPortFile();

  Options options_;
  qv::posix::PollLoop loop_;
  MonitorDb db_;
  int listenFd_ = -1;
  int port_ = 0;
  sockaddr_in listenAddr_ = {};
  std::string portFile_;
  std::map<int, Conn> conns_;
  std::vector<int> awaiting_;  // connections whose reply waits for the next write of the file
  bool pendingNotify_ = false;
  bool pendingIdleCheck_ = false;
  std::list<FrontEnd> frontEnds_;  // newest first
  std::deque<Outgoing> outgoing_;
  int outFd_ = -1;
  bool outLogged_ = false;
  uint64_t outTimer_ = 0;
  FILE* log_ = nullptr;
  uid_t uid_ = 0;
};

}  // namespace qv::monitor
