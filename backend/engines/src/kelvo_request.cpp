/*
 * Turns the option words of a step into a KelvoRequest and derives from it what psi4 is told:
 * reference, method name, basis, and the label kept for the archive. readKelvoRequest walks the
 * words once, later words overwriting what earlier ones set, and checks for conflicts between
 * words after the walk. A word that cannot be honoured leaves a refusal or lands in the unused
 * list, so the walk never stops early. The other functions only read the finished request; three
 * of them take the spin from spinLabel, which keeps the label, the reference and the correlated
 * check in agreement.
 */
#include "kelvo_request.h"

#include <algorithm>
#include <array>

#include "qv/io/deck_settings.h"

using qv::io::OptionWord;

namespace qv::engines {

namespace {

// Strips trailing blanks only: "OPT   " becomes "OPT", a field of nothing but blanks becomes
// empty, and leading blanks stay.
std::string trimmed(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Searching backwards from position 0 can match only at the very start, so the rest of the string
// is not scanned.
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Functional and correlated families by their words (after an R, U or RO in front).
struct Family {
  const char* word;
  // Other code compares this name literally (beyondMp2, psi4Method, methodLabel), so a new
  // spelling should map to a name already handled there, or those places need the new name too.
  const char* family;
};
// Words are compared whole, so the order of the rows does not matter and "MP4" cannot catch
// "MP4SDQ".
constexpr std::array<Family, 20> kFamilies{{{"HF", "HF"},
                                            {"B3LYP", "B3LYP"},
                                            {"BLYP", "BLYP"},
                                            {"SVWN", "SVWN"},
                                            {"LOCAL", "SVWN"},
                                            {"BP", "BP"},
                                            {"BP86", "BP"},
                                            {"EDF1", "EDF1"},
                                            {"EDF2", "EDF2"},
                                            {"PW91", "PW91"},
                                            {"MP2", "MP2"},
                                            {"RIMP2", "RIMP2"},
                                            {"MP3", "MP3"},
                                            {"MP4SDQ", "MP4SDQ"},
                                            {"MP4(SDQ)", "MP4SDQ"},
                                            {"MP4", "MP4"},
                                            {"QCISD", "QCISD"},
                                            {"QCISD(T)", "QCISD(T)"},
                                            {"CCSD", "CCSD"},
                                            {"CCSD(T)", "CCSD(T)"}}};

// Words that name methods or tasks this program has no way to run.
constexpr std::array<const char*, 11> kRefusedMethods{
    {"CIS", "CIS(D)", "XCIS", "RPA", "UVVIS", "ESTATE", "NMR", "LMP2", "LOCALIZED", "PBP", "MP2DEN"}};
// Those psi4 has no way to run here: CCD only density-fitted in this psi4, the optimised-orbital
// methods not at all; and the tasks still to come.
constexpr std::array<const char*, 5> kLaterMethods{{"CCD", "OD", "VOD", "QCCD", "VQCCD"}};

// Words accepted without effect here (the composer's, the ab initio back end's tuning).
constexpr std::array<const char*, 34> kQuiet{
    {"SKIPPROP", "SMALLMOLECUL", "SMALLMOLECULE", "SMALLMEMORY", "SMALLMEM", "AVAILRAM", "MEMORY", "EXTRAMEM",
     "GUESS", "MAXCYCLE", "SCFCYCLES", "SCFCYCLE", "CONVERGE", "DIRECT", "DIRECTSCF", "INCORE", "INMEMORY",
     "HYBRIDSCF", "FASTHF", "NOSYMTRY", "TIDYSYM", "KEEPSYM", "C", "QUORVEL", "DUMPINPUT", "RERUN", "IGNORE_WARN",
     "NO_PROPARC", "HESS", "OPTCYCLE", "OPTCYCLES", "GEOMETRYCYCL", "PREOPT", "SOPT"}};

// Gaussian bases are known by their prefix alone, so "6-" followed by anything passes and is
// stored as written; the numerical DN words must match exactly.
bool isBasisWord(const std::string& k) {
  return startsWith(k, "STO-") || startsWith(k, "3-") || startsWith(k, "6-") || startsWith(k, "CC-P") ||
         startsWith(k, "AUG-CC-") || startsWith(k, "DEF2-") || k == "DN" || k == "DN*" || k == "DN**" ||
         k == "DNP+";
}

}  // namespace

KelvoRequest readKelvoRequest(const std::vector<OptionWord>& words, int count, bool ldft) {
  KelvoRequest r;
  // The count is capped by the vector's size, so a count that is too large cannot index past the
  // end; zero or less reads nothing and returns the defaults.
  const int n = std::min<int>(count, static_cast<int>(words.size()));
  // Keeps the first reason only. Later words are still read, so the request is filled in even when
  // it is refused.
  auto refuse = [&](const std::string& why) {
    if (r.refusal.empty()) r.refusal = why;
  };
  for (int i = 0; i < n; ++i) {
    const std::string key = trimmed(words[static_cast<std::size_t>(i)].key);
    const std::string value = trimmed(words[static_cast<std::size_t>(i)].value);
    const std::string written = value.empty() ? key : key + "=" + value;
    // Blank words and those starting with # are skipped. The test must stay ahead of the spin
    // code, which reads key[0].
    if (key.empty() || startsWith(key, "#")) continue;
    // Method words, with the spin in front.
    std::string spin, rest = key;
    // RO is tried before R, or ROHF would split into R and OHF. The length tests keep a lone R, U
    // or RO from leaving an empty rest.
    if (startsWith(key, "RO") && key.size() > 2) spin = "RO", rest = key.substr(2);
    else if ((key[0] == 'R' || key[0] == 'U') && key.size() > 1) spin = key.substr(0, 1), rest = key.substr(1);
    const Family* family = nullptr;
    // The whole word is tried first, so a method whose own name begins with R, such as RIMP2, is
    // found before its first letter is taken for a spin.
    for (const Family& f : kFamilies) {
      if (key == f.word) family = &f;
    }
    // Only now the word without its prefix: UB3LYP misses above, then matches as B3LYP with spin
    // U.
    if (family == nullptr && !spin.empty())
      for (const Family& f : kFamilies)
        if (rest == f.word) family = &f;
    // Words such as UNITS or READGEOM also begin with U or R, and that letter is no spin there.
    // The shortened rest is kept, since the check against kLaterMethods below still needs it.
    if (family == nullptr) spin.clear();
    if (family != nullptr) {
      // MP2=FU beside a higher method only thaws its core.
      const bool coreOnly = !value.empty() && std::string(family->family) == "MP2" && r.beyondMp2();
      if (coreOnly) {
        // CCSD followed by MP2=FU stays CCSD with a thawed core. The reverse order ends the same
        // way: MP2=FU thaws the core first, then CCSD replaces the family and leaves the core
        // alone.
        if (value == "FU") r.frozenCore = false;
        continue;
      }
      r.family = family->family;
      if (!spin.empty()) r.spin = spin;
      // Must follow the assignment of the family, because correlated() looks at the new one. FU on
      // HF or a functional changes nothing.
      if (r.correlated() && (value == "FU")) r.frozenCore = false;
      continue;
    }
    if (key == "UKS" || key == "UNRESTRICT") {
      r.spin = "U";
    } else if (key == "RKS") {
      r.spin = "R";
    } else if (key == "SCF") {
      // Both values are matched by their beginnings, so longer forms such as UNRESTRICTED count
      // too. Other values are reported as unused and leave the spin as it was.
      if (startsWith(value, "UNRESTRICT")) r.spin = "U";
      else if (startsWith(value, "RESTRICT")) r.spin = "R";
      else r.unused.push_back(written);
    } else if (std::find(kRefusedMethods.begin(), kRefusedMethods.end(), key) != kRefusedMethods.end()) {
      refuse(key + " is not available in this program");
    } else if (std::find(kLaterMethods.begin(), kLaterMethods.end(), key) != kLaterMethods.end() ||
               (rest != key && std::find(kLaterMethods.begin(), kLaterMethods.begin() + 5, rest) != kLaterMethods.begin() + 5)) {
      // The shortened word is checked as well, so UCCD is refused like CCD, and the message names
      // the word as it was written.
      refuse(key + " is not available in this installation");
    } else if (startsWith(key, "G3")) {
      // The larger bases of these recipes are not among psi4's here.
      refuse(key + " is not available in this installation: psi4 has no G3large or G3MP2large basis here");
    } else if (key == "T0" || key == "T1" || key == "T2") {
      refuse(key + " is not available in this installation: no scaling data ships for it");
    } else if (key == "STDECP" || startsWith(key, "LACVP") || startsWith(key, "LAV")) {
      refuse(key + ": effective core potentials are not available in this installation");
    } else if (isBasisWord(key)) {
      // The DN bases are accepted only for the numerical density-functional step; chooseBasis
      // later swaps them for Gaussian ones.
      if (!ldft && startsWith(key, "DN")) refuse(key + " is a basis of the numerical density-functional program");
      r.basis = key;
    } else if (key == "PURED") {
      r.pureD = true;
    } else if (key == "OPT") {
      // An unfamiliar value does not cancel the optimisation: the word is listed as unused and the
      // task is set all the same.
      if (!value.empty() && value != "NUMERICAL") r.unused.push_back(written);
      r.task = KelvoTask::Optimise;
    } else if (key == "TSOPT") {
      // A saddle search is also an optimisation, so checks on the task alone, such as the one in
      // correlatedProblem, cover it.
      r.task = KelvoTask::Optimise;
      r.transitionState = true;
    } else if (key == "G1" || key == "G2") {
      r.recipe = key;
    } else if (key == "IRC") {
      r.irc = true;
    } else if (key == "CONSTRAIN") {
      // psi4's optimiser holds them its own way, whichever of ours the value names.
      r.constrain = true;
    } else if (key == "GRADIENT") {
      refuse("GRADIENT is not available in this program");
    } else if (key == "FREQ" || key == "VIB") {
      r.frequencies = true;
    } else if (key == "CORE") {
      // The comma joins two assignments under one condition: an explicit FROZEN is remembered
      // apart from the default, which is frozen too.
      if (startsWith(value, "FROZEN")) r.frozenCore = true, r.coreWordGiven = true;
      else if (startsWith(value, "THAWED")) r.frozenCore = false;
      else r.unused.push_back(written);
    } else if (key == "THAW") {
      r.frozenCore = false;
    } else if (key == "SAVEFILES") {
      r.saveFiles = true;
    } else if (key == "UNITS") {
      if (startsWith(value, "ANG")) r.bohr = false;
      else if (startsWith(value, "AU")) r.bohr = true;
      else refuse("Invalid units: " + value + "  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable");
    } else if (key == "READGEOM") {
      r.readGeometry = true;
    } else if (key == "PARTIAL") {
      // The frozen atoms of the deck say which.
    } else if (key == "DOPROPIN") {
      if (ldft) r.propertyOnly = true;
      else r.unused.push_back(written);
    } else if (key == "PRINTLEV") {
      // VERBOSE gives 2 and a single digit from 0 to 4 gives itself; everything else, such as an
      // empty value, "7" or "12", falls back to 1.
      r.printLevel = value == "VERBOSE" ? 2 : (value.size() == 1 && value[0] >= '0' && value[0] <= '4') ? value[0] - '0' : 1;
    } else if (std::find(kQuiet.begin(), kQuiet.end(), key) != kQuiet.end()) {
    } else if (!io::unrecognizedOptionWord({words[static_cast<std::size_t>(i)]}).empty()) {
      // A misspelt method or basis must not run the defaults in its place.
      refuse("Unrecognizable keyword: " + key.substr(0, 20));
    } else {
      // A word that is recognised but has no branch above is kept in its written form, for example
      // KEY=VALUE, and does not stop the step.
      r.unused.push_back(written);
    }
  }
  // Checked after the loop because the words may come in any order. An explicit HF cannot be told
  // from the default family and passes.
  if (!r.recipe.empty() && (r.transitionState || r.irc || r.constrain || r.family != "HF"))
    refuse(r.recipe + " fixes its own methods and bases: it takes no TSOPT, IRC, CONSTRAIN or method word");
  // The composer gives the path a step of its own, after the saddle's.
  if (r.irc && (r.task == KelvoTask::Optimise || r.frequencies))
    refuse("IRC runs in a step of its own, from the transition state in the previous archive");
  return r;
}

std::string spinLabel(const KelvoRequest& r, int multiplicity) {
  // A written spin wins over the multiplicity. Without one, multiplicity 1 gives R and 2 or more
  // gives U, never RO.
  if (!r.spin.empty()) return r.spin;
  return multiplicity > 1 ? "U" : "R";
}

std::string correlatedProblem(const KelvoRequest& r, int multiplicity) {
  // HF, the functionals and both MP2 forms pass here whatever the spin or task.
  if (!r.beyondMp2()) return {};
  const std::string spin = spinLabel(r, multiplicity);
  std::string written = r.family == "MP4SDQ" ? "MP4(SDQ)" : r.family;
  // psi4's MP4 and QCI codes take closed shells only; its MP3 and coupled clusters UHF too.
  const bool closedOnly = r.family == "MP4SDQ" || r.family == "MP4" || r.family == "QCISD" || r.family == "QCISD(T)";
  // RO is turned away for every method beyond MP2, U only for the closed-shell codes: UCCSD
  // passes, UQCISD and ROCCSD do not.
  if (spin != "R" && (closedOnly || spin == "RO")) return spin + written + " is not available in this installation";
  if (r.task == KelvoTask::Optimise || r.frequencies)
    return "Gradients of " + written + " (OPT, FREQ) are not available in this installation";
  if (r.irc) return "Gradients of " + written + " (IRC) are not available in this installation";
  return {};
}

std::string methodLabel(const KelvoRequest& r, int multiplicity, bool frozenCore) {
  const std::string spin = spinLabel(r, multiplicity);
  const std::string core = frozenCore ? "(FC)" : "(FU)";
  // RIMP2 is labelled MP2 too, so the label does not tell the two apart. The longest result,
  // ROMP2(FC), just fills the 8 columns.
  if (r.mp2()) return spin + "MP2" + core;
  if (r.family == "MP3" || r.family == "MP4") return spin + r.family + core;
  // Nine columns with the prefix: these are closed-shell only, so the level reads as restricted.
  if (r.family == "MP4SDQ") return "MP4(SDQ)";
  // With a prefix this would be 9 columns, while RCCSD(T) fits in 8 and so keeps its prefix below.
  if (r.family == "QCISD(T)") return "QCISD(T)";
  return spin + r.family;
}

std::string psi4Reference(const KelvoRequest& r, int multiplicity) {
  const std::string s = spinLabel(r, multiplicity);
  // functional() is true for whatever is neither HF nor correlated, so a correlated method starts
  // from a Hartree-Fock reference.
  const bool ks = r.functional();
  if (s == "U") return ks ? "uks" : "uhf";
  if (s == "RO") return ks ? "roks" : "rohf";
  return ks ? "rks" : "rhf";
}

std::string psi4Method(const KelvoRequest& r) {
  if (r.family == "HF") return "scf";
  // Both forms share one method name, so the choice between them has to reach psi4 by some other
  // setting.
  if (r.family == "MP2" || r.family == "RIMP2") return "mp2";
  if (r.family == "MP4SDQ") return "mp4(sdq)";
  if (r.family == "BP") return "bp86";
  // What is left needs only lower case: B3LYP becomes b3lyp and CCSD(T) becomes ccsd(t).
  std::string m = r.family;
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return m;
}

BasisChoice chooseBasis(const KelvoRequest& r) {
  BasisChoice c;
  if (r.basis.empty()) {
    // Hartree-Fock alone gets the minimal basis by default; functionals and correlated methods get
    // 6-31G*. The note tells the user about the choice.
    c.name = r.family == "HF" ? "STO-3G" : "6-31G*";
    c.note = "No basis was given: " + c.name + " is used";
    return c;
  }
  static const char* const kNumerical[][2] = {{"DN", "6-31G"}, {"DN*", "6-31G*"}, {"DN**", "6-31G**"}, {"DNP+", "6-31+G**"}};
  for (const auto& d : kNumerical)
    if (r.basis == d[0]) {
      // library keeps its default of true, as the counterparts are all 6-31 bases, which the
      // prefix test below would assign to our library too.
      c.name = d[1];
      c.note = "The numerical basis " + r.basis + " is computed in its Gaussian counterpart " + c.name;
      return c;
    }
  c.name = r.basis;
  // The correlation-consistent and DEF2 bases fail these prefixes and are left to psi4's own data.
  c.library = startsWith(r.basis, "STO-") || startsWith(r.basis, "3-") || startsWith(r.basis, "6-");
  return c;
}

}  // namespace qv::engines
