// Logical file names: back ends ask for INPUT, OUT, ARCHIVE, RETURN, a parameter file such as
// MMFF94, and get a path from the table below and the start-up globals. Job files live in the
// job directory; parameter files in the params directory of the installation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::common {

struct LogicalFileEntry {
  char logicalName[16];  // key, upper case
  char localName[16];    // mode 0; parameter files: fallback when the params file is missing
  char suffix[16];       // mode 1: follows the molecule prefix
  char altName[16];      // mode 2; parameter files: the name under the params directory
  std::int32_t kind;     // 0 job file, else parameter file
};
// 58 records and an end record with an empty logical name.
extern const LogicalFileEntry fileNames[59];

// name: NUL-terminated when nameWidth <= 0, else a blank-padded field. path: 2048 characters, or
// pathWidth when positive; with both widths positive the path is blank-padded to pathWidth with
// no terminator inside the field. An unknown name warns and keeps the caller's buffer.
void logicalFilePath(const char* name, char* path, std::int32_t* outLength, std::int32_t nameWidth,
                     std::int32_t pathWidth);
// Resolves and opens for reading ("rb"); null when the path is shorter than two characters or
// does not open.
std::FILE* openCascadingFile(const char* name);
// directory + '/' + file name of the logical name in the current mode, allocated with malloc
// (the caller frees it). With no directory, the table's own field (not a copy), or null.
char* FileName(const char* directory, const char* logicalName);
int molsInDirectoriesByDefault();
// The folder the parameter files are looked for in: $QUOR_EXEC, else $QUOR_ROOT, else the back
// end's root, followed by /params.
std::string parameterFolder();
// Opens a job file for reading: no link is followed, and what is not a regular file (a FIFO, a
// device) is refused (-1, errno EINVAL) without waiting for a writer. Blocking reads after that.
int openJobFileForReading(const std::string& path);

}  // namespace qv::common
