// Method families of a keyword text: which family the first word of a keyword text names.
#include "qv/keywords/method_family.h"

#include <cctype>
#include <cstring>

#include "qv/text/text_helpers.h"

using qv::text::tokcmp;

namespace qv::keywords {
namespace {

struct Family {
  int code;
  // The blanks let a substring search match whole words only: " MP2 " is not found inside " LMP2
  // ".
  const char* words;  // framed by blanks
  const char* description;
};

// Tested in this order; the first family whose list holds the word wins.
constexpr Family kFamilies[] = {
    {1, " MMFF MMFF94 MMFF94S MMFF94AQ  SYBYL MM2 MM3 CHARMM  MMFFUB MMFF94UB MMFF94SUB  MM4  "
        "AMBER AMBER98 AMBER99 ", "Molecular Mechanics"},
    {2, " AM1 AM1D PM3 PM3D MNDO MNDOD RM1 ", "Semi-Empirical"},
    {3, " HF ", "Hartree-Fock"},
    {4, " LOCAL SVWN BP BLYP B3LYP EDF1 EDF2 PW91 ", "Density-Functional"},
    {5, " MP2 LMP2 LOCALMP2 RIMP2 RI-MP2 ", "Moller Plesset"},
    {6, " MP3 MP4 MP4SDQ CCD VOD VQCCD QCISD CCSD OD QCCD ", "Advanced Correlated"},
    {7, " CCD(2) CCSD(T) CCSD(2) QCISD(T) OD(T) OD(2) VOD(2) VQCCD(2) QCCD(2) ",
     "Advanced Correlated"},
    {8, " G1 G2 G3 G3(MP2) G3X G3SX G3X(MP2) G3SX(MP2) G3X(MP3) G3SX(MP3) T0 T1 T2 ",
     "Thermochemical Recipes"},
    {51, " CIS CIS(D) RCIS XCIS RXCIS RPA RRPA ", "Config. Interaction"},
    {51, " PBP P-BP86 ", "Perturbative DFT"},
};
constexpr const char* kMechanicsPatterns = "AMBER*|MMFF*|MM4*|MECH";
constexpr std::size_t kMethodWord = 45;
constexpr std::size_t kOptionMax = 128;

// Each output is optional; a null pointer skips it.
void setOut(std::string* out, const std::string& v) {
  if (out) *out = v;
}

const char* skipSpace(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The upper-cased word at p, ended by "=", white space, the end, any character of stops, or max.
std::string takeWord(const char*& p, std::size_t max, const char* stops = "") {
  std::string w;
  // The test for the terminator must come before strchr, which would also find the null character
  // that ends stops.
  while (*p && *p != '=' && !std::isspace(static_cast<unsigned char>(*p)) && !std::strchr(stops, *p) && w.size() < max)
    w += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
  return w;
}

int familyOf(const std::string& word, const char* wholeText, std::string* description) {
  const std::string framed = " " + word + " ";
  for (const Family& f : kFamilies) {
    // The mechanics patterns are tried against the whole text, not the extracted word, and only
    // for family 1. As that family comes first, a pattern match wins over every later list.
    const bool hit = std::strstr(f.words, framed.c_str()) != nullptr ||
                     (f.code == 1 && tokcmp(kMechanicsPatterns, wholeText));
    if (hit) {
      setOut(description, f.description);
      return f.code;
    }
  }
  return 0;
}

}  // namespace

// Returns the family code, or 0 when no family fits. The outputs are emptied first, so a caller
// never sees values left from an earlier call.
int IsMethod3(const char* text, std::string* description, std::string* prefix,
              std::string* option) {
  setOut(description, "");
  setOut(prefix, "");
  setOut(option, "");
  if (!text) return 0;
  const char* start = skipSpace(text);
  if (!*start) return 0;
  // Drops a one-character prefix and its colon. Reading start[1] is valid because start[0] is not
  // the terminator.
  if (start[1] == ':') start += 2;

  const char* p = start;
  // The first pass takes the word whole, parentheses included, so "CCSD(T)" finds family 7 and
  // "RCIS" family 51 before the second pass could take them apart. Prefix and option stay empty on
  // such a hit.
  if (int code = familyOf(takeWord(p, kMethodWord), text, description)) return code;

  // Second pass: a restricted/unrestricted prefix, or an option after the word.
  p = start;
  std::string pre;
  // The longer "RO" comes first, so "ROHF" leaves "HF" and not "OHF".
  for (const char* cand : {"RO", "R", "U"}) {
    const size_t n = std::strlen(cand);
    bool match = true;
    for (size_t i = 0; i < n; ++i)
      if (std::toupper(static_cast<unsigned char>(p[i])) != cand[i]) match = false;
    if (match) {
      pre = cand;
      p += n;
      break;
    }
  }
  const std::string word = takeWord(p, kMethodWord, "(;");
  std::string opt;
  if (*p == '(' || *p == ';') {
    // An opening parenthesis is dropped but a semicolon stays in the option: "B3LYP(VWN5)" gives
    // "VWN5", "CIS;3" gives ";3". Unlike the word, the option keeps its case.
    const char* q = *p == '(' ? p + 1 : p;
    while (*q && *q != ')' && opt.size() < kOptionMax) opt += *q++;
  }
  // With neither prefix nor option there is nothing new to look up.
  if (pre.empty() && opt.empty()) return 0;
  std::string desc;
  const int code = familyOf(word, text, &desc);
  if (code == 0) return 0;
  // Prefix and option are handed out only after the second lookup succeeds. "UMP2" ends here with
  // "U" and family 5.
  setOut(description, desc);
  setOut(prefix, pre);
  setOut(option, opt);
  return code;
}

int IsWordMethod(const char* text) { return IsMethod3(text, nullptr, nullptr, nullptr); }

}  // namespace qv::keywords
