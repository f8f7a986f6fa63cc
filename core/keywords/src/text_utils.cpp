/*
 * Edits null-terminated text in place, without allocating; null pointers are accepted throughout.
 */
#include "qv/keywords/text_utils.h"

#include <cctype>
#include <cstring>

namespace qv::keywords {

// Returns the position of the terminator, not the start of the text. Only ASCII letters change.
char* upcase(char* s) {
  if (s == nullptr) return nullptr;
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
  return s;
}

char* downcase(char* s) {
  if (s == nullptr) return nullptr;
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
  return s;
}

void TrimSpaces(char* s) {
  if (s == nullptr || *s == '\0') return;
  char* last = nullptr;
  // As signed values, bytes from 0x80 up are negative, so trailing ones are trimmed like blanks.
  for (char* p = s; *p; ++p)
    if (static_cast<signed char>(*p) > 32) last = p;
  // Without any printable character, only a text starting with a blank is emptied; "\t" stays.
  if (last != nullptr) last[1] = '\0';
  else if (*s == ' ') *s = '\0';
}

char* TermNextSpace(char* s) {
  if (s == nullptr || *s == '\0') return s;
  char* blank = std::strchr(s, ' ');
  if (blank == nullptr) return s + std::strlen(s);
  *blank = '\0';
  return blank;
}

void eatwhite(char* s) {
  if (s == nullptr) return;
  // The write position never passes the read position, so no unread character is overwritten.
  char* out = s;
  for (const char* p = s; *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) *out++ = *p;
  *out = '\0';
}

}  // namespace qv::keywords
