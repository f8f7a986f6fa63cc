/*
 * Converts between a NewSetup and the keyword line that describes a calculation, and holds the
 * table of option keywords. ComposeQUORVELKeywordsLine writes the setup's fields as words and
 * appends the option line; XlateQUORVELKeywordsLine takes such a line apart again and puts the
 * words it does not know into the option line. The table is built at compile time from keyword
 * groups and small side lists. ProcessPropOptions looks a word up there and leaves the value to
 * OptionSupplyValue. Text goes into the fixed-size fields through SetSetupText, which keeps them
 * terminated.
 */
#include "qv/calc/setup.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "qv/jobs/keywords.h"
#include "qv/keywords/keyword_words.h"

using qv::jobs::IsMethod;
using qv::keywords::IsBasis;
using qv::keywords::IsProp;
using qv::keywords::IsWordGraph;
using qv::textbuf::AddToQVString;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

namespace qv::calc {

const char* const sTaskString =
    "Energy~Equilibrium Geometry~Transition State Geometry~Equilibrium Conformer~Conformer Distribution~Energy "
    "Profile~";
// Same order as the names in sTaskString, so the entry at one position belongs to the task at that
// position.
const char* const sTranslatedTaskKeywords = "SOPT~OPT~TSOPT~SCONFANAL~CONFANAL~DYNCON~";
const char* const sMajorMethodMenuArray = "Molecular Mechanics~Semi-Empirical~Hartree-Fock~";
const char* const sStateString = "Ground~";
const char* const sChargeWords = "Dianion~Anion~Neutral~Cation~Dication~";
const char* const sMultWords = "Singlet~Doublet~Triplet~Quartet~5~6~7~8~9~10~";
const char* const sMultNums = "1~2~3~4~";

namespace {

// Task names and their keyword texts; the blanks belong to the keywords.
const char* const kTaskXlate[6][2] = {{"Energy", "SOPT "},
                                      {"Equilibrium Geometry", "OPT "},
                                      {"Transition State Geometry", "TSOPT "},
                                      {"Equilibrium Conformer", "SCONFANAL "},
                                      {"Conformer Distribution", " CONFANAL "},
                                      {"Energy Profile", "DYNCON "}};

// Blanks alone separate words, and runs of them produce no empty word, so the double blanks in
// composed lines do no harm.
std::vector<std::string> words(const char* line) {
  std::vector<std::string> out;
  std::string w;
  for (const char* p = line; ; ++p) {
    if (*p == '\0' || *p == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
      if (*p == '\0') break;
    } else {
      w += *p;
    }
  }
  return out;
}

bool wordIs(const std::string& w, const char* name) { return strcasecmp(w.c_str(), name) == 0; }

bool beginsNoCase(const std::string& w, const char* prefix) {
  return strncasecmp(w.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool methodOrBasis(const std::string& w) {
  std::string family;
  return !w.empty() && (IsMethod(w.c_str(), &family) != 0 || IsBasis(w.c_str()) != 0);
}

// The option keywords by group (the group's mask), their defaults, which take a value, which
// of those take text, and the keywords compared on other than their own length.
struct OptionGroup {
  int mask;
  std::initializer_list<const char*> names;
};
// A keyword listed in more than one group, such as NODAMP, TSOPT or ACCEPT, gets a row for each.
// Rows are addressed by index in OptionSupplyValue, so reordering the groups changes those
// numbers.
constexpr OptionGroup kOptionGroups[] = {
    {127, {"NOSYMTRY", "SYMTHRSH", "PRINTLEV", "NOMOVE", "TIDYSYM"}},
    {126, {"SAVEFILES", "RESTART", "PRINTCOORDS", "CONSTRAIN", "MAXCYCLE", "OPTCYCLE", "TOLBOND", "TOLANG", "TOLDIH",
           "TOLE", "TOLG", "SYMTOL", "CONVERGE", "PREOPT", "FINDBEST"}},
    {60, {"UHF", "RHF", "TSOPT", "MP2", "UMP2", "RMP2"}},
    {44, {"DAMP", "NODAMP", "DIIS", "NODIIS"}},
    {60, {"EXCHANGE"}},
    {44, {"ENERGY", "LEVSHIFT", "MODE"}},
    {12, {"NOGDIIS", "NODAMP", "GRADIENT", "GRADSCF", "MIX", "PARTIAL", "MAXSTEP", "EIGMIN", "GUESS", "TSOPT", "FREQ",
          "HESS", "GDIIS", "STEP", "FD", "UNITS", "NOARC", "CHECK", "ACCEPT"}},
    {4, {"INCORE", "DIRECT", "TESTMEMORY", "MEMORY", "EXTRAMEM", "LST", "QST", "READGEOM", "ABEL", "PARALLEL"}},
    {72, {"SAVETEMP"}},
    {8, {"ADDSOLVENT", "SEMIGRAD", "NOPSEUDO", "CRAMER", "GRADUAL", "DFUNCTION", "MMOK", "HHON", "HHOFF", "NOSUFF",
         "NUMERICAL", "ANALYTICAL", "INTENSITY", "POLAR", "CIPRINT", "CISD", "CI", "OCCUPIED", "UNOCCUPIED",
         "WRITEARCH", "DOPROPIN", "ONLYPROPIN"}},
    {32, {"BP", "BADSTEPS", "MESH"}},
    {64, {"MAXCONFS", "MAXITR", "WINDOW", "CMETHOD", "METHOD"}},
    {126, {"OPT"}},
    {4, {"HF"}},
    {2, {"MAXSYMATOMS", "VDW", "VDW2", "TOUCH", "NEAR", "FAR", "LONGVDW", "BUFFER", "AROMOOPSUM", "NO_PROPARC",
         "NOCOORDS", "DUMPINPUT", "FARELECT", "FARELECT2", "KEEPFARELECT", "FARMPM", "TENSOR_MODEL", "FREQ_APPROX",
         "THAW"}},
    {9, {"SOLVENT"}},
    {1, {"PRINTMO", "POSTHF", "NBO", "MULPOP", "POP", "DEORTHOG", "DIPOLE", "BONDORDER", "ELCHARGE", "TEMPERATURE",
         "PRESSURE", "APPROXFREQ", "PRINTNBO", "FSCALE", "QSAR", "MOMENTS", "ELP", "WT", "BTABLE", "NEAREST", "SOLVRAD",
         "PRINTS", "ORBE", "VPTS", "AARCS", "APTS", "PRINTFREQ", "SVD", "SHELL", "WITHIN", "SVDTHRESH", "NOQSAR",
         "NODIPOLE", "NOMULPOP", "NOPOP", "NOFREQ", "THERMO", "LOGP", "PRINTIR", "AVGMASS", "PROPPRINTLEV",
         "PROPPRINT", "ACCEPT", "CHELPGRID", "CHELPXTND", "PRINTEIG", "PRINTXSCF"}},
};
struct OptionDefault {
  const char* keyword;
  const char* value;
};
// An entry here is enough to make its keyword take a value; kValued adds those that take one
// without a default.
constexpr OptionDefault kOptionDefaults[] = {
    {"SYMTHRSH", "1.0E-05"}, {"PRINTLEV", "1"},     {"MAXCYCLE", "200"},     {"OPTCYCLE", "200"},
    {"TOLBOND", "3.0E-03"},  {"TOLANG", "0.05"},    {"TOLDIH", "0.05"},      {"TOLE", "1.0E-03"},
    {"TOLG", "1.0E-04"},     {"SYMTOL", "8.0E-02"}, {"DAMP", "1.0"},         {"DIIS", "5"},
    {"EXCHANGE", "A"},       {"ENERGY", "1.0E-05"}, {"GRADSCF", "SCF"},      {"MAXSTEP", "3.0E-01"},
    {"EIGMIN", "1.0E-05"},   {"GUESS", "HUCKEL"},   {"HESS", "UNIT"},        {"GDIIS", "ALL"},
    {"SEMIGRAD", "5.0E-03"}, {"MESH", "F"},         {"MAXCONFS", "255"},     {"MAXITR", "1000"},
    {"WINDOW", "10"},        {"CMETHOD", "MONTECARLO"}, {"METHOD", "MONTECARLO"}, {"TEMPERATURE", "298"},
    {"PRESSURE", "1"},       {"FSCALE", "1.0"},     {"BTABLE", "B"},         {"NEAREST", "1.2"},
    {"PROPPRINTLEV", "1"},   {"PROPPRINT", "1"}};
constexpr const char* kValued[] = {
    "CONVERGE", "PREOPT", "FINDBEST", "MP2", "UMP2", "RMP2", "LEVSHIFT", "MODE", "STEP", "FD", "UNITS", "MEMORY",
    "EXTRAMEM", "SAVETEMP", "ADDSOLVENT", "CISD", "CI", "OCCUPIED", "UNOCCUPIED", "WRITEARCH", "BADSTEPS",
    "MAXSYMATOMS", "VDW", "VDW2", "TOUCH", "NEAR", "FAR", "LONGVDW", "BUFFER", "AROMOOPSUM", "FARELECT", "FARELECT2",
    "SOLVENT", "WT", "VPTS", "AARCS", "APTS", "SHELL", "WITHIN", "SVDTHRESH", "CHELPGRID", "CHELPXTND"};
constexpr const char* kTextual[] = {"PREOPT", "FINDBEST", "MP2",     "UMP2",   "RMP2",       "EXCHANGE", "GRADSCF",
                                    "GUESS",  "HESS",     "GDIIS",   "STEP",   "UNITS",      "ADDSOLVENT", "CISD",
                                    "CI",     "MESH",     "CMETHOD", "METHOD", "SOLVENT",    "WT",       "BTABLE"};
struct ComparedLength {
  const char* keyword;
  int length;
};
// PRINTFREQ at 6 matches any word that begins with PRINTF. POP at 6 reaches past its three
// letters, so POP alone matches, while "POPULAR" and "POP=1" do not.
constexpr ComparedLength kComparedLengths[] = {
    {"SYMTOL", 4}, {"INTENSITY", 10}, {"WRITEARCH", 8}, {"POP", 6}, {"PRINTFREQ", 6}};

constexpr bool sameKeyword(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }

constexpr std::size_t kOptionRows = [] {
  std::size_t n = 1;  // the closing row
  for (const OptionGroup& g : kOptionGroups) n += g.names.size();
  return n;
}();

// The rows in group order, ended by a row with an empty keyword.
constexpr std::array<OptionRow, kOptionRows> kOptions = [] {
  std::array<OptionRow, kOptionRows> rows{};
  std::size_t k = 0;
  for (const OptionGroup& g : kOptionGroups)
    for (const char* name : g.names) {
      const char* value = nullptr;
      for (const OptionDefault& d : kOptionDefaults)
        if (sameKeyword(d.keyword, name)) value = d.value;
      int compared = static_cast<int>(std::string_view(name).size());
      for (const ComparedLength& l : kComparedLengths)
        if (sameKeyword(l.keyword, name)) compared = l.length;
      bool valued = false, textual = false;
      for (const char* v : kValued) valued = valued || sameKeyword(v, name);
      for (const char* t : kTextual) textual = textual || sameKeyword(t, name);
      // A value counts as numeric unless kTextual lists the keyword: DAMP with default 1.0 gets 1
      // and 1 in the last two columns, GUESS with HUCKEL gets 1 and 0, FREQ gets 0 and 0.
      const bool takes = value != nullptr || valued;
      rows[k++] = {name, value ? value : "", compared, g.mask, takes ? 1 : 0, takes && !textual ? 1 : 0};
    }
  // The empty keyword ends the loop in ProcessPropOptions, and optArrayCount leaves this row out.
  rows[k] = {"", "", 0, 0, 0, 0};
  return rows;
}();

}  // namespace

// Keeps at most n - 1 bytes and fills the rest with zeros, so the field is terminated and holds
// nothing of a longer earlier text. With n of 4, "HELLO" is stored as "HEL".
void SetSetupText(char* field, std::size_t n, const std::string& text) {
  if (n == 0) return;
  const std::size_t k = std::min(text.size(), n - 1);
  std::memcpy(field, text.data(), k);
  std::memset(field + k, 0, n - k);
}

NewSetup DefaultNewSetup() {
  NewSetup s;
  std::memset(&s, 0, sizeof s);
  SetSetupText(s.taskName, "Equilibrium Geometry");
  SetSetupText(s.methodFamily, "Hartree-Fock");
  SetSetupText(s.methodName, "HF");
  SetSetupText(s.basisName, "3-21G");
  SetSetupText(s.stateName, "Ground");
  SetSetupText(s.searchMethodName, "MONTECARLO");
  SetSetupText(s.unusedText, "---");
  s.archiveState = -99;
  s.multiplicity = 1;
  // The cleared value 0 would mean NOSYMTRY when the line is composed.
  s.useSymmetry = 1;
  return s;
}

// Returns 0 or an error code, -50 for a null argument. A null *line is created first, otherwise
// the words are added to what it holds; after a failed append nothing is undone here. The default
// setup gives "OPT HF 3-21G ".
int ComposeQUORVELKeywordsLine(const NewSetup* s, QVStringBuf** line) {
  if (s == nullptr || line == nullptr) return -50;
  std::string w;
  for (const auto& pair : kTaskXlate)
    if (std::strcmp(s->taskName, pair[0]) == 0) {
      w += pair[1];
      break;
    }
  w += std::string(s->methodName) + " ";
  if (s->basisName[0] != '\0') w += std::string(s->basisName) + " ";
  const std::string start = s->startFrom, after = s->preoptAfterConformer;
  // Conformer Distribution ignores the starting geometry. FINDBEST is written for the two
  // conformer starts only, with PREOPT taken from preoptAfterConformer; any other start becomes
  // PREOPT itself, and "Initial" adds no word.
  if (std::strcmp(s->taskName, "Conformer Distribution") != 0 && !start.empty()) {
    if (start == "MMFF Conformer" || start == "MMFFaq Conformer") {
      w += start == "MMFF Conformer" ? "FINDBEST=MMFF " : "FINDBEST=MMFFaq ";
      if (!after.empty()) w += "PREOPT=" + after + " ";
    } else if (start != "Initial") {
      w += "PREOPT=" + start + " ";
    }
  }
  if (std::strcmp(s->stateName, "First Excited") == 0) w += "ESTATE=1 ";
  if (s->wantConstrain) w += "CONSTRAIN ";
  if (s->wantPartial) w += "PARTIAL ";
  if (s->wantConverge && std::strstr(s->optionLine, "CONVERGE") == nullptr) w += "CONVERGE ";
  if (s->useSymmetry == 0) w += "NOSYMTRY ";
  if (s->jobFlags & kJobFreq) w += "FREQ ";
  if (s->wantOnlyEnergy == 1) w += "ONLYENERGY ";
  if (s->wantLocalized == 1) w += "LOCALIZED ";
  if (s->wantStdEcp == 1) w += "STDECP ";
  if (s->wantIrc == 1) w += "IRC ";
  // The cap covers only the words from the setup's fields; the option words are appended
  // afterwards, one by one.
  if (w.size() > 4095) w.resize(4095);
  if (*line == nullptr) {
    if (const int e = NewQVString(line)) return e;
  }
  if (const int e = AddToQVString(line, w.c_str())) return e;
  for (const std::string& word : words(s->optionLine)) {
    if (IsProp(word.c_str()) || IsWordGraph(word.c_str())) continue;
    if (const int e = AddToQVString(line, (" " + word).c_str())) return e;
  }
  return 0;
}

// Matches whole words without regard to case, and a word may carry a value: OPT does not match
// OPTCYCLE, while MAXCYCLE matches MAXCYCLE=50. With remove set, every occurrence goes together
// with its value, in the caller's buffer: "OPT MAXCYCLE=50 FREQ" becomes "OPT FREQ".
int FindOptionKeyword(char* line, const char* word, int remove) {
  if (line == nullptr || word == nullptr || *word == '\0') return 0;
  const size_t n = std::strlen(word);
  int found = 0;
  size_t at = 0;
  while (line[at] != '\0') {
    const bool starts = at == 0 || line[at - 1] == ' ';
    if (starts && strncasecmp(line + at, word, n) == 0 &&
        (line[at + n] == '\0' || line[at + n] == ' ' || line[at + n] == '=')) {
      if (!remove) return 1;
      found = 1;
      size_t end = at + n;
      while (line[end] != '\0' && line[end] != ' ') ++end;
      if (line[end] == ' ') ++end;
      std::memmove(line + at, line + end, std::strlen(line + end) + 1);
      continue;  // the same place now holds the next word
    }
    ++at;
  }
  return found;
}

int IsCalcTaskDescription(const char* word) {
  if (word == nullptr) return 0;
  for (const char* t : {"OPT", "SOPT", "TSOPT", "DYNCON", "CONFANAL", "FINDBEST", "SCONFANAL"})
    if (strcasecmp(word, t) == 0) return 1;
  return 0;
}

// Names are compared with case; null and any family not listed share the result 8.
int translateTheory(const char* family) {
  if (family == nullptr) return 8;
  const std::string f = family;
  if (f == "Molecular Mechanics") return 2;
  if (f == "Hartree-Fock") return 4;
  if (f == "MP2") return 16;
  if (f == "SVWN" || f == "pBP") return 32;
  return 8;
}

// Changes both arguments: the line loses its method and DFUNCTION words, and s is filled in. The
// want flags are only set and useSymmetry is only cleared, so a reused setup keeps what an earlier
// line left there. Without a method word the old method stays too.
void XlateQUORVELKeywordsLine(NewSetup* s, char* line, double* unitsFactor) {
  if (s == nullptr || line == nullptr) return;
  std::string method, family;
  for (const std::string& w : words(line)) {
    std::string f;
    if (IsMethod(w.c_str(), &f) != 0) {
      method = w;
      family = f;
      break;
    }
  }
  if (!method.empty()) {
    SetSetupText(s->methodFamily, family);
    SetSetupText(s->methodName, method);
    FindOptionKeyword(line, method.c_str(), 1);
  }
  FindOptionKeyword(line, "DFUNCTION", 1);
  // Task and basis get their defaults before the words are read, because a task or basis word in
  // the line must win. A family outside the ones tested keeps its old basis.
  SetSetupText(s->taskName, "Energy");
  const std::string fam = s->methodFamily;
  if (fam == "Molecular Mechanics" || fam == "Semi-Empirical") s->basisName[0] = '\0';
  else if (fam == "Hartree-Fock") SetSetupText(s->basisName, "3-21G");
  else if (fam == "Density-Functional" || fam == "Moller Plesset" || fam == "Advanced Correlated" ||
           fam == "Config. Interaction")
    SetSetupText(s->basisName, "6-31G*");

  std::string preopt, findbest, rest;
  bool sawFindbest = false;
  for (const std::string& w : words(line)) {
    if (wordIs(w, "CONSTRAIN")) s->wantConstrain = 1;
    else if (wordIs(w, "DYNCON")) SetSetupText(s->taskName, "Energy Profile");
    else if (wordIs(w, "SOPT")) SetSetupText(s->taskName, "Energy");
    else if (wordIs(w, "OPT")) {
      // DYNCON wins over OPT in either order: an OPT before it is replaced, one after it is
      // ignored.
      if (std::strcmp(s->taskName, "Energy Profile") != 0) SetSetupText(s->taskName, "Equilibrium Geometry");
    } else if (wordIs(w, "TSOPT")) SetSetupText(s->taskName, "Transition State Geometry");
    else if (wordIs(w, "PARTIAL")) s->wantPartial = 1;
    else if (wordIs(w, "CONVERGE")) s->wantConverge = 1;
    else if (wordIs(w, "NOSYMTRY")) s->useSymmetry = 0;
    else if (wordIs(w, "FREQ")) s->jobFlags |= kJobFreq;
    else if (wordIs(w, "CONFANAL")) SetSetupText(s->taskName, "Conformer Distribution");
    else if (wordIs(w, "SCONFANAL")) SetSetupText(s->taskName, "Equilibrium Conformer");
    else if (wordIs(w, "ONLYENERGY")) s->wantOnlyEnergy = 1;
    else if (wordIs(w, "LOCALIZED")) s->wantLocalized = 1;
    else if (wordIs(w, "STDECP")) s->wantStdEcp = 1;
    else if (wordIs(w, "IRC")) s->wantIrc = 1;
    else if (wordIs(w, "ESTATE=1")) SetSetupText(s->stateName, "First Excited");
    else if (IsBasis(w.c_str())) SetSetupText(s->basisName, w);
    else if (beginsNoCase(w, "UNITS=")) {
      // The factor is written only if a UNITS word is present; otherwise the caller's value
      // stands. The word itself is not kept.
      if (unitsFactor) *unitsFactor = wordIs(w, "UNITS=AU") ? 0.529177 : 1.0;
    } else if (beginsNoCase(w, "PREOPT=")) {
      // A value that is neither method nor basis is dropped here rather than passed to the option
      // line.
      if (methodOrBasis(w.substr(7))) preopt = w.substr(7);
    } else if (beginsNoCase(w, "FINDBEST=")) {
      if (methodOrBasis(w.substr(9))) {
        findbest = w.substr(9) + " Conformer";
        sawFindbest = true;
      }
    } else {
      if (!rest.empty()) rest += ' ';
      rest += w;
    }
  }
  // With accepted values, FINDBEST=MMFF and PREOPT=HF give the start "MMFF Conformer" with "HF"
  // after it; PREOPT=HF alone makes HF the start and leaves preoptAfterConformer as it was.
  if (sawFindbest) {
    SetSetupText(s->startFrom, findbest);
    SetSetupText(s->preoptAfterConformer, preopt);
  } else if (!preopt.empty()) {
    SetSetupText(s->startFrom, preopt);
  } else {
    SetSetupText(s->startFrom, "Initial");
  }
  SetSetupText(s->optionLine, rest);
}

const OptionRow* optArray() { return kOptions.data(); }
int optArrayCount() { return static_cast<int>(kOptions.size()) - 1; }

// Returns 1 when word is an option whose mask has the lowest bit set and its value is acceptable,
// and 0 when the line already has exactly this word. The presence test is case-sensitive and
// includes the value, so POP=1 in the line does not hide POP.
int ProcessPropOptions(const char* word, const char* line) {
  if (word == nullptr) return 0;
  if (line != nullptr) {
    const size_t n = std::strlen(word);
    for (const char* p = std::strstr(line, word); n && p; p = std::strstr(p + 1, word))
      if ((p == line || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' ')) return 0;
  }
  const auto& rows = kOptions;
  for (size_t i = 0; rows[i].keyword[0] != '\0'; ++i) {
    // A compared length past the keyword's end takes in its terminator: the word must be exact.
    if ((rows[i].mask & 1) && strncasecmp(rows[i].keyword, word, static_cast<size_t>(rows[i].compared)) == 0) {
      std::string value;
      return OptionSupplyValue(static_cast<int>(i), word, &value);
    }
  }
  return 0;
}

// Only the text after "=" is examined; whether the word belongs to the row is the caller's
// concern. MAXCYCLE and "MAXCYCLE=" both yield the default 200. A null value pointer is allowed
// when just the verdict is wanted.
int OptionSupplyValue(int row, const char* word, std::string* value) {
  if (row < 0 || row >= optArrayCount() || word == nullptr) return 0;
  const OptionRow& r = kOptions[static_cast<size_t>(row)];
  if (!r.takesValue) return 1;
  const char* eq = std::strchr(word, '=');
  std::string v = eq ? std::string(eq + 1) : std::string();
  if (v.empty()) {
    if (value) *value = r.defaultValue;
    return 1;
  }
  // Stored before the check, so it is set even when 0 is returned. The check looks at characters
  // alone: "1.0E-05" passes and "2x0" fails on the x.
  if (value) *value = v;
  if (!r.numeric) return 1;
  for (const char c : v)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr("+-.DEde", c)) return 0;
  return 1;
}

}  // namespace qv::calc
