// Start-up globals of a back end: where the job lives, how logical names become paths, what the
// exit routine writes. Plain process-wide variables, filled once by the start-up routine.
#pragma once

#include <cstdint>

namespace qv::common {

using BackendExitCallback = void (*)(int status, const char* message);

extern char jobDirectory[2048];         // job directory, first part of every job-file path
extern char inputName[2048];            // input deck name or absolute path
extern char outputName[2048];           // output name, absolute path, or "-" for stdout
extern char jobMoleculeName[2048];      // molecule name from the working-directory name
extern char processName[128];           // process name for the exit routine and timing lines
extern std::int32_t programArgc;        // -1 until start-up
extern char** programArgv;
extern std::int32_t finishOnExit;       // 0: the exit routine returns to its caller
extern char workingDirSuffix[8];        // "_Fld", marks a working directory
extern std::int32_t fileNameMode;       // 0 local names, 1 prefix and suffix, 2 alternate names
extern char moleculePrefix[2048];       // molecule prefix between job directory and file name
extern char monitorHeader[1024];        // monitor record key of the running step
extern char executableName[512];
extern char executableDir[2048];        // directory of the executable
extern char installRoot[2048];          // executable directory without processor subdirectory
extern BackendExitCallback exitCallback;
extern char cpuSubdirectory[32];        // processor subdirectory (1 to 4 characters)
extern std::int32_t returnCodeProgram;  // program code of the return-code file
extern std::int32_t abortOnExec;        // -1 after option -A

// Back to the initial values (tests start up more than once in one process).
void resetStartupGlobals();

}  // namespace qv::common
