/*
 * Holds the state behind the calculation dialogs: a working set-up, with the popups and check
 * boxes derived from it. A choice is written into the set-up first; handlers then run from task
 * down to method, basis and starting geometry, replacing values their lists do not allow. Option
 * text goes through the same handlers word by word, and recognised words leave the line. Boxes
 * reach the set-up in processControls, after which CommitCalcDialog checks the targets, runs their
 * command lists and copies the set-up to them. The full and reduced dialogs share this path but
 * handle methods differently.
 */
#include "qv/calc/calc_dialog_model.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "qv/jobs/keywords.h"
#include "qv/keywords/keyword_words.h"

using qv::jobs::IsMethod;
using qv::keywords::IsBasis;

namespace qv::calc {

const char* const sBasisMenuArray = "STO-3G~3-21G~6-31G*~6-31G**~6-31+G*~6-311G*~6-311+G**~";

// Only a "~" ends an item, so text after the last one is dropped; a null list gives no items.
std::vector<std::string> TildeItems(const char* list) {
  std::vector<std::string> out;
  std::string item;
  for (const char* p = list; p && *p; ++p) {
    if (*p == '~') {
      out.push_back(item);
      item.clear();
    } else {
      item += *p;
    }
  }
  return out;
}

namespace {

int indexOf(const std::vector<std::string>& items, const std::string& s) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == s) return static_cast<int>(i);
  return -1;
}

// Exact family names. For a family not named here displayBasisMenu empties the basis name and
// hides the basis popup.
bool takesBasis(const std::string& f) {
  return f == "Hartree-Fock" || f == "Density-Functional" || f == "Moller Plesset" || f == "Advanced Correlated" ||
         f == "Config. Interaction";
}

}  // namespace

// Leaves single blanks between words and none around "=", so that splitting at blanks keeps a
// keyword and its value together: "OPT  A = 5" becomes "OPT A=5". Each decision looks at the next
// input character and the last one kept, which is how runs of blanks and leading blanks vanish.
// Characters outside letters, digits and the listed signs are dropped.
std::string NormaliseOptionLine(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    const bool hasNext = i + 1 < in.size();
    const char last = out.empty() ? '\0' : out.back();
    if (c == ' ') {
      if (!out.empty() && hasNext && in[i + 1] != ' ' && in[i + 1] != '=' && last != ' ' && last != '=') out += c;
    } else if (c == '=') {
      if (!out.empty() && hasNext && last != '=') out += c;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("#()*+,-.:_", c)) {
      out += c;
    }
  }
  // The option line field has 256 bytes, one of them for the NUL.
  if (out.size() > 255) out.resize(255);
  return out;
}

std::string ChargeFieldText(int c) {
  c = std::clamp(c, -10, 10);
  // Words exist for -2 to 2, so -2 picks item 0 and 2 picks item 4; 3 gives "3", and 14 is clamped
  // and gives "10".
  if (c >= -2 && c <= 2) return TildeItems(sChargeWords)[static_cast<size_t>(c + 2)];
  return std::to_string(c);
}

std::string MultiplicityFieldText(int m) {
  m = std::clamp(m, 1, 10);
  // Multiplicity 1 is item 0, so sMultWords must hold ten items to cover the clamped range.
  return TildeItems(sMultWords)[static_cast<size_t>(m - 1)];
}

void SetupDialogModel::load(const NewSetup& s, bool anyDynamic) {
  setup = s;
  energyProfileEnabled = anyDynamic;
  // Without anything dynamic an energy profile falls back to a plain energy. This has to precede
  // handleTaskChoice, which derives the popups from taskName.
  if (!anyDynamic && std::strcmp(setup.taskName, "Energy Profile") == 0) SetSetupText(setup.taskName, "Energy");
  handleTaskChoice();
}

void SetupDialogModel::loadSharedBoxes() {
  freq = (setup.jobFlags & kJobFreq) != 0;
  printMO = (setup.printFlags & kPrintMO) != 0;
  thermo = (setup.printFlags & kPrintThermo) != 0;
}

void SetupDialogModel::storeSharedBoxes() {
  // Only the bits behind these boxes change; the other flags stay as they were loaded.
  setup.jobFlags = freq ? (setup.jobFlags | kJobFreq) : (setup.jobFlags & ~kJobFreq);
  setup.printFlags = printMO ? (setup.printFlags | kPrintMO) : (setup.printFlags & ~kPrintMO);
  setup.printFlags = thermo ? (setup.printFlags | kPrintThermo) : (setup.printFlags & ~kPrintThermo);
}

// Top of the cascade: a task name missing from the list becomes the first item, the state returns
// to Ground, and the method handler rebuilds what lies below. Calling it again with an unchanged
// task is therefore not neutral, as the state is reset.
void SetupDialogModel::handleTaskChoice() {
  task.items = TildeItems(taskNames());
  task.selected = std::max(0, indexOf(task.items, setup.taskName));
  SetSetupText(setup.taskName, task.items[static_cast<size_t>(task.selected)]);
  SetSetupText(setup.stateName, "Ground");
  handleMajorMethodChoice();
}

void SetupDialogModel::chooseTask(const std::string& n) {
  SetSetupText(setup.taskName, n);
  handleTaskChoice();
}

bool SetupDialogModel::controlWord(const std::string& w) {
  const auto is = [&](const char* k) { return strcasecmp(w.c_str(), k) == 0; };
  if (is("FREQ")) freq = true;
  else if (is("PRINTMO")) printMO = true;
  else if (is("THERMO")) thermo = true;
  else return false;
  return true;
}

// Applies an option line to the model and returns the words nobody recognised, which also stay in
// optionLine. Words act from left to right through the same handlers as the popups, so a later
// method or basis overrides an earlier one. The words are split off before the loop starts, so
// removing them from optionLine does not disturb it.
std::string SetupDialogModel::scanWords(const std::string& line) {
  SetSetupText(setup.optionLine, line);
  const std::vector<std::string> names = TildeItems(taskNames()), taskWordList = TildeItems(taskWords());
  std::string word;
  std::vector<std::string> words;
  // The added blank closes the last word.
  for (char c : line + " ")
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  for (const std::string& w : words) {
    bool taken = true;
    std::string known;
    if (IsCalcTaskDescription(w.c_str())) {
      // Task words and task names are parallel lists matched by position, so both must keep the
      // same order and length. A task word the dialog does not offer, such as CONFANAL in the
      // reduced one, leaves the task alone but is still removed from the line.
      for (size_t i = 0; i < taskWordList.size(); ++i)
        if (strcasecmp(taskWordList[i].c_str(), w.c_str()) == 0) SetSetupText(setup.taskName, names[i]);
      handleTaskChoice();
    } else if (IsMethod(w.c_str(), &known) != 0) {
      SetSetupText(setup.methodFamily, known);
      SetSetupText(setup.methodName, w);
      handleMajorMethodChoice();
    } else if (IsBasis(w.c_str())) {
      // An empty basis name means the present method uses none. A basis typed then implies
      // Hartree-Fock with that basis; otherwise the method stays and only the basis changes.
      const bool basisSet = setup.basisName[0] != '\0';
      if (!basisSet) {
        SetSetupText(setup.methodFamily, "Hartree-Fock");
        SetSetupText(setup.methodName, "HF");
      }
      SetSetupText(setup.basisName, w);
      if (basisSet) basisTyped();
      else handleMajorMethodChoice();
    } else {
      taken = controlWord(w);
    }
    if (taken) FindOptionKeyword(setup.optionLine, w.c_str(), 1);
  }
  // Removing a word takes the blank after it, so a removed last word leaves the one before it:
  // "X=1 FREQ" becomes "X=1 " and is trimmed here.
  std::string rest = setup.optionLine;
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  SetSetupText(setup.optionLine, rest);
  return rest;
}

const char* CalcDialogModel::taskNames() const { return sTaskString; }
const char* CalcDialogModel::taskWords() const { return sTranslatedTaskKeywords; }

// The order matters. load runs the handlers, which clear several boxes, so the boxes are filled
// afterwards from the flags; the option line is scanned last, so a word in it, such as FREQ, wins
// over a flag that is off. Without frozen atoms or constraints the matching wish is dropped from
// the working set-up too.
void CalcDialogModel::open(const NewSetup& s, bool anyDynamic, bool anyFrozen, bool anyConstraint, bool applyAll) {
  load(s, anyDynamic);
  partialActive = anyFrozen;
  if (anyFrozen) partial = setup.wantPartial != 0;
  else setup.wantPartial = 0, partial = false;
  constrainActive = anyConstraint;
  if (anyConstraint) constrain = setup.wantConstrain != 0;
  else setup.wantConstrain = 0, constrain = false;
  loadSharedBoxes();
  printFreq = (setup.printFlags & kPrintFreq) != 0;
  pop = (setup.printFlags & kPrintPop) != 0;
  converge = setup.wantConverge != 0;
  symmetry = setup.useSymmetry != 0;
  scanOptionLine();
  applyToAll = applyAll;
}

void CalcDialogModel::handleMajorMethodChoice() {
  SetSetupText(setup.stateName, "Ground");
  family.items = TildeItems(sMajorMethodMenuArray);
  int at = indexOf(family.items, setup.methodFamily);
  // A typed method of a family the popup has no entry for stays as typed (the engine it routes to
  // runs it); the popup then shows no family.
  std::string typedFamily;
  const bool typed = at < 0 && setup.methodName[0] != '\0' && IsMethod(setup.methodName, &typedFamily) != 0 &&
                     typedFamily == setup.methodFamily;
  if (typed) {
    family.selected = -1;
    method.items = {setup.methodName};
    method.selected = 0;
    method.shown = true;
    displayBasisMenu();
    return;
  }
  // The index and the family name set here must agree, so Hartree-Fock has to stay the third item
  // of sMajorMethodMenuArray. The method name is emptied because it belonged to the family being
  // replaced.
  if (at < 0) {
    at = 2;
    SetSetupText(setup.methodFamily, "Hartree-Fock");
    setup.methodName[0] = '\0';
  }
  family.selected = at;
  if (std::strcmp(setup.methodFamily, "Hartree-Fock") == 0) {
    SetSetupText(setup.methodName, "HF");
    method.items = {"HF"};
    method.selected = 0;
    // With a single possible method there is nothing to choose, so the popup is hidden.
    method.shown = false;
    displayBasisMenu();
  } else {
    method.shown = true;
    handleMinorMethodChoice();
  }
}

// Fits the method name to the family. A listed name is selected; an unlisted one that IsMethod
// places in this family is put in front of the list; an empty or unknown one gives way to the
// first item, for example AM1 for Semi-Empirical.
void CalcDialogModel::handleMinorMethodChoice(int depth) {
  const std::string f = setup.methodFamily;
  method.items = TildeItems(f == "Molecular Mechanics" ? "MMFF~SYBYL~MMFFaq~" : f == "Semi-Empirical" ? "AM1~PM3~MNDO~" : "HF~");
  const std::string name = setup.methodName;
  int at = indexOf(method.items, name);
  if (at < 0) {
    std::string known;
    if (!name.empty() && IsMethod(name.c_str(), &known) != 0) {
      // The method decides over the family: the family is switched and the cascade restarts one
      // level up. That call finishes the popups below, hence the return.
      if (known != f && depth < 3) {
        SetSetupText(setup.methodFamily, known);
        handleMajorMethodChoice();
        return;
      }
      method.items.insert(method.items.begin(), name);
      at = 0;
    } else {
      at = 0;
      SetSetupText(setup.methodName, method.items[0]);
    }
  }
  method.selected = at;
  displayBasisMenu();
}

void CalcDialogModel::displayBasisMenu() {
  // Cleared at each rebuild of the method popups, so these hold only what option words set
  // afterwards.
  localized = stdEcp = uvVis = nmr = false;
  onlyEnergy = false;
  if (!takesBasis(setup.methodFamily)) {
    setup.basisName[0] = '\0';
    method.shown = true;
    basis.shown = false;
    displayStartFromGroup();
    return;
  }
  basis.shown = true;
  handleBasisChoice();
}

void CalcDialogModel::handleBasisChoice() {
  // The list is built afresh each time, so a basis typed earlier does not linger in it. A valid
  // basis outside the list goes in front; any other name becomes 3-21G, which must stay at index 1
  // of sBasisMenuArray.
  basis.items = TildeItems(sBasisMenuArray);
  int at = indexOf(basis.items, setup.basisName);
  if (at < 0) {
    if (IsBasis(setup.basisName)) {
      basis.items.insert(basis.items.begin(), setup.basisName);
      at = 0;
    } else {
      at = 1;
      SetSetupText(setup.basisName, "3-21G");
    }
  }
  basis.selected = at;
  displayStartFromGroup();
}

void CalcDialogModel::displayStartFromGroup() {
  const std::string t = setup.taskName;
  // Other tasks leave the stored starting geometry untouched and only hide the pre-optimisation
  // popup.
  startFromActive = t == "Energy" || t == "Equilibrium Geometry";
  if (startFromActive) handleStartFromGeomChoice();
  else preopt.shown = false;
}

// The choices grow with the level of calculation, and a stored choice the new list lacks falls
// back to Initial. Example: with 6-311G* and a start from 3-21G, changing the basis to 3-21G
// selects the shorter list, which has no 3-21G entry, so the start becomes Initial.
void CalcDialogModel::handleStartFromGeomChoice() {
  const std::string m = setup.methodName, f = setup.methodFamily, b = setup.basisName;
  const char* list;
  if (m == "SYBYL") list = "Initial~";
  else if (m == "MMFF" || m == "MMFFaq") list = "Initial~MMFF Conformer~MMFFaq Conformer~";
  else if (f == "Semi-Empirical") list = "Initial~MMFF~MMFF Conformer~MMFFaq Conformer~";
  else if (b == "STO-3G" || b == "3-21G") list = "Initial~MMFF~AM1~PM3~MMFF Conformer~MMFFaq Conformer~";
  else if (b == "6-31G*") list = "Initial~MMFF~AM1~PM3~3-21G~MMFF Conformer~MMFFaq Conformer~";
  else list = "Initial~MMFF~AM1~PM3~3-21G~6-31G*~MMFF Conformer~MMFFaq Conformer~";
  startFrom.items = TildeItems(list);
  int at = indexOf(startFrom.items, setup.startFrom);
  if (at < 0) {
    at = 0;
    SetSetupText(setup.startFrom, "Initial");
  }
  startFrom.selected = at;
  preopt.items = TildeItems(b == "6-31G*" ? "MMFF~MMFFaq~AM1~PM3~3-21G~" : "MMFF~MMFFaq~AM1~PM3~");
  const std::string s = setup.startFrom;
  // Pre-optimisation applies only between a conformer start and a method above mechanics and
  // semi-empirical; in other cases the stored name is emptied so that it cannot outlive the choice
  // it belonged to.
  if ((s == "MMFF Conformer" || s == "MMFFaq Conformer") && f != "Semi-Empirical" && f != "Molecular Mechanics") {
    preopt.shown = true;
    int p = indexOf(preopt.items, setup.preoptAfterConformer);
    if (p < 0) {
      p = 0;
      SetSetupText(setup.preoptAfterConformer, "MMFF");
    }
    preopt.selected = p;
  } else {
    preopt.shown = false;
    setup.preoptAfterConformer[0] = '\0';
  }
}

void CalcDialogModel::chooseFamily(const std::string& n) {
  SetSetupText(setup.methodFamily, n);
  // Emptied names make the handlers pick the new family's defaults instead of carrying over the
  // old method and basis.
  setup.methodName[0] = setup.basisName[0] = '\0';
  handleMajorMethodChoice();
}
void CalcDialogModel::chooseMethod(const std::string& n) {
  SetSetupText(setup.methodName, n);
  handleMinorMethodChoice();
}
void CalcDialogModel::chooseBasis(const std::string& n) {
  SetSetupText(setup.basisName, n);
  handleBasisChoice();
}
void CalcDialogModel::chooseStartFrom(const std::string& n) {
  SetSetupText(setup.startFrom, n);
  handleStartFromGeomChoice();
}
void CalcDialogModel::choosePreopt(const std::string& n) { SetSetupText(setup.preoptAfterConformer, n); }

void CalcDialogModel::scanOptionLine() { scanWords(NormaliseOptionLine(setup.optionLine)); }

bool CalcDialogModel::controlWord(const std::string& w) {
  const auto is = [&](const char* k) { return strcasecmp(w.c_str(), k) == 0; };
  if (is("CONSTRAIN")) constrain = true;
  else if (is("PARTIAL")) partial = true;
  else if (is("CONVERGE")) converge = true;
  else if (is("NOSYMTRY")) symmetry = false;
  else if (is("LOCALIZED")) localized = true;
  else if (is("STDECP")) stdEcp = true;
  else if (is("ONLYENERGY")) onlyEnergy = false;
  else if (is("PRINTFREQ")) printFreq = true;
  else if (is("POP") || is("MULPOP")) pop = true;
  else if (is("UVVIS")) uvVis = true;
  else if (is("NMR")) nmr = true;
  else if (!SetupDialogModel::controlWord(w)) {
    // The solvent is noted for its menu, but false keeps the word in the option line. The prefix
    // is 12 characters long, and a word with nothing after the "=" leaves the menu as it is.
    if (strncasecmp(w.c_str(), "QMMMSOLVENT=", 12) == 0 && w.size() > 12) solventMenu = w.substr(12);
    return false;
  }
  return true;
}

// Returns what is left of the text once the recognised words have moved into popups and boxes.
std::string CalcDialogModel::processOptionBox(const std::string& boxText) {
  SetSetupText(setup.optionLine, boxText.substr(0, 255));
  scanOptionLine();
  return setup.optionLine;
}

void CalcDialogModel::processControls(const std::string& boxText) {
  // The text comes first: its words may still switch boxes, and the lines below store the boxes.
  processOptionBox(boxText);
  setup.wantIrc = setup.wantLocalized = setup.wantOnlyEnergy = setup.wantStdEcp = 0;
  setup.wantConstrain = constrain ? 1 : 0;
  setup.wantPartial = partial ? 1 : 0;
  storeSharedBoxes();
  auto bit = [&](bool on, std::uint32_t b) { setup.printFlags = on ? (setup.printFlags | b) : (setup.printFlags & ~b); };
  bit(printFreq, kPrintFreq);
  bit(pop, kPrintPop);
  setup.useSymmetry = symmetry ? 1 : 0;
  setup.wantConverge = converge ? 1 : 0;
}

// Puts UVVIS and NMR, which the scan took out of the line, back as words. Each goes in whole or
// not at all: a line of 249 characters has room for " UVVIS" and reaches 255, one of 250 does not.
void CalcDialogModel::repack() {
  std::string line = setup.optionLine;
  if (uvVis && line.size() + 6 <= 255) line += " UVVIS";
  if (nmr && line.size() + 4 <= 255) line += " NMR";
  SetSetupText(setup.optionLine, line);
}

// Works in separate passes over the targets so that no set-up is written until every check and
// every command list has succeeded. The first refusal returns -128 and fills refusal unless it is
// null; a failing command list returns its own status. The model itself has already taken in the
// controls by then.
int CommitCalcDialog(SetupDialogModel& model, const std::string& boxText, const std::string& chargeText,
                     const std::string& multText, bool optionHeld, const std::string& paramsDir,
                     std::vector<CommitTarget>& targets, SetupCheck* refusal) {
  model.processControls(boxText);
  NewSetup& working = model.setup;
  for (CommitTarget& t : targets) {
    SetupCheck c = CheckMoleculeSetup(t.molecule, t.name, working, chargeText, multText, optionHeld, paramsDir);
    if (!c.accepted) {
      if (refusal) *refusal = c;
      return -128;
    }
  }
  // Follows the checks, so these see the option line without the two words, while the command
  // lists get it with them.
  model.repack();
  for (CommitTarget& t : targets) {
    std::vector<char> text(kCalcCmdListSize);
    if (const int st = RunCmdList(t.molecule, &working, t.history, &t.mode, text.data(), kCalcCmdListSize)) return st;
  }
  for (CommitTarget& t : targets) {
    if (t.setup == nullptr) continue;
    // The working copy carries the energies pointer of the set-up it was loaded from. Each target
    // keeps its own, or several molecules would end up pointing at one record.
    auto* kept = t.setup->energies;
    *t.setup = working;
    t.setup->energies = kept;
  }
  return 0;
}

const char* ReducedCalcModel::taskNames() const {
  return "Energy~Equilibrium Geometry~Transition State Geometry~Energy Profile~";
}
// Same order as taskNames: SOPT stands for Energy, OPT for Equilibrium Geometry.
const char* ReducedCalcModel::taskWords() const { return "SOPT~OPT~TSOPT~DYNCON~"; }

void ReducedCalcModel::open(const NewSetup& s, bool anyDynamic, bool anyConstraint, bool applyAll, bool optionHeld) {
  // Remembered for processControls, which reads the option box only when the group is shown.
  optionGroupVisible = optionHeld;
  load(s, anyDynamic);
  setup.wantConstrain = anyConstraint ? 1 : 0;
  loadSharedBoxes();
  applyToAll = applyAll;
}

// Family, method and basis share one popup here, so a set-up is forced onto one of its items: any
// semi-empirical method becomes PM3, and whatever matches no item becomes Hartree-Fock/3-21G.
void ReducedCalcModel::handleMajorMethodChoice() {
  const bool ts = std::strcmp(setup.taskName, "Transition State Geometry") == 0;
  method.items = TildeItems(ts ? "Semi-Empirical~Hartree-Fock/3-21G~Hartree-Fock/6-31G*~"
                               : "Molecular Mechanics~Semi-Empirical~Hartree-Fock/3-21G~Hartree-Fock/6-31G*~");
  const std::string f = setup.methodFamily;
  // The transition state list lacks Molecular Mechanics, so its positions are one lower:
  // Hartree-Fock/6-31G* is item 3 in the full list and item 2 there.
  const int shift = ts ? 1 : 0;
  if (!ts && f == "Molecular Mechanics") {
    SetSetupText(setup.methodName, "MMFF");
    setup.basisName[0] = '\0';
    method.selected = 0;
  } else if (f == "Semi-Empirical") {
    SetSetupText(setup.methodName, "PM3");
    setup.basisName[0] = '\0';
    method.selected = 1 - shift;
  } else if (f == "Hartree-Fock" && std::strcmp(setup.basisName, "6-31G*") == 0) {
    SetSetupText(setup.methodName, "HF");
    method.selected = 3 - shift;
  } else {
    SetSetupText(setup.methodFamily, "Hartree-Fock");
    SetSetupText(setup.methodName, "HF");
    SetSetupText(setup.basisName, "3-21G");
    method.selected = 2 - shift;
  }
}

void ReducedCalcModel::chooseMethodItem(const std::string& item) {
  if (item == "Hartree-Fock/6-31G*" || item == "Hartree-Fock/3-21G") {
    SetSetupText(setup.methodFamily, "Hartree-Fock");
    SetSetupText(setup.methodName, "HF");
    // The text after the slash is the basis; items without a slash are family names as they stand.
    SetSetupText(setup.basisName, item.substr(item.find('/') + 1));
  } else {
    SetSetupText(setup.methodFamily, item);
  }
  handleMajorMethodChoice();
}

std::string ReducedCalcModel::scanOptionBox(const std::string& boxText) {
  std::string line = NormaliseOptionLine(boxText.substr(0, 255));
  // Words that stay in the line are therefore stored in capitals, unlike in the full dialog, which
  // keeps their case.
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return scanWords(line);
}

void ReducedCalcModel::processControls(const std::string& boxText) {
  // With the group hidden the stored option line stays as loaded and boxText is ignored.
  if (optionGroupVisible) scanOptionBox(boxText);
  setup.wantPartial = setup.wantLocalized = setup.wantOnlyEnergy = 0;
  storeSharedBoxes();
}

}  // namespace qv::calc
