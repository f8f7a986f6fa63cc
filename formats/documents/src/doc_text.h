// Line helpers of the document readers (private).
#pragma once

#include <string>

namespace qv::documents {

// The next line of a terminated text (CR, LF or CR LF ended, the end not kept), at most most
// characters: the rest of a longer line comes with the next call. False at the end.
bool readPieceLine(const char*& cursor, std::string& line, size_t most);

}  // namespace qv::documents
