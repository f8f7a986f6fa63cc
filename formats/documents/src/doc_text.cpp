/*
 * Cuts a terminated text into lines of bounded length, leaving the caller's cursor behind each
 * piece and its line end.
 */
#include "doc_text.h"

namespace qv::documents {

bool readPieceLine(const char*& c, std::string& line, size_t most) {
  line.clear();
  if (!c || !*c) return false;
  while (*c && *c != '\n' && *c != '\r' && line.size() < most) line += *c++;
  if (line.size() == most && *c && *c != '\n' && *c != '\r') return true;
  if (*c == '\r') ++c;
  if (*c == '\n') ++c;
  return true;
}

}  // namespace qv::documents
