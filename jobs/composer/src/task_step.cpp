// The task step builder: engine choice, optimisation, print level and pre-steps of one task.
#include "qv/composer/task_step.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/common/memest.h"
#include "qv/common/named_memory.h"
#include "qv/composer/composer_utils.h"
#include "qv/io/deck_words.h"
#include "qv/jobs/keywords.h"
#include "qv/text/text_helpers.h"

using qv::common::readJobMemoryLimit;
using qv::common::WorkMemoryJob;
using qv::keywords::IsWordMethod;
using qv::text::nextKeyToken;

namespace qv::composer {

namespace {

bool has(const std::string& text, const char* pattern) {
  return FindKeyWord(text, pattern) != std::string::npos;
}

// Plain substring test with no word boundary, so it also hits inside longer words. The print level
// and flag tests rely on that, while engine and method words go through has().
bool contains(const std::string& text, const char* piece) {
  return text.find(piece) != std::string::npos;
}

// The word at pos up to the next blank.
std::string wordAt(const std::string& text, size_t pos, size_t max = 4096) {
  size_t end = text.find(' ', pos);
  if (end == std::string::npos) end = text.size();
  return text.substr(pos, std::min(end - pos, max));
}

// The value of KEY= standing as a word ("" when absent).
bool keyValue(const std::string& text, const char* key, std::string& value) {
  const size_t p = FindKeyWord(text, key);
  if (p == std::string::npos) return false;
  // The pattern handed in ends in '=', so its length is exactly what has to be skipped to reach
  // the value: for HESS=AM1 that is 5 characters, leaving AM1.
  value = wordAt(text, p + std::strlen(key));
  return true;
}

// Builds the form that the keyword searches in ComposeTaskStep need. FindKeyWord looks for a blank
// before the word, so the first word needs the added leading blank, and the trailing blank gives
// the last word an end.
std::string upperJoined(const std::string& keywords) {
  std::string k = keywords;
  size_t i = 0;
  while (i < k.size() && k[i] == ' ') ++i;
  // A leading "C " is dropped before the upper-casing, so only a capital C followed by a blank
  // counts.
  if (k.compare(i, 2, "C ") == 0) i += 2;
  std::string t = " ";
  for (; i < k.size(); ++i) t += static_cast<char>(std::toupper(static_cast<unsigned char>(k[i])));
  return t + " ";
}

// The method word of an MP2 task our back end knows (with its R or U prefix and =FC or =FU).
bool isOwnMp2Word(const std::string& token) {
  // Everything from '=' on is cut first, then at most one R or U. RMP2=FC becomes RMP2 and then
  // MP2, which is accepted; LMP2 keeps its L and is refused.
  std::string w = token.substr(0, token.find('='));
  if (w.rfind("R", 0) == 0 || w.rfind("U", 0) == 0) w.erase(0, 1);
  return w == "MP2";
}

// kNone means no step has been classified yet. kAb takes every name classifyPreMethod does not
// list, and there the method's own word is written into the step instead of fixed engine words.
enum class PreEngine { kNone, kMech, kMmx, kSemi, kAb };

// A method name as the Hessian and pre-optimisation steps classify it: engine and variant.
void classifyPreMethod(const std::string& m, PreEngine& engine, int& variant) {
  // Variant 0 is kept only by kAb. ComposeTaskStep relies on this to choose between copying the
  // method name and calling variantWords.
  variant = 0;
  if (m == "MERCK" || m == "MMFF") engine = PreEngine::kMech, variant = 1;
  else if (m == "SYBYL") engine = PreEngine::kMech, variant = 2;
  else if (m == "MM2") engine = PreEngine::kMmx, variant = 1;
  else if (m == "MM3") engine = PreEngine::kMmx, variant = 2;
  else if (m == "MNDO") engine = PreEngine::kSemi, variant = 1;
  else if (m == "AM1" || m == "RM1") engine = PreEngine::kSemi, variant = 2;
  else if (m == "PM3") engine = PreEngine::kSemi, variant = 3;
  else engine = PreEngine::kAb;
}

// Turns an engine and variant pair from classifyPreMethod into deck words. The numbers mean
// something only together with their engine: variant 1 is MMFF94 for kMech but MNDO for kSemi.
// Each piece starts with a blank so that it can be appended directly, and an unknown pair adds
// nothing.
const char* variantWords(PreEngine e, int v) {
  switch (e) {
    case PreEngine::kMech: return v == 1 ? " MMFF94 EXTEND NO_PROPARC NO_NEG_HESS" : v == 2 ? " SYBYL NO_PROPARC" : "";
    case PreEngine::kMmx: return v == 1 ? " SYBYL MM2" : v == 2 ? " SYBYL MM3" : "";
    case PreEngine::kSemi: return v == 1 ? " MNDO DFUNCTION" : v == 2 ? " AM1" : v == 3 ? " PM3 DFUNCTION" : "";
    default: return "";
  }
}

}  // namespace

// A prefix test, so polarised and extended names pass as well: 6-31G* and 6-311G both start with
// 6-31.
bool IsOwnLibraryBasisWord(const std::string& word) {
  for (const char* f : {"STO-3G", "3-21", "6-31"})
    if (word.rfind(f, 0) == 0) return true;
  return false;
}

// Returns the first blank-separated word that names a basis, or "" when there is none. It accepts
// more than the own library holds: STO-6G is returned because of its STO- prefix, and
// OwnAbinitioFit then turns it down.
std::string BasisWordOf(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t e = text.find(' ', i);
    if (e == std::string::npos) e = text.size();
    const std::string w = text.substr(i, e - i);
    i = e;
    // Words with '=' are settings and never count as a basis name. The empty word comes up when
    // only trailing blanks were left.
    if (w.empty() || w.find('=') != std::string::npos) continue;
    if (IsBasis(w.c_str()) != 0 || IsOwnLibraryBasisWord(w) || w.rfind("STO-", 0) == 0) return w;
  }
  return "";
}

// Estimates the memory, in words, of a direct SCF run by building the real basis set for the atoms
// and measuring it. atomCounts is indexed by atomic number from 1 to 102, so it needs at least 103
// entries. Returns -1 when there is nothing to measure: null counts, no atoms, or a basis that
// standardBasisProblem objects to for these elements.
std::int64_t DirectScfWords(const std::string& basis, const int* atomCounts, bool openShell, bool mp2,
                            int runType) {
  if (atomCounts == nullptr) return -1;
  std::vector<std::int32_t> z;
  // The atoms come out grouped by element, not in molecule order. Only the counts are known here.
  for (int k = 1; k <= 102; ++k)
    for (int i = 0; i < atomCounts[k]; ++i) z.push_back(k);
  const auto n = static_cast<std::int32_t>(z.size());
  if (n == 0 || !basis::standardBasisProblem(basis, n, z.data()).empty()) return -1;
  // No built-in shell set has more than 16 shells or 256 primitives on one atom.
  qv::chem::BasisSetBuffer buffer(32 * n + 32, 256 * n + 256);
  const std::int32_t options[2] = {0, 0};
  basis::buildStandardBasis(basis, options, n, z.data(), buffer.get());
  const qv::chem::BasisSet& b = buffer.get();
  // The job holds bare pointers into z and the basis buffer, so both must stay alive and unchanged
  // until estimateWorkMemory has returned.
  WorkMemoryJob job;
  job.inputAtoms = job.natoms = n;
  job.Z = z.data();
  job.nbf = b.nbf;
  job.nshell = b.nshell;
  job.shells = reinterpret_cast<const std::int32_t*>(b.shells.data());
  job.nprim = b.nprim;
  job.symmetry = 1;  // the symmetry blocks of the largest group the back end uses
  job.nops = 8;
  // Only the open-shell flag is known here, not the real multiplicity, so 2 stands for every
  // open-shell case.
  job.multiplicity = openShell ? 2 : 1;
  job.unrestricted = openShell;
  job.mp2Level = mp2 ? 1 : 0;
  job.memoryModel = 1;  // the direct SCF
  job.smallMemory = false;
  // f is 64 bits wide, so the square is formed in 64 bits too. With 3 atoms and 7 basis functions
  // the blocks below add 16 + 7 + 49 + 9 = 81 words to the estimate, and an open shell adds
  // another 7 + 49 = 56 for the second set of orbitals and energies.
  const std::int64_t f = b.nbf, m = f * f;
  // The dispatcher's own blocks beside the estimate: molecule, orbitals and energies.
  std::int64_t words =
      estimateWorkMemory(job, runType) + 4LL * n + 4 + f + m + static_cast<std::int64_t>(n) * n;
  if (openShell) words += f + m;
  // The MP2 step's orbitals and tables beside the work (the SCF's are inside it).
  if (mp2) {
    std::int64_t ncart = 0;
    // shells() counts from 1, hence the loop bounds. ncart sums the functions of each shell by its
    // type and is passed beside f, the basis function count.
    for (std::int32_t s = 1; s <= b.nshell; ++s) ncart += qv::chem::kShellCount[b.shells(s).type];
    words += qv::common::mp2StepWords(ncart, f, b.nprim, b.nshell, openShell);
  }
  return words;
}

// Decides whether the own ab initio back end can take the task. The tests run from cheap to
// costly: words first, then atom count, and last the memory estimate, which builds a basis set.
// The first failing test ends the search and leaves its reason in why.
OwnEngineFit OwnAbinitioFit(const std::string& text, const int* atomCounts, bool openShell,
                            std::int32_t memoryWords) {
  OwnEngineFit fit;
  auto no = [&](std::string why) {
    fit.why = std::move(why);
    return fit;
  };
  // The method: Hartree-Fock (or no method word) or MP2.
  bool mp2 = false;
  {
    const char* p = text.c_str();
    char token[2049], value[2049];
    // Only the first six tokens are searched, and the first one with a method family decides.
    // Family 3 passes, family 5 passes only for the MP2 words of isOwnMp2Word, and any other
    // family is refused. With no method word at all the task goes on as Hartree-Fock.
    for (int i = 0; i < 6; ++i) {
      p = nextKeyToken(p, token, value, sizeof token);
      if (p == nullptr) break;
      const int family = IsWordMethod(token);
      if (family == 0) continue;
      if (family == 5 && isOwnMp2Word(token)) mp2 = true;
      else if (family != 3) return no("method");
      break;
    }
  }
  for (const char* w : {"ROHF", "LOCALIZED", "ESTATE"})
    if (has(text, w)) return no(w);
  const bool opt = has(text, "OPT") || has(text, "TSOPT") || has(text, "OPT=*");
  if (mp2) {
    if (has(text, "FREQ") || has(text, "GRADIENT") || has(text, "GRADIENT=*")) return no("MP2 derivatives");
    // The one MP2 optimisation let through is the numerical one, and only when the text also
    // contains CONSTRAIN.
    const bool numerical = contains(text, " OPT=NUMERICAL") && contains(text, "CONSTRAIN");
    if ((opt || has(text, "TSOPT")) && !numerical) return no("MP2 optimisation");
  }
  // A general basis is read by the back end itself.
  if (has(text, "XBASIS") || has(text, "ABASIS") || has(text, "XBASIS=*") || has(text, "ABASIS=*")) {
    // This accepts the task before the atom limit and the memory estimate, so neither is checked
    // for a general basis. The method and MP2 tests above have already been applied.
    fit.runs = true;
    return fit;
  }
  const std::string basis = BasisWordOf(text);
  if (basis.empty() || !IsOwnLibraryBasisWord(basis)) return no("basis");
  if (atomCounts == nullptr) {
    fit.runs = true;  // nothing to measure: the name alone decides
    return fit;
  }
  // The ab initio back end's deck has no room for more atoms.
  int atoms = 0;
  for (int k = 1; k <= 102; ++k) atoms += atomCounts[k];
  // Tested before DirectScfWords, so no basis set is built for a molecule that would be refused
  // anyway.
  if (atoms > qv::io::kAtomLimit) return no("atoms");
  const bool derivatives = has(text, "FREQ") || has(text, "GRADIENT") || has(text, "GRADIENT=*");
  // Optimisation outranks derivatives: a task with both OPT and FREQ is measured as run type 3.
  const int runType = opt ? 3 : derivatives ? 2 : 1;
  const std::int64_t need = DirectScfWords(basis, atomCounts, openShell, mp2, runType);
  // A negative need is the "cannot measure" answer of DirectScfWords, not a size. It must be
  // caught before the memory comparison, which it would always pass.
  if (need < 0) return no("basis");
  if (need > ComposerJobMemory(memoryWords)) return no("memory");
  fit.runs = true;
  return fit;
}

// A positive request is taken as it stands. Zero or a negative value means none was given, and the
// limit then comes from readJobMemoryLimit.
std::int32_t ComposerJobMemory(std::int32_t words) {
  if (words > 0) return words;
  const std::int32_t none = 0;
  return readJobMemoryLimit(&none);
}

// Returns the position of the word itself, not of the blank before it, or npos. A plain pattern
// must be followed by white space or the end of the text. A trailing '*' is dropped and allows any
// continuation, while a trailing '=' stays part of the pattern and allows any value: HESS= finds
// HESS=AM1, and H:* finds every word starting with H:.
size_t FindKeyWord(const std::string& text, const char* pattern) {
  std::string p = pattern;
  bool prefix = false;
  if (!p.empty() && p.back() == '*') {
    p.pop_back();
    prefix = true;
  } else if (!p.empty() && p.back() == '=') {
    prefix = true;
  }
  const size_t at = text.find(" " + p);
  if (at == std::string::npos) return std::string::npos;
  const size_t after = at + 1 + p.size();
  if (!prefix && after < text.size() && !std::isspace(static_cast<unsigned char>(text[after])))
    return std::string::npos;
  return at + 1;
}

// Works in stages: fix the engine, raise the print level, then compose at most one pre-step. level
// and printLevel are both read and updated, and later stages use the updated values. In the
// result, 2 marks a guess step and 1 a Hessian or pre-optimisation step. Each return after the
// engine choice leaves engineKind and taskType filled in.
TaskStepResult ComposeTaskStep(const TaskStepRequest& rq, EngineLevel& level, int& printLevel) {
  TaskStepResult out;
  const std::string t = upperJoined(rq.keywords);

  // Task kinds that fix the engine: conformer, constraint and alignment tasks.
  int kind = 0;
  bool noGuess = false, noPreStep = false;
  if (has(t, "DYNCON2") || has(t, "DYNCON2=GRID") || has(t, "DYNCON")) kind = kEngineConh;
  else if (has(t, "SDYNCON")) kind = kEngineSconh;
  else if (has(t, "CONFANAL") || has(t, "MCONFANAL")) kind = kEngineConh;
  else if (has(t, "SCONFANAL") || has(t, "SLCONFANAL")) kind = kEngineSconh;
  else if (has(t, "SUBSTRUCT")) kind = kEngineConh;
  else if (has(t, "ALIGN")) kind = kEngineAlign, noPreStep = true;
  // A kind fixed here also skips the engine word and method analysis below, since both require
  // kind to be 0.
  if (kind != 0) noGuess = true;

  bool abInitio = false, dft = false;
  bool choiceSet = false;
  EngineLevel choice = EngineLevel::kAll;
  // A hint and a choice differ. The hint narrows level before the method analysis, whereas the
  // choice picks the engine kind for ab initio tasks and reaches level only after that.
  // SMALLMOLECULE gives just a hint, the correlated methods below just a choice, and engine names
  // such as JAGUAR give both.
  bool levelHintSet = false;
  EngineLevel levelHint = EngineLevel::kAll;
  auto levelAndChoice = [&](EngineLevel e) {
    choiceSet = levelHintSet = true;
    choice = levelHint = e;
  };
  // The one place where level is written. Without mayChangeLevel the caller's level stays,
  // whatever the keywords say.
  auto narrow = [&](EngineLevel e) {
    if (rq.mayChangeLevel && e != level) level = e;
  };
  if (kind == 0) {
    if (has(t, "G92") || has(t, "G94") || has(t, "G98") || has(t, "GAUSSIAN")) {
      levelAndChoice(EngineLevel::kG9x);
    } else if (has(t, "DFT")) {
      dft = true;
      noGuess = true;
    } else if (has(t, "KELVO") || has(t, "BIGMOLECULE") || has(t, "BIGMOLECULE=*") ||
               has(t, "FASTHF=OFF") || has(t, "STDECP")) {
      levelAndChoice(EngineLevel::kKelvo);
    } else if (has(t, "SMALLMOLECULE") || has(t, "SMALLMEMORY") || has(t, "FASTHF=ON") ||
               has(t, "FASTHF") || has(t, "TESTMEMORY") || has(t, "QUORVEL") ||
               has(t, "QUORVEL=*")) {
      levelHintSet = true;
      levelHint = EngineLevel::kOwn;
    } else if (has(t, "PSGVB") || has(t, "JAGUAR")) {
      levelAndChoice(EngineLevel::kPsgvb);
    } else {
      for (const char* w : {"LMP2", "MP3", "MP4", "MP4SDQ", "CCD", "CCD(2)", "CCSD",
                            "CCSD(T)", "CCSD(2)", "QCISD", "QCISD(T)", "OD", "OD(2)", "OD(T)",
                            "VOD", "VOD(2)", "QCCD", "VQCCD", "SVWN", "BP", "LOCAL", "BLYP",
                            "B3LYP", "EDF1", "ESTATE", "CIS", "CIS(D)", "XCIS", "RXCIS", "RPA",
                            "RRPA", "ROHF", "LOCALIZED", "G3", "G3(*", "G3=*", "G2=*", "G2"}) {
        if (has(t, w)) {
          choiceSet = true;
          choice = EngineLevel::kKelvo;
          break;
        }
      }
    }
  }
  // An explicit engine word of the main task narrows the job; the size rule below sees it.
  if (levelHintSet) narrow(levelHint);

  // Method analysis.
  if (kind == 0 && !dft) {
    // The order matters. The H: functional names must be tested before the general H:*, or they
    // would be taken for plain ab initio tasks. Q:* narrows level itself because the hint was
    // already applied above.
    if (has(t, "AM1") || has(t, "PM3") || has(t, "MNDO") || has(t, "RM1")) kind = kEngineSemi;
    else if (has(t, "MM2") || has(t, "MM3")) kind = kEngineMmx;
    else if (has(t, "MERCK") || has(t, "MMF*")) kind = kEngineMech;
    else if (has(t, "SYBYL") || has(t, "XONLY") || has(t, "MM4")) kind = kEngineMech;
    else if (has(t, "SVWN") || has(t, "LOCAL") || has(t, "LSDA/VWN") || has(t, "BP") ||
             has(t, "PBP") || has(t, "P-BP86") || has(t, "H:SVWN") || has(t, "H:LSDA/*") ||
             has(t, "H:BP") || has(t, "H:PB*"))
      dft = true;
    else if (has(t, "G:*")) abInitio = true, narrow(EngineLevel::kG9x);
    else if (has(t, "T:*")) abInitio = true, narrow(EngineLevel::kPsgvb);
    else if (has(t, "Q:*")) abInitio = true, levelAndChoice(EngineLevel::kKelvo), narrow(EngineLevel::kKelvo);
    else if (has(t, "H:*")) abInitio = true, narrow(EngineLevel::kOwn);
    else {
      int family = 0;
      const char* p = t.c_str();
      char token[2049], value[2049];
      // The loop stops at the first token with a method family, so token still holds that word
      // when isOwnMp2Word looks at it below. An own MP2 word sets no choice, which leaves the
      // decision to OwnAbinitioFit when every engine is open.
      for (int i = 0; i < 6 && family == 0; ++i) {
        p = nextKeyToken(p, token, value, sizeof token);
        if (p == nullptr) break;
        family = IsWordMethod(token);
      }
      if (family == 1) kind = kEngineMech;
      else if (family == 2) kind = kEngineSemi;
      else if (family == 5 && isOwnMp2Word(token)) abInitio = true;  // ours, where the task allows
      else if ((family >= 4 && family <= 8) || family == 51) {
        abInitio = true;
        choiceSet = true;
        choice = EngineLevel::kKelvo;
      } else {
        abInitio = true;
      }
    }
  }
  if (dft) {
    // DFT goes to the outside engine while level still admits it. Under any other level it becomes
    // kEngineDft and skips the ab initio selection below.
    if (level == EngineLevel::kAll || level == EngineLevel::kKelvo) {
      abInitio = true;
      choiceSet = true;
      choice = EngineLevel::kKelvo;
    } else {
      kind = kEngineDft;
    }
  }

  // Optimisation.
  if (has(t, "OPT")) out.taskType = 1;
  else if (has(t, "TSOPT")) out.taskType = 2;
  else if (has(t, "G2") || has(t, "G3")) out.taskType = 1;

  // An explicit choice wins over level. Only with no choice and level at kAll does the size and
  // method test decide; with level already narrowed, kEngineAb is taken without measuring.
  if (abInitio) {
    if (choiceSet && choice == EngineLevel::kG9x) kind = kEngineG9x;
    else if (choiceSet && choice == EngineLevel::kPsgvb) kind = kEnginePsgvb;
    else if (choiceSet && choice == EngineLevel::kKelvo) kind = kEngineKelvo;
    else if (level == EngineLevel::kAll) {
      // Our own back end runs what it can; the outside engine gets the rest.
      kind = OwnAbinitioFit(t, rq.atomCounts, rq.openShell, rq.memoryWords).runs ? kEngineAb : kEngineKelvo;
    } else {
      kind = kEngineAb;
    }
  }
  // Applied late so that the DFT test above still sees the level from before a choice made by
  // method word alone.
  if (choiceSet && rq.mayChangeLevel) narrow(choice);
  out.engineKind = kind;

  // Print level.
  int pl = 0;
  if (contains(t, "PRINTLEV=1") || contains(t, "PRINTLEV=NORMAL")) pl = 1;
  else if (contains(t, "PRINTLEV=2") || contains(t, "PRINTLEV=VERBOSE")) pl = 2;
  else if (contains(t, "PRINTLEV=3") || contains(t, "PRINTLEV=DEBUG")) pl = 3;
  else if (contains(t, "PRINTLEV=0")) pl = 0;
  else if (contains(t, "PRINTLEV=")) pl = 4;
  // The level can only rise: with printLevel already 2, PRINTLEV=0 changes nothing. An unlisted
  // value after PRINTLEV= counts as 4.
  printLevel = std::max(printLevel, pl);

  // With allowed at 2 no pre-step is composed at all. The guess step further down needs allowed to
  // be 0, so any other value permits only a Hessian or pre-optimisation step.
  if (noPreStep || rq.allowed == 2 || has(t, "RESTART")) return out;

  const bool constrain = contains(t, "CONSTRAIN"), nosym = contains(t, "NOSYMTRY"),
             partial = contains(t, "PARTIAL"), coords = contains(t, "PRINTCOORDS"),
             savefiles = contains(t, "SAVEFILES");
  std::string optcycle, maxcycle;
  // The whole word is kept, key included, so it can be copied into the pre-step unchanged. It is
  // cut at 47 characters.
  if (size_t p = t.find("OPTCYCLE="); p != std::string::npos) optcycle = wordAt(t, p, 47);
  if (size_t p = t.find("MAXCYCLE="); p != std::string::npos) maxcycle = wordAt(t, p, 47);

  // Pre-optimisation.
  bool preopt = false, findbest = false;
  std::string preMethod, preOptions, keptFindbest;
  size_t pp = FindKeyWord(t, "PREOPT=");
  size_t fb = FindKeyWord(t, "FINDBEST=");
  if (pp != std::string::npos || fb != std::string::npos) {
    preopt = true;
    // PREOPT= wins when both words are present. FINDBEST= alone is handled as a pre-optimisation
    // that also gets SCONFANAL.
    findbest = pp == std::string::npos;
    // 9 and 7 are the lengths of FINDBEST= and PREOPT=. An opening bracket around the whole value
    // is stepped over.
    size_t v = findbest ? fb + 9 : pp + 7;
    if (v < t.size() && t[v] == '(') ++v;
    size_t e = v;
    // The method name ends at a comma, a blank or an opening bracket, except that "(*)" belongs to
    // a basis name and is taken whole.
    while (e < t.size() && t[e] != ',' && t[e] != ' ' &&
           !(t[e] == '(' && t.compare(e, 3, "(*)") != 0)) {
      if (t.compare(e, 3, "(*)") == 0) e += 3;
      else ++e;
    }
    preMethod = t.substr(v, e - v);
    if (e < t.size() && (t[e] == ',' || t[e] == '(')) {
      // Depth tracks brackets inside the options. For PREOPT=(HF,3-21G(*),FREQ) the method is HF,
      // the pair in 3-21G(*) opens and closes again, and the last ')' at depth 0 ends the list,
      // giving "3-21G(*) FREQ". When a bracket itself opened the options, as in AM1(SOPT,FREQ),
      // depth starts at 1 and its partner ends them.
      int depth = t[e] == '(' ? 1 : 0;
      size_t o = e + 1;
      for (; o < t.size(); ++o) {
        const char c = t[o];
        if (c == '(') ++depth;
        if (c == ')') {
          if (depth == 0) break;
          --depth;
          if (depth == 0 && t[e] == '(') break;
        }
        if (c == ' ' && depth == 0) break;
        preOptions += c == ',' ? ' ' : c;
      }
    }
    if (!findbest) {
      // Beside a PREOPT= word, the FINDBEST word is not interpreted but carried over whole into
      // the pre-step.
      if (size_t k = FindKeyWord(t, "FINDBEST*"); k != std::string::npos) keptFindbest = wordAt(t, k);
    }
  }

  // Hessian.
  bool hessian = false;
  PreEngine hessEngine = PreEngine::kNone;
  int hessVariant = 0;
  std::string hessMethod;
  // Any HESS= word, even UNIT, READ or ARCH, rules out the default Hessian below, because that
  // branch belongs to the missing word. The default is PM3 for a TSOPT task and MMFF94 for an OPT
  // task, and is left out when the main engine is already of that type.
  if (std::string hv; keyValue(t, "HESS=", hv)) {
    if (hv != "UNIT" && hv != "READ" && hv != "ARCH") {
      hessian = true;
      hessMethod = hv;
      classifyPreMethod(hv, hessEngine, hessVariant);
    }
  } else if (out.taskType != 0 && !preopt && !rq.hessianUsable) {
    if (out.taskType == 2 && kind != kEngineSemi) {
      hessian = true;
      hessEngine = PreEngine::kSemi;
      hessVariant = 3;
    } else if (out.taskType == 1 && kind != kEngineMech) {
      hessian = true;
      hessEngine = PreEngine::kMech;
      hessVariant = 1;
    }
  }
  PreEngine preEngine = PreEngine::kNone;
  int preVariant = 0;
  if (preopt) classifyPreMethod(preMethod, preEngine, preVariant);

  // Reads printLevel after it was raised above. PRINTCOORDS is passed on only when the pre-step
  // prints at level 1.
  auto printWords = [&](std::string& s) {
    if (savefiles) s += " SAVEFILES";
    if (printLevel < 1) {
      s += " PRINTLEV=0";
    } else {
      s += " PRINTLEV=1";
      if (coords) s += " PRINTCOORDS";
    }
  };

  // Guess.
  if (rq.allowed == 0 && !noGuess) {
    int g = 0;
    std::string gMethod, gOptions;
    size_t gp = FindKeyWord(t, "GUESS=");
    if (gp != std::string::npos) {
      const std::string v = wordAt(t, gp + 6);
      const size_t comma = v.find(',');
      gMethod = v.substr(0, comma);
      if (comma != std::string::npos) {
        gOptions = v.substr(comma + 1);
        for (char& c : gOptions)
          if (c == ',') c = ' ';
      }
      // Codes 1, 2 and 6 need no step of their own. Codes 3 to 5 are semi-empirical guesses with
      // fixed words, and 10 is any other method, run with its own name and a PM3 guess.
      g = gMethod == "CORE" ? 1 : gMethod == "HUCKEL" ? 2 : gMethod == "SE" || gMethod == "PM3" ? 3
          : gMethod == "AM1" || gMethod == "RM1" ? 4 : gMethod == "MNDO" ? 5 : gMethod == "READ" ? 6
          : gMethod == "SAD" || gMethod == "GWH" ? 1 : 10;
    } else if (kind == kEngineAb) {
      const bool before = (hessian && (hessEngine == PreEngine::kAb || hessEngine == PreEngine::kSemi)) ||
                          (preopt && (preEngine == PreEngine::kAb || preEngine == PreEngine::kSemi));
      // READ is assumed when a pre-step with orbitals is due or a usable wavefunction exists.
      // Otherwise a PM3 guess is composed. Mechanics steps do not count, as they leave no orbitals
      // to read.
      g = before || rq.wavefunctionUsable ? 6 : 3;
    }
    if (g == 3 || g == 4 || g == 5 || g >= 10) {
      std::string s = " SOPT";
      s += g == 3 ? " PM3 DFUNCTION GUESSONLY" : g == 4 ? " AM1" : g == 5 ? " MNDO" : " " + gMethod + " GUESS=PM3";
      if (!gOptions.empty()) s += " " + gOptions;
      if (nosym) s += " NOSYMTRY";
      if (constrain) s += " CONSTRAIN";
      if (partial) s += " PARTIAL";
      if (!maxcycle.empty()) s += " " + maxcycle;
      printWords(s);
      out.preStep = " " + s;
      out.result = 2;
      // A guess step ends the call, so a Hessian or pre-optimisation found above is not composed
      // along with it. At print level 0 and with no extra words, the PM3 case reads SOPT PM3
      // DFUNCTION GUESSONLY PRINTLEV=0.
      return out;
    }
  }

  if (!hessian && !preopt) return out;
  // When both steps are wanted, the Hessian's method leads and the pre-optimisation is added to
  // its words further down.
  const PreEngine engine = hessian ? hessEngine : preEngine;
  const int variant = hessian ? hessVariant : preVariant;
  std::string s;
  if (variant == 0 || engine == PreEngine::kAb) {
    if (hessian) {
      // hessMethod is empty for the default Hessians, but those have variant 1 or 3 and never get
      // here.
      s += " " + hessMethod;
    } else {
      s += " " + preMethod;
      if (!preOptions.empty()) s += " " + preOptions;
      if (IsWordMethod(preMethod.c_str()) == 1 && (preOptions.empty() || contains(preOptions, "FREQ")))
        s += " FREQ ";
    }
  }
  if (findbest) s += " SCONFANAL";
  s += variantWords(engine, variant);
  if (nosym) s += " NOSYMTRY";
  if (constrain) s += " CONSTRAIN";
  if (partial) s += " PARTIAL";
  if (preopt && !optcycle.empty()) s += " " + optcycle;
  if (!maxcycle.empty() && engine != PreEngine::kMech) s += " " + maxcycle;
  if (preopt) {
    bool skip = false;
    // Both together occur only with an explicit HESS= word. HESS=AM1 with PREOPT=MMFF gives AM1
    // FREQ PREOPT=MMFF, a nested pre-optimisation that needs no OPT of its own. With AM1 in both
    // places, an OPT task gets AM1 FREQ OPT.
    if (hessian) {
      if (preMethod != hessMethod) {
        s += " FREQ PREOPT=" + preMethod;
        skip = true;
      } else {
        s += " FREQ";
      }
    }
    if (!skip) {
      // The pre-optimisation searches for the same kind of point as the main task. Options
      // starting with SOPT suppress the added OPT, though not TSOPT.
      if (out.taskType == 2) s += " TSOPT";
      else if (preOptions.rfind("SOPT", 0) != 0) s += " OPT";
      if (!hessian && preEngine == PreEngine::kMech) s += " FREQ";
    }
  } else {
    s += " FREQ";
    if (engine == PreEngine::kMech) s += " SECOND";
  }
  if (!keptFindbest.empty()) s += " " + keptFindbest;
  printWords(s);
  out.preStep = " " + s;
  out.result = 1;
  return out;
}

}  // namespace qv::composer
