// How library code (run time, deck and archive layer, basis and guess code) ends a job on a fatal
// error when the back end has its own exit (the ab initio one prints its reason, run times and
// property-archive line). The back end names it in its run (exit.stop); without one the status and
// reason go through exitBackendMessage. Channel 6 is flushed first. A handler must not return:
// reason == nullptr lets the back end's status table pick the reason (the ab initio
// stopAbinitioJob); otherwise that text is the reason (hfexit).
#pragma once

#include "qv/common/backend_run.h"

namespace qv::common {

[[noreturn]] void jobStop(int status, const char* reason = nullptr);

}  // namespace qv::common
