// The merge of two archives: every section the current archive holds comes from it, the rest from
// the previous one; the head lines follow the current archive where it has a run, else the previous.
// Shared by the molecule runner's archive words and the back ends that add a record to an archive.
#pragma once

#include <cstdio>

namespace qv::io {

// 0; 1 no output stream; 107 no input stream, or one of fewer than three lines.
int MergeArchiveStreams(std::FILE* current, std::FILE* previous, std::FILE* merged);

}  // namespace qv::io
