// Stream helpers of the molecule-file code (the list package measures its output with them too).
#pragma once

#include <cstdint>
#include <cstdio>

namespace qv::molfile {

namespace molio {

// Size of the stream's file (buffered writes flushed first); -1 when it cannot be positioned.
// The stream's position is kept.
int64_t streamSize(FILE* f);

// Status for "no line could be read": end of file, or a read error.
int endOfFileStatus(FILE* f);

}  // namespace molio

}  // namespace qv::molfile
