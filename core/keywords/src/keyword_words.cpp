/*
 * Classifies a keyword word by comparing it, without regard to case, with fixed lists of names and
 * prefixes. Basis names are tested against the word as given, while property and graphics words
 * first pass a prefix test and are then reduced to a key that is looked up in a table. Both tables
 * end in an empty row that stops the search. The tests are independent of each other, so a caller
 * may ask them in any order.
 */
#include "qv/keywords/keyword_words.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>


namespace qv::keywords {
namespace {

// The empty last row must stay last, and the size of 85 goes with the bound of 84 in ListProp.
// Rows ending in "*" match by prefix.
const char* const kPropOnly[85] = {
    "PRINTMO", "POSTHF", "NBO", "MULPOP", "POP", "DEORTHOG", "DIPOLE", "PRINTMODE", "BONDORDER", "ELCHARGE", "TEMPERATURE",
    "PRESSURE", "APPROXFREQ", "PRINTNBO", "FSCALE", "QSAR", "MOMENTS", "ELP", "SOLVENT", "WT", "BTABLE", "NEAREST", "SOLVRAD",
    "PRINTS", "ORBE", "VPTS", "AARCS", "APTS", "PRINTFREQ", "TIDYSYM", "SVD", "SHELL", "WITHIN", "SVDTHRESH", "NOQSAR",
    "NODIPOLE", "NOMULPOP", "NOPOP", "NOFREQ", "THERMO", "LOGP", "PRINTIR", "AVGMASS", "PROPPRINT", "PROPPRINTLEV",
    "PRINTCOORDS", "FREQSCALE", "MAXVOLSIZE", "CHELPXTRA", "CHELPEXTRA", "PRUNEARCHIVE", "PROPRERUN", "CHELPPOINTS",
    "CHELPWEIGHTS", "DROPVIBS", "NOELCHARGE", "NONATCHARGE", "NOMULCHARGE", "CHELPPRINT", "TESTPROPS", "PARCFORMAT",
    "DEFUNITS", "CHELPDENSITY", "REPRUNECONFS", "USEBADWAVEFN", "CLAMPTHERMO", "PRINTOVERLAP", "PRINTVIB*", "PRINTVIBS",
    "PRINTVIBCOORD", "PRINTVIBCOORDS", "MAXPROPW*", "MAXPROPWEIGHT", "MAXPROPWEIGHT", "NOAREAVOL*", "NOAREAVOLUME",
    "NOAREAVOLGXTHERMO", "CHELPGRID", "CHELPXTND", "PRINTEIG", "PRINTXCSF", "NOSOLVENT", "NOCTSOLVENT", "KEEPVERBOSE", ""};
const char* const kGraphOnly[9] = {"GRAPHPRINT", "GRAPHPRINTLEV", "SOLVENT_RADIUS", "DUMPVOLUME", "NEW_MC",
                                   "GRAPHRERUN", "PRUNEBYVDW",    "ISA_SCALE",      ""};

// The key of a word: up to white space or "=", at most 31 characters.
std::string keyOf(const char* word) {
  std::string k;
  // The cast keeps bytes above 127 from reaching isspace as negative values, which would be
  // undefined. "FSCALE=0.9" gives "FSCALE".
  for (const char* p = word; *p && !std::isspace(static_cast<unsigned char>(*p)) && *p != '=' && k.size() < 31; ++p)
    k += *p;
  return k;
}

// A row matches the whole key, or its start when the row ends in "*" (an empty rest too).
bool matches(const char* row, const std::string& key) {
  const size_t n = std::strlen(row);
  // For "PRINTVIB*" n is 9, so the key needs at least 8 characters and only those 8 are compared.
  if (n && row[n - 1] == '*') return key.size() >= n - 1 && strncasecmp(row, key.c_str(), n - 1) == 0;
  return strcasecmp(row, key.c_str()) == 0;
}

bool prefixNoCase(const char* word, const char* prefix) {
  return strncasecmp(word, prefix, std::strlen(prefix)) == 0;
}

bool anyPrefix(const char* word, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (prefixNoCase(word, p)) return true;
  return false;
}

bool anyWhole(const char* word, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (strcasecmp(word, n) == 0) return true;
  return false;
}

}  // namespace

int IsBasis(const char* w) {
  if (w == nullptr) return 0;
  // Short names such as "SV" are matched whole further down, because as a prefix "SV" would also
  // claim the property keyword "SVD".
  if (anyPrefix(w, {"STO-3G", "6-311", "6-31", "3-21", "STO-", "4-31", "SV+", "SV*", "SV(", "D95",
                    "DZ+", "DZ*", "DZ(", "TZ+", "TZ*", "TZ(", "CC-PV", "CC-PCV", "AUG-CC-PV",
                    "AUG-CC-PC", "TZV", "VDZ", "VTZ"}) ||
      anyWhole(w, {"SV", "DZ", "TZ", "G3LARGE", "G3MP2LARGE"}))
    return 1;
  if (anyPrefix(w, {"HWMB", "CRENBS"})) return 2;
  if (anyPrefix(w, {"SBKJC"})) return 3;
  if (anyPrefix(w, {"LANL2DZ", "STEVENS", "SRLC"})) return 4;
  // Must come before the next test, whose "STUTT" prefix would otherwise take the bare word:
  // "STUTT" answers 5, "STUTT-X" answers 4.
  if (anyPrefix(w, {"CRENBL", "SRSC"}) || anyWhole(w, {"STUTT"})) return 5;
  if (anyPrefix(w, {"ECP-", "LAV", "LACV", "STUTT-", "STUTT"}) || anyWhole(w, {"SHC", "SEC", "HWVDZ"})) return 4;
  return 0;
}

int IsProp(const char* word) {
  if (word == nullptr) return 0;
  if (prefixNoCase(word, "PROP:")) return 1;
  const std::string key = keyOf(word);
  if (key.empty()) return 0;
  for (int i = 0; kPropOnly[i][0] != '\0'; ++i)
    if (matches(kPropOnly[i], key)) return 1;
  return 0;
}

int IsWordGraph(const char* word) {
  if (word == nullptr) return 0;
  if (prefixNoCase(word, "GRAPH:")) return 1;
  // The length is checked before word[6] is read. The sixth character may be anything, so
  // "GRAPH1:" passes.
  if (prefixNoCase(word, "GRAPH") && std::strlen(word) >= 7 && word[6] == ':') return 1;
  const std::string key = keyOf(word);
  for (int i = 0; kGraphOnly[i][0] != '\0'; ++i)
    if (strcasecmp(kGraphOnly[i], key.c_str()) == 0) return 1;
  return 0;
}

// Answers a pointer into the static table, which the caller must not free.
const char* ListProp(int i) { return i >= 0 && i <= 84 ? kPropOnly[i] : nullptr; }

}  // namespace qv::keywords
