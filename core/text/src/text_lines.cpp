// Line reading whatever the line ends (LF, CR, CR-LF, FF).
#include <cstdio>

#include "qv/text/text_helpers.h"

namespace qv::text {

char* gFGETS(char* buffer, int capacity, std::FILE* stream) {
  if (buffer == nullptr || capacity < 1) return nullptr;
  buffer[0] = '\0';
  if (capacity < 3 || stream == nullptr) return nullptr;
  const int limit = capacity - 2;
  int n = 0;
  int c = 0;
  bool ended = false;
  while (n < limit) {
    c = std::getc(stream);
    if (c == EOF) break;
    if (c == '\n' || c == '\f') { ended = true; break; }
    if (c == '\r') {
      int next = std::getc(stream);
      if (next != '\n' && next != EOF) std::ungetc(next, stream);
      ended = true;
      break;
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (!ended && n == limit) {
    // A line end right at the limit still belongs to this line.
    int next = std::getc(stream);
    if (next == '\n' || next == '\f') {
      ended = true;
    } else if (next == '\r') {
      int after = std::getc(stream);
      if (after != '\n' && after != EOF) std::ungetc(after, stream);
      ended = true;
    } else if (next == EOF) {
      ended = true;
    } else {
      std::ungetc(next, stream);
    }
  }
  if (n == 0 && !ended) {  // end of file, nothing read
    buffer[0] = '\0';
    return nullptr;
  }
  if (ended || c == EOF) buffer[n++] = '\n';
  buffer[n] = '\0';
  return buffer;
}

long gFTELL(std::FILE* stream) { return std::ftell(stream); }

}  // namespace qv::text
