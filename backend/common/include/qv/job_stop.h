// How runtime code ends a job on a fatal error when the back end has its own stop (the ab initio
// one prints its status table's reason). The back end installs it at start-up; until then the
// status goes through exitOVmsg. A handler must not return.
#pragma once

using JobStopHandler = void (*)(int status);
void setJobStop(JobStopHandler handler);  // nullptr restores the default
[[noreturn]] void jobStop(int status);
