/*
 * Sorts words into property and graphics keywords by looking them up in two constant tables,
 * ignoring case. Both tests reject null, accept their section prefix at once, and otherwise cut
 * the word down to its key and compare that with the rows. Only the property rows may end in a
 * wildcard. Nothing here changes at run time, so calls can come in any order.
 */
#include "qv/model/keywords.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

namespace qv::inline model {
namespace {

// The empty row must stay last, at index 84: IsProp stops before it and ListProp's range ends on
// it. Adding a keyword means changing the size and both bounds.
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
const char* const kGraphOnly[8] = {"GRAPHPRINT", "GRAPHPRINTLEV", "SOLVENT_RADIUS", "DUMPVOLUME",
                                   "NEW_MC",     "GRAPHRERUN",    "PRUNEBYVDW",     "ISA_SCALE"};

// The key of a word: up to white space or "=", at most 31 characters.
std::string keyOf(const char* word) {
  std::string k;
  // The cast is needed because isspace is undefined for negative char values. "WT=5~13" gives
  // "WT".
  for (const char* p = word; *p && !std::isspace(static_cast<unsigned char>(*p)) && *p != '=' && k.size() < 31; ++p) k += *p;
  return k;
}

// A row matches the whole key, or its start when the row ends in "*".
bool matches(const char* row, const std::string& key) {
  const size_t n = std::strlen(row);
  // For "PRINTVIB*" n is 9, so the first 8 letters are compared: "printvibs" matches, while
  // "PRINTVI" is too short.
  if (n && row[n - 1] == '*') return key.size() >= n - 1 && strncasecmp(row, key.c_str(), n - 1) == 0;
  return strcasecmp(row, key.c_str()) == 0;
}

}  // namespace

int IsProp(const char* word) {
  if (!word) return 0;
  if (strncasecmp(word, "PROP:", 5) == 0) return 1;
  const std::string key = keyOf(word);
  if (key.empty()) return 0;
  for (int i = 0; i < 84; ++i)
    if (matches(kPropOnly[i], key)) return 1;
  return 0;
}

int IsWordGraph(const char* word) {
  if (!word) return 0;
  if (strncasecmp(word, "GRAPH:", 6) == 0) return 1;
  // Takes any one character between "GRAPH" and the colon, as in "GRAPH1:". The length test keeps
  // word[6] inside the string.
  if (strncasecmp(word, "GRAPH", 5) == 0 && std::strlen(word) >= 7 && word[6] == ':') return 1;
  const std::string key = keyOf(word);
  for (const char* row : kGraphOnly)
    if (strcasecmp(row, key.c_str()) == 0) return 1;
  return 0;
}

// The returned text is static, so the caller must not free it.
const char* ListProp(int i) { return i >= 0 && i <= 84 ? kPropOnly[i] : nullptr; }

}  // namespace qv::inline model
