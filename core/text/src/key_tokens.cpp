// KEY=value tokens of keyword lines and the '|' pattern match of keywords.
#include <cctype>
#include <cstring>
#include <string>

#include "qv/text/text_helpers.h"

namespace qv::text {

// Splits a keyword line into KEY=value tokens and tests words against '|'-separated patterns. A
// caller walks a line by passing the returned position back in until null comes. Token and value
// must each have room for capacity characters; both are emptied first, so a token without '='
// leaves value empty. tokcmp cuts its pattern at the bars and hands the pieces in turn to
// matchAlternative by pointer and length, without copying them.
const char* nextKeyToken(const char* line, char* token, char* value, int capacity) {
  if (capacity > 0) {
    token[0] = '\0';
    value[0] = '\0';
  }
  if (line == nullptr || capacity < 1) return nullptr;
  const char* p = line;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') return nullptr;

  // The token: up to white space outside quotes; an escaped quote does not close.
  std::string tok;
  char inQuote = 0;
  for (; *p != '\0'; ++p) {
    const char c = *p;
    if (inQuote == 0 && std::isspace(static_cast<unsigned char>(c))) break;
    if (static_cast<int>(tok.size()) >= capacity - 1) {
      // The token is cut; the rest of it is skipped.
      continue;
    }
    if (inQuote != 0) {
      tok.push_back(c);
      // The character after the backslash is taken in the same step, so an escaped quote never
      // reaches the closing test below.
      if (c == '\\' && (p[1] == inQuote || p[1] == '\\')) {
        if (static_cast<int>(tok.size()) < capacity - 1) tok.push_back(p[1]);
        ++p;
      } else if (c == inQuote) {
        inQuote = 0;
      }
    } else {
      if (c == '"' || c == '\'') inQuote = c;
      tok.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  std::memcpy(token, tok.c_str(), tok.size() + 1);

  // The value: everything after the first '=', unquoted.
  std::size_t eq = tok.find('=');
  if (eq != std::string::npos) {
    std::string val;
    char q = 0;
    for (std::size_t i = eq + 1; i < tok.size(); ++i) {
      const char c = tok[i];
      if (q == 0 && (c == '"' || c == '\'')) { q = c; continue; }
      if (q != 0 && c == q) { q = 0; continue; }
      // A cut token can end in a backslash, hence the bound on i + 1 before looking ahead.
      if (q != 0 && c == '\\' && i + 1 < tok.size() && (tok[i + 1] == q || tok[i + 1] == '\\')) {
        val.push_back(tok[++i]);
        continue;
      }
      val.push_back(c);
    }
    std::memcpy(value, val.c_str(), val.size() + 1);
  }
  return p;
}

namespace {
bool matchAlternative(const char* pat, std::size_t plen, const char* word) {
  std::size_t i = 0, w = 0;
  const std::size_t wlen = std::strlen(word);
  for (; i < plen; ++i, ++w) {
    const char c = pat[i];
    // The match ends here and needs a character left: FREQ* takes FREQUENCY but not FREQ.
    if (c == '*') return w < wlen;
    if (w >= wlen) return false;
    if (c == '?') continue;
    if (std::isupper(static_cast<unsigned char>(c))) {
      if (word[w] != c && word[w] != std::tolower(static_cast<unsigned char>(c))) return false;
    } else if (word[w] != c) {
      return false;
    }
  }
  // The pattern must use up the whole word, so OPT does not match OPTS.
  return w == wlen;
}
}  // namespace

int tokcmp(const char* pattern, const char* word) {
  if (pattern == nullptr || word == nullptr) return 0;
  const char* start = pattern;
  while (true) {
    const char* bar = std::strchr(start, '|');
    const std::size_t len = bar != nullptr ? static_cast<std::size_t>(bar - start) : std::strlen(start);
    if (matchAlternative(start, len, word)) return 1;
    if (bar == nullptr) return 0;
    start = bar + 1;
  }
}

}  // namespace qv::text
