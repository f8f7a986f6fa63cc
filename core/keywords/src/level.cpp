/*
 * Breaks a level text such as "UMP2" into reference, method and extra, works out flags from those
 * parts and the basis name, and builds a short display text from the same split. Texts come in
 * either null-terminated (length 0) or as fixed-length fields; small helpers turn both forms into
 * strings on entry and back on exit, so the parsing between them handles one form. The display
 * function strips white space first and then calls the splitter with all lengths 0.
 */
#include "qv/keywords/level.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "qv/keywords/text_utils.h"

namespace qv::keywords {
namespace {

// A field of a given length (0: up to the terminator), at most cap characters.
std::string readField(const char* text, int length, size_t cap) {
  std::string s;
  if (text == nullptr) return s;
  // A positive length needs no terminator behind the field, but a null character still ends the
  // text early. Blanks are kept.
  for (size_t i = 0; i < cap && (length <= 0 || static_cast<int>(i) < length) && text[i] != '\0'; ++i) s += text[i];
  return s;
}

// With length 0 the value goes out whole, so out must hold value.size() + 1 characters. Otherwise
// exactly length characters are written with no terminator: "MP2" into 6 gives "MP2" and three
// blanks.
void writeField(const std::string& value, char* out, int length) {
  if (out == nullptr) return;
  if (length <= 0) {
    std::memcpy(out, value.c_str(), value.size() + 1);
    return;
  }
  const size_t n = std::min(value.size(), static_cast<size_t>(length));
  std::memcpy(out, value.data(), n);
  std::memset(out + n, ' ', static_cast<size_t>(length) - n);
}

bool begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool beginsAny(const std::string& s, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (begins(s, p)) return true;
  return false;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void splitLevel(const char* level, const char* basis, char* reference, char* method, char* extra, int* flags,
                int levelLen, int basisLen, int referenceLen, int methodLen, int extraLen) {
  std::string lv;
  for (const char c : readField(level, levelLen, 31)) {
    if (c == ' ') break;
    lv += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (lv.size() >= 2 && lv[1] == ':') lv.erase(0, 2);

  std::string ref;
  size_t at = 0;
  // "RO" must be tried before "R", or "ROHF" would split into "R" and "OHF".
  if (begins(lv, "RO")) ref = "RO", at = 2;
  else if (begins(lv, "R")) ref = "R", at = 1;
  else if (begins(lv, "U")) ref = "U", at = 1;
  const std::string shownRef = ref.empty() && referenceLen > 0 ? "R" : ref;

  size_t end = lv.find_first_of(" (;", at);
  if (end == std::string::npos) end = lv.size();
  std::string meth = lv.substr(at, end - at);
  // The cut comes before the flag tests below, so they see the shortened method.
  if (methodLen > 0 && meth.size() > static_cast<size_t>(methodLen)) meth.resize(static_cast<size_t>(methodLen));
  std::string ext;
  int afterSemicolon = 0;
  if (end < lv.size() && lv[end] == '(') {
    size_t close = lv.find_first_of(" )", end + 1);
    if (close == std::string::npos) close = lv.size();
    ext = lv.substr(end + 1, close - end - 1);
    if (extraLen > 0 && ext.size() > static_cast<size_t>(extraLen)) ext.resize(static_cast<size_t>(extraLen));
  } else if (end < lv.size() && lv[end] == ';') {
    afterSemicolon = std::atoi(lv.c_str() + end + 1);
  }

  // The basis as a blank-padded field, so that "DN" alone reads as "DN ".
  std::string bs = upper(readField(basis, basisLen, 31)) + "    ";
  // Number of basis characters compared with "MNDO" and "LACV". A terminated basis (length 0) gets
  // 3, so "MNDX" counts as MNDO there, while a field of 8 must match all four.
  const size_t wide = basisLen > 3 ? 4 : 3;

  int f = kLevelQuantum;
  // Mechanics replaces the quantum value instead of adding to it. After "MM", either the text has
  // under four characters or index 3 is a digit: "MM2" and "MMX2" pass, "MMXY" does not.
  if (beginsAny(lv, {"MECH", "AMBER", "MMFF", "SYBYL", "CHAR"}) ||
      (begins(lv, "MM") && (lv.size() < 4 || std::isdigit(static_cast<unsigned char>(lv[3])))))
    f = kLevelMechanics;
  if (beginsAny(meth, {"AM1", "MNDO", "PM3", "RM1"}) || beginsAny(bs, {"AM1", "PM3", "RM1"}) ||
      bs.compare(0, wide, std::string("MNDO").substr(0, wide)) == 0)
    f += kLevelSemiEmpirical;
  // "CIS(" is looked for where the method begins, before the parenthesis cut it off.
  const std::string fromMethod = lv.substr(at);
  if (beginsAny(meth, {"MP", "LMP2", "CCD", "QCIS", "VOD", "VQCC", "QCCD", "CCSD", "OD", "RPA", "G2", "G3"}) ||
      begins(fromMethod, "CIS(") || (begins(meth, "CIS") && afterSemicolon > 0))
    f += kLevelCorrelated;
  if (begins(bs, "LAV")) f += kLevelLav;
  if (bs.compare(0, wide, std::string("LACV").substr(0, wide)) == 0) f += kLevelLacv;
  if (begins(bs, "DN ") || begins(bs, "DN*")) f += kLevelNumericalBasis;

  writeField(shownRef, reference, referenceLen);
  writeField(meth, method, methodLen);
  writeField(ext, extra, extraLen);
  if (flags != nullptr) *flags = f;
}

int levelDisplayText(const char* level, const char* basis, char* out, int levelLen, int basisLen,
                     int outLen) {
  std::string lv = readField(level, levelLen, 31), bs = readField(basis, basisLen, 31);
  lv.push_back('\0');
  bs.push_back('\0');
  // White space must go before the split, which stops at the first blank: " B3 LYP " would
  // otherwise yield an empty level.
  eatwhite(lv.data());
  eatwhite(bs.data());
  // eatwhite only moves the terminator inside the buffer; the string's own length has to be
  // brought back in line.
  lv.resize(std::strlen(lv.c_str()));
  bs.resize(std::strlen(bs.c_str()));
  // The level is read to at most 31 characters, so each part fits in 40 with its terminator.
  char ref[40], meth[40], ext[40];
  int flags = 0;
  splitLevel(lv.c_str(), bs.c_str(), ref, meth, ext, &flags, 0, 0, 0, 0, 0);
  const std::string m = meth;
  std::string shown;
  // The reference is left out whenever a method is known: "UMP2" with "6-31G*" shows "MP2/6-31G*".
  // The level itself appears only when both method and basis are empty, as for "U".
  if (!m.empty() && bs.empty()) shown = m;
  else if (m == "HF" || m == "MECH") shown = bs;
  else if (m.size() >= 2 && m[0] == 'G' && std::isdigit(static_cast<unsigned char>(m[1]))) shown = m;
  else if (!m.empty()) shown = (m + "/" + bs).substr(0, 63);
  else if (!bs.empty()) shown = bs;
  else if (!lv.empty()) shown = lv;
  else shown = "QM?";
  if (outLen > 0 && shown.size() > static_cast<size_t>(outLen)) shown.resize(static_cast<size_t>(outLen));
  writeField(shown, out, outLen);
  return static_cast<int>(shown.size());
}

}  // namespace qv::keywords
