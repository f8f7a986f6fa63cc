// Task analysis: main chain, split-off tasks and property tasks of a job.
#include "qv/composer/task_analysis.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qv/jobs/keywords.h"
#include "qv/text/text_helpers.h"

using qv::keywords::IsWordMethod;
using qv::text::nextKeyToken;

namespace qv::composer {

namespace {

// Several kinds share a step word: semi, semig and semiP all run RunSemiempirical, so the name
// tells such variants apart and the step word does not.
struct EngineRow {
  int kind;
  const char* name;
  const char* stepWord;  // null: none
};
// The engines the composer knows, in search order.
const EngineRow kEngines[] = {
    {1, "semi", "RunSemiempirical"}, {2, "mech", "RunMechanics"},   {3, "mmx", "RunMechanics"},
    {4, "ab", "RunAbinitio"},        {5, "conh", "RunConfanal"},    {51, "sconh", "RunConfanal"},
    {6, "g9x", "RunG9x"},            {10, "dft", "RunLDFT"},        {28, "dftP", "RunLDFT"},
    {14, "dyncon", "RunDyncon"},     {15, "psgvb", "RunTovar"},     {20, "kelvo", "RunKelvo"},
    {26, "semig", "RunSemiempirical"}, {27, "semiP", "RunSemiempirical"},
    {29, "mechP", "RunMechanics"},   {30, "confP", "RunConfanal"},  {61, "graph", nullptr},
    {60, "prop", "RunProperty"},     {80, "qmmm", "RunQmMmDriver"}, {21, "kelrp", "RunKelvo"},
    {16, "align", "RunAlign"},
};

bool contains(const std::string& t, const char* piece) { return t.find(piece) != std::string::npos; }

// The job text: words upper-cased outside quotes, each after one blank, a blank at the end.
std::string jobText(const std::string& keywords) {
  // The blank before each word lets callers look for " FREQ" and hit only the start of a word. For
  // example, opt  name="a b" becomes OPT NAME="a b" with one blank at either end.
  size_t i = 0;
  while (i < keywords.size() && keywords[i] == ' ') ++i;
  if (keywords.compare(i, 2, "C ") == 0) i += 2;
  std::string out;
  char quote = 0;
  bool inWord = false;
  for (; i < keywords.size(); ++i) {
    char c = keywords[i];
    if (quote == 0 && std::isspace(static_cast<unsigned char>(c))) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      out += ' ';
      inWord = true;
    }
    // An escaped quote is copied with its backslash and neither opens nor closes a quoted stretch.
    if (c == '\\' && i + 1 < keywords.size() && (keywords[i + 1] == '"' || keywords[i + 1] == '\'')) {
      out += c;
      out += keywords[++i];
      continue;
    }
    // Only the same kind of quote closes a stretch, so an apostrophe inside double quotes is plain
    // text.
    if (quote == 0 && (c == '"' || c == '\'')) quote = c;
    else if (c == quote) quote = 0;
    out += quote == 0 && c != '"' && c != '\'' ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
  }
  return out + " ";
}

// Blanks the word that begins at pos (up to the next blank).
void blankWordAt(std::string& t, size_t pos) {
  // Overwriting instead of erasing keeps the length of the text, so positions found earlier stay
  // valid and the neighbouring words keep their blanks.
  for (size_t i = pos; i < t.size() && t[i] != ' '; ++i) t[i] = ' ';
}

// Blanks the word " W" (whole word, or a word beginning with W when prefix) when present.
bool blankWord(std::string& t, const char* w, bool prefix = false) {
  const size_t at = FindKeyWord(t, prefix ? (std::string(w) + "*").c_str() : w);
  if (at == std::string::npos) return false;
  blankWordAt(t, at);
  return true;
}

// At most one of the two is blanked: OPT is looked for only when there is no TSOPT.
void blankOpt(std::string& t) {
  if (!blankWord(t, "TSOPT")) blankWord(t, "OPT");
}

void dropLeadingMark(std::string& t) {
  if (t.rfind("C ", 0) == 0) t.erase(0, 2);
}

// Line breaks and runs of blanks shrink to one blank, so a new layout of the property input does
// not count as a change when GetJobTasks compares it with the old keywords. Unlike jobText, this
// upper-cases quoted text too.
std::string joinedUpper(const char* text) {
  std::string out;
  const char* p = text;
  while (*p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* s = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p > s) {
      if (!out.empty()) out += ' ';
      for (const char* q = s; q < p; ++q) out += static_cast<char>(std::toupper(static_cast<unsigned char>(*q)));
    }
  }
  return out;
}

// A word at the start of text or after a blank, followed by the end, a blank or "=".
size_t wordStart(const std::string& t, const char* w) {
  // "OPT" is found in "OPT=X" but not in "SOPT" or "OPTX"; a rejected hit moves the search on by
  // one character.
  const size_t n = std::strlen(w);
  for (size_t p = t.find(w); p != std::string::npos; p = t.find(w, p + 1)) {
    const bool startOk = p == 0 || t[p - 1] == ' ';
    const bool endOk = p + n >= t.size() || t[p + n] == ' ' || t[p + n] == '=';
    if (startOk && endOk) return p;
  }
  return std::string::npos;
}

}  // namespace

const char* EngineName(int kind) {
  for (const EngineRow& r : kEngines)
    if (r.kind == kind) return r.name;
  return "?????";
}

// Takes the 8-character tag, where "<  semi>" gives "semi" and then RunSemiempirical, or a shorter
// bare name. An unknown name, or one without a step word such as graph, comes back between
// question marks.
std::string StepWordOfTag(const std::string& tag8) {
  std::string name = tag8.size() >= 8 ? tag8.substr(1, 6) : tag8;
  size_t s = name.find_first_not_of(' ');
  name = s == std::string::npos ? "" : name.substr(s);
  for (const EngineRow& r : kEngines)
    if (name == r.name && r.stepWord) return r.stepWord;
  return "Run???" + tag8 + "???";
}

// Slot 0 holds the job. As long as ComposeTaskStep asks for a step before the one analysed, that
// step's text gets the next slot and the analysis goes on, so later slots must run earlier.
// GetJobTasks reverses them for output.
MainChain ApplyPreoptFindbest(const std::string& job, int chainSlots, bool hessianUsable,
                              bool wavefunctionUsable, const int* atomGroups, bool openShell,
                              std::int32_t memoryWords, const int* atomCounts) {
  MainChain chain;
  chain.texts.push_back(job);
  chain.kinds.push_back(0);
  bool wf = wavefunctionUsable;
  // Settled before the first analysis, because the lambda below hands wf to each step of the
  // chain.
  if (wf && (contains(job, " PREOPT=") || contains(job, " FINDBEST="))) wf = false;
  EngineLevel level = EngineLevel::kAll;
  int printLevel = 0;
  auto analyse = [&](int slot, int allowed, bool main) {
    TaskStepRequest rq;
    rq.keywords = chain.texts[static_cast<size_t>(slot)];
    rq.allowed = allowed;
    rq.hessianUsable = hessianUsable;
    rq.wavefunctionUsable = wf;
    rq.atomGroups = atomGroups;
    rq.atomCounts = atomCounts;
    rq.openShell = openShell;
    rq.mayChangeLevel = main;
    rq.memoryWords = memoryWords;
    return ComposeTaskStep(rq, level, printLevel);
  };
  int current = 0;
  std::vector<int> parents;  // tasks whose kind-4 guess is being analysed
  TaskStepResult r = analyse(0, 0, true);
  int made = 0;
  while (r.result != 0) {
    // Three limits end the chain with status 1: the slots given, 15 added steps, and the text
    // length of one slot. The chain is then incomplete and must not be run.
    if (static_cast<int>(chain.texts.size()) >= chainSlots || made >= 15 ||
        r.preStep.size() > kTaskSlotText) {
      chain.status = 1;
      return chain;
    }
    chain.kinds[static_cast<size_t>(current)] = r.engineKind;
    chain.texts.push_back(r.preStep);
    chain.kinds.push_back(0);
    const int fresh = static_cast<int>(chain.texts.size()) - 1;
    ++made;
    int allowed = 0;
    // Result 1 makes the new step the next one to analyse. Any other result marks it as a guess,
    // whose engine has to be known first.
    if (r.result == 1) {
      current = fresh;
    } else {
      TaskStepRequest classify;
      // Copies, so that finding the guess's engine cannot alter the level and print level used for
      // the rest of the chain. Only the engine kind of this call is used.
      EngineLevel l = level;
      int p = printLevel;
      classify.keywords = r.preStep;
      classify.allowed = 2;
      classify.atomGroups = atomGroups;
      classify.atomCounts = atomCounts;
      classify.openShell = openShell;
      classify.memoryWords = memoryWords;
      int g = ComposeTaskStep(classify, l, p).engineKind;
      if (g == kEngineSemi) g = kEngineSemiG;
      chain.kinds[static_cast<size_t>(fresh)] = g;
      // An ab guess may need a guess of its own, so it is analysed next and its parent is
      // remembered. Other guesses are not analysed further.
      if (g == kEngineAb) {
        parents.push_back(current);
        current = fresh;
      } else {
        // Example: job 0 asks for ab guess 1, so parents holds 0. Guess 1 asks for a semiempirical
        // guess 2; the analysis then goes back to job 0, with allowed set to 1, and not to guess
        // 1.
        if (!parents.empty() && chain.kinds[static_cast<size_t>(current)] == kEngineAb &&
            current != 0) {
          current = parents.back();
          parents.pop_back();
        }
        allowed = 1;
      }
    }
    r = analyse(current, allowed, false);
  }
  // The loop records a kind only for a step that asks for another one, so the last step analysed
  // gets its kind here. Without any added step that is the job itself.
  chain.kinds[static_cast<size_t>(current)] = r.engineKind;
  return chain;
}

JobTasks GetJobTasks(const JobTasksRequest& rq) {
  JobTasks out;
  const std::string job = jobText(rq.keywords);
  bool recompute = rq.recompute, hessian = rq.hessianUsable, wf = rq.wavefunctionUsable,
       propDue = rq.propertyDue;
  // A forced run also makes the properties due and ignores the stored Hessian and wavefunction, so
  // that nothing from the earlier run feeds the new one.
  if (contains(job, " EXECUTE=FORCE") || contains(job, " EXECUTE=RERUN") || contains(job, " RERUN")) {
    recompute = propDue = true;
    hessian = wf = false;
  }
  out.saveFiles = wordStart(job, "SAVEFILES") != std::string::npos;
  // The input-only words suppress properties only when the main chain is to run; the other words
  // do so in any case.
  bool noProps = (recompute && (contains(job, " INPUTONLY") || contains(job, " INPUT_ONLY"))) ||
                 contains(job, " SKIPPROP") || contains(job, " EXECUTE=SKIPPROP") ||
                 contains(job, " NO_PROPARC");
  const bool openShell = contains(job, " UHF ") || rq.openShell;

  MainChain chain = ApplyPreoptFindbest(job, kMainChainSlots, hessian, wf, rq.atomGroups, openShell,
                                        rq.memoryWords, rq.atomCounts);
  // Nothing of a chain that ran into a limit is passed on: the result has its status but no task
  // lines.
  if (chain.status != 0) {
    out.status = 1;
    return out;
  }
  const int mainKind = chain.kinds[0];
  out.mainKind = mainKind;
  if (mainKind == kEngineAlign) noProps = true;

  // Property input.
  std::string prop;
  bool semiProp = false, mechProp = false, differ = false;
  if (propDue) {
    if (rq.propertyInput) prop = joinedUpper(rq.propertyInput);
    double limit = 600.0;
    // The word has 13 letters, so p + 13 is the "=" and the value starts at p + 14. A value
    // beginning with NO lifts the default limit of 600.
    if (size_t p = wordStart(prop, "MAXPROPWEIGHT"); p != std::string::npos && prop[p + 13] == '=') {
      const std::string v = prop.substr(p + 14, prop.find(' ', p + 14) - (p + 14));
      limit = strncasecmp(v.c_str(), "NO", 2) == 0 ? 9.9e99 : std::strtod(v.c_str(), nullptr);
    }
    // This is the default, which the property input can override below: a named solvent turns the
    // semiempirical run on even above the weight limit, and a refusal of solvent turns it off.
    semiProp = !(mainKind == kEngineMech || rq.molecularWeight > limit ||
                 IsWordMethod(rq.method.c_str()) == 8 ||
                 (mainKind == kEngineSconh &&
                  (contains(job, " MMFF") || contains(job, " SYBYL") || contains(job, " MM4"))));
    if (rq.propertyInput) {
      size_t none = std::string::npos;
      for (const char* w : {"SOLVENT=NONE", "NOSOLVENT", "NOCTSOLVENT"})
        if (size_t p = prop.find(w); p != std::string::npos) none = std::min(none, p);
      // A solvent named after the first refusal wins: "SOLVENT=NONE SOLVENT=WATER" has refusal 0
      // and a later solvent at 13. In "NOSOLVENT SOLVENT=NONE" the later hit is itself a refusal,
      // so solvent stays off.
      const bool laterSolvent = none != std::string::npos && prop.find("SOLVENT=", none + 1) != std::string::npos &&
                                prop.find("SOLVENT=", none + 1) != prop.find("SOLVENT=NONE", none);
      if (none != std::string::npos && !laterSolvent) {
        semiProp = mechProp = false;
      } else if (contains(prop, "SOLVENT=")) {
        semiProp = true;
        mechProp = contains(prop, "SOLVENT=SM50R");
      } else {
        mechProp = false;
      }
      // Comes after the solvent choice because this word needs the mechanics run even when solvent
      // was refused.
      if (contains(prop, "LOGP=MMFF94")) mechProp = true;
      // Missing old keywords count as a change, so properties are then computed even if the main
      // chain does not run.
      differ = rq.oldPropertyKeywords == nullptr || prop != rq.oldPropertyKeywords;
    } else {
      mechProp = false;
      differ = true;
    }
  }

  std::vector<std::string> texts;  // main chain, execution order reversed
  std::vector<int> kinds;
  int chainCount = static_cast<int>(chain.texts.size());
  // With a count of 0 no main step is written, but chain.texts[0] is still there for the tasks
  // below.
  if (!recompute) chainCount = 0;
  std::string& mainText = chain.texts[0];
  if (recompute) {
    // The semiempirical job computes its properties within its own run, so the separate task is
    // dropped to avoid doing them twice.
    if (mainKind == kEngineSemi && semiProp) {
      mainText += " DOPROPIN";
      semiProp = false;
    } else if (mainKind == kEngineDft) {
      mainText += " DOPROPIN";
    }
  }
  std::vector<std::string> extraTexts;
  std::vector<int> extraKinds;
  int chainedExtras = 0;
  auto addExtra = [&](const std::string& text, int kind, bool chained) {
    std::string t = text;
    dropLeadingMark(t);
    extraTexts.push_back(t);
    extraKinds.push_back(kind);
    if (chained) ++chainedExtras;
  };
  if (recompute) {
    std::string& m = mainText;
    if ((mainKind == kEngineAb || mainKind == kEngineKelvo)) {
      // The name with its "=" has 12 characters, so p + 12 is the first of the value; a word
      // without a value is left alone.
      if (size_t p = FindKeyWord(m, "QMMMSOLVENT="); p != std::string::npos && m[p + 12] != ' ') {
        const std::string word = m.substr(p, m.find(' ', p) - p);
        blankWordAt(m, p);
        std::string t = job + word + " ";
        blankOpt(t);
        for (const char* w : {"NMR", "FREQ", "IRC", "UVVIS"}) blankWord(t, w);
        blankWord(t, "QMMMSOLVENT=");
        addExtra(t, kEngineQmmm, true);
      }
    }
    // Starts from the full job line and not from m, so words already blanked in m are back. Each
    // caller must therefore list the other split-off words, or a task would repeat the work of its
    // neighbours.
    auto splitText = [&](std::initializer_list<const char*> drop) {
      std::string t = job;
      blankOpt(t);
      for (const char* w : drop) blankWord(t, w, std::strcmp(w, "QMMMSOLVENT=") == 0);
      return t;
    };
    auto splitOff = [&](const char* word, int kind, std::initializer_list<const char*> drop) {
      blankWord(m, word);
      addExtra(splitText(drop), kind, true);
    };
    if (mainKind == kEngineAb && contains(m, " FREQ")) {
      std::string t = splitText({"NMR", "IRC", "UVVIS", "QMMMSOLVENT="});
      const bool small = contains(rq.keywords, "SMALLMOLECULE") || contains(m, "SMALLMOLECULE");
      // Chooses the engine for the frequencies: SMALLMOLECULE forces ab, otherwise ab is used when
      // OwnAbinitioFit says that it runs, and kelvo when not.
      const bool own = small || OwnAbinitioFit(t, rq.atomCounts, openShell, rq.memoryWords).runs;
      // After an optimisation the frequencies belong to its geometry, which the previous archive
      // holds; a guess that reads no archive would leave the step at the deck's start geometry.
      if (own &&
          (wordStart(job, "OPT") != std::string::npos || wordStart(job, "TSOPT") != std::string::npos) &&
          wordStart(t, "READGEOM") == std::string::npos)
        t += "READGEOM ";
      blankWord(m, "FREQ");
      addExtra(t, own ? kEngineAb : kEngineKelvo, true);
    }
    if (FindKeyWord(m, "IRC") != std::string::npos)
      splitOff("IRC", kEngineKelrp, {"FREQ", "NMR", "UVVIS", "QMMMSOLVENT="});
    if (mainKind == kEngineAb && FindKeyWord(m, "NMR") != std::string::npos)
      splitOff("NMR", kEngineKelvo, {"FREQ", "IRC", "UVVIS", "QMMMSOLVENT="});
    // Like IRC, this is split off for any main engine, while FREQ and NMR are split off only from
    // an ab job.
    if (FindKeyWord(m, "UVVIS") != std::string::npos)
      splitOff("UVVIS", kEngineKelvo, {"FREQ", "NMR", "IRC", "QMMMSOLVENT="});
    dropLeadingMark(m);
  }

  bool propAdded = false;
  // Property work is due when the main chain runs or when the property input has changed.
  if ((chainCount > 0 || differ) && mainKind != kEngineConh && mainKind != kEngineDyncon && !noProps) {
    // A running dft job got DOPROPIN above. Without that run, one added task covers however many
    // of these words are present, hence the break.
    if (mainKind == kEngineDft && chainCount == 0) {
      for (const char* w : {"ELCHARGE", "PRINTMO", "CHELPGRID", "CHELPXTND", "BONDORDER", "DIPOLE", "MULPOP"})
        if (contains(prop, w)) {
          addExtra(job, kEngineDftP, false);
          break;
        }
    }
    if (mechProp && mainKind != kEngineMech) addExtra(" SOPT MMFF94 ONLYPROPIN", kEngineMechP, true);
    if (semiProp) {
      bool pm3 = false;
      // PM3 counts only when no "=" stands before it, so PM3 as the value of another word does not
      // select it.
      for (size_t p = rq.keywords.find("PM3"); p != std::string::npos; p = rq.keywords.find("PM3", p + 1))
        if (p == 0 || rq.keywords[p - 1] != '=') pm3 = true;
      addExtra(mainKind == kEngineSemi && pm3 ? " PM3 ONLYPROPIN" : " AM1 ONLYPROPIN", kEngineSemiP, true);
    }
    if (size_t p = prop.find("REPRUNECONFS"); p != std::string::npos) {
      char token[65], value[65];
      nextKeyToken(prop.c_str() + p, token, value, sizeof token);
      addExtra(mainText + " " + token, kEngineConfP, true);
    }
    // Lines are written in the order of the addExtra calls, so the property task follows the tasks
    // added above, and the graphics task comes last.
    addExtra(job, kEngineProp, false);
    propAdded = true;
  }
  bool graphAdded = false;
  if (rq.graphicsWanted && !noProps) {
    addExtra(job, kEngineGraph, false);
    graphAdded = true;
  }

  // Checked before any line is written, so a job with too many tasks yields status 1 and no
  // partial list.
  if (chainCount + static_cast<int>(extraTexts.size()) > kTaskSlots) {
    out.status = 1;
    return out;
  }
  auto emit = [&](const std::string& text, int kind) {
    // A text that is too long sets the status but is still written, so callers must look at the
    // status before using the lines.
    if (text.size() > kTaskSlotText) out.status = 1;
    char tag[16];
    // Pads the name to 6 characters, which gives the 8-character tag that StepWordOfTag and
    // GetEngineTag take apart.
    std::snprintf(tag, sizeof tag, "<%6s>", EngineName(kind));
    out.taskLines += std::string(tag) + " " + (text.empty() ? job : text) + "\n";
    out.tagList += std::string(EngineName(kind)) + " ";
    ++out.lines;
  };
  // Runs backwards through the slots: with slots 0, 1 and 2 the order written is 2, 1, 0, so the
  // job itself follows the steps it depends on.
  for (int i = 0; i < chainCount; ++i)
    emit(chain.texts[static_cast<size_t>(chainCount - 1 - i)], chain.kinds[static_cast<size_t>(chainCount - 1 - i)]);
  for (size_t i = 0; i < extraTexts.size(); ++i) emit(extraTexts[i], extraKinds[i]);
  out.mainChain = chainCount;
  // Leaves out the extras added with chained false, which are the dftP, property and graphics
  // tasks.
  out.chained = chainCount + chainedExtras;
  std::string summary = job;
  while (!summary.empty() && summary.front() == ' ') summary.erase(0, 1);
  while (!summary.empty() && summary.back() == ' ') summary.pop_back();
  out.summary = summary + (propAdded ? " | PROP" : "") + (graphAdded ? " | GRAPH" : "");
  return out;
}

}  // namespace qv::composer
