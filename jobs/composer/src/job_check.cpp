// The check of a keyword line before the first step: a job that a later step would refuse for its
// words is refused at once, with that step's own words, instead of after the steps before it.
#include <cctype>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/composer/cmd_list.h"
#include "qv/composer/composer_utils.h"
#include "qv/composer/task_step.h"
#include "qv/io/deck_settings.h"
#include "qv/jobs/keywords.h"
#include "qv/semiemp/semi_words.h"

using qv::io::OptionWord;
using qv::keywords::IsWordMethod;

namespace qv::composer {

namespace {

std::vector<std::string> wordsOf(const std::string& keywords) {
  std::vector<std::string> words;
  std::string w;
  for (char c : keywords + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  if (!words.empty() && words.front() == "C") words.erase(words.begin());
  return words;
}

bool startsWith(const std::string& w, const char* p) { return w.rfind(p, 0) == 0; }

// Words the composer itself takes out of the line, or splits off to steps of other engines.
bool composerWord(const std::string& w) {
  for (const char* p :
       {"SKIP", "EXECUTE=SKIPCAL", "REGENERATE", "USECURRENTARCHIVE", "BINARYDIR=", "QMMM:", "QMMMSOLVENT="})
    if (startsWith(w, p)) return true;
  return w == "UVVIS";
}

}  // namespace

std::string CheckKeywordLine(const std::string& keywords, const int* atomCounts, int multiplicity) {
  std::vector<std::string> words;
  for (std::string w : wordsOf(keywords)) {
    if (startsWith(w, "BE:")) w.erase(0, 3);
    if (!w.empty() && !composerWord(w)) words.push_back(w);
  }
  std::string text = " ";
  for (const std::string& w : words) text += w + " ";

  int groups[4] = {};
  if (atomCounts != nullptr)
    for (int z = 1; z <= 102; ++z) groups[z <= 2 ? 0 : z <= 10 ? 1 : z <= 18 ? 2 : 3] += atomCounts[z];
  TaskStepRequest rq;
  rq.keywords = text;
  rq.allowed = 2;
  rq.atomGroups = atomCounts != nullptr ? groups : nullptr;
  rq.atomCounts = atomCounts;
  rq.openShell = multiplicity >= 2 || FindKeyWord(text, "UHF") != std::string::npos;
  EngineLevel level = EngineLevel::kAll;
  int printLevel = 0;
  const int kind = ComposeTaskStep(rq, level, printLevel).engineKind;
  std::vector<OptionWord> options;
  for (const std::string& w : words) {
    const size_t eq = w.find('=');
    options.push_back({w.substr(0, eq), eq == std::string::npos ? "" : w.substr(eq + 1)});
  }
  if (kind == kEngineSemi) return semiemp::semiWordRefusal(options);
  if (kind != kEngineAb && kind != kEngineKelvo) return "";

  int family = 0;
  for (const std::string& w : words)
    if ((family = IsWordMethod(w.c_str())) != 0) break;
  if (family == 0 || family == 3 || family == 5) {
    bool general = false;
    for (const std::string& w : words)
      general = general || startsWith(w, "XBASIS") || startsWith(w, "ABASIS");
    const std::string basis = BasisWordOf(text);
    const char* method = family == 5 ? "MP2" : "Hartree-Fock";
    if (basis.empty() && !general) return std::string("No basis set given for the ") + method + " job";
    // A name of the built-in families that the library does not know is a misspelling; other
    // families are the outside engine's.
    if (!basis.empty() && IsOwnLibraryBasisWord(basis)) {
      std::string problem = basis::standardBasisProblem(basis, 0, nullptr);
      if (!problem.empty()) return problem;
    }
  }
  if (kind != kEngineAb) return "";
  if (const std::string bad = unrecognizedOptionWord(options); !bad.empty())
    return "Unrecognizable keyword: " + bad;
  return "";
}

std::string CheckJobKeywords(const CmdListParams& params) {
  return CheckKeywordLine(params.currentKeywords, params.atomCounts.data(), params.multiplicity);
}

}  // namespace qv::composer
