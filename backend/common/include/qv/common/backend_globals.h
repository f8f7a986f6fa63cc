// Start-up globals of a back end: where the job lives, how logical names become paths, what the
// exit routine writes. Plain process-wide variables, filled once by the start-up routine.
#pragma once

#include <cstdint>

namespace qv::inline common {

using OVExitCallback = void (*)(int status, const char* message);

extern char OV_BE_Current_Dir[2048];     // job directory, first part of every job-file path
extern char OV_BE_input[2048];           // input deck name or absolute path
extern char OV_BE_output[2048];          // output name, absolute path, or "-" for stdout
extern char OV_BE_Mol_Name[2048];        // molecule name from the working-directory name
extern char OV_BE_prettyName[128];       // process name for the exit routine and timing lines
extern std::int32_t OV_BE_argc;          // -1 until start-up
extern char** OV_BE_argv;
extern std::int32_t OV_doFinish;         // 0: the exit routine returns to its caller
extern char tDirPostfix[8];              // "_Fld", marks a working directory
extern std::int32_t OV_BE_fileNameMode;  // 0 local names, 1 prefix and suffix, 2 alternate names
extern char OV_BE_prefix[2048];          // molecule prefix between job directory and file name
extern char OV_BE_Monitor_Header[1024];  // monitor record key of the running step
extern char OV_BE_exe_Name[512];
extern char OV_BE_exePath[2048];         // directory of the executable
extern char OV_BE_root[2048];            // executable directory without processor subdirectory
extern OVExitCallback OV_ExitCB;
extern char OV_BE_cpuPrefix[32];         // processor subdirectory (1 to 4 characters)
extern std::int32_t OV_BE_win32ID;       // program code of the return-code file
extern std::int32_t OV_AbortOnExec;      // -1 after option -A

// Back to the initial values (tests start up more than once in one process).
void resetOVGlobals();

}  // namespace qv::inline common
