// How library code (run time, deck and archive layer, basis and guess code) ends a job on a fatal
// error when the back end has its own exit (the ab initio one prints its reason, run times and
// property-archive line). The back end installs it at start-up; until then the status and reason
// go through exitBackendMessage. Channel 6 is flushed first. A handler must not return.
#pragma once

namespace qv::common {

// reason == nullptr: the back end's status table picks the reason (the ab initio stopAbinitioJob);
// otherwise that text is the reason (hfexit).
using JobStopHandler = void (*)(int status, const char* reason);
void setJobStop(JobStopHandler handler);  // nullptr restores the default
[[noreturn]] void jobStop(int status, const char* reason = nullptr);

}  // namespace qv::common
