// What the application keeps for the whole run besides its workspace and builder: the answers it
// gives the workspace, its job control, the target of its own events and the numbering of list
// molecules. Held by the application object; main thread only.
#pragma once

#include <memory>

class QObject;

namespace qv::shell {

class ShellServices;
struct JobControlState;
struct ShellServicesDelete {
  void operator()(ShellServices* services) const;
};
struct JobControlStateDelete {
  void operator()(JobControlState* control) const;
};

struct RunState {
  std::unique_ptr<ShellServices, ShellServicesDelete> services;    // made by connectWorkspace
  std::unique_ptr<JobControlState, JobControlStateDelete> jobs;    // made on first use
  // Made on first use and never deleted: events are posted to it until the process ends.
  QObject* eventTarget = nullptr;
  unsigned lastMoleculeHandle = 0;  // list molecules' handles are never reused within a run
};

}  // namespace qv::shell
