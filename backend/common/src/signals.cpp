// Soft-kill request and one-signal deferral. The handlers only store a word and reinstall
// themselves.
#include "qv/common/signals.h"

#include "qv/common/job_stop.h"
#include "qv/fortio/fortio.h"

#include <signal.h>
#include <unistd.h>

namespace qv::common {

namespace {
volatile sig_atomic_t gSoftKill = 0;

struct Deferral {
  volatile sig_atomic_t signal = 0;
  volatile sig_atomic_t arrived = 0;
  void (*kept)(int) = SIG_DFL;
};
Deferral gDeferral;  // process-wide, like the signal dispositions it keeps

// A termination request that arrives while a deck or an archive is read ends the job there, as
// a request ends it elsewhere: a record without end (a device, a pipe that never stops) or a
// huge file must not hold the back end.
bool stopReading() {
  stopReadingOnTermination();
  return false;
}
[[maybe_unused]] const bool gReadPollInstalled = (qv::fortio::setReadInterrupt(&stopReading), true);
}  // namespace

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
