// The archive words of a command list, on the fixed files of a working directory: "archive" (the
// current archive), "parchive" (the previous one) and "tarchive" (a merge being built).
#pragma once

#include <cstdio>
#include <string>

namespace qv::runners {

// "parchive" becomes a copy of "archive" (empty without one), line ends made LF.
void CopyArchiveToPreviousArchive(const std::string& directory);
// Removes "archive" (a missing one is fine).
void DeleteArchive(const std::string& directory);
// A complete archive's status field ("   0" in columns 29-32) becomes "  -3"; anything else stays.
void MarkArchiveIncomplete(const std::string& archivePath);
// Merges "parchive" into "archive": every section the current archive holds comes from it, the
// rest from the previous one. The merge is built in "tarchive" and renamed over "archive", so a
// stop at any moment leaves one whole archive. 0; 101 a file cannot be opened; 107 a file of
// fewer than three lines; else the errno value of the rename.
int MergeArchives(const std::string& directory);

}  // namespace qv::runners
