/*
 * Helpers for typed and displayed text: a per-field key filter, a character check for numbers, a
 * reader for quoted labels and a shortener for colon-separated names. They share no state;
 * get_label() is the one that moves its caller's cursor, so repeated calls can read label after
 * label from the same text.
 */
#include "qv/appcore/utilities.h"

#include <cctype>
#include <vector>

namespace qv::appcore {

namespace {
bool isArrow(char c) { return c >= 28 && c <= 31; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Each filter tests its accepted keys first, then the few that are blocked without a beep, and
// beeps for the rest. A passed key may come back changed: pepSeq turns 'A' into 'a', calcOption
// and multCharge turn 'a' into 'A'. Callers must therefore use the returned character, not the one
// typed.
KeyResult applyKeyFilter(KeyFilter f, char c) {
  auto pass = [&](char x) { return KeyResult{KeyAction::pass, x}; };
  const KeyResult block{KeyAction::block, c}, beep{KeyAction::beep, c};
  switch (f) {
    case KeyFilter::floatChars:
    case KeyFilter::pepFloatChars:
    case KeyFilter::statusValue:
      if (c == 8 || isArrow(c) || c == '+' || c == '-' || c == '.' || isDigit(c) || c == 'E' || c == 'e' ||
          c == 9)
        return pass(c);
      if (c == 3 || c == 13) return block;
      if (f == KeyFilter::pepFloatChars && c == ' ') return block;
      return beep;
    case KeyFilter::posInts:
      if (c == 8 || isArrow(c) || isDigit(c)) return pass(c);
      if (c == 3 || c == 13) return block;
      return beep;
    case KeyFilter::navKeys:
      if (c == 9 || isArrow(c)) return pass(c);
      if (c == 3) return block;
      return beep;
    case KeyFilter::normalASCII:
      // Through unsigned char, bytes of 128 and above fail the range test whether plain char is
      // signed or not.
      if (c == 8 || (static_cast<unsigned char>(c) >= 28 && static_cast<unsigned char>(c) <= 127)) return pass(c);
      if (c == 3) return block;
      return beep;
    case KeyFilter::pepSeq:
      if (c == 8 || isArrow(c) || c == '-' || c == '.' || isLetter(c))
        return pass(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      if (c == ' ') return block;
      return beep;
    case KeyFilter::calcOption:
      if (c == 8 || (c >= 28 && c <= 125)) return pass(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      if (c == 3) return block;
      return beep;
    case KeyFilter::multCharge:
      if (c == 8 || isArrow(c) || c == '+' || c == '-' || isDigit(c) || isLetter(c))
        return pass(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      if (c == 3) return block;
      return beep;
  }
  return beep;
}

// Tests characters only, not the form of the number: "1.5D-3" passes, but so do "+-e" and an empty
// text. Checking ends at n characters, at the end of the text or at a NUL, whichever comes first.
bool isNumericVal(std::string_view text, int n) {
  for (int i = 0; i < n && i < static_cast<int>(text.size()) && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (!(isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'D' || c == 'E' || c == 'd' || c == 'e'))
      return false;
  }
  return true;
}

int get_label(std::string_view& cursor, std::string& out, int capacity) {
  size_t i = 0;
  while (i < cursor.size() && std::isspace(static_cast<unsigned char>(cursor[i]))) ++i;
  cursor.remove_prefix(i);
  out.clear();
  if (cursor.empty() || cursor[0] != '"') return 0;
  size_t p = 1;
  std::string label;
  while (p < cursor.size() && label.size() < 132) {
    const char c = cursor[p];
    // A backslash takes the next character literally, so an escaped quote does not close the
    // label. A backslash that ends the text is kept as it is.
    if (c == '\\' && p + 1 < cursor.size()) {
      label += cursor[p + 1];
      p += 2;
      continue;
    }
    ++p;
    if (c == '"') break;
    label += c;
  }
  cursor.remove_prefix(p);
  while (!label.empty() && std::isspace(static_cast<unsigned char>(label.back()))) label.pop_back();
  if (label.empty() || capacity < 1) return 0;
  const int len = static_cast<int>(label.size());
  if (len <= capacity - 1) {
    out = label;
    return len;
  }
  // Head and tail meet in the middle at a "~".
  const int keep = capacity - 1;
  // With capacity 10, keep is 9 and head and tail are 4 each, so "abcdefghijkl" becomes
  // "abcd~ijkl". The result has capacity - 1 characters but capacity is returned, which lets the
  // caller tell a shortened label from one that fits.
  const int head = (keep - 1) / 2, tail = keep - 1 - head;
  out = label.substr(0, static_cast<size_t>(head)) + "~" + label.substr(label.size() - static_cast<size_t>(tail));
  return capacity;
}

std::string shortenMolSpecName(std::string_view spec, int maxLength) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : spec) {
    if (c == ':') parts.push_back(cur), cur.clear();
    else cur += c;
  }
  parts.push_back(cur);
  // Counted in characters; the ellipsis is one character however it is encoded.
  auto length = [&] {
    size_t n = parts.size() - 1;
    for (const auto& p : parts) {
      for (unsigned char ch : p) n += (ch & 0xC0) != 0x80;
    }
    return static_cast<int>(n);
  };
  static constexpr char kEllipsis[] = "\u2026";
  // Each pass takes one character from every part longer than 11. The first cut of a part leaves
  // its length unchanged because the ellipsis fills the gap; later ones shorten it. A 16-letter
  // name with a limit of 12 ends as 5 letters, the ellipsis and 6 letters. Once no part can be cut
  // the loop stops, even if the name is still too long.
  while (length() > maxLength) {
    bool cut = false;
    for (auto& p : parts) {
      // Parts hold plain text plus at most one ellipsis; count characters as above.
      std::string plain;
      size_t e = p.find(kEllipsis);
      std::string head = e == std::string::npos ? p : p.substr(0, e);
      std::string tail = e == std::string::npos ? "" : p.substr(e + sizeof kEllipsis - 1);
      plain = head + tail;
      const size_t chars = plain.size() + (e == std::string::npos ? 0 : 1);
      if (chars <= 11 || plain.size() < 2) continue;
      // Drop one character from the middle, keeping head and tail equal.
      const size_t keep = plain.size() - 1;
      const size_t h = keep / 2, t = keep - h;
      p = plain.substr(0, h) + kEllipsis + plain.substr(plain.size() - t);
      cut = true;
    }
    if (!cut) break;
  }
  std::string outText;
  for (size_t i = 0; i < parts.size(); ++i) outText += (i ? ":" : "") + parts[i];
  return outText;
}

}  // namespace qv::appcore
