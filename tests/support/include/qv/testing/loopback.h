// A listening TCP socket on 127.0.0.1 (an ephemeral port) for tests that stand in for a peer
// which is sent one message per connection.
#pragma once

#include <string>

namespace qvtest {

class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int port() const { return port_; }
  // Waits up to waitMs for a connection and reads what it sends until it closes (or stays silent
  // for 10 s); false when no connection came.
  bool acceptMessage(int waitMs, std::string& message);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace qvtest
