// The start of an engine's job, the same for every engine over an outside program: termination
// request handling, the output file (opened without following a link), the run time, the title
// and the deck.
#pragma once

#include "qv/common/backend_run.h"

#include <string>

#include "qv/engines/common/engine_deck.h"

namespace qv::engines::common {

struct EngineStart {
  int programCode = 0;          // of the return-code file
  const char* programName = "";
  const char* title = "";       // the output's first line
  // The engine's own end (it must not return) and the library stops' hook.
  void (*finish)(int status, const char* message) = nullptr;
  void (*stop)(int status, const char* reason) = nullptr;
};

// Starts the job and reads its deck; every failure ends it through start.finish (13 when the
// output file cannot be opened, 1 when the deck cannot be read).
void startEngineJob(qv::common::BackendRun& run, int argc, char** argv, const EngineStart& start, EngineDeck& deck);

// The job's output sink that startEngineJob installs (for code that must put it back).
void engineOutput(const char* text);

// The path of a logical file of the job (INPUT, OUT, ...).
std::string logicalFile(const char* name);

}  // namespace qv::engines::common
