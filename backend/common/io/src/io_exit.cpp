/*
 * Ends the job through the registered handler; if none is set or it returns, exitOVmsg and
 * std::exit follow.
 */
#include "qv/io_exit.h"

#include <cstdlib>

#include "qv/backend_exit.h"

namespace {
JobExitHandler gExit = nullptr;
}

void setJobExit(JobExitHandler handler) { gExit = handler; }

void jobExit(int status, const char* reason) {
  if (gExit != nullptr) gExit(status, reason);
  exitOVmsg(status, reason, -1);
  std::exit(status);
}
