// How the deck and archive layer ends a job when the end has a reason text of its own (a basis
// that cannot be taken from the previous archive). Status-only stops go through jobStop. The back
// end installs its exit at start-up (ab initio: hfexit); until then the exit of the run time ends
// the process. A handler must not return.
#pragma once

using JobExitHandler = void (*)(int status, const char* reason);
void setJobExit(JobExitHandler handler);  // nullptr restores the default
[[noreturn]] void jobExit(int status, const char* reason);
