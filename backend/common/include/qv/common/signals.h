// SIGTERM as a soft-kill request that long loops poll, and holding one signal back while a file
// must be written whole (delivered once the write is done).
#pragma once

#include "qv/common/backend_run.h"

namespace qv::common {

void onSigterm(int sig);
// The stop of a back end that polls no request: SIGTERM ends the job at once with status 14,
// the return-code file saying "Terminated by request". Installed after start-up (the file's path
// is the job's); a request recorded before (onSoftKillSignal during start-up) is answered at once.
// The exit routine holds SIGTERM back once the job's end is being written.
// The first form takes the active run. The handler answers for the run active when the request
// comes (a sub-job's copy carries its program's return-code path); none: it only ends the process.
void installStopRequest();
void installStopRequest(BackendRun& run);
void onStopRequest(int sig);
// Start-up hook of the programs that handle no signal of their own.
inline void sigInitStub() { installStopRequest(); }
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
