/*
 * Listens on a loopback port the system picks and hands a test the bytes one client sends. The
 * constructor leaves the socket listening, so a client may connect before acceptMessage takes it.
 */
#include "qv/testing/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qvtest {

LoopbackListener::LoopbackListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // bind was given port 0, so the chosen port is known only after getsockname.
  port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

bool LoopbackListener::acceptMessage(int waitMs, std::string& message) {
  message.clear();
  pollfd p = {fd_, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return false;
  const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return false;
  char buf[4096];
  pollfd q = {c, POLLIN, 0};
  // Reading ends when the peer closes, on an error or after ten silent seconds, and each still
  // counts as a message.
  while (::poll(&q, 1, 10000) > 0) {
    const ssize_t r = ::recv(c, buf, sizeof buf, 0);
    if (r <= 0) break;
    message.append(buf, static_cast<size_t>(r));
  }
  ::close(c);
  return true;
}

}  // namespace qvtest
