// Names fitted into fixed fields, blank-padded fields, and quoted texts.
#include <cstring>

#include "qv/text/text_helpers.h"


namespace qv::text {

// Fits texts into caller-supplied buffers, by squeezing out the middle or by quoting with escapes,
// and strips trailing blanks into a new string. A squeezed field has no terminator, so its reader
// must know the width: abcdefghijkl becomes ab~kl at width 5 and abc~kl at width 6.
void strcpysqz(char* field, const char* text, int width) {
  const std::size_t len = std::strlen(text);
  if (width <= 0) return;
  if (len < static_cast<std::size_t>(width)) {
    std::memcpy(field, text, len + 1);
    return;
  }
  const int head = width / 2;        // ceil((width - 1) / 2)
  const int tail = (width - 1) / 2;  // floor((width - 1) / 2)
  std::memcpy(field, text, static_cast<std::size_t>(head));
  field[head] = '~';
  std::memcpy(field + head + 1, text + len - static_cast<std::size_t>(tail), static_cast<std::size_t>(tail));
}

int ovQuoteStr(const char* text, char* buffer, char quote, int capacity) {
  if (capacity < 3) {
    if (capacity > 0) buffer[0] = '\0';
    return 1;
  }
  int used = 0;
  buffer[used++] = quote;
  int cut = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const bool escape = *p == '\\' || *p == quote;
    // Two positions stay reserved for the closing quote and the terminator, and an escape pair
    // goes in whole or not at all.
    if (used + (escape ? 2 : 1) > capacity - 2) {
      cut = 1;
      break;
    }
    if (escape) buffer[used++] = '\\';
    buffer[used++] = *p;
  }
  buffer[used++] = quote;
  buffer[used] = '\0';
  return cut;
}

std::string trimTrailingBlanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

}  // namespace qv::text
