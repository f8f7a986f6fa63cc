// How the basis, integral and guess code ends a job on a fatal error. Without a handler of its own
// it goes through the run time's jobStop(status, reason), which the ab initio back end points at
// hfstop / hfexit. Tests install a handler; a handler must not return.
#pragma once

namespace qv::basis {

// reason == nullptr: the status table picks the reason (hfstop); otherwise hfexit with that text.
using StopHandler = void (*)(int status, const char* reason);

void setStopHandler(StopHandler handler);  // nullptr restores the default
[[noreturn]] void basisStop(int status);
[[noreturn]] void basisExit(int status, const char* reason);

}  // namespace qv::basis
