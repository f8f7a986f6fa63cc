// Load driver for bench/monitor_tps: "serve" answers every transaction with "%SUCCESS\n" without
// storing anything (the one-connection-per-transaction ceiling); "fill <port> <records>" loads
// records into a monitor; "run <port> <clients> <seconds> <records>" has that many processes send
// UPDFLD/ACCCPU/CLSJOB on those records and prints the transactions per second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "qv/jobs/monitor_client.h"
#include "qv/jobs/monitor_record.h"
#include "qv/posix/poll_loop.h"

using qv::jobs::MakeMonitorRecordKey;
using qv::jobs::SendXactionToSocketWait;

namespace {

// Plays either side of the monitor's exchange over loopback TCP. fill and run agree on records
// only through keyOf, so run names loaded records as long as its count is no larger than fill's;
// record 250 gives 0x102 and 50. serve is an event loop that buffers each connection until its
// text is whole, while run forks client processes and adds up their tallies from a pipe.
std::string keyOf(int record) {
  // 100 molecules per list runner, as a list would load them.
  return MakeMonitorRecordKey("bench", 0x100 + record / 100, record % 100, 0, 0);
}

int serve() {
  const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(l, 128);
  // The port was left 0, so the kernel chose a free one at bind; it is read back here and printed
  // for the clients.
  socklen_t len = sizeof a;
  ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  std::printf("%d\n", ntohs(a.sin_port));
  // Without the flush, a script reading through a pipe would not see the port while the loop runs.
  std::fflush(stdout);
  qv::posix::PollLoop loop;
  std::map<int, std::string> in;
  loop.onSignal(SIGTERM, [&] { loop.stop(); });
  loop.watch(l, POLLIN, [&](short) {
    // One wake-up can stand for several waiting connections, so accept until the non-blocking
    // socket has none left.
    for (int c; (c = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
      in[c];
      // c is captured by value because the accept loop changes it; the other captures are locals
      // of serve that outlive the loop's run.
      loop.watch(c, POLLIN, [&, c](short) {
        char buf[65536];
        ssize_t r;
        while ((r = ::recv(c, buf, sizeof buf, 0)) > 0) in[c].append(buf, static_cast<size_t>(r));
        const std::string& t = in[c];
        const size_t nl = t.find('\n');
        // The body length is written from byte 7 up to the newline. With "20" there and the
        // newline at index 9, the text is whole at 9 + 1 + 20 = 30 bytes.
        const bool whole = nl != std::string::npos && t.size() >= nl + 1 + std::stoul(t.substr(7, nl - 7));
        // r is 0 once the peer has closed, and a partial text is then dropped unanswered. When r
        // is negative and the text incomplete, the connection stays watched.
        if (whole || r == 0) {
          // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
          // would end the server.
          if (whole) ::send(c, "%SUCCESS\n", 9, MSG_NOSIGNAL);
          loop.unwatch(c);
          ::close(c);
          in.erase(c);
        }
      });
    }
  });
  return loop.run();
}

int fill(const char* port, int records) {
  std::string block;
  // All records travel in one transaction, a line each, so a single reply covers the whole load.
  for (int r = 0; r < records; ++r) block += keyOf(r) + "DESC=\"molecule\"JSTAT=\"Pending\"CPU=\"0~0\"\n";
  std::string reply;
  SendXactionToSocketWait("127.0.0.1", port, "ADDBLK", block.data(), static_cast<int64_t>(block.size()), &reply);
  if (reply != "%SUCCESS\n") {
    std::fprintf(stderr, "fill: %s\n", reply.c_str());
    return 1;
  }
  return 0;
}

int run(const char* port, int clients, double seconds, int records) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return 1;
  // Taken before the forks, so the clients share one deadline.
  const int64_t start = qv::posix::PollLoop::nowMs();
  for (int i = 0; i < clients; ++i) {
    if (::fork() != 0) continue;
    long done = 0, failed = 0;
    const int64_t until = start + static_cast<int64_t>(seconds * 1000);
    std::string reply;
    for (long t = 0; qv::posix::PollLoop::nowMs() < until; ++t) {
      // Clients interleave: with 4 clients and 100 records, client 1 visits 1, 5, 9 and so on to
      // 97, then 1 again.
      const std::string k = keyOf(static_cast<int>((t * clients + i) % records));
      std::string verb, payload;
      switch (t % 3) {
        case 0: verb = "UPDFLD", payload = k + "DESC2=\"step " + std::to_string(t) + "\"\n"; break;
        case 1: verb = "ACCCPU", payload = k + "CPU=\"0~1000\"\n"; break;
        default: verb = "CLSJOB", payload = k + "JSTAT=\"Completed\"\n"; break;
      }
      SendXactionToSocketWait("127.0.0.1", port, verb.c_str(), payload.data(),
                              static_cast<int64_t>(payload.size()), &reply);
      reply.compare(0, 8, "%SUCCESS") == 0 ? ++done : ++failed;
    }
    const std::string line = std::to_string(done) + " " + std::to_string(failed) + "\n";
    // One short write per client, within the size a pipe keeps atomic, so the lines cannot mix.
    if (::write(pipefd[1], line.data(), line.size()) < 0) _exit(1);
    // _exit skips the stdio flush, so output buffered before the fork is not written twice.
    _exit(0);
  }
  ::close(pipefd[1]);
  long done = 0, failed = 0;
  FILE* f = ::fdopen(pipefd[0], "r");
  // End of file comes only when every write end is closed, which is why the parent closed its own
  // first.
  for (long d, x; std::fscanf(f, "%ld %ld", &d, &x) == 2;) done += d, failed += x;
  std::fclose(f);
  while (::wait(nullptr) > 0) {
  }
  // Measured after the last client has left, so transactions still under way at the deadline are
  // covered too.
  const double elapsed = (qv::posix::PollLoop::nowMs() - start) / 1000.0;
  std::printf("%.0f %ld\n", done / elapsed, failed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve") return serve();
  if (mode == "fill" && argc == 4) return fill(argv[2], std::atoi(argv[3]));
  if (mode == "run" && argc == 6) return run(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[5]));
  std::fprintf(stderr, "usage: qv_monitor_load serve | fill PORT RECORDS | run PORT CLIENTS SECONDS RECORDS\n");
  return 2;
}
