// Lines, paths, unique names, whole-file copies and text-encoding conversions shared by the job
// programs and the application. Stateless; returned strings belong to the caller.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace qv::jobs {

// true when the line, less leading blanks/tabs and trailing blanks/tabs/newlines, is a quoted
// text; the text between the quotes then replaces the line. Lines over 1024 characters: false.
bool quotedLine(char* line);

// Splits at the last "/"; a path without one gives an empty directory. Outputs may be null.
void pathFile(const char* path, std::string* directory, std::string* name);

// Splits at the last "." (not a leading one). Outputs may be null.
void basenamePOSIX(const char* name, std::string* base, std::string* extension);

// Replaces base by the first name that does not exist among base + suffix and base + n + suffix
// (n = 1..999). 0, 423 when all exist, or the errno of a failed existence check.
int MakeUniqueNameFromBasePOSIX(std::string& base, const char* suffix);

// 0; 1 source cannot be opened; 2 destination cannot be created; -61 a write failed.
int CopyFilePOSIX(const char* source, const char* destination);
int AppendFilePOSIX(const char* source, const char* destination);

// Linux files carry no type and creator codes (the extension says what a file is): 0 when the
// file exists, else its errno.
int SetFileCreatorTypePOSIX(const char* path, const char* type, const char* creator);

// Opens a document by path: with lock, for reading and writing under the exclusive non-blocking
// lock ("r+"); without, for reading. nullptr on failure (errno EWOULDBLOCK when locked).
FILE* OpenFSRefAsPOSIX(const char* path, bool lock);

// Text between encodings named as iconv names them ("UTF-8", "WINDOWS-1252"). std::nullopt for
// no text or text that cannot be converted.
std::optional<std::string> QVUnicodeConvertBetweenEncodings(const char* text, const char* from,
                                                            const char* to);
std::optional<std::string> MacToWinText(const char* text);
std::optional<std::string> WinToMacText(const char* text);

}  // namespace qv::jobs
