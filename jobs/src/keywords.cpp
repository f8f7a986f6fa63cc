/*
 * Classifies the leading word of a keyword text as a task, a step before the task or a method with
 * certain abilities. The task and prestep tests compare that word with fixed names, while the
 * method tests build on the family numbers from IsMethod3 and IsWordMethod. The IsWord forms are
 * the same lookups without the text output.
 */
#include "qv/jobs/keywords.h"

#include <cctype>
#include <cstring>

#include "qv/text/text_helpers.h"

using qv::keywords::IsMethod3;
using qv::keywords::IsWordMethod;

namespace qv::jobs {

namespace {

constexpr size_t kMethodWord = 45;
// Longer words are cut at this length. The task and prestep names are far shorter, so a cut word
// cannot match one.
constexpr size_t kTaskWord = 47;

void setOut(std::string* out, const std::string& v) {
  if (out) *out = v;
}

const char* skipSpace(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The upper-cased word at p, ended by "=", white space, the end, any character of stops, or max.
std::string takeWord(const char*& p, size_t max, const char* stops = "") {
  // p is left on the character that ended the word, which is how IsPrestep finds the "=" after it.
  std::string w;
  while (*p && *p != '=' && !std::isspace(static_cast<unsigned char>(*p)) &&
         !std::strchr(stops, *p) && w.size() < max)
    w += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
  return w;
}

// The first word, upper-cased, as the density and localisation tests read it.
std::string firstWord(const char* text) {
  const char* p = skipSpace(text);
  return takeWord(p, kMethodWord);
}

}  // namespace

int IsMethod(const char* text, std::string* description) {
  return IsMethod3(text, description, nullptr, nullptr);
}

int IsMethodLocalizable(int mode, const char* text) {
  return text && mode == 0 && firstWord(text) == "MP2" ? 1 : 0;
}

// Returns 0, 1 or 2. For family 5, "mp2" gives 1 in mode 0 and 0 in other modes, while a family 5
// word that is not listed gives 2 in every mode. Families without a case give 0.
int IsDensityBad(int mode, const char* text) {
  if (!text) return 0;
  const int family = IsMethod3(text, nullptr, nullptr, nullptr);
  const std::string w = firstWord(text);
  auto byMode = [&](std::initializer_list<const char*> good) {
    for (const char* g : good)
      if (w == g) return mode == 0 ? 1 : 0;
    return 2;
  };
  switch (family) {
    case 5: return byMode({"MP2", "RIMP2", "RI-MP2"});
    case 6: return byMode({"VOD", "VQCCD", "OD", "QCCD"});
    case 7:
    case 8: return 2;
    case 51: return byMode({"CIS"});
    default: return 0;
  }
}

int IsNMRAvailable(const char* text) {
  const int f = IsWordMethod(text);
  return f == 3 || f == 4 ? 1 : 0;
}

int IsUVAvailable(const char* text) { return IsNMRAvailable(text); }

int IsTask(const char* text, std::string* description) {
  static const struct {
    const char* word;
    int code;
    const char* description;
  } kTasks[] = {
      {"SOPT", 1, "Single Point Energy"},       {"OPT", 2, "Equilibrium Geometry"},
      {"TSOPT", 3, "Transition State Geometry"}, {"SCONFANAL", 4, "Equilibrium Conformer"},
      {"SLCONFANAL", 4, "Build Conformer Library"}, {"CONFANAL", 5, "Conformer Distribution"},
      {"DYNCON", 6, "Energy Profile"},           {"SDYNCON", 7, "Extremum"},
      {"ALIGN", 8, "Align"},                     {"DYNAMICS", 9, "Dynamics Simulation"},
  };
  // Cleared before the lookup, so an unknown word or null text does not leave an earlier
  // description behind.
  setOut(description, "");
  if (!text) return 0;
  const char* p = skipSpace(text);
  const std::string w = takeWord(p, kTaskWord);
  for (const auto& t : kTasks) {
    // Whole words are compared, so "SOPT" is not taken for "OPT" and the table's order does not
    // matter. SCONFANAL and SLCONFANAL share code 4; only the description tells them apart.
    if (w == t.word) {
      setOut(description, t.description);
      return t.code;
    }
  }
  return 0;
}

int IsWordTask(const char* text) { return IsTask(text, nullptr); }

int IsOpt(const char* text) {
  const int t = IsWordTask(text);
  return t == 2 || t == 3 ? 1 : 0;
}

// "findts=abc" gives 3 and output "abc": the name matches in any case, and the value keeps its own
// and runs to the next white space.
int IsPrestep(const char* text, std::string* output) {
  setOut(output, "");
  if (!text) return 0;
  const char* p = skipSpace(text);
  const std::string w = takeWord(p, kTaskWord);
  std::string value;
  // The "=" must touch the word: "PREOPT =x" has no value and gives 0.
  if (*p == '=')
    for (const char* q = p + 1; *q && !std::isspace(static_cast<unsigned char>(*q)); ++q) value += *q;
  if (value.empty()) return 0;
  if (w == "PREOPT") {
    setOut(output, value);
    return 1;
  }
  if (w == "FINDBEST") {
    // The comparison is case-sensitive, so "MMFF" becomes "MMFF Conformer" but "mmff" passes
    // through as written.
    setOut(output, value == "MMFF"                         ? "MMFF Conformer"
                   : value == "MMFFAQ" || value == "MMFFaq" ? "MMFFaq Conformer"
                                                            : value);
    return 2;
  }
  if (w == "FINDTS") {
    setOut(output, value);
    return 3;
  }
  return 0;
}

int IsWordPrestep(const char* text) { return IsPrestep(text, nullptr); }

}  // namespace qv::jobs
