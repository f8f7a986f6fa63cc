// The task-step composer.
#include "qv/composer/cmd_list.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/composer/composer_utils.h"
#include "qv/composer/task_analysis.h"
#include "qv/composer/task_step.h"
#include "qv/jobs/keywords.h"
#include "qv/text/text_helpers.h"

using qv::jobs::IsDensityBad;
using qv::jobs::IsMethodLocalizable;
using qv::jobs::IsWordPrestep;
using qv::jobs::IsWordTask;
using qv::keywords::IsWordMethod;
using qv::text::nextKeyToken;
using qv::text::tokcmp;

namespace qv::composer {

namespace {

bool contains(const std::string& t, const char* piece) { return t.find(piece) != std::string::npos; }

// Writes blanks instead of erasing, so the text keeps its length and positions found earlier in it
// stay valid. A position at or past the end changes nothing.
void blankFrom(std::string& t, size_t pos) {
  for (size_t i = pos; i < t.size() && t[i] != ' '; ++i) t[i] = ' ';
}

// Blanks the word of the first occurrence of piece (which begins with a blank).
bool blankPiece(std::string& t, const char* piece) {
  // The piece may be just the beginning of a word: " SKIPCALCU" blanks the whole of
  // "SKIPCALCULATION", while " SKIP " with its closing blank matches that exact word alone.
  const size_t p = t.find(piece);
  if (p == std::string::npos) return false;
  blankFrom(t, p + 1);
  return true;
}

// A word at the start or after a blank, followed by the end, a blank or "=".
bool hasWord(const std::string& t, const char* w, size_t* where = nullptr) {
  // Goes on to later occurrences when one is only part of a longer word, which FindKeyWord does
  // not do. The comparison is case-sensitive, and where is left untouched when nothing is found.
  const size_t n = std::strlen(w);
  for (size_t p = t.find(w); p != std::string::npos; p = t.find(w, p + 1)) {
    if ((p == 0 || t[p - 1] == ' ') && (p + n >= t.size() || t[p + n] == ' ' || t[p + n] == '=')) {
      if (where) *where = p;
      return true;
    }
  }
  return false;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const char* MoleculeModeName(int mode) {
  switch (mode) {
    case -1: return "Error";
    case 0: return "Completed";
    case 1: return "Retry";
    case 2: return "Rerun";
    case 3: return "Pending";
    case 4: return "Pending With Archive";
    case 5: return "Property Pending";
    case 6: return "Graphics Pending";
    default: return "Unknown";
  }
}

// Looks for the mark without its line ends, so it is found wherever it stands in the list. A null
// list counts as not cut.
bool CmdListOverflowed(const char* list) {
  return list != nullptr && std::strstr(list, "#$Overflow$") != nullptr;
}

// Works in stages: normalise the keywords, compare them with the archived ones, decide what is
// due, write the comment block, then the task steps and the graphics steps. The count of commands
// written and the flags left at the end give the mode. The buffer is emptied first, so earlier
// contents are lost.
int CmdList2(const CmdListParams& p, const CmdListOptions& o, char* out, int size) {
  int length = 0;
  if (out == nullptr || size <= 0) return kModeError;
  out[0] = '\0';
  // A call without arguments sends its text through "%s", so a percent sign in it is not read as a
  // format. putText does the same for text built from keywords.
  auto put = [&](const char* format, auto... args) {
    if constexpr (sizeof...(args) == 0) CmdPrintfn2(out, size, &length, "%s", format);
    else CmdPrintfn2(out, size, &length, format, args...);
  };
  auto putText = [&](const std::string& s) { CmdPrintfn2(out, size, &length, "%s", s.c_str()); };

  const bool openShell = p.multiplicity >= 2;
  int groups[4] = {0, 0, 0, 0}, total = 0;
  double weight = 0.0;
  // Sorts the atoms into the four groups the analysis expects. Water, with two of Z 1 and one of Z
  // 8, gives groups 2,1,0,0 and a total of 3. Entries 0 and 103 of the counts are not read.
  for (int z = 1; z <= 102; ++z) {
    const int n = p.atomCounts[static_cast<size_t>(z)];
    if (n <= 0) continue;
    groups[z <= 2 ? 0 : z <= 10 ? 1 : z <= 18 ? 2 : 3] += n;
    total += n;
    weight += n * AtomicWeight(z);
  }
  int archiveStatus = p.archiveStatus;
  // Without a separate archived pair the current one stands in, so the comparisons below find no
  // difference and the archive status alone has to report a mismatch.
  const int archivedCharge = p.archivedCharge.value_or(p.charge);
  const int archivedMultiplicity = p.archivedMultiplicity.value_or(p.multiplicity);
  // Resolved once, so the analysis, the "Avail RAM" comment and the AVAILRAM line of the ab step
  // use the same figure.
  const std::int32_t memory = ComposerJobMemory(o.memoryWords);

  // Working keywords.
  const std::string& cur = p.currentKeywords;
  // The blanks at the ends let patterns such as " SKIP " match the first and last words too. A
  // line starting with the lone word C gets none in front.
  std::string w = (cur.rfind("C ", 0) == 0 ? "" : " ") + cur + " ";
  // Only the three characters of the prefix become blanks, so "BE:HF" is read as "HF" from here
  // on.
  for (size_t q = w.find(" BE:"); q != std::string::npos; q = w.find(" BE:", q + 1))
    w.replace(q + 1, 3, "   ");
  bool skip = false, useCurrent = false;
  for (const char* s : {" SKIP ", " SKIPCALC ", " SKIPCALCU", " EXECUTE=SKIPCAL"})
    if (blankPiece(w, s)) {
      skip = true;
      break;
    }
  // A complete or abbreviated archive is turned into an unfinished one, which forces the
  // recalculation below; other statuses are nonzero already and force it themselves. It also
  // cancels a skip word found above.
  if (blankPiece(w, " REGENERATE_AR") || blankPiece(w, " REGENERATE ")) {
    if (archiveStatus == kArchiveAbbreviated || archiveStatus == 0) archiveStatus = 1;
    skip = false;
  }
  if (blankPiece(w, " USECURRENTARCHIVE")) useCurrent = true;

  // Root words.
  std::string task, method, basis, preopt, prestep, rest;
  {
    // No token can be longer than the text it comes from, so buffers of the text's size are
    // enough.
    std::vector<char> token(w.size() + 2), value(w.size() + 2);
    const char* cursor = w.c_str();
    while ((cursor = nextKeyToken(cursor, token.data(), value.data(), static_cast<int>(token.size()))) != nullptr) {
      const std::string t = token.data();
      if (IsWordTask(t.c_str())) {
        // An OPT after a conformer or DYNCON task is dropped, so "CONFANAL OPT" stays CONFANAL. In
        // other cases the last task word wins.
        if (!task.empty() && t == "OPT" &&
            (task == "CONFANAL" || task == "SCONFANAL" || task == "SLCONFANAL" || task == "DYNCON" ||
             task == "SDYNCON"))
          continue;
        task = t;
      } else if (const int family = IsWordMethod(t.c_str())) {
        method = t;
        // A method of family 8 turns the task read so far into OPT, unless that is SOPT. A task
        // word further on in the line can still replace it.
        if (family == 8 && task != "SOPT") task = "OPT";
      } else if (IsBasis(t.c_str())) {
        basis = t;
      } else if (const int code = IsWordPrestep(t.c_str())) {
        (code == 1 ? preopt : prestep) = t;
      } else {
        rest += t + " ";
      }
    }
  }
  // Puts the words in a fixed order, task first, which the "OPT " and "SOPT " tests at the start
  // of the text below depend on. A repeated root word survives only in its last form; unclassified
  // words keep their order.
  std::string rebuilt;
  for (const std::string* part : {&task, &method, &basis, &prestep, &preopt})
    if (!part->empty()) rebuilt += *part + " ";
  rebuilt += rest;
  w = " " + rebuilt;
  // The default comes after the rebuild, so it shows in the comment block and steers the PREOPT
  // test but is not added to the keywords.
  if (task.empty()) task = "SOPT";

  // Unchanged.
  bool unchanged = false;
  if (p.oldKeywords) {
    std::string old = *p.oldKeywords;
    std::string mine = rebuilt;
    // For an abbreviated archive, "SOPT HF 3-21G" now and "OPT HF 3-21G" then count as the same
    // job; dropping the S makes the two texts equal.
    if (archiveStatus == kArchiveAbbreviated && old.rfind("OPT ", 0) == 0 && mine.rfind("SOPT ", 0) == 0)
      mine.erase(0, 1);
    // Taking FREQ out of the keywords does not make the job a new one: the old word is blanked
    // before comparing. Adding FREQ does, because then the old text is left as it is.
    if (!contains(w, " FREQ")) {
      std::string framed = " " + old + " ";
      if (size_t q = FindKeyWord(framed, "FREQ"); q != std::string::npos) {
        blankFrom(framed, q);
        old = framed;
      }
    }
    unchanged = massagedCmdString(mine.c_str()) == massagedCmdString(old.c_str());
  }

  std::string binaryDir;
  if (size_t q = w.find(" BINARYDIR="); q != std::string::npos) {
    // The pattern is 11 characters long with its leading blank, so the value starts at q + 11. The
    // word leaves w only after the comparison above, where it still counted, and is added again to
    // the initialise step.
    const size_t v = q + 11;
    const size_t e = w.find(' ', v);
    binaryDir = w.substr(v, e - v);
    blankFrom(w, q + 1);
  }

  // Any one reason is enough: changed keywords, a nonzero status, or another charge or
  // multiplicity. An archived multiplicity below 1 means the pair is unknown and is not compared.
  bool recompute = !unchanged || archiveStatus != 0 ||
                   (archivedMultiplicity >= 1 &&
                    (archivedCharge != p.charge || archivedMultiplicity != p.multiplicity));
  // A stored Hessian is accepted for another charge or multiplicity, but a wave function must
  // match both.
  bool hessianUsable = !p.hessianEntry.empty();
  bool wfUsable = !p.wavefunctionEntry.empty() && archivedMultiplicity >= 1 &&
                  archivedCharge == p.charge && archivedMultiplicity == p.multiplicity;
  const bool markA = recompute && (hessianUsable || wfUsable);

  // Property due.
  bool propDue = recompute;
  // A recalculation always brings the properties with it. Otherwise PROPRERUN forces them, and
  // without it the current and old property words are compared.
  if (!propDue) {
    const std::string curProp = p.currentPropertyInput.value_or("");
    if (p.currentPropertyInput && hasWord(curProp, "PROPRERUN")) {
      propDue = true;
    } else if (p.currentPropertyInput && p.oldPropertyKeywords) {
      std::string oldM = massagedCmdString(p.oldPropertyKeywords->c_str());
      std::string framed = " " + oldM + " ";
      // An old PROPRERUN is removed, so that a rerun asked for once does not look like a change
      // the next time.
      if (size_t q = FindKeyWord(framed, "PROPRERUN"); q != std::string::npos) {
        blankFrom(framed, q);
        oldM = massagedCmdString(framed.c_str());
      }
      std::string newM = massagedCmdString(curProp.c_str());
      std::string stripped;
      bool changed = false;
      const char* c = newM.c_str();
      std::vector<char> token(newM.size() + 2), value(newM.size() + 2);
      while ((c = nextKeyToken(c, token.data(), value.data(), static_cast<int>(token.size()))) != nullptr) {
        std::string t = token.data();
        // The prefix up to the first colon is cut before comparing, so "PROP:X" equals a stored
        // "X".
        if (tokcmp("PROP:*|PROP?:*", t.c_str())) {
          t.erase(0, t.find(':') + 1);
          changed = true;
        }
        stripped += t + " ";
      }
      if (changed) newM = massagedCmdString(stripped.c_str());
      propDue = newM != oldM;
    } else if (p.currentPropertyInput) {
      // With only one of the two texts present, the step is due when that text is not empty; with
      // neither, it is not due.
      propDue = !p.currentPropertyInput->empty();
    } else if (p.oldPropertyKeywords) {
      propDue = !p.oldPropertyKeywords->empty();
    }
  }
  // Overrides all the decisions above, even when no Hessian or wave function entry is stored.
  // Without old keywords to vouch for the results, the property step is made due.
  if (useCurrent) {
    unchanged = hessianUsable = wfUsable = true;
    recompute = false;
    if (!propDue && !p.oldKeywords) propDue = true;
  }

  bool prune = false;
  if (p.currentPropertyInput) {
    size_t at = 0;
    // The first 15 characters are compared without regard to case, so a bare "PRUNEARCHIVE" or
    // "PRUNEARCHIVE=YES" turns pruning on, and a value beginning with "no" leaves it off.
    if (hasWord(*p.currentPropertyInput, "PRUNEARCHIVE", &at))
      prune = strncasecmp(p.currentPropertyInput->c_str() + at, "PRUNEARCHIVE=NO", 15) != 0;
  }

  // The comment block.
  std::string info = p.graphicsInfo.value_or("");
  put("# Verbose Mode: 1\n");
  put("# version: %s %s %s %s\n", o.versionWords[0], o.versionWords[1], o.versionWords[2], "PowerPC(Darwin)");
  put("# rootKeys: '%s' '%s' '%s' '%s' '%s'\n", task.c_str(), method.c_str(), basis.c_str(),
      prestep.c_str(), preopt.c_str());
  put("# new Keys: '%s'\n", cur.c_str());
  put("# old Keys: '%s'\n", p.oldKeywords.value_or("").c_str());
  put("# new Prop: '%s'\n", p.currentPropertyInput.value_or("").c_str());
  put("# old Prop: '%s'\n", p.oldPropertyKeywords.value_or("").c_str());
  put("# hessian : '%s' (%d)\n", p.hessianEntry.c_str(), hessianUsable ? 1 : 0);
  put("# wavefn  : '%s' (%d)\n", p.wavefunctionEntry.c_str(), wfUsable ? 1 : 0);
  put("# IRS     :  %d\n", archiveStatus);
  put("# Graphic :  %d\n", p.graphicsCount);
  if (p.graphicsInfo) {
    // Line ends and semicolons become colons, because a line break here would end the comment and
    // leave the rest to be read as commands.
    std::string shown = info.substr(0, 100);
    for (char& c : shown)
      if (c == '\r' || c == '\n' || c == ';') c = ':';
    if (info.size() > 100) shown += "...";
    put("# graphinf:  '%s'\n", shown.c_str());
  }
  if (o.graphicsOptions) put("# graphopt:  '%s'\n", o.graphicsOptions->c_str());
  put("# Atoms   :  %d (%d,%d,%d,%d) %6.1f\n", total, groups[0], groups[1], groups[2], groups[3], weight);
  // Words of 8 bytes to megabytes: 4000000 words show as 30.52.
  put("# Avail RAM: %5.2f Mb\n", static_cast<double>(memory) * 8.0 / 1048576.0);
  put("# Method  :  %s (%d)\n", method.c_str(), IsWordMethod(method.c_str()));
  put("# ..Local?:  %d %d\n", IsMethodLocalizable(0, method.c_str()), IsMethodLocalizable(1, method.c_str()));
  put("# ..Dense?:  %d %d\n", IsDensityBad(0, method.c_str()), IsDensityBad(1, method.c_str()));

  // QM/MM words leave the keywords for their own step.
  std::string qmmm;
  for (size_t q = w.find(" QMMM:"); q != std::string::npos; q = w.find(" QMMM:", q + 1)) {
    const size_t e = w.find(' ', q + 1);
    qmmm += " " + w.substr(q + 1, e - q - 1);
    blankFrom(w, q + 1);
  }

  // An abbreviated archive with unchanged keywords: only graphics that need the wave function
  // bring the calculation back.
  if (archiveStatus == kArchiveAbbreviated && unchanged) {
    if (p.graphicsCount > 0 && (contains(info, "pending") || contains(info, "Pending"))) {
      // Counts, over the pending entries, the quantities that need a wave function. "SURFACE=VDW
      // pending" adds nothing, since VDW is in the list below; a name outside that list adds one.
      // Words after the state word are not read.
      int needing = 0;
      size_t start = 0;
      while (start <= info.size()) {
        size_t end = info.find_first_of("\r\n;", start);
        if (end == std::string::npos) end = info.size();
        const std::string line = info.substr(start, end - start);
        if (contains(line, "pending") || contains(line, "Pending")) {
          std::vector<char> token(line.size() + 2), value(line.size() + 2);
          const char* c = line.c_str();
          while ((c = nextKeyToken(c, token.data(), value.data(), static_cast<int>(token.size()))) != nullptr) {
            const std::string t = token.data();
            if (tokcmp("PENDING|COMPLETED", t.c_str())) break;
            if (tokcmp("VOLUME=*|SURFACE=*|PROPERTY=*", t.c_str())) {
              const std::string v = upper(t.substr(t.find('=') + 1));
              bool free = false;
              for (const char* n : {"POTENTIAL_MECH", "POTENTIAL(MECH)", "POTENTIAL_APPROX",
                                    "POTENTIAL(APPROX)", "POTENTIAL(CHARGES)", "POTENTIAL_Q2",
                                    "POTENTIAL(Q2)", "ELPOT_ELCHARGE", "VDW", "SASA", "NONE"})
                if (v == n) free = true;
              if (!free) ++needing;
            }
          }
        }
        start = end + 1;
      }
      skip = needing == 0;
    } else {
      skip = true;
    }
  }

  // A PREOPT at the job's own level makes the job an optimisation at that level.
  std::string initKeywords;
  if (task == "SOPT" && preopt.rfind("PREOPT=", 0) == 0) {
    const std::string v = preopt.substr(7);
    // For example "SOPT HF 3-21G PREOPT=3-21G" becomes "OPT HF 3-21G" for the analysis, while
    // initKeywords keeps the line as it was for the initialise step.
    if ((v == "PM3" && method == "PM3") || (v == basis && method == "HF")) {
      initKeywords = w;
      if (size_t q = w.find(" " + preopt); q != std::string::npos) blankFrom(w, q + 1);
      if (size_t q = w.find("SOPT"); q != std::string::npos) w.erase(q, 1);
    }
  }

  if (!binaryDir.empty()) put("SetBinaryDirectory %s\n", binaryDir.c_str());

  // Counts the commands written from here on, since the mode at the end depends on it.
  // SetBinaryDirectory and the PackResults lines are not counted.
  int steps = 0;
  bool forced = false, saveFiles = false, propertyStep = false, graphicsStep = false;
  if (!skip) {
    JobTasksRequest rq;
    rq.keywords = w;
    rq.method = method;
    rq.propertyInput = p.currentPropertyInput ? p.currentPropertyInput->c_str() : nullptr;
    rq.oldPropertyKeywords = p.oldPropertyKeywords ? p.oldPropertyKeywords->c_str() : nullptr;
    rq.recompute = recompute;
    rq.propertyDue = propDue;
    rq.hessianUsable = hessianUsable;
    rq.wavefunctionUsable = wfUsable;
    rq.atomGroups = groups;
    rq.atomCounts = p.atomCounts.data();
    rq.molecularWeight = weight;
    rq.openShell = openShell;
    rq.memoryWords = memory;
    const JobTasks jt = GetJobTasks(rq);
    if (jt.status != 0) {
      // More tasks than the analysis holds: the list is marked cut and never runs.
      length = size;
      if (std::strlen(out) + std::strlen(kCmdListOverflowMark) + 1 < static_cast<size_t>(size))
        std::strcat(out, kCmdListOverflowMark);
      return kModeError;
    }
    saveFiles = jt.saveFiles;
    if (saveFiles) {
      put("SaveDebugFiles\n");
      ++steps;
    }
    if (markA) {
      put("MarkArchiveIncomplete (A)\nCopyArchiveToPreviousArchive\n");
      steps += 2;
    }
    // Applies only when there are at least two tasks. The analysis is already done, so this no
    // longer changes the task lines; it brings in the initialise step and makes the mode Rerun.
    if (jt.lines >= 2 && (contains(w, " RERUN ") || contains(w, " RERUN=") ||
                          contains(w, " EXECUTE=FORCE") || contains(w, " EXECUTE=RERUN"))) {
      unchanged = hessianUsable = false;
      recompute = forced = true;
    }
    // The initialise step is left out in one recalculation case: a nonzero status with unchanged
    // keywords and a usable Hessian.
    if (recompute && (archiveStatus == 0 || !unchanged || !hessianUsable)) {
      put("RunInitializeJob\n");
      putText("  " + (initKeywords.empty() ? w : initKeywords).substr(1));
      if (!binaryDir.empty()) put(" BINARYDIR=%s ", binaryDir.c_str());
      put("\nEndStep\nCopyArchiveToPreviousArchive\n");
      steps += 2;
    }
    size_t at = 0;
    for (int k = 0; k < jt.lines && at < jt.taskLines.size(); ++k) {
      size_t eol = jt.taskLines.find('\n', at);
      if (eol == std::string::npos) eol = jt.taskLines.size();
      const std::string line = jt.taskLines.substr(at, eol - at);
      at = eol + 1;
      // The tag is eight characters, brackets included, so "<    ab> OPT HF" splits into "<
      // ab>" and " OPT HF" with its leading blank, which the blank-framed searches below need.
      const std::string tag = line.substr(0, 8);
      const std::string keys = line.size() > 8 ? line.substr(8) : "";
      putText(StepWordOfTag(tag) + "\n" + keys);
      if (tag == "<    ab>") put("\n AVAILRAM=%d ", memory);
      if (tag == "<  qmmm>") putText("\n" + qmmm);
      put("\nEndStep\n");
      ++steps;
      if (tag == "<  prop>") {
        propertyStep = true;
        if (prune) {
          putText("CopyArchiveToPreviousArchive\nRunPruneArchive\n" + keys + "\nEndStep\n");
          steps += 2;
        }
      }
      // Passes the archive on between chained tasks. With mainChain 2, chained 3 and markA false,
      // the first task is followed by mark (B) and copy, the second by merge and copy, and the
      // third by nothing. The mark is written only while a task of the main chain is still to
      // come.
      if (k + 1 < jt.chained) {
        if (k > 0 || markA) {
          if (k < jt.mainChain) put("MergePreviousArchiveIntoArchive\n"), ++steps;
          if (k + 1 < jt.mainChain) put("MarkArchiveIncomplete (C)\n"), ++steps;
          put("CopyArchiveToPreviousArchive\n");
          ++steps;
        } else {
          if (k + 1 < jt.mainChain) put("MarkArchiveIncomplete (B)\n"), ++steps;
          put("CopyArchiveToPreviousArchive\n");
          ++steps;
        }
      }
      const std::string framed = keys + " ";
      if (tag == "<dyncon>") {
        put("PackResults Profile\n");
        break;
      }
      // Conformer and DYNCON results end the task loop, so later task lines are not written; the
      // graphics part still follows. Only a line with both DYNCON and SDYNCON goes on.
      if (tag == "<  conh>") {
        const bool dyn = contains(framed, " DYNCON "), sdyn = contains(framed, " SDYNCON ");
        if (!dyn) {
          put("PackResults Conformer\n");
          break;
        }
        if (!sdyn) {
          put("PackResults Profile\n");
          break;
        }
        put("# Ignoring list resultPackResults Profile\n");
      }
      if (tag == "< kelrp>") put("PackResults IRC\n");
      if (tag == "<  qmmm>") {
        std::string value;
        // SHOWCONFIG is looked for first and SAVECONFIG counts only without it. When neither is
        // given the value is empty and the results are packed.
        for (const char* key : {"QMMM:SHOWCONFIG=", "QMMM:SAVECONFIG="}) {
          if (size_t q = qmmm.find(key); q != std::string::npos) {
            value = qmmm.substr(q + std::strlen(key), qmmm.find(' ', q) - q - std::strlen(key));
            break;
          }
        }
        put(upper(value) == "NO" ? "# Ignoring list results for Dynamics (2)\n" : "PackResults DynamicConfigs\n");
      }
      if (tag == "< confP>" && p.currentPropertyInput) {
        size_t q = 0;
        const std::string& pin = *p.currentPropertyInput;
        if (hasWord(pin, "PROP:CONF:NAMEPREF", &q)) {
          const size_t v = q + 19;
          // The key is 18 characters long, so "=" stands at q + 18. If the text ends there, the
          // index reads the string's closing null and the name stays empty.
          const std::string name = pin[q + 18] == '=' ? pin.substr(v, pin.find_first_of(" \n", v) - v) : "";
          if (!name.empty() && upper(name) != "NO") put("PackResults %s\n", name.c_str());
          else put("# Ignoring list results for properties conformation run\n");
        }
      }
    }
  }

  // Graphics.
  const std::string gopt = o.graphicsOptions.value_or("");
  // Stands outside the skip test, so graphics can be written even when the calculation is skipped.
  if (p.graphicsCount > 0 &&
      (!p.graphicsInfo || contains(info, "pending") || contains(info, "Pending") ||
       contains(gopt, " RERUNGRAPH") || contains(gopt, "GRAPHRERUN") ||
       (contains(info, "completed") && recompute && archiveStatus != kArchiveAbbreviated))) {
    graphicsStep = true;
    if (o.graphicsMode == 1) {
      put("UpdateGraphics\n");
      ++steps;
    } else {
      if (o.graphicsMode == 2) put("UnPackGraphics\n"), ++steps;
      const bool rerun = (contains(info, "completed") || contains(info, "Completed")) && recompute;
      put("RunGraphics\n");
      // Takes the molecule's own keyword line, not the rebuilt one.
      put(rerun ? " %s GRAPHRERUN\n" : " %s\n", cur.c_str());
      put("EndStep\n");
      ++steps;
      if (o.graphicsMode == 2) put("PackGraphics\n"), ++steps;
    }
  }

  int mode;
  // The first match wins, so a skipped job with nothing else to do is Completed even if its
  // keywords changed. SaveDebugFiles alone is not work. A changed job gives Pending With Archive
  // when a Hessian or wave function can be used, otherwise Pending.
  if (steps == 0 || (steps == 1 && saveFiles)) mode = kModeCompleted;
  else if (forced || archiveStatus == kArchiveAbbreviated) mode = kModeRerun;
  else if (recompute) mode = archiveStatus != 0 && unchanged ? kModeRetry
                             : hessianUsable || wfUsable    ? kModePendingWithArchive
                                                            : kModePending;
  else if (propertyStep) mode = kModePropertyPending;
  else if (graphicsStep) mode = kModeGraphicsPending;
  else mode = o.reuseMode;
  // MoleculeModeName does not know 255, so the name for it is supplied here.
  put("# Molecule Mode: '%s' [%d] \n", mode == 255 ? "Completed" : MoleculeModeName(mode), mode);
  return mode;
}

}  // namespace qv::composer
