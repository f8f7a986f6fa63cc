// The active run as a signal handler may read it: one lock-free load, no fallback run made.
#pragma once

#include "qv/common/backend_run.h"

namespace qv::common {

// nullptr while no run is active.
const BackendRun* activeRunForHandler() noexcept;

}  // namespace qv::common
