// List packages (a ".qlst" directory with "Contents/Info.plist", a list file, a "sheet" and the
// molecule files), the list file's output block ("BEGINOUTPUT" ... "ENDOUTPUT", nothing after),
// and the folders programs share: the per-user preferences folder and the per-user runtime
// directory that holds the job monitor's database and the list-runner table.
#pragma once

#include <cstdio>
#include <string>

namespace qv::jobs {

// Makes "<package>/Contents" (mode 0700) unless it exists and writes "Contents/Info.plist"
// (written beside and renamed into place). 0 or an errno value.
int WriteListPackageData(const char* packagePath);
// The two marker lines of an empty output block. 0, or -61 when a write failed.
int WriteStandardListFilePOSIX(FILE* stream);
// The six default sheet settings. 0, or -61 when a write failed.
int WriteStandardSheetFilePOSIX(FILE* stream);
// Rewrites everything after the list file's "BEGINOUTPUT" line (appending one when missing):
// with copy, the whole output file; without, the reference line "@<directory>/output" (when a
// directory is given), and ends the file with "ENDOUTPUT". The new text is made whole first and
// written in place (the file keeps its identity) once the disk's room for it is reserved: on any
// failure (-38, -39, -61, -108; 409 for an empty output file) the list file is as it was.
int XferListOutputPOSIX(FILE* listStream, FILE* outputStream, const char* directory, bool copy);
// The preferences folder followed by "/MacQuorvel Prefs Folder" (not created). 0.
int GetUserPrefsPath(std::string& path);
// The per-user runtime directory (see qv::posix::runtimeDirectory), created when missing; it
// stands where other systems keep a world-writable host folder. 0 or an errno value.
int GetHostParamsPath(std::string& path);

}  // namespace qv::jobs
