// SIGTERM as a soft-kill request that long loops poll, and holding one signal back while a file
// must be written whole (delivered once the write is done).
#pragma once

namespace qv::common {

void onSigterm(int sig);
// Start-up hook of the programs that handle no signal: installs nothing.
inline void sigInitStub() {}
int softKillRequested();
// The signal number of the pending soft-kill request (SIGTERM, SIGUSR1, SIGUSR2), 0 for none.
int softKillSignal();
void clearSoftKill();
// Handler that records any signal as the soft-kill request (the mechanics waiting test uses USR1/USR2).
void onSoftKillSignal(int sig);
// Holds sig back until restoreSignal(sig); a second deferral before the restore is ignored.
void deferSignal(int sig);
void deferSigterm();
void onDeferredSignal(int sig);
// Reinstalls the handler the deferral replaced and delivers the signal once if it arrived.
void restoreSignal(int sig);
void restoreSigterm();
// The poll of reading loops: a pending SIGTERM ends the job there with status 14, as a request
// ends it elsewhere (the records read through the formatted units are polled already).
void stopReadingOnTermination();

}  // namespace qv::common
