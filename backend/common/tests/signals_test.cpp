// SIGTERM as a soft-kill request and the deferral around a protected write, with real signals
// sent to a child process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "qv/common/signals.h"

using qv::common::deferSigterm;
using qv::common::onSigterm;
using qv::common::restoreSignal;
using qv::common::restoreSigterm;
using qv::common::softKillRequested;

using namespace qv;

namespace {

// The child reports through its exit code: 0 when every check held, else the failed check.
volatile sig_atomic_t gKeptCalls = 0;
volatile sig_atomic_t gKeptSignal = 0;
void keptHandler(int sig) {
  gKeptCalls = gKeptCalls + 1;
  gKeptSignal = sig;
}

struct Channel {
  int toChild[2];
  int toParent[2];
  Channel() {
    if (pipe(toChild) != 0 || pipe(toParent) != 0) std::abort();
  }
};

// Child side: tell the parent it may signal, then wait until the parent says it has.
void handshake(const Channel& ch) {
  char c = 'r';
  if (write(ch.toParent[1], &c, 1) != 1) _exit(90);
  while (read(ch.toChild[0], &c, 1) < 0) {
  }
}

// Parent side: wait for the child, send the signals, release it; returns the child's code.
int signalChild(pid_t pid, const Channel& ch, int count) {
  char c;
  if (read(ch.toParent[0], &c, 1) != 1) return -1;
  for (int i = 0; i < count; ++i) kill(pid, SIGTERM);
  c = 'g';
  if (write(ch.toChild[1], &c, 1) != 1) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST(Signals, SigtermSetsTheSoftKillRequest) {
  Channel ch;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (softKillRequested() != 0) _exit(1);
    signal(SIGTERM, &onSigterm);
    handshake(ch);  // the signal has been delivered when the read returns
    if (softKillRequested() != 1) _exit(2);
    handshake(ch);  // a second one still only sets the request
    _exit(softKillRequested() == 1 ? 0 : 3);
  }
  char c;
  ASSERT_EQ(read(ch.toParent[0], &c, 1), 1);
  kill(pid, SIGTERM);
  c = 'g';
  ASSERT_EQ(write(ch.toChild[1], &c, 1), 1);
  EXPECT_EQ(signalChild(pid, ch, 1), 0);
}

TEST(Signals, TerminationDuringAProtectedWriteComesAfterIt) {
  Channel ch;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTERM, &onSigterm);
    deferSigterm();
    handshake(ch);  // two SIGTERMs arrive during the write
    if (softKillRequested() != 0) _exit(1);
    restoreSigterm();
    if (softKillRequested() != 1) _exit(2);
    // The handler is onSigterm again: a later signal is not deferred.
    if (signal(SIGTERM, &onSigterm) != &onSigterm) _exit(3);
    _exit(0);
  }
  EXPECT_EQ(signalChild(pid, ch, 2), 0);
}

TEST(Signals, TwoSignalsDuringADeferralDeliverOne) {
  Channel ch;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTERM, &keptHandler);
    deferSigterm();
    deferSigterm();  // ignored: one deferral at a time
    handshake(ch);
    if (gKeptCalls != 0) _exit(1);
    restoreSignal(SIGINT);  // another signal: nothing
    if (gKeptCalls != 0) _exit(2);
    restoreSigterm();
    if (gKeptCalls != 1 || gKeptSignal != SIGTERM) _exit(3);
    restoreSigterm();  // nothing deferred any more
    _exit(gKeptCalls == 1 ? 0 : 4);
  }
  EXPECT_EQ(signalChild(pid, ch, 2), 0);
}

TEST(Signals, DeferredDefaultActionEndsTheProcessAfterTheWrite) {
  Channel ch;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    deferSigterm();
    handshake(ch);
    char c = 'w';  // the protected write completes
    if (write(ch.toParent[1], &c, 1) != 1) _exit(90);
    restoreSigterm();
    _exit(5);  // not reached
  }
  char c;
  ASSERT_EQ(read(ch.toParent[0], &c, 1), 1);
  kill(pid, SIGTERM);
  c = 'g';
  ASSERT_EQ(write(ch.toChild[1], &c, 1), 1);
  ASSERT_EQ(read(ch.toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'w');
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(Signals, IgnoredSignalStaysIgnored) {
  Channel ch;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTERM, SIG_IGN);
    deferSigterm();
    handshake(ch);
    restoreSigterm();
    _exit(signal(SIGTERM, SIG_DFL) == SIG_IGN ? 0 : 1);
  }
  EXPECT_EQ(signalChild(pid, ch, 1), 0);
}

}  // namespace
