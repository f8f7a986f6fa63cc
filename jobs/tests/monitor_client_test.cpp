/*
 * Drives the monitor client's senders against a loopback TCP server that runs on a second thread
 * of the test process. A test scripts the connections in the order its client calls will open
 * them, makes the calls, then compares the bytes each connection delivered. On the wire a
 * transaction is a header of name, bar and decimal length ended by a newline, then that many
 * payload bytes. received() joins the server thread, so it has to come after the last client call.
 */
#include "qv/jobs/monitor_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using namespace qv::jobs;

namespace {

// A one-thread server on 127.0.0.1 that serves a fixed list of connections and then stops.
// Every wait is bounded, so a broken client cannot hang the test.
class LoopbackServer {
 public:
  // reply reads one transaction, sends its text and closes; closeAtOnce closes without reading;
  // neverAnswer reads the transaction and then stays silent with the socket open.
  enum class Mode { reply, closeAtOnce, neverAnswer };
  struct Conn {
    Mode mode;
    // Sent in reply mode alone. When it is empty the client sees just the end of the stream.
    std::string reply;
  };

  // The socket listens before the constructor returns, so a client may connect at once and waits
  // in the backlog until run() accepts it.
  explicit LoopbackServer(std::vector<Conn> conns) : conns_(std::move(conns)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    // The port was left 0 above, so the system picked a free one; getsockname reads it back.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = std::to_string(ntohs(a.sin_port));
    // Started last, because run() uses the descriptor and the script from its first step.
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackServer() {
    // The join precedes the close, or run() could still be polling or accepting on a closed
    // descriptor.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  const std::string& port() const { return port_; }
  // What each connection received; valid after join().
  const std::vector<std::string>& received() {
    // The join also makes received_ readable without a lock, as its only writer has ended. Later
    // calls skip it.
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  static bool ready(int fd, int ms) {
    struct pollfd p = {fd, POLLIN, 0};
    // A timeout and a poll error both give false. A hangup counts as ready, and the recv that
    // follows then reports it.
    return ::poll(&p, 1, ms) > 0;
  }
  // Reads one transaction: the header line, then as many bytes as it declares.
  static std::string readTransaction(int c) {
    std::string in;
    char buf[65536];
    // npos stands for a length not yet known and keeps the loop reading until the header's newline
    // arrives, which may take several reads.
    size_t want = std::string::npos;
    while (in.size() < want && ready(c, 5000)) {
      const ssize_t r = ::recv(c, buf, sizeof buf, 0);
      if (r <= 0) break;
      in.append(buf, static_cast<size_t>(r));
      const size_t nl = in.find('\n');
      if (want == std::string::npos && nl != std::string::npos) {
        const size_t bar = in.find('|');
        // For "ACCCPU|19\n" the newline is at 9, so want is 9 + 1 + 19 = 29 bytes, header
        // included.
        want = nl + 1 + std::stoul(in.substr(bar + 1, nl - bar - 1));
      }
    }
    return in;
  }
  void run() {
    for (const Conn& conn : conns_) {
      // If a scripted connection never comes, the thread ends here and received_ stays shorter
      // than the script, which the tests see in its size.
      if (!ready(fd_, 5000)) return;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      if (conn.mode == Mode::closeAtOnce) {
        ::close(c);
        // The empty entry keeps received_ in step with the script's indexes.
        received_.push_back("");
        continue;
      }
      received_.push_back(readTransaction(c));
      if (conn.mode == Mode::reply) {
        size_t off = 0;
        while (off < conn.reply.size()) {
          // send may take only part of the text, hence the offset. MSG_NOSIGNAL turns a vanished
          // client into an error return instead of a SIGPIPE that would end the test process.
          const ssize_t w = ::send(c, conn.reply.data() + off, conn.reply.size() - off, MSG_NOSIGNAL);
          if (w <= 0) break;
          off += static_cast<size_t>(w);
        }
      } else {
        char b;
        while (ready(c, 5000) && ::recv(c, &b, 1, 0) > 0) {
        }  // until the client gives up
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  std::string port_;
  std::vector<Conn> conns_;
  std::vector<std::string> received_;
  std::thread thread_;
};

using Mode = LoopbackServer::Mode;

// A port on which nothing listens.
std::string deadPort() {
  // Binding obtains a free port number and closing gives it up without a listen, so a connect is
  // refused unless another process takes the port in between.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return std::to_string(ntohs(a.sin_port));
}

}  // namespace

TEST(MonitorClient, FramesTransactionsAndReadsReplies) {
  const std::string big(100000, 'r');
  LoopbackServer server({{Mode::reply, "%SUCCESS\n"},
                         {Mode::reply, ""},
                         {Mode::reply, big},
                         {Mode::reply, "%REC_NFND\n"}});
  const std::string payload = "KEY:0001 CPU=\"1.5\"\n";
  // The old text must be replaced, not appended to.
  std::string reply = "junk";
  EXPECT_EQ(SendXactionToSocketWait("127.0.0.1", server.port().c_str(), "ACCCPU", payload.c_str(),
                                    static_cast<int64_t>(payload.size()), &reply), 0);
  EXPECT_EQ(reply, "%SUCCESS\n");
  EXPECT_EQ(SendXactionToSocketWait("127.0.0.1", server.port().c_str(), "GUIPID", "", 0, &reply), 0);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(SendXactionToSocketWait("127.0.0.1", server.port().c_str(), "GETBLK", nullptr, 0, &reply), 0);
  EXPECT_EQ(reply, big);  // arrives whole, in many steps
  // A null reply pointer is allowed. The result is 0 although the server answers %REC_NFND: the
  // return code tells of the transport, not of the server's verdict.
  EXPECT_EQ(SendXactionToSocketWait("127.0.0.1", server.port().c_str(), "CLSJOB", "K\n", 2, nullptr), 0);
  const auto& got = server.received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "ACCCPU|19\n" + payload);
  EXPECT_EQ(got[1], "GUIPID|0\n");
  EXPECT_EQ(got[2], "GETBLK|0\n");
  EXPECT_EQ(got[3], "CLSJOB|2\nK\n");
}

TEST(MonitorClient, NoWaitSendersWriteAndClose) {
  // This block brings its own header line, and the block sender must pass it on unchanged.
  const std::string block = "UNLMOL|20\n0000abcd|/l/m.qmol\n";
  const std::string large(300000, 'p');
  // With a server that never answers, a result of 0 shows that these senders do not wait for a
  // reply.
  LoopbackServer server({{Mode::neverAnswer, ""}, {Mode::neverAnswer, ""}, {Mode::neverAnswer, ""}});
  EXPECT_EQ(SendXactionToSocketNoWait("127.0.0.1", server.port().c_str(), "UPDFLD", "K X=\"1\"\n", 8), 0);
  EXPECT_EQ(SendXactionBlockToSocketNoWait("127.0.0.1", server.port().c_str(), block.data(),
                                           static_cast<int64_t>(block.size())), 0);
  EXPECT_EQ(SendXactionToSocketNoWait("127.0.0.1", server.port().c_str(), "ADDBLK", large.data(),
                                      static_cast<int64_t>(large.size())), 0);
  const auto& got = server.received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "UPDFLD|8\nK X=\"1\"\n");
  EXPECT_EQ(got[1], block);
  EXPECT_EQ(got[2], "ADDBLK|300000\n" + large);
}

TEST(MonitorClient, RefusedAndBadPorts) {
  const std::string dead = deadPort();
  // value is the number expected in the message: text that is no number, and a null port, show 0,
  // while -3 and 70000 are shown as parsed though outside the port range.
  struct {
    const char* port;
    int value;
  } bad[] = {{"0", 0}, {"", 0}, {"abc", 0}, {"-3", -3}, {"70000", 70000}, {nullptr, 0}};
  for (const auto& b : bad) {
    std::string reply;
    EXPECT_EQ(SendXactionToSocketWait("127.0.0.1", b.port, "CHK_DB", "", 0, &reply), 1);
    EXPECT_EQ(reply, std::string("%CONN_ERR|Bad Server port number '127.0.0.1' '") +
                         (b.port ? b.port : "") + "' (" + std::to_string(b.value) + ")");
    EXPECT_EQ(SendXactionToSocketNoWait("127.0.0.1", b.port, "CHK_DB", "", 0), 1);
  }
  std::string reply;
  // A well-formed port that refuses the connection also returns 1, but with another message than a
  // bad port number.
  EXPECT_EQ(SendXactionToSocketWait("127.0.0.1", dead.c_str(), "CHK_DB", "", 0, &reply), 1);
  EXPECT_EQ(reply, "%CONN_ERR|tcp connect call failed for 127.0.0.1, " + dead);
  EXPECT_EQ(SendXactionBlockToSocketNoWait("127.0.0.1", dead.c_str(), "GETBLK|0\n", 9), 1);
}

TEST(MonitorClient, ASilentOrVanishingServerCannotHangTheClient) {
  // Only the second value differs from those put back at the end. The server gives up after 5
  // seconds of silence and closes, so the client's read timeout has to run out sooner for its
  // message to appear.
  SetMonitorClientTimeouts(5000, 200);
  LoopbackServer server({{Mode::neverAnswer, ""}, {Mode::closeAtOnce, ""}});
  std::string reply;
  EXPECT_EQ(SendXactionToSocketWait("127.0.0.1", server.port().c_str(), "GETBLK", "", 0, &reply), 1);
  EXPECT_EQ(reply, "%CONN_ERR|tcp read timed out for 127.0.0.1, " + server.port());
  // A peer that closes at once: an empty or failed reply, and no SIGPIPE.
  const std::string large(4 << 20, 'x');
  const int rc = SendXactionToSocketWait("127.0.0.1", server.port().c_str(), "ADDBLK", large.data(),
                                         static_cast<int64_t>(large.size()), &reply);
  // Which result comes depends on when the client notices the close, so both are accepted, each
  // with its matching reply text.
  EXPECT_TRUE(rc == 0 || rc == 1);
  EXPECT_TRUE(rc == 1 ? reply.rfind("%CONN_ERR|", 0) == 0 : reply.empty());
  server.received();
  SetMonitorClientTimeouts(5000, 30000);
}

TEST(MonitorClient, DescriptorZeroIsAValidSocket) {
  LoopbackServer server({{Mode::reply, "%SUCCESS\n"}});
  // The server is built before descriptor 0 is closed, or its listening socket would take the
  // number. With 0 free, the client's socket gets it, as the lowest free descriptor is handed out
  // first.
  const int savedStdin = ::dup(0);
  ::close(0);
  std::string message;
  const int fd = local_tcp_connect_recover("127.0.0.1", server.port().c_str(), message);
  EXPECT_EQ(fd, 0);
  EXPECT_EQ(message, "");
  ASSERT_EQ(::send(fd, "GTVERS|0\n", 9, MSG_NOSIGNAL), 9);
  char buf[64];
  // Asked for 64 bytes, the read returns the 9 that came before the server closed the connection.
  EXPECT_EQ(local_tcp_readn(fd, buf, sizeof buf), 9);
  EXPECT_EQ(std::string(buf, 9), "%SUCCESS\n");
  ::close(fd);
  ::dup2(savedStdin, 0);
  ::close(savedStdin);
  EXPECT_EQ(server.received().at(0), "GTVERS|0\n");
}
