// The property keywords: collecting them from the property lines and applying their registry rows.
#include "qv/property/prop_keywords.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prop_apply.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/property/prop_registry.h"

using qv::common::jobPrintf;
using qv::common::logicalFilePath;

namespace qv::property {

// Text that already starts with a blank keeps its own indent; other non-empty text gets two blanks
// in front. With closing set, an empty line follows the message.
void propwords::framed(const std::string& text, bool closing) {
  jobPrintf("\n%s%s\n%s", text.empty() || text[0] == ' ' ? "" : "  ", text.c_str(), closing ? "\n" : "");
}
// The parsing code here relies on this call not returning: several callers go straight on to use
// the word or value that was just found missing.
void propwords::fail(const std::string& text) {
  framed(text);
  propstop(1);
}

namespace {

using propwords::fail;

// The min keeps the length within the string, so text shorter than n comes back whole.
std::string cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(s.size(), n)); }
bool begins(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Blank-delimited words of a line; a leading "P:" is dropped.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) {
      std::string word = line.substr(i, j - i);
      // The prefix is removed from each word, not just the first of the line, and a word that was
      // nothing but "P:" disappears. The result therefore holds no empty strings, which lets
      // readpropline look at the first character of the next word without a check.
      if (begins(word, "P:")) word.erase(0, 2);
      if (!word.empty()) w.push_back(word);
    }
    i = j;
  }
  return w;
}

// Accepts "PROP:" and the form with one character before the colon, so "PROP:ABC" and "PROP2:ABC"
// both give "ABC". The result may be empty, and readpropline skips such a word.
std::string stripProp(std::string w) {
  if (begins(w, "PROP:")) w.erase(0, 5);
  else if (w.size() >= 6 && begins(w, "PROP") && w[5] == ':') w.erase(0, 6);
  return w;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string logicalPath(const char* name) {
  // The zeroed buffer makes the result an empty string if the lookup writes nothing into it.
  char path[2048] = {};
  std::int32_t length = 0;
  logicalFilePath(name, path, &length, 0, 0);
  return path;
}

const char* propStopReason(std::int32_t status) {
  switch (status) {
    case 0: return "Successful completion";
    case 9: return "Insufficient memory available";
    case 14: return "Stopped on request";
    // The status 1 that fail passes to propstop ends up here, as does any code without its own
    // text.
    default: return "Error Occurred, see output for details";
  }
}

// Accepts the equals sign in four spacings, "A=B", "A= B", "A =B" and "A = B", and gives the same
// pair for each; a word with no equals sign gets an empty value. Entries keep their input order
// and duplicates are not merged. Pairs do not run across lines, because each line is split on its
// own.
std::vector<PropKeyword> readpropline(const std::vector<std::string>& lines) {
  std::vector<PropKeyword> list;
  auto add = [&](const std::string& key, const std::string& value) {
    // The test comes before the push, so 100 entries are accepted and the next one stops the job.
    if (list.size() == 100) {
      jobPrintf("** Too many property options/isotopes specified **\n");
      propstop(1);
    }
    // Key and value are each limited to 30 characters; anything longer is shortened without a
    // message.
    list.push_back({cut(key, 30), cut(value, 30)});
  };
  auto noValue = [](const std::string& key) { fail("***ERROR*** Unable to find value for keyword" + cut(key, 8)); };
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words(line);
    for (std::size_t i = 0; i < w.size(); ++i) {
      const std::string word = stripProp(w[i]);
      if (word.empty()) continue;
      const std::size_t eq = word.find('=');
      if (eq == std::string::npos) {
        if (i + 1 < w.size() && w[i + 1] == "=") {
          if (i + 2 >= w.size()) noValue(word);
          add(word, w[i + 2]);
          // Steps over the sign and the value, so that neither is read as a keyword on the next
          // pass.
          i += 2;
        } else if (i + 1 < w.size() && w[i + 1][0] == '=') {
          add(word, w[i + 1].substr(1));
          i += 1;
        } else {
          add(word, "");
        }
      } else if (eq + 1 == word.size()) {
        if (i + 1 >= w.size()) noValue(word.substr(0, eq));
        add(word.substr(0, eq), w[i + 1]);
        i += 1;
      } else {
        // The split is at the first equals sign, so "A=B=C" gives key "A" and value "B=C".
        add(word.substr(0, eq), word.substr(eq + 1));
      }
    }
  }
  return list;
}

// An empty or blank value takes the integer way and gives 0.0. "12" also goes through getintpar
// and so falls under its eight-character limit, while "123456789.0" is read as a real. "1.5D3" has
// its D turned into E and gives 1500.
double getrealpar(const std::string& value) {
  const std::string head = cut(value, 15);
  // A whole number reads as an integer; a number with a decimal point or an exponent (1E-6, 3E2)
  // as a real: a real keyword must not refuse the exponent form as "no integer".
  std::string t = trimRight(head);
  // Only digits after a sign go the integer way: NAN or INF are not a number, not a bad integer.
  const std::size_t lead = t.find_first_not_of(' ');
  // Index of the first character after leading blanks and one optional sign: 2 for " -5". For a
  // blank string it is the string's length, so the digit search finds nothing wrong.
  const std::size_t digitsFrom = lead == std::string::npos ? t.size() : lead + (t[lead] == '+' || t[lead] == '-');
  const bool integerLike = t.find_first_not_of("0123456789", digitsFrom) == std::string::npos;
  if (head.find_first_of(".EeDd") == std::string::npos && integerLike)
    return static_cast<double>(getintpar(value));
  // Stays null when the text is not plain, which the check below counts as a failed conversion.
  // After strtod it must have reached the end of the text, so "1.5 2" is refused.
  char* end = nullptr;
  for (char& ch : t)
    if (ch == 'D' || ch == 'd') ch = 'E';  // the Fortran exponent letter
  // Digits, signs, the point and the exponent only: strtod would take hexadecimal and NAN too.
  const bool plain = t.find_first_not_of("+-.0123456789Ee ") == std::string::npos;
  const double v = plain ? std::strtod(t.c_str(), &end) : 0.0;
  while (end && *end == ' ') ++end;
  // An exponent past the double range reads as infinity: no stage can use it.
  if (t.empty() || !plain || !end || *end != '\0' || !std::isfinite(v))
    fail("***ERROR*** Error while attempting to convert \"" + head + "\" to a floating point number ");
  return v;
}

std::int32_t getintpar(const std::string& value) {
  std::string t = trimRight(value);
  std::size_t lead = 0;
  while (lead < t.size() && t[lead] == ' ') ++lead;
  t.erase(0, lead);
  if (t.empty()) return 0;
  // The limit counts the sign too. The largest value that passes is 99999999, which fits in 32
  // bits, so the strtol result can be narrowed without overflow.
  if (t.size() > 8) fail("***ERROR*** String \"" + t + "\" is too long for integer conversion");
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  // Starts out false for a lone "+" or "-", which has no digit for the loop to test.
  bool ok = i < t.size();
  for (std::size_t k = i; k < t.size(); ++k) ok = ok && std::isdigit(static_cast<unsigned char>(t[k]));
  if (!ok) fail("***ERROR*** Error while attempting to convert \"" + t + "\" to an integer");
  return static_cast<std::int32_t>(std::strtol(t.c_str(), nullptr, 10));
}

std::vector<std::string> keywordStrings(const std::vector<PropKeyword>& list) {
  std::vector<std::string> out;
  for (const PropKeyword& k : list) {
    std::string s = k.value.empty() ? k.key : k.key + "=" + k.value + (k.key == "WT" ? "~" : "");
    // Cut to 30 because chkproparc stores the keywords as text rows of that width.
    out.push_back(cut(s, 30));
  }
  return out;
}

// Defaults go in first and the registry rows are then applied in list order, so each handler sees
// what earlier keywords left in the settings and targets.
PropSettings propkeywords(const std::vector<PropKeyword>& list, PropKeywordTargets& t) {
  t.isotopes.assign(static_cast<std::size_t>(std::max(t.maxAtoms, 0)), 0);
  PropSettings s;
  // The known atom count decides when it is not negative; otherwise the maximum stands in for it.
  // This is set before the loop so that a keyword can still replace it.
  s.chargeFit.resolution = (t.natoms >= 0 ? t.natoms : t.maxAtoms) > kChargeFitAtomLimit ? -999 : 1;

  for (const PropKeyword& entry : list) {
    std::string key = entry.key;
    const PropWord* word = nullptr;
    // Looks the key up, removes one prefix and tries again. The full key goes first, so a
    // registered word that itself begins with PROP is found before anything is cut off. Each retry
    // shortens the key, and a key with no prefix left ends in fail, so the loop cannot run on.
    for (;;) {
      word = findPropWord(key);
      if (word) break;
      if (begins(key, "CONF:") || begins(key, "#") || begins(key, "GRAPH:")) break;
      if (begins(key, "PROP:")) key.erase(0, 5);
      else if (key.size() >= 6 && begins(key, "PROP") && key[5] == ':') key.erase(0, 6);
      else if (begins(key, "PROP")) key.erase(0, 4);
      else fail("Unrecognizable keyword: " + cut(key, 20));
    }
    // Keys starting with "CONF:", "#" or "GRAPH:" leave the loop without a row and are passed over
    // here, as are registered words that have no handler.
    if (!word || !word->apply) continue;
    PropApply c{s, t, entry.value};
    word->apply(c);
  }
  // Checked after all keywords have been applied, so the order in which the two were given does
  // not matter.
  if (s.chargeFit.polarisation != 0 && s.orbitals.postHf != 0) fail("  ELP and POSTHF keywords cannot be combined");
  return s;
}

}  // namespace qv::property
