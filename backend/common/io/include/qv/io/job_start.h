// The first step of every job on the job directory of the logical files.
#pragma once

#include <string>

namespace qv::io {

// Removes the output files (OUT, VOUT) of an earlier run, resets the property archive (PROPARC)
// to its starting records (the keywords, preference keywords, build, machine and the starting
// geometry of the deck INPUT; a stored starting geometry survives) and writes an initial ARCHIVE
// when there is none, or when RERUN=ORIG asks for the stored geometry. 0, or 5 (the deck cannot
// be opened) or 6 (the property archive cannot be written) with the message.
int startJobFiles(std::string& message);

}  // namespace qv::io
