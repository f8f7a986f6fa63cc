// Conformer keywords: options of the job, with the words the program consumes blanked out of the
// keyword text so that sub-runs see only what is theirs; rotor counts and the method choice.
#include "conf_job.h"

#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

int badValue(const std::string& word) {
  jobPrintf(" Bad value for '%s'\n", word.c_str());
  return 1;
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

int parseConfKeywords(ConfJob& job, std::string& text) {
  const std::string original = text;
  const char* p = original.c_str();
  char tokenBuf[164], valueBuf[164];
  bool noMechPreopt = false, sopt = false;
  while ((p = nextKeyToken(p, tokenBuf, valueBuf, sizeof tokenBuf)) != nullptr) {
    std::string token = tokenBuf;
    const std::string value = valueBuf;
    if (!token.empty() && token[0] == '#') {
      if (token.size() == 1 || token[1] == '#') break;
      continue;
    }
    const std::string raw = token;
    if (token.rfind("PROP:CONF:", 0) == 0) token = token.substr(10);
    bool blank = true;
    const double real = std::atof(value.c_str());
    const int integer = std::atoi(value.c_str());
    if (match("CONFANAL", token)) {
      job.namePrefix = "C";
      blank = false;
    } else if (match("SCONFANAL", token)) {
      job.window = 5.0;
      job.equilibrium = 1;
      blank = false;
    } else if (match("SLCONFANAL", token)) {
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
      // Sub-runs see the single-structure task word in its place.
      if (const std::size_t at = findWord(text, raw); at != std::string::npos) text.replace(at, 2, " S");
      blank = false;
    } else if (match("DYNCON|DYNCON2|DYNCON2=*|DYNCON=*|DYNCONMETHOD=*|SDYNCON|SDYNCON2", token)) {
      job.method = 3;
      if (token[0] == 'S') job.equilibrium = 1;
      job.namePrefix = "P";
      job.profileMethod = 2;
      if (token.find('=') != std::string::npos) {
        if (match("SEQ|SEQ*", value))
          job.profileMethod = 0;
        else if (match("GRID", value))
          job.profileMethod = 1;
        else if (match("TOGETHER", value))
          job.profileMethod = 2;
        else if (match("XXX", value))
          job.profileMethod = 3;
      }
    } else if (match("CHECKINTERNALHESS|FFTEST", token)) {
      // The force-field test: single points on a small grid around the geometry.
      job.method = 4;
      job.profileMethod = 1;
      job.equilibrium = 1;
      job.noOpt = 1;
      sopt = true;
    } else if (match("3DPLOT", token)) {
      job.profileMethod = 1;
      blank = false;
    } else if (match("KEEPSYM|KEEPSYM*", token)) {
      job.optionBits |= kBitKeepSym;
    } else if (match("NEWSYS|NEWSYS*", token)) {
      job.method = 1;
      job.optionBits |= kBitNewSys;
    } else if (match("OLDSYS|OLDSYS*", token)) {
      job.method = 1;
      job.optionBits &= ~kBitNewSys;
    } else if (match("NORIGI|NORIGI*", token)) {
      job.optionBits |= kBitNoRigid;
    } else if (match("NOOPT", token)) {
      job.noOpt = 1;
    } else if (match("SOPT", token)) {
      blank = false;
    } else if (match("PRINTLEV=*", token)) {
      if (match("NORMAL", value))
        job.printLevel = 1;
      else if (match("VERBOSE", value))
        job.printLevel = 2;
      else if (match("DEBUG", value))
        job.printLevel = 4;
      else
        job.printLevel = integer;
      // Sub-runs print one level lower: the value's first character becomes their level.
      char sub = 0;
      if (match("NORMAL|VERBOSE", value) || (startsWithDigit(value) && integer < 3))
        sub = '1';
      else if (match("DEBUG", value))
        sub = '2';
      else if (startsWithDigit(value) && integer <= 9)
        sub = static_cast<char>('0' + integer - 2);
      if (sub) {
        const std::size_t at = findWord(text, raw);
        const std::size_t eq = at == std::string::npos ? at : text.find('=', at);
        if (eq != std::string::npos && eq + 1 < text.size()) text[eq + 1] = sub;
      }
      blank = false;
    } else if (match("KEEPVERB|KEEPVERB*", token)) {
      job.optionBits |= kBitKeepVerbose;
      blank = false;
    } else if (match("SAVETEMP=*", token)) {
      job.saveTemp = integer;
    } else if (match("SEARCHMETHOD=*|CMETHOD=*|METHOD=*", token)) {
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
      } else if (match("REREAD", value))
        job.method = 5;
      else
        jobPrintf(" Unknown conformational method '%s'.\n", value.c_str());
    } else if (match("SPARSE=*", token)) {
      job.method = 1;
      job.sparse = real;
    } else if (match("MAXCONFS=*|MAXCONF=*|CONFSKEPT=*", token)) {
      if (integer >= 1) {
        job.optionBits |= kBitMaxConfs;
        job.maxConfs = integer;
      } else {
        blank = false;
      }
    } else if (match("CONFSEXAMINED=*", token)) {
      if (integer > 0) {
        if (job.optionBits & kBitNewSys)
          job.sparse = integer;
        else {
          job.maxIter = integer;
          job.optionBits |= kBitMaxIter;
        }
      }
    } else if (match("MAXITR=*|MAXITER=*|MAXITERS=*|MAXITRS=*", token)) {
      job.optionBits |= kBitMaxIter;
      job.maxIter = integer;
    } else if (match("WINDOW=*|MAXENERGY=*", token)) {
      job.window = real;
      job.optionBits |= kBitWindow;
    } else if (match("KEEPALL", token)) {
      job.window = kNoWindow;
      job.optionBits |= kBitKeepAll;
      job.maxConfs = 99999;
      job.pruneMethod = 0;
    } else if (match("STARTTEMP=*|STARTTEMPERATURE=*|STARTEMP=*", token)) {
      job.startTemp = real;
      job.optionBits |= kBitStartTemp;
    } else if (match("CONFSEED=*", token)) {
      job.seed = std::atoll(value.c_str());
    } else if (match("CONSTRAIN", token)) {
      job.optionBits |= kBitConstrain;
      blank = false;
    } else if (match("PARTIAL|USEFROZ*", token)) {
      job.optionBits |= kBitFrozen;
      blank = false;
    } else if (match("NOSYMTRY", token)) {
      job.optionBits |= kBitNoSymmetry;
      blank = false;
    } else if (match("POSTSOLV*", token)) {
      job.optionBits |= kBitPostSolvent;
      blank = false;
    } else if (match("MMFFAQ", token)) {
      // The solvated force field: energies carry a solvation part, and the text passes plain
      // MMFF on to the mechanics code.
      job.optionBits |= kBitPostSolvent;
      if (job.methodWord.empty()) job.methodWord = token;
      if (const std::size_t at = findWord(text, raw); at != std::string::npos) {
        std::size_t end = at;
        while (end < text.size() && !isBlank(text[end])) ++end;
        if (end - at >= 2 && sameNoCase(text, end - 2, "AQ")) text[end - 2] = text[end - 1] = ' ';
      }
      blank = false;
    } else if (match("IGNORE_WAR|IGNORE_WAR*", token)) {
      job.optionBits |= kBitIgnoreWarn;
      blank = false;
    } else if (match("FREQ", token)) {
      const std::size_t at = original.find("FREQ");
      job.freqPosition = at != std::string::npos && at > 1 ? static_cast<int>(at) : 1;
    } else if (match("SKIPPROP|SKIPPROP*", token)) {
      job.optionBits |= kBitSkipProp;
    } else if (match("NOMECHPREOPT", token)) {
      noMechPreopt = true;
    } else if (match("FINDBOA|FINDBOA*", token)) {
      job.optionBits |= kBitFindBoa;
      if (!(job.optionBits & kBitWindow)) job.window *= 1.5;
    } else if (match("SKIPBOA|SKIPBOA*", token)) {
      job.optionBits &= ~kBitFindBoa;
    } else if (match("IGNORENOE|IGNORENOES", token)) {
      job.optionBits |= kBitIgnoreNoe;
    } else if (match("PASSNOE|PASSNOES", token)) {
      job.optionBits |= kBitPassNoe;
    } else if (match("SAVEFILES|SAVEFILES=*", token)) {
      blank = token.find('=') == std::string::npos || integer < 2;
    } else if (match("REPLACE", token)) {
    } else if (match("NOEBIAS=*", token)) {
      job.noeBias = real;
    } else if (match("IGNORE_USERSEL*|IGNOREUSERSEL*", token)) {
      job.optionBits |= kBitIgnoreUserSel;
    } else if (match("USEPHAR|USEPHAR*", token)) {
      job.optionBits |= kBitUsePharm;
      job.pharmacophore = 1;
    } else if (match("NAMEPREF|NAMEPREF*", token)) {
      // Sub-job directories are named from the prefix: it must stay one name inside the job.
      if (!safeNamePrefix(value)) return badValue("NAMEPREF");
      job.namePrefix = value;
    } else if (match("SAVEINPROPARC|SAVEINPROPARC=*", token)) {
      if (token.find('=') == std::string::npos)
        job.saveInPropArc = 2;
      else if (!startsWithDigit(value))
        return badValue(token);
      else
        job.saveInPropArc = integer;
    } else if (match("DRYRUN|EXECUTE=SINGLEC*", token)) {
      job.optionBits |= kBitDryRun;
      job.noOpt = 1;
    } else if (match("PRUNEMETHOD|PRUNEMETHOD=*", token)) {
      if (token.find('=') == std::string::npos)
        job.pruneMethod = 0;
      else if (!startsWithDigit(value))
        return badValue(token);
      else
        job.pruneMethod = integer;
    } else if (match("REPRUNECONFS|REPRUNECONFS=*", token)) {
      if (token.find('=') == std::string::npos) {
        job.pruneMethod = 0;
      } else {
        if (!startsWithDigit(value)) return badValue(token);
        int method = 0, measure = 0;
        double tolerance = 0;
        const int got = std::sscanf(value.c_str(), "%d,%d,%lf", &method, &measure, &tolerance);
        job.pruneMethod = method;
        if (got >= 2) job.distanceMeasure = measure;
        if (got >= 3) job.pruneTol = tolerance;
      }
      job.method = 5;
      job.optionBits = (job.optionBits & ~kBitKeepAll) | kBitReprune;
    } else if (match("DISTANCEMEASURE|DISTANCEMEASURE=*", token)) {
      if (token.find('=') == std::string::npos)
        job.distanceMeasure = 0;
      else if (!startsWithDigit(value))
        return badValue(token);
      else
        job.distanceMeasure = integer;
    } else if (match("PRUNETOL=*|PUNETOLERANCE=*", token)) {
      job.pruneTol = real;
    } else if (match("CONF_SELECTION_RULE|CONF_SELECTION_RULE=*|CONFSELECTIONRULE|CONFSELECTIONRULE=*",
                     token)) {
      if (token.find('=') == std::string::npos)
        job.selectionRule = 1;
      else if (integer != 0)
        job.selectionRule = integer;
      else if (value.compare(0, 4, "NORM") == 0)
        job.selectionRule = 3;
      else if (value.compare(0, 4, "TRIM") == 0)
        job.selectionRule = 4;
      else if (value.compare(0, 4, "THOR") == 0)
        job.selectionRule = 5;
      else
        return badValue(token);
    } else {
      blank = false;
      if (job.methodWord.empty() && IsWordMethod(token.c_str()) != 0) job.methodWord = token;
    }
    if (blank) removeKeyword(text, raw);
  }
  if (sopt) {
    removeKeyword(text, "OPT");
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    text += " SOPT";
  }
  // Force fields run inside the program; any other method in back-end sub-jobs, after a
  // mechanics pre-optimisation unless NOMECHPREOPT.
  const bool mechanics = job.methodWord.empty() || (IsWordMethod(job.methodWord.c_str()) == 1 &&
                                                    !match("MM4EXT0|MM4INT0|MM2", job.methodWord));
  job.subJobMode = mechanics ? 0 : (noMechPreopt ? -1 : 1);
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
