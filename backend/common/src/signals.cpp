// Soft-kill request and one-signal deferral. The handlers only store a word and reinstall
// themselves.
#include "qv/common/signals.h"

#include "qv/common/backend_run.h"
#include "qv/common/job_stop.h"
#include "qv/common/logical_files.h"
#include "qv/fortio/fortio.h"

#include "active_run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace qv::common {

namespace {
// What the handlers set or read is process-wide, as the signal dispositions are.
volatile sig_atomic_t gSoftKill = 0;

struct Deferral {
  volatile sig_atomic_t signal = 0;
  volatile sig_atomic_t arrived = 0;
  void (*kept)(int) = SIG_DFL;
};
Deferral gDeferral;

// A termination request that arrives while a deck or an archive is read ends the job there, as
// a request ends it elsewhere: a record without end (a device, a pipe that never stops) or a
// huge file must not hold the back end.
bool stopReading() {
  stopReadingOnTermination();
  return false;
}
[[maybe_unused]] const bool gReadPollInstalled = (qv::fortio::setReadInterrupt(&stopReading), true);

// Appends the decimal text of v, right-aligned in width columns.
char* putNumber(char* out, int v, int width) {
  char digits[12];
  int n = 0;
  const bool negative = v < 0;
  unsigned u = negative ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do digits[n++] = static_cast<char>('0' + u % 10);
  while ((u /= 10) != 0);
  if (negative) digits[n++] = '-';
  for (int pad = width - n; pad > 0; --pad) *out++ = ' ';
  while (n > 0) *out++ = digits[--n];
  return out;
}
}  // namespace

void installStopRequest() { installStopRequest(activeRun()); }

void installStopRequest(BackendRun& run) {
  char (&path)[sizeof run.stop.returnPath] = run.stop.returnPath;
  std::int32_t length = 0;
  {
    // The return-code file of this run, whichever is active.
    ActiveRun resolving(run);
    logicalFilePath("RETURN", path, &length, -1, static_cast<std::int32_t>(sizeof path));
  }
  if (length <= 0 || length >= static_cast<std::int32_t>(sizeof path) || std::strcmp(path, "-") == 0)
    path[0] = '\0';
  else
    path[length] = '\0';
  struct sigaction action {};
  action.sa_handler = &onStopRequest;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  // A request recorded while the job started (by the handler installed before) is answered now.
  if (gSoftKill == SIGTERM) onStopRequest(SIGTERM);
}

// Only async-signal-safe calls: the two lines are put together by hand and written over the
// provisional file in place (a full disk keeps its block), then the process ends. The active run
// answers: the program's, or a sub-job's copy of it, which carries the same path.
void onStopRequest(int) {
  const BackendRun* run = activeRunForHandler();
  if (run != nullptr && run->stop.returnPath[0] != '\0') {
    const ProgramIdentity& id = run->program;
    char text[sizeof id.executableName + 64];
    char* p = text;
    *p++ = ' ';
    p = putNumber(p, 14, 4);
    *p++ = ' ';
    *p++ = '0';
    *p++ = ' ';
    p = putNumber(p, id.returnCode, 3);
    *p++ = ' ';
    for (const char* e = id.executableName; *e != '\0'; ++e) *p++ = *e;
    static const char reason[] = "\nTerminated by request\n";
    for (const char* r = reason; *r != '\0'; ++r) *p++ = *r;
    const int fd = ::open(run->stop.returnPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const ssize_t n = p - text;
      if (::pwrite(fd, text, static_cast<std::size_t>(n), 0) == n) (void)!::ftruncate(fd, n);
      ::close(fd);
    }
  }
  ::_exit(14);
}

void stopReadingOnTermination() {
  if (gSoftKill != SIGTERM) return;
  qv::fortio::writeRecord(6, "  Reading stopped by request (SIGTERM)");
  jobStop(14, "Terminated by request");
}

void onSigterm(int sig) {
  gSoftKill = sig != 0 ? sig : 1;
  ::signal(SIGTERM, &onSigterm);
}

int softKillRequested() { return gSoftKill != 0 ? 1 : 0; }
int softKillSignal() { return gSoftKill; }
void clearSoftKill() { gSoftKill = 0; }

void onSoftKillSignal(int sig) {
  gSoftKill = sig != 0 ? sig : 1;
  ::signal(sig, &onSoftKillSignal);
}

void deferSignal(int sig) {
  if (gDeferral.signal != 0) return;
  gDeferral.arrived = 0;
  gDeferral.signal = sig;
  gDeferral.kept = ::signal(sig, &onDeferredSignal);
}

void deferSigterm() { deferSignal(SIGTERM); }

void onDeferredSignal(int sig) {
  if (sig == gDeferral.signal) gDeferral.arrived = 1;
  ::signal(sig, &onDeferredSignal);
}

void restoreSignal(int sig) {
  if (gDeferral.signal == 0 || gDeferral.signal != sig) return;
  void (*kept)(int) = gDeferral.kept;
  ::signal(sig, kept == SIG_ERR ? SIG_DFL : kept);
  const bool arrived = gDeferral.arrived != 0;
  gDeferral.signal = 0;
  gDeferral.arrived = 0;
  gDeferral.kept = SIG_DFL;
  if (!arrived) return;
  if (kept == SIG_DFL) ::kill(::getpid(), sig);
  else if (kept != SIG_IGN && kept != SIG_ERR) kept(sig);
}

void restoreSigterm() { restoreSignal(SIGTERM); }

}  // namespace qv::common
