// The start-up globals and their initial values.
#include "qv/common/backend_globals.h"

#include <cstring>

namespace qv::common {

// Holds the start-up settings as plain globals and gives a way to put them back.
// resetStartupGlobals assigns each variable the value its definition has here, so a new global or
// a changed default must be entered in both lists. Nothing here locks.
char jobDirectory[2048] = "./";
char inputName[2048] = "input";
char outputName[2048] = "output";
char jobMoleculeName[2048] = "tempMol";
char processName[128] = "Quorvel Back-end";
std::int32_t programArgc = -1;
char** programArgv = nullptr;
std::int32_t finishOnExit = 1;
char workingDirSuffix[8] = "_Fld";
std::int32_t fileNameMode = 2;
char moleculePrefix[2048] = "";
char monitorHeader[1024] = "";
char executableName[512] = "";
char executableDir[2048] = "";
char installRoot[2048] = "";
BackendExitCallback exitCallback = nullptr;
char cpuSubdirectory[32] = "";
std::int32_t returnCodeProgram = 0;
std::int32_t abortOnExec = 0;

// The texts are reset only up to their terminator and older bytes may remain behind it, so read
// them as C strings. programArgv is dropped, not freed.
void resetStartupGlobals() {
  std::strcpy(jobDirectory, "./");
  std::strcpy(inputName, "input");
  std::strcpy(outputName, "output");
  std::strcpy(jobMoleculeName, "tempMol");
  std::strcpy(processName, "Quorvel Back-end");
  programArgc = -1;
  programArgv = nullptr;
  finishOnExit = 1;
  std::strcpy(workingDirSuffix, "_Fld");
  fileNameMode = 2;
  moleculePrefix[0] = '\0';
  monitorHeader[0] = '\0';
  executableName[0] = '\0';
  executableDir[0] = '\0';
  installRoot[0] = '\0';
  exitCallback = nullptr;
  cpuSubdirectory[0] = '\0';
  returnCodeProgram = 0;
  abortOnExec = 0;
}

}  // namespace qv::common
