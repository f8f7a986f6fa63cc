/*
 * Sends messages made of a verb, a bar, the payload length, a line feed and the payload to a
 * server on the loopback address. Each send opens a fresh connection with
 * local_tcp_connect_recover, writes through writeAll and reads through local_tcp_readn until the
 * peer closes. The sockets are non-blocking, so waitFor enforces the time limits. These are
 * process-wide atomics, and a change through SetMonitorClientTimeouts applies from the next wait
 * on.
 */
#include "qv/jobs/monitor_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace qv::jobs {

namespace {

std::atomic<int> gConnectMs{5000};
std::atomic<int> gIoMs{30000};
constexpr size_t kReplyStep = 16384;

std::string text(const char* s) { return s ? s : ""; }

std::string format(const char* fmt, const std::string& a, const std::string& b) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str());
  return buf;
}

// Waits for the socket to become ready; false on time-out (errno ETIMEDOUT) or error.
bool waitFor(int fd, short events, int ms) {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (errno != EINTR) return false;
  }
}

bool writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    if (!waitFor(fd, POLLOUT, gIoMs)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE could
    // end the process.
    const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    // send may accept just part of the data, so the rest goes out in further rounds. gIoMs limits
    // each wait, not the whole write.
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A null payload or a negative length is sent as length 0. Verb "STATUS" with the three bytes
// "abc" gives "STATUS|3", a line feed, then "abc". The payload is appended by length, so it may
// contain zero bytes.
std::string frame(const char* verb, const char* payload, int64_t payloadLength) {
  if (!payload || payloadLength < 0) payloadLength = 0;
  char header[64];
  std::snprintf(header, sizeof header, "%s|%lld\n", verb ? verb : "",
                static_cast<long long>(payloadLength));
  std::string m(header);
  m.append(payload ? payload : "", static_cast<size_t>(payloadLength));
  return m;
}

void connError(std::string* reply, const std::string& message) {
  if (reply) *reply = "%CONN_ERR|" + message;
}

}  // namespace

void SetMonitorClientTimeouts(int connectMs, int ioMs) {
  // poll takes a negative time as no limit and zero as no wait, so values below 1 are raised to 1
  // millisecond.
  gConnectMs = connectMs > 0 ? connectMs : 1;
  gIoMs = ioMs > 0 ? ioMs : 1;
}

int local_tcp_connect_recover(const char* host, const char* portText, std::string& message) {
  message.clear();
  const std::string h = text(host), p = text(portText);
  long value = 0;
  if (portText) {
    value = std::strtol(portText, nullptr, 10);
    // Clamped before the cast to int in the message: with a 64-bit long, "99999999999" is reported
    // as 2147483647, not as a wrapped number.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
  }
  if (value < 1 || value > 65535) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "Bad Server port number '%s' '%s' (%d)", h.c_str(), p.c_str(),
                  static_cast<int>(value));
    message = buf;
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    message = format("tcp socket call failed for %s, %s", h, p);
    return -1;
  }
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(value));
  // host appears just in the messages; the connection goes to the loopback address.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int rc = ::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    // The connect goes on in the background. POLLOUT tells that it ended, well or badly, so
    // SO_ERROR must be 0 before rc is reset.
    int err = 0;
    socklen_t len = sizeof err;
    if (waitFor(fd, POLLOUT, gConnectMs) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
      rc = 0;
  }
  if (rc != 0) {
    message = format("tcp connect call failed for %s, %s", h, p);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Returns fewer bytes than count just when the peer has closed, and -1 on an error or time-out,
// the latter with errno ETIMEDOUT. The loops that read to the end rely on this.
ssize_t local_tcp_readn(int socket, char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    if (!waitFor(socket, POLLIN, gIoMs)) return -1;
    const ssize_t r = ::recv(socket, buffer + got, count - got, 0);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

int SendXactionToSocketWait(const char* host, const char* portText, const char* verb,
                            const char* payload, int64_t payloadLength, std::string* reply) {
  if (reply) reply->clear();
  try {
    const std::string message = frame(verb, payload, payloadLength);
    std::string why;
    const int fd = local_tcp_connect_recover(host, portText, why);
    if (fd < 0) {
      connError(reply, why);
      return 1;
    }
    const std::string h = text(host), p = text(portText);
    if (!writeAll(fd, message.data(), message.size())) {
      ::close(fd);
      connError(reply, format("tcp write failed for %s, %s", h, p));
      return 1;
    }
    // Read until the monitor closes, in steps of 16384 bytes.
    std::string in;
    for (;;) {
      // A 20000-byte reply takes two rounds, of 16384 and 3616 bytes, and the short one ends it. A
      // reply of exactly 16384 bytes needs another round that returns 0.
      const size_t have = in.size();
      in.resize(have + kReplyStep);
      const ssize_t r = local_tcp_readn(fd, in.data() + have, kReplyStep);
      if (r < 0) {
        // Taken before close, which may overwrite errno.
        const bool timedOut = errno == ETIMEDOUT;
        ::close(fd);
        if (timedOut) {
          connError(reply, format("tcp read timed out for %s, %s", h, p));
          return 1;
        }
        in.resize(have);  // a read error ends the reply with what came before it
        break;
      }
      in.resize(have + static_cast<size_t>(r));
      if (static_cast<size_t>(r) < kReplyStep) break;
    }
    ::close(fd);
    if (reply) *reply = std::move(in);
    return 0;
  } catch (const std::bad_alloc&) {
    if (reply) reply->clear();
    return -108;
  }
}

int SendXactionBlockToSocketNoWait(const char* host, const char* portText, const char* block,
                                   int64_t blockLength) {
  std::string why;
  const int fd = local_tcp_connect_recover(host, portText, why);
  if (fd < 0) return 1;
  // A null or empty block counts as sent once the connection stands. The result is settled here,
  // so a time-out while draining the socket below still returns 0.
  const bool ok = !block || blockLength <= 0 || writeAll(fd, block, static_cast<size_t>(blockLength));
  if (ok) {
    // Stay connected until the peer closes (bounded by the I/O time-out): the monitor learns who
    // sent a transaction from the sender's live socket, and a socket closed at once would leave it
    // only an ownerless remnant. It also keeps one sender's transactions in order.
    ::shutdown(fd, SHUT_WR);
    char sink[512];
    while (local_tcp_readn(fd, sink, sizeof sink) == static_cast<ssize_t>(sizeof sink)) {
    }
  }
  ::close(fd);
  return ok ? 0 : 1;
}

int SendXactionToSocketNoWait(const char* host, const char* portText, const char* verb,
                              const char* payload, int64_t payloadLength) {
  try {
    const std::string message = frame(verb, payload, payloadLength);
    return SendXactionBlockToSocketNoWait(host, portText, message.data(),
                                          static_cast<int64_t>(message.size()));
  } catch (const std::bad_alloc&) {
    return -108;
  }
}

}  // namespace qv::jobs
