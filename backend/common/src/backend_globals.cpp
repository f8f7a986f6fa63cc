// The start-up globals and their initial values.
#include "qv/common/backend_globals.h"

#include <cstring>

namespace qv::inline common {

char OV_BE_Current_Dir[2048] = "./";
char OV_BE_input[2048] = "input";
char OV_BE_output[2048] = "output";
char OV_BE_Mol_Name[2048] = "tempMol";
char OV_BE_prettyName[128] = "Quorvel Back-end";
std::int32_t OV_BE_argc = -1;
char** OV_BE_argv = nullptr;
std::int32_t OV_doFinish = 1;
char tDirPostfix[8] = "_Fld";
std::int32_t OV_BE_fileNameMode = 2;
char OV_BE_prefix[2048] = "";
char OV_BE_Monitor_Header[1024] = "";
char OV_BE_exe_Name[512] = "";
char OV_BE_exePath[2048] = "";
char OV_BE_root[2048] = "";
OVExitCallback OV_ExitCB = nullptr;
char OV_BE_cpuPrefix[32] = "";
std::int32_t OV_BE_win32ID = 0;
std::int32_t OV_AbortOnExec = 0;

void resetOVGlobals() {
  std::strcpy(OV_BE_Current_Dir, "./");
  std::strcpy(OV_BE_input, "input");
  std::strcpy(OV_BE_output, "output");
  std::strcpy(OV_BE_Mol_Name, "tempMol");
  std::strcpy(OV_BE_prettyName, "Quorvel Back-end");
  OV_BE_argc = -1;
  OV_BE_argv = nullptr;
  OV_doFinish = 1;
  std::strcpy(tDirPostfix, "_Fld");
  OV_BE_fileNameMode = 2;
  OV_BE_prefix[0] = '\0';
  OV_BE_Monitor_Header[0] = '\0';
  OV_BE_exe_Name[0] = '\0';
  OV_BE_exePath[0] = '\0';
  OV_BE_root[0] = '\0';
  OV_ExitCB = nullptr;
  OV_BE_cpuPrefix[0] = '\0';
  OV_BE_win32ID = 0;
  OV_AbortOnExec = 0;
}

}  // namespace qv::inline common
