// The poll loop, /proc process facts, pidfd watches, flock holders, record locks and the loopback
// peer lookup.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/posix/poll_loop.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"
#include "qv/posix/record_lock.h"
#include "qv/posix/socket_peer.h"

using namespace qv::posix;

namespace {

// Each test that needs files owns one such directory. The destructor deletes it with its contents,
// so a test that stops early at a failed ASSERT still cleans up.
struct TempDir {
  TempDir() {
    // This has to be a writable array, since mkdtemp puts the generated name over the X characters
    // in place.
    char t[] = "/tmp/qv_posix_svc_XXXXXX";
    path = ::mkdtemp(t);
  }
  ~TempDir() { removeTree(path); }
  std::string path;
};

// Binds to port 0, so the kernel picks a free port and parallel runs do not collide. getsockname
// then reports the chosen one through port. The caller closes the descriptor.
int listener(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// The kernel completes the connection from the listen queue, so one thread can connect first and
// accept afterwards. The caller owns the returned descriptor.
int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits (bounded) until a child has signalled readiness by writing one byte.
bool waitByte(int fd) {
  // The parent keeps its own write end of the pipe open, so a child that exits early gives no end
  // of file. It shows up as the 10 second timeout.
  pollfd p = {fd, POLLIN, 0};
  char c;
  return ::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1;
}

}  // namespace

TEST(PollLoop, TimersFireInDueOrderRepeatAndCancel) {
  PollLoop loop;
  std::vector<std::string> seen;
  loop.addTimer(40, 0, [&] { seen.push_back("late"); });
  loop.addTimer(5, 0, [&] { seen.push_back("early"); });
  // Due between the two timers that do fire, so a cancel without effect would put an extra entry
  // into the compared order.
  const uint64_t never = loop.addTimer(20, 0, [&] { seen.push_back("cancelled"); });
  loop.cancelTimer(never);
  int ticks = 0;
  loop.addTimer(1, 1, [&] {
    if (++ticks == 3) seen.push_back("third tick");
  });
  // The stop waits for the third tick: a run descheduled past every due time fires each timer once.
  loop.addTimer(60, 5, [&] {
    if (ticks >= 3) loop.stop();
  });
  EXPECT_EQ(loop.run(), 0);
  ASSERT_GE(ticks, 3);
  // Where the third tick falls among the one-shot timers depends on scheduling, so it is left out
  // of the comparison.
  std::vector<std::string> order;
  for (const auto& s : seen)
    if (s != "third tick") order.push_back(s);
  EXPECT_EQ(order, (std::vector<std::string>{"early", "late"}));
}

TEST(PollLoop, SignalsArriveThroughTheLoopAndDescriptorsWake) {
  PollLoop loop;
  int pipefd[2];
  ASSERT_EQ(::pipe2(pipefd, O_CLOEXEC | O_NONBLOCK), 0);
  std::string got;
  bool signalled = false;
  // Registered before the pipe callback can send the signal, because the default action of SIGUSR1
  // ends the process.
  ASSERT_EQ(loop.onSignal(SIGUSR1, [&] {
    signalled = true;
    loop.stop();
  }), 0);
  loop.watch(pipefd[0], POLLIN, [&](short) {
    char b[16];
    const ssize_t n = ::read(pipefd[0], b, sizeof b);
    if (n > 0) got.append(b, static_cast<size_t>(n));
    loop.unwatch(pipefd[0]);
    ::kill(::getpid(), SIGUSR1);  // blocked: only the loop sees it
  });
  ASSERT_EQ(::write(pipefd[1], "x", 1), 1);
  loop.addTimer(10000, 0, [&] { loop.stop(); });  // a broken loop cannot hang the test
  EXPECT_EQ(loop.run(), 0);
  EXPECT_TRUE(signalled);
  EXPECT_EQ(got, "x");
  ::close(pipefd[0]);
  ::close(pipefd[1]);
}

TEST(Processes, FactsOfLiveZombieAndReapedChildren) {
  uid_t uid = 12345;
  ASSERT_TRUE(processUid(::getpid(), uid));
  EXPECT_EQ(uid, ::getuid());
  // The expected name has 23 characters, so a name cut to the 15 that /proc keeps in comm would
  // fail. Renaming the test binary means changing these lines too.
  EXPECT_EQ(processProgramName(::getpid()), "qv_posix_services_tests");
  EXPECT_TRUE(isUsersProgram(::getpid(), "qv_posix_services_tests"));
  EXPECT_FALSE(isUsersProgram(::getpid(), "Batchwell"));
  EXPECT_TRUE(procAvailable());

  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  // An exited child keeps its pid until it is reaped, so this open cannot reach a different
  // process even when the child is already gone.
  const int pidfd = pidfdOpen(child);
  ASSERT_GE(pidfd, 0);
  pollfd p = {pidfd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);  // readable at exit, before the reap
  EXPECT_FALSE(processAlive(child));   // a zombie counts as gone
  EXPECT_FALSE(processAliveByFd(pidfd));
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(processAlive(child));
  EXPECT_TRUE(processProgramName(child).empty());
  ::close(pidfd);
  // kill() takes 0 and -1 as groups of processes, so neither may pass for one live process.
  EXPECT_FALSE(processAlive(0));
  EXPECT_FALSE(processAlive(-1));
}

TEST(Processes, FlockHoldersAndRecordLocksNameTheHolder) {
  TempDir dir;
  const std::string path = dir.path + "/lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(flockHolders(path).empty());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // An flock belongs to the open file description. Locking the inherited fd would share the lock
    // with the parent, whose own flock below would then succeed.
    const int c = ::open(path.c_str(), O_RDWR);
    if (::flock(c, LOCK_EX | LOCK_NB) != 0 || lock_reg(c, F_SETLK, F_WRLCK, 0, SEEK_SET, 0) != 0) _exit(1);
    // Sent only once both locks are held, so the parent's checks cannot run too early.
    if (::write(ready[1], "r", 1) != 1) _exit(1);
    ::pause();
    _exit(0);
  }
  ASSERT_TRUE(waitByte(ready[0]));
  EXPECT_EQ(flockHolders(path), std::vector<pid_t>{child});
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // F_GETLK overwrites probe with the conflicting lock. The zero l_start and l_len cover the whole
  // file.
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_pid, child);
  EXPECT_EQ(lock_reg(fd, F_SETLK, F_WRLCK, 0, SEEK_SET, 0), -1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child has been reaped by now, so its descriptors are closed and both locks are released.
  EXPECT_TRUE(flockHolders(path).empty());
  EXPECT_EQ(lock_reg(fd, F_SETLKW, F_WRLCK, 0, SEEK_SET, 0), 0);
  ::close(fd);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(SocketPeer, LoopbackPeerOwnerIsFoundForOursAndAnotherAccount) {
  uint16_t port = 0;
  const int l = listener(port);
  const int c = connectTo(port);
  ASSERT_GE(c, 0);
  const int s = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(s, 0);
  // 777 is a marker: a lookup that returns 0 without storing an id fails the comparisons below.
  uid_t a = 777, b = 777;
  ASSERT_EQ(tcpPeerUid(s, a), 0);
  ASSERT_EQ(tcpPeerUid(c, b), 0);
  EXPECT_EQ(a, ::geteuid());
  EXPECT_EQ(b, ::geteuid());
  uid_t lu = 777;
  ASSERT_EQ(tcpListenerUid(port, lu), 0);
  EXPECT_EQ(lu, ::geteuid());
  ::close(c);
  ::close(s);

  if (::geteuid() != 0) {
    ::close(l);
    GTEST_SKIP() << "a second account needs root";
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group changes first, since setgid would be refused once setuid has given up root.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
    // The socket is created after the switch, so it belongs to account 65534.
    const int fd = connectTo(port);
    if (fd < 0 || ::write(ready[1], "r", 1) != 1) _exit(1);
    ::pause();
    _exit(0);
  }
  ASSERT_TRUE(waitByte(ready[0]));
  const int other = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(other, 0);
  uid_t u = 0;
  EXPECT_EQ(tcpPeerUid(other, u), 0);
  EXPECT_EQ(u, 65534u);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(other);
  ::close(l);
  ::close(ready[0]);
  ::close(ready[1]);
}
