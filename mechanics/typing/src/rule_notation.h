// Reader of the rule notation ("12 CB2 37 pr1: C x3 a3(C,C,C); 13 [stop]"), in constant expressions
// too: the built-in tables are read when the program is compiled (rule_tables_text.cpp), the
// tables given at run time (tests, other typers) by the same code.
#pragma once

#include "qv/chem/elements.h"
#include "qv/typing/type_rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv::typing::notation {

// A malformed row; at compile time the throw stops the build.
[[noreturn]] inline void bad(std::string_view row, const char* why) {
  throw std::invalid_argument("rule row '" + std::string(row) + "': " + why);
}

// The notation is ASCII: the blanks isspace takes, without a library call per character.
constexpr bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi of the piece of text alone.
constexpr std::int32_t number(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && space(t[i])) ++i;
  bool minus = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) minus = t[i++] == '-';
  std::int32_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = 10 * v + (t[i] - '0');
  return minus ? -v : v;
}

constexpr bool startsWith(std::string_view t, std::string_view prefix) {
  return t.substr(0, prefix.size()) == prefix;
}

// The symbol's element code: "any" is 0, -1 when unknown.
constexpr std::int32_t elementOf(std::string_view symbol) {
  if (symbol == "any") return 0;
  const int z = qv::chem::atomNumberOfSymbol(symbol);
  return z > 0 ? z : -1;
}

// Calls take(piece) for each piece of text between separators, empty ones included; sep 0: for
// each run of non-blanks.
template <typename F>
constexpr void eachPiece(std::string_view text, char sep, F take) {
  std::size_t at = 0;
  if (sep == 0) {
    while (true) {
      while (at < text.size() && space(text[at])) ++at;
      if (at == text.size()) return;
      std::size_t end = at;
      while (end < text.size() && !space(text[end])) ++end;
      take(text.substr(at, end - at));
      at = end;
    }
  }
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(sep, at), text.size());
    take(text.substr(at, end - at));
    at = end + 1;
  }
}

constexpr std::int32_t partnerCode(std::string_view row, std::string_view code) {
  if (code == "NONH") return kCodeNonH;
  if (code == "METAL") return kCodeMetal;
  if (code == "MMFFA") return kCodeMmffa;
  if (code == "LIGAND") return kCodeLigand;
  if (code == "EWG") return kCodeOFSCl;
  if (!code.empty() && code[0] == '^') return -number(code.substr(1));
  const std::int32_t z = elementOf(code);
  if (z <= 0) bad(row, "unknown partner code");
  return z;
}

// "s2(^56,N)": count word and up to `room` partner codes from word `first`.
constexpr void bondGroup(std::string_view row, std::string_view tok, std::int32_t* p, int countWord,
                         int room) {
  const std::size_t open = tok.find('(');
  p[countWord] = number(tok.substr(1, open == std::string_view::npos ? open : open - 1));
  if (open == std::string_view::npos) return;
  const std::size_t close = tok.find(')', open);
  if (close == std::string_view::npos) bad(row, "unclosed partner list");
  const std::string_view inner = tok.substr(open + 1, close - open - 1);
  if (inner.empty()) return;
  int k = 0;
  eachPiece(inner, ',', [&](std::string_view code) {
    if (k >= room) bad(row, "too many partner codes");
    p[countWord + 1 + k++] = partnerCode(row, code);
  });
}

constexpr TypeRule parseRow(std::string_view row) {
  TypeRule r;
  std::string_view head = row, body;
  const std::size_t colon = row.find(": ");
  if (colon != std::string_view::npos) {
    head = row.substr(0, colon);
    body = row.substr(colon + 2);
  }
  std::int32_t marker = 0;
  const std::size_t bracket = head.find('[');
  if (bracket != std::string_view::npos) {
    const std::string_view m = head.substr(bracket);
    if (m == "[stop]")
      marker = kRowStop;
    else if (m == "[end of stage 0]")
      marker = kRowStage0;
    else if (m == "[end of stage 1]")
      marker = kRowStage1;
    else if (m == "[end of stage 2]")
      marker = kRowStage2;
    else if (m == "[table end]")
      marker = kRowTableEnd;
    else
      bad(row, "unknown marker");
    head = head.substr(0, bracket);
  }
  std::string_view h[4];
  std::size_t words = 0;
  eachPiece(head, 0, [&](std::string_view w) {
    if (words < 4) h[words] = w;
    ++words;
  });
  const std::string_view name = h[1], type = h[2], pr = h[3];
  if (!name.empty()) {
    if (name.size() > 8) bad(row, "name longer than 8 characters");
    for (std::size_t i = 0; i < name.size(); ++i) r.name[i] = name[i];
    if (name.back() == '_') r.name[name.size() - 1] = ' ';
    r.type = number(type);
    if (startsWith(pr, "pr")) r.priority = number(pr.substr(2));
  }
  if (marker != 0) {
    r.pattern[SW_ELEMENT] = marker;
    return r;
  }
  bool first = true;
  eachPiece(body, 0, [&](std::string_view tok) {
    if (first) {
      first = false;
      if (tok[0] == '^') {
        r.pattern[SW_ELEMENT] = -number(tok.substr(1));
        return;
      }
      const std::int32_t z = elementOf(tok);
      if (z < 0) bad(row, "unknown element");
      r.pattern[SW_ELEMENT] = z;
      return;
    }
    if (startsWith(tok, "x>="))
      r.pattern[SW_COUNTED] = -number(tok.substr(3));
    else if (startsWith(tok, "LP"))
      r.pattern[SW_NLONEPAIR] = number(tok.substr(2));
    else if (tok[0] == 'x')
      r.pattern[SW_COUNTED] = number(tok.substr(1));
    else if (tok[0] == 's')
      bondGroup(row, tok, r.pattern, SW_NSINGLE, 9);
    else if (tok[0] == 'd')
      bondGroup(row, tok, r.pattern, SW_NDOUBLE, 4);
    else if (tok[0] == 't')
      bondGroup(row, tok, r.pattern, SW_NTRIPLE, 2);
    else if (tok[0] == 'q')
      bondGroup(row, tok, r.pattern, SW_NQUAD, 9);
    else if (tok[0] == 'a')
      bondGroup(row, tok, r.pattern, SW_NAROM, 4);
    else if (tok[0] == 'L')
      r.pattern[SW_NLIGAND] = number(tok.substr(1));
    else
      bad(row, "unknown pattern word");
  });
  if (first) bad(row, "empty pattern");
  return r;
}

// Calls take(rule) for each row of the text, in order, then for the table-end row.
template <typename F>
constexpr void eachRule(std::string_view text, F take) {
  std::size_t next = 0;
  eachPiece(text, ';', [&](std::string_view row) {
    while (!row.empty() && row.front() == ' ') row.remove_prefix(1);
    if (row.empty()) return;
    if (static_cast<std::size_t>(number(row)) != next) bad(row, "row out of sequence");
    ++next;
    take(parseRow(row));
  });
  TypeRule end;
  end.pattern[SW_ELEMENT] = kRowTableEnd;
  take(end);
}

// Rows of the text with the table-end row.
constexpr std::size_t ruleCount(std::string_view text) {
  std::size_t n = 0;
  eachPiece(text, ';', [&](std::string_view row) {
    while (!row.empty() && row.front() == ' ') row.remove_prefix(1);
    if (!row.empty()) ++n;
  });
  return n + 1;
}

template <std::size_t N>
constexpr std::array<TypeRule, N> rulesOf(std::string_view text) {
  std::array<TypeRule, N> out{};
  std::size_t k = 0;
  eachRule(text, [&](const TypeRule& r) { out[k++] = r; });
  return out;
}

}  // namespace qv::typing::notation
