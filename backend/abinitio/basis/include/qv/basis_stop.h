// How the basis, integral and guess code ends a job on a fatal error. The ab initio exit routines
// live in the driver, which installs them here at start-up; until then (tools, tests) the default
// flushes the output and ends the process with the status. A handler must not return.
#pragma once

namespace qv::basis {

// reason == nullptr: the status table picks the reason (hfstop); otherwise hfexit with that text.
using StopHandler = void (*)(int status, const char* reason);

void setStopHandler(StopHandler handler);  // nullptr restores the default
[[noreturn]] void basisStop(int status);
[[noreturn]] void basisExit(int status, const char* reason);

}  // namespace qv::basis
