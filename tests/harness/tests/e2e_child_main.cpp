// Test helper for the harness: small behaviours that /bin tools do not offer.
//   exit <n>                  exit with status n
//   spew <bytes>              that many 'x' on standard output, then "done" on standard error
//   wait-signal <file>        create <file>, wait for SIGTERM or SIGUSR1, print "signal <n>", exit 3
//   grandchild <pidfile>      start a grandchild that sleeps, write its pid to <pidfile>, sleep
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace {

volatile sig_atomic_t gSignal = 0;

void onSignal(int s) { gSignal = s; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const std::string mode = argv[1];
  if (mode == "exit") return std::atoi(argv[2]);
  if (mode == "spew") {
    std::string block(4096, 'x');
    for (long left = std::atol(argv[2]); left > 0; left -= long(block.size()))
      std::fwrite(block.data(), 1, std::min<long>(left, long(block.size())), stdout);
    std::fflush(stdout);
    std::fputs("done\n", stderr);
    return 0;
  }
  if (mode == "wait-signal") {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &old);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);
    std::ofstream(argv[2]) << "ready\n";
    while (gSignal == 0) sigsuspend(&old);
    std::printf("signal %d\n", int(gSignal));
    return 3;
  }
  if (mode == "grandchild") {
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* args[] = {sleepPath, seconds, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, sleepPath, nullptr, nullptr, args, environ) != 0) return 101;
    std::ofstream(argv[2]) << pid << "\n";
    for (;;) pause();
  }
  return 100;
}
