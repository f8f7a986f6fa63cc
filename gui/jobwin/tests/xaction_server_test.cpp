#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <string>
#include <vector>

#include "qv/jobwin/xaction_server.h"

using namespace qv;
using namespace qv::jobwin;

namespace {

// Runs the event loop until done() holds or the limit passes.
template <class F>
void spin(F done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

struct Server {
  XactionServer server;
  std::vector<calc::Xaction> got;
  Server() {
    EXPECT_TRUE(server.listen());
    QObject::connect(&server, &XactionServer::transactionReceived,
                     [this](const calc::Xaction& x) { got.push_back(x); });
  }
};

const std::string kPayload = "0|000004d2|00001a85|/w/L.qvls/list\n";
const std::string kList = "UNLLST|" + std::to_string(kPayload.size()) + "\n" + kPayload;

}  // namespace

TEST(XactionServer, APieceAtATimeIsOneTransaction) {
  Server s;
  // Cut after the verb, inside the length and inside the payload, 100 ms apart.
  for (size_t cut : {size_t{4}, size_t{8}, size_t{20}}) {
    s.got.clear();
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, s.server.port());
    ASSERT_TRUE(c.waitForConnected(5000));
    c.write(kList.substr(0, cut).c_str(), static_cast<qint64>(cut));
    c.waitForBytesWritten(5000);
    spin([] { return false; }, 100);
    EXPECT_TRUE(s.got.empty()) << cut;
    c.write(kList.substr(cut).c_str(), static_cast<qint64>(kList.size() - cut));
    c.waitForBytesWritten(5000);
    spin([&] { return !s.got.empty(); }, 5000);
    spin([] { return false; }, 50);
    ASSERT_EQ(s.got.size(), 1u) << cut;
    EXPECT_EQ(s.got[0].verb, calc::XactionVerb::unloadList);
    EXPECT_EQ(s.got[0].path, "/w/L.qvls/list");
    // The server closes the connection without answering.
    spin([&] { return c.state() == QAbstractSocket::UnconnectedState; }, 5000);
    EXPECT_EQ(c.bytesAvailable(), 0);
  }
}

// Writes the bytes and ends the stream (a half close: the socket stays ours until the server
// closes it, as the monitor's senders keep theirs).
void sendAndEnd(quint16 port, const char* bytes) {
  QTcpSocket c;
  c.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(c.waitForConnected(5000));
  c.write(bytes);
  c.waitForBytesWritten(5000);
  ::shutdown(static_cast<int>(c.socketDescriptor()), SHUT_WR);
  spin([&] { return c.state() == QAbstractSocket::UnconnectedState; }, 3000);
}

TEST(XactionServer, ATransactionEndedByTheSenderAndMalformedOnes) {
  Server s;
  std::vector<std::string> log;
  s.server.setLog([&](const std::string& line) { log.push_back(line); });
  sendAndEnd(s.server.port(), "GETBLK|0");  // the digits end the text: complete at the end
  spin([&] { return !s.got.empty(); }, 5000);
  ASSERT_EQ(s.got.size(), 1u);
  EXPECT_EQ(s.got[0].verb, calc::XactionVerb::getBlock);
  for (const char* bad : {"UNLMOL|40\n0000abcd|", "GETBLK", "XXXXXX|3\nab\n", "UNLMOL|99999999999\n"})
    sendAndEnd(s.server.port(), bad);
  spin([] { return false; }, 100);
  EXPECT_EQ(s.got.size(), 1u);
  EXPECT_EQ(s.server.refused(), 0);
  // Whole transactions of 8 bytes or more are logged, handled or not; a cut one and "GETBLK" are not.
  EXPECT_EQ(log, (std::vector<std::string>{"PX: xaction is:\nGETBLK|0", "PX: xaction is:\nXXXXXX|3\nab\n"}));
}

TEST(XactionServer, AnotherAccountsConnectionChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another uid needs root";
  Server s;
  const quint16 port = s.server.port();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(3);
    if (::write(fd, kList.data(), kList.size()) != static_cast<ssize_t>(kList.size())) ::_exit(4);
    char c;
    // Held open until the application closes it, as the monitor's senders do.
    (void)!::read(fd, &c, 1);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  spin([&] { return s.server.refused() > 0; }, 5000);
  spin([] { return false; }, 200);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "could not switch uid";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(s.server.refused(), 1);
  EXPECT_TRUE(s.got.empty());
}
