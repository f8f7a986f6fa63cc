// Conformer keywords: options of the job, with the words the program consumes blanked out of the
// keyword text so that sub-runs see only what is theirs; rotor counts and the method choice.
#include "conf_job.h"

#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "conf_stereo.h"
#include "qv/common/messages.h"
#include "qv/keywords/method_family.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::keywords::IsWordMethod;
using qv::text::nextKeyToken;
using qv::text::tokcmp;

namespace qv::conformers {
namespace {

constexpr double kNoWindow = 9.999e100;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool match(const char* pattern, const std::string& word) { return tokcmp(pattern, word.c_str()) == 1; }

std::string badValue(const std::string& word) {
  jobPrintf(" Bad value for '%s'\n", word.c_str());
  return "Bad value for '" + word + "'";
}

bool startsWithDigit(const std::string& v) {
  return !v.empty() && std::isdigit(static_cast<unsigned char>(v[0]));
}

bool sameNoCase(const std::string& text, std::size_t at, const std::string& word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(text[at + k])) !=
        std::toupper(static_cast<unsigned char>(word[k])))
      return false;
  return true;
}

// Where the token stands in the text as a whole word (case ignored), or npos.
std::size_t findWord(const std::string& text, const std::string& token) {
  for (std::size_t at = 0; at + token.size() <= text.size(); ++at) {
    if (!sameNoCase(text, at, token)) continue;
    if ((at == 0 || isBlank(text[at - 1])) &&
        (at + token.size() == text.size() || isBlank(text[at + token.size()])))
      return at;
  }
  return std::string::npos;
}

}  // namespace

void parseDefUnits(ConfJob& job, const std::vector<std::string>& lines) {
  char token[164], value[164];
  for (const std::string& line : lines) {
    const char* p = line.c_str();
    while ((p = nextKeyToken(p, token, value, sizeof token)) != nullptr) {
      if (!match("DEFUNITS=*", token)) continue;
      const std::string v = value;
      job.energyUnits = 0;
      if (sameNoCase(v, 0, "KCAL"))
        job.energyUnits = 0;
      else if (sameNoCase(v, 0, "AU") || sameNoCase(v, 0, "HART"))
        job.energyUnits = 2;
      else if (sameNoCase(v, 0, "KJ"))
        job.energyUnits = 1;
    }
  }
}

void removeKeyword(std::string& line, const std::string& word) {
  const std::size_t n = word.size();
  if (n == 0) return;
  for (std::size_t i = 0; i + n <= line.size(); ++i) {
    if (!sameNoCase(line, i, word)) continue;
    if (i + n < line.size() && !isBlank(line[i + n])) continue;  // SAVEFILES is not SAVEFILES=2
    std::size_t start = i;
    if (i > 0 && !isBlank(line[i - 1])) {
      // Only a CONF: or PROP:CONF: prefix may stand before the word; it belongs to the token.
      std::size_t tokenStart = i;
      while (tokenStart > 0 && !isBlank(line[tokenStart - 1])) --tokenStart;
      const std::string prefix = line.substr(tokenStart, i - tokenStart);
      if (prefix != "CONF:" && prefix != "PROP:CONF:") continue;
      start = tokenStart;
    }
    for (std::size_t k = start; k < line.size() && !isBlank(line[k]); ++k) line[k] = ' ';
    return;
  }
}

void removeKeywords(ConfJob& job, const std::vector<std::string>& words) {
  for (const std::string& w : words) removeKeyword(job.keywordText, w);
}

void addKeywords(ConfJob& job, const std::vector<std::string>& words) {
  std::string& line = job.keywordText;
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  for (const std::string& w : words) {
    line += ' ';
    line += w;
  }
}

bool safeNamePrefix(const std::string& prefix) {
  if (prefix.empty() || prefix == "." || prefix == "..") return false;
  for (char c : prefix)
    if (c == '/' || c == '\0') return false;
  return prefix.find("..") == std::string::npos;
}

namespace {

// One word of the keyword text, as the word table's handlers see it, and what the parse keeps
// across words.
struct WordUse {
  ConfJob& job;
  std::string& text;            // the text handed on to sub-runs
  const std::string& original;  // the text as given
  std::string raw{};            // the token as written, with a PROP:CONF: prefix
  std::string token{};          // without it
  std::string value{};
  double real = 0;
  int integer = 0;
  bool blank = true;  // the word is the program's alone: blank it out of `text`
  bool noMechPreopt = false;
  bool sopt = false;
  std::string refusal{};  // set by a handler that refuses its word
};

// A handler's refusal: the message is printed, and the reason ends the job.
bool refuse(WordUse& w, const std::string& word) {
  w.refusal = badValue(word);
  return false;
}

// A handler returns false after the message of a bad value.
using WordHandler = bool (*)(WordUse&);

struct ConfWord {
  const char* pattern;
  WordHandler apply;
};

bool hasValue(const WordUse& w) { return w.token.find('=') != std::string::npos; }

// A real value: "nan" and "inf" read as numbers, and no window, temperature or tolerance
// can be either.
bool finiteReal(WordUse& w, double& field) {
  if (!std::isfinite(w.real)) return refuse(w, w.token);
  field = w.real;
  return true;
}

// Sub-runs see the single-structure task word in its place.
bool slConfAnal(WordUse& w) {
  ConfJob& job = w.job;
  job.sparse = 10000;
  job.pruneTol = 0.075;
  job.window = kNoWindow;
  job.optionBits |= kBitKeepAll | kBitNewSys;
  job.saveInPropArc = 2;
  job.equilibrium = 1;
  job.pruneMethod = 11;
  job.method = 1;
  job.distanceMeasure = 15;
  job.maxConfs = 99999;
  if (const std::size_t at = findWord(w.text, w.raw); at != std::string::npos) w.text.replace(at, 2, " S");
  w.blank = false;
  return true;
}

bool dynCon(WordUse& w) {
  ConfJob& job = w.job;
  job.method = 3;
  if (w.token[0] == 'S') job.equilibrium = 1;
  job.namePrefix = "P";
  job.profileMethod = 2;
  if (hasValue(w)) {
    if (match("SEQ|SEQ*", w.value))
      job.profileMethod = 0;
    else if (match("GRID", w.value))
      job.profileMethod = 1;
    else if (match("TOGETHER", w.value))
      job.profileMethod = 2;
    else if (match("XXX", w.value))
      job.profileMethod = 3;
  }
  return true;
}

// The force-field test: single points on a small grid around the geometry.
bool forceFieldTest(WordUse& w) {
  w.job.method = 4;
  w.job.profileMethod = 1;
  w.job.equilibrium = 1;
  w.job.noOpt = 1;
  w.sopt = true;
  return true;
}

bool printLevel(WordUse& w) {
  const std::string& value = w.value;
  const int integer = w.integer;
  if (match("NORMAL", value))
    w.job.printLevel = 1;
  else if (match("VERBOSE", value))
    w.job.printLevel = 2;
  else if (match("DEBUG", value))
    w.job.printLevel = 4;
  else if (startsWithDigit(value) && integer <= 9 && value.find_first_not_of("0123456789") == std::string::npos)
    w.job.printLevel = integer;
  else  // the levels the program and its mechanics runs know: 0 to 9, or a name
    return refuse(w, w.token);
  // Sub-runs print one level lower: the value's first character becomes their level.
  char sub = 0;
  if (match("NORMAL|VERBOSE", value) || (startsWithDigit(value) && integer < 3))
    sub = '1';
  else if (match("DEBUG", value))
    sub = '2';
  else if (startsWithDigit(value) && integer <= 9)
    sub = static_cast<char>('0' + integer - 2);
  if (sub) {
    const std::size_t at = findWord(w.text, w.raw);
    const std::size_t eq = at == std::string::npos ? at : w.text.find('=', at);
    if (eq != std::string::npos && eq + 1 < w.text.size()) w.text[eq + 1] = sub;
  }
  w.blank = false;
  return true;
}

bool searchMethod(WordUse& w) {
  ConfJob& job = w.job;
  const std::string& value = w.value;
  if (match("MONTE|MONTE*|MC", value))
    job.method = 2;
  else if (match("SYST|SYST*", value))
    job.method = 1;
  else if (match("THOR|THOR*", value)) {
    job.window = kNoWindow;
    job.method = 1;
    job.optionBits |= kBitThor | kBitKeepAll;
  } else if (match("SPARS|SPARS*", value)) {
    job.sparse = 1000;
    job.method = 1;
  } else if (match("REREAD", value)) {
    job.method = 5;
  } else {
    // A search of another kind than the one asked for answers nothing: refused.
    jobPrintf(" Unknown conformational method '%s'.\n", value.c_str());
    w.refusal = "Unknown conformational method '" + value + "'";
    return false;
  }
  return true;
}

bool maxConfs(WordUse& w) {
  // A list that keeps no conformer, or a count that is no number, is a mistake of the deck.
  if (w.integer < 1 || w.value.find_first_not_of("0123456789") != std::string::npos) return refuse(w, w.token);
  w.job.optionBits |= kBitMaxConfs;
  w.job.maxConfs = w.integer;
  return true;
}

bool confsExamined(WordUse& w) {
  if (w.integer > 0) {
    if (w.job.optionBits & kBitNewSys)
      w.job.sparse = w.integer;
    else {
      w.job.maxIter = w.integer;
      w.job.optionBits |= kBitMaxIter;
    }
  }
  return true;
}

bool keepAll(WordUse& w) {
  w.job.window = kNoWindow;
  w.job.optionBits |= kBitKeepAll;
  w.job.maxConfs = 99999;
  w.job.pruneMethod = 0;
  return true;
}

// The solvated force field: energies carry a solvation part, and the text passes plain MMFF on
// to the mechanics code.
bool mmffAq(WordUse& w) {
  w.job.optionBits |= kBitPostSolvent;
  if (w.job.methodWord.empty()) w.job.methodWord = w.token;
  std::string& text = w.text;
  if (const std::size_t at = findWord(text, w.raw); at != std::string::npos) {
    std::size_t end = at;
    while (end < text.size() && !isBlank(text[end])) ++end;
    if (end - at >= 2 && sameNoCase(text, end - 2, "AQ")) text[end - 2] = text[end - 1] = ' ';
  }
  w.blank = false;
  return true;
}

bool freqPosition(WordUse& w) {
  const std::size_t at = w.original.find("FREQ");
  w.job.freqPosition = at != std::string::npos && at > 1 ? static_cast<int>(at) : 1;
  return true;
}

// Sub-job directories are named from the prefix: it must stay one name inside the job.
bool namePrefix(WordUse& w) {
  if (!safeNamePrefix(w.value)) return refuse(w, "NAMEPREF");
  w.job.namePrefix = w.value;
  return true;
}

// A word alone sets `bare`; with a value the value must be a number.
bool numberOr(WordUse& w, int& field, int bare) {
  if (!hasValue(w))
    field = bare;
  else if (!startsWithDigit(w.value))
    return refuse(w, w.token);
  else
    field = w.integer;
  return true;
}

bool repruneConfs(WordUse& w) {
  ConfJob& job = w.job;
  if (!hasValue(w)) {
    job.pruneMethod = 0;
  } else {
    if (!startsWithDigit(w.value)) return refuse(w, w.token);
    int method = 0, measure = 0;
    double tolerance = 0;
    const int got = std::sscanf(w.value.c_str(), "%d,%d,%lf", &method, &measure, &tolerance);
    if (got >= 3 && !std::isfinite(tolerance)) return refuse(w, w.token);
    job.pruneMethod = method;
    if (got >= 2) job.distanceMeasure = measure;
    if (got >= 3) job.pruneTol = tolerance;
  }
  job.method = 5;
  job.optionBits = (job.optionBits & ~kBitKeepAll) | kBitReprune;
  return true;
}

bool selectionRule(WordUse& w) {
  ConfJob& job = w.job;
  const std::string& value = w.value;
  if (!hasValue(w))
    job.selectionRule = 1;
  else if (w.integer != 0)
    job.selectionRule = w.integer;
  else if (value.compare(0, 4, "NORM") == 0)
    job.selectionRule = 3;
  else if (value.compare(0, 4, "TRIM") == 0)
    job.selectionRule = 4;
  else if (value.compare(0, 4, "THOR") == 0)
    job.selectionRule = 5;
  else
    return refuse(w, w.token);
  return true;
}

// Sets option bits; the word stays in the text for sub-runs when `keep`.
template <unsigned bits, bool keep>
bool setBits(WordUse& w) {
  w.job.optionBits |= bits;
  if (keep) w.blank = false;
  return true;
}

// The words in matching order: the first pattern that matches decides. A word no pattern
// matches stays in the text.
const ConfWord kConfWords[] = {
    {"CONFANAL",
     [](WordUse& w) {
       w.job.namePrefix = "C";
       w.blank = false;
       return true;
     }},
    {"SCONFANAL",
     [](WordUse& w) {
       w.job.window = 5.0;
       w.job.equilibrium = 1;
       w.blank = false;
       return true;
     }},
    {"SLCONFANAL", slConfAnal},
    {"DYNCON|DYNCON2|DYNCON2=*|DYNCON=*|DYNCONMETHOD=*|SDYNCON|SDYNCON2", dynCon},
    {"CHECKINTERNALHESS|FFTEST", forceFieldTest},
    {"3DPLOT",
     [](WordUse& w) {
       w.job.profileMethod = 1;
       w.blank = false;
       return true;
     }},
    {"KEEPSYM|KEEPSYM*", setBits<kBitKeepSym, false>},
    {"NEWSYS|NEWSYS*",
     [](WordUse& w) {
       w.job.method = 1;
       w.job.optionBits |= kBitNewSys;
       return true;
     }},
    {"OLDSYS|OLDSYS*",
     [](WordUse& w) {
       w.job.method = 1;
       w.job.optionBits &= ~kBitNewSys;
       return true;
     }},
    {"NORIGI|NORIGI*", setBits<kBitNoRigid, false>},
    {"NOOPT",
     [](WordUse& w) {
       w.job.noOpt = 1;
       return true;
     }},
    {"SOPT",
     [](WordUse& w) {
       w.blank = false;
       return true;
     }},
    {"PRINTLEV=*", printLevel},
    {"KEEPVERB|KEEPVERB*", setBits<kBitKeepVerbose, true>},
    {"SAVETEMP=*",
     [](WordUse& w) {
       w.job.saveTemp = w.integer;
       return true;
     }},
    {"SEARCHMETHOD=*|CMETHOD=*|METHOD=*", searchMethod},
    {"SPARSE=*",
     [](WordUse& w) {
       w.job.method = 1;
       return finiteReal(w, w.job.sparse);
     }},
    {"MAXCONFS=*|MAXCONF=*|CONFSKEPT=*", maxConfs},
    {"CONFSEXAMINED=*", confsExamined},
    {"MAXITR=*|MAXITER=*|MAXITERS=*|MAXITRS=*",
     [](WordUse& w) {
       w.job.optionBits |= kBitMaxIter;
       w.job.maxIter = w.integer;
       return true;
     }},
    {"WINDOW=*|MAXENERGY=*",
     [](WordUse& w) {
       w.job.optionBits |= kBitWindow;
       return finiteReal(w, w.job.window);
     }},
    {"KEEPALL", keepAll},
    {"STARTTEMP=*|STARTTEMPERATURE=*|STARTEMP=*",
     [](WordUse& w) {
       w.job.optionBits |= kBitStartTemp;
       return finiteReal(w, w.job.startTemp);
     }},
    {"CONFSEED=*",
     [](WordUse& w) {
       w.job.seed = std::atoll(w.value.c_str());
       return true;
     }},
    {"CONSTRAIN", setBits<kBitConstrain, true>},
    {"PARTIAL|USEFROZ*", setBits<kBitFrozen, true>},
    {"NOSYMTRY", setBits<kBitNoSymmetry, true>},
    {"POSTSOLV*", setBits<kBitPostSolvent, true>},
    {"MMFFAQ", mmffAq},
    {"IGNORE_WAR|IGNORE_WAR*", setBits<kBitIgnoreWarn, true>},
    {"FREQ", freqPosition},
    {"SKIPPROP|SKIPPROP*", setBits<kBitSkipProp, false>},
    {"NOMECHPREOPT",
     [](WordUse& w) {
       w.noMechPreopt = true;
       return true;
     }},
    {"FINDBOA|FINDBOA*",
     [](WordUse& w) {
       w.job.optionBits |= kBitFindBoa;
       if (!(w.job.optionBits & kBitWindow)) w.job.window *= 1.5;
       return true;
     }},
    {"SKIPBOA|SKIPBOA*",
     [](WordUse& w) {
       w.job.optionBits &= ~kBitFindBoa;
       return true;
     }},
    {"IGNORENOE|IGNORENOES", setBits<kBitIgnoreNoe, false>},
    {"PASSNOE|PASSNOES", setBits<kBitPassNoe, false>},
    {"SAVEFILES|SAVEFILES=*",
     [](WordUse& w) {
       w.blank = !hasValue(w) || w.integer < 2;
       return true;
     }},
    {"REPLACE", [](WordUse&) { return true; }},
    {"NOEBIAS=*", [](WordUse& w) { return finiteReal(w, w.job.noeBias); }},
    {"IGNORE_USERSEL*|IGNOREUSERSEL*", setBits<kBitIgnoreUserSel, false>},
    {"USEPHAR|USEPHAR*",
     [](WordUse& w) {
       w.job.optionBits |= kBitUsePharm;
       w.job.pharmacophore = 1;
       return true;
     }},
    {"NAMEPREF|NAMEPREF*", namePrefix},
    {"SAVEINPROPARC|SAVEINPROPARC=*", [](WordUse& w) { return numberOr(w, w.job.saveInPropArc, 2); }},
    {"DRYRUN|EXECUTE=SINGLEC*",
     [](WordUse& w) {
       w.job.optionBits |= kBitDryRun;
       w.job.noOpt = 1;
       return true;
     }},
    {"PRUNEMETHOD|PRUNEMETHOD=*", [](WordUse& w) { return numberOr(w, w.job.pruneMethod, 0); }},
    {"REPRUNECONFS|REPRUNECONFS=*", repruneConfs},
    {"DISTANCEMEASURE|DISTANCEMEASURE=*", [](WordUse& w) { return numberOr(w, w.job.distanceMeasure, 0); }},
    {"PRUNETOL=*|PUNETOLERANCE=*", [](WordUse& w) { return finiteReal(w, w.job.pruneTol); }},
    {"CONF_SELECTION_RULE|CONF_SELECTION_RULE=*|CONFSELECTIONRULE|CONFSELECTIONRULE=*", selectionRule},
};

// A word of no pattern is handed on; the first that names a method is the job's method.
void otherWord(WordUse& w) {
  w.blank = false;
  if (w.job.methodWord.empty() && IsWordMethod(w.token.c_str()) != 0) w.job.methodWord = w.token;
}

}  // namespace

int parseConfKeywords(ConfJob& job, std::string& text) {
  const std::string original = text;
  const char* p = original.c_str();
  char tokenBuf[164], valueBuf[164];
  WordUse w{.job = job, .text = text, .original = original};
  while ((p = nextKeyToken(p, tokenBuf, valueBuf, sizeof tokenBuf)) != nullptr) {
    w.token = tokenBuf;
    w.value = valueBuf;
    if (!w.token.empty() && w.token[0] == '#') {
      if (w.token.size() == 1 || w.token[1] == '#') break;
      continue;
    }
    w.raw = w.token;
    if (w.token.rfind("PROP:CONF:", 0) == 0) w.token = w.token.substr(10);
    w.blank = true;
    w.real = std::atof(w.value.c_str());
    w.integer = std::atoi(w.value.c_str());
    const ConfWord* word = nullptr;
    for (const ConfWord& c : kConfWords)
      if (match(c.pattern, w.token)) {
        word = &c;
        break;
      }
    if (!word) {
      otherWord(w);
    } else if (!word->apply(w)) {
      job.refusal = w.refusal;
      return 1;
    }
    if (w.blank) removeKeyword(text, w.raw);
  }
  if (w.sopt) {
    removeKeyword(text, "OPT");
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    text += " SOPT";
  }
  // Force fields run inside the program; any other method in back-end sub-jobs, after a
  // mechanics pre-optimisation unless NOMECHPREOPT.
  const bool mechanics = job.methodWord.empty() || (IsWordMethod(job.methodWord.c_str()) == 1 &&
                                                    !match("MM4EXT0|MM4INT0|MM2", job.methodWord));
  job.subJobMode = mechanics ? 0 : (w.noMechPreopt ? -1 : 1);
  return 0;
}

namespace {
void foldSums(const ConfJob& job, double& sum, double& product) {
  sum = 0;
  product = 1;
  for (int r : job.rotors) {
    sum += job.bonds[r].folds;
    product *= job.bonds[r].folds;
  }
  for (int f : job.flips) {
    const ConfRingFlip& flip = job.ringEntries[f];
    const double weight = flip.paired >= 0 ? 2 : flip.folds;
    sum += weight;
    product *= weight;
  }
  // Both sides of an invertible nitrogen, as a two-state rotor.
  for (std::size_t i = invertibleNitrogens(job).size(); i > 0; --i) {
    sum += 2;
    product *= 2;
  }
}
}  // namespace

int chooseSearchMethod(const ConfJob& job) {
  double s = 0, p = 1;
  foldSums(job, s, p);
  const double limit = s > 3162 ? 1e7 : s * s;
  return p <= limit ? 1 : 2;
}

double expectedConformerCount(const ConfJob& job, int method) {
  double s = 0, p = 1;
  foldSums(job, s, p);
  if (method == 1) return p;
  return s > 3162 ? 1e7 : s * s;
}

}  // namespace qv::conformers
