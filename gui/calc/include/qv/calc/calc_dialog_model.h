// The calculation dialog without Qt: the working copy of the set-up, the chain that lays out its
// menus from it, the scan that turns typed option words into menu choices and boxes, and the
// commit over the molecules it applies to. The window (gui/jobwin) only draws this state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qv/calc/checks.h"
#include "qv/calc/cmdlist.h"
#include "qv/calc/setup.h"

namespace qv::calc {

extern const char* const sBasisMenuArray;

// The items of a tilde list.
std::vector<std::string> TildeItems(const char* list);

struct CalcMenu {
  std::vector<std::string> items;
  int selected = 0;  // from 0
  bool shown = true;
};

class CalcDialogModel {
 public:
  NewSetup setup{};
  // Boxes.
  bool constrain = false, partial = false, converge = false, symmetry = true, freq = false;
  bool printMO = false, thermo = false, printFreq = false, pop = false, applyToAll = false;
  bool localized = false, stdEcp = false, onlyEnergy = true, uvVis = false, nmr = false;  // hidden boxes
  bool constrainActive = false, partialActive = false, energyProfileEnabled = true, startFromActive = true;
  CalcMenu task, family, method, basis, startFrom, preopt;
  std::string solventMenu;

  // Loads the working copy from the molecule's set-up. The list's facts decide which boxes and
  // the "Energy Profile" item are active.
  void open(const NewSetup& s, bool anyDynamicConstraint, bool anyFrozenAtom, bool anyConstraint, bool applyAll);

  // A choice in a popup: the item's text goes into the working copy, and the menus follow.
  void chooseTask(const std::string& name);
  void chooseFamily(const std::string& name);
  void chooseMethod(const std::string& name);
  void chooseBasis(const std::string& name);
  void chooseStartFrom(const std::string& name);
  void choosePreopt(const std::string& name);

  // Reads the option box (at most 255 characters) and scans it; answers what the box shows.
  std::string processOptionBox(const std::string& boxText);
  // The boxes into the working copy (after reading the option box).
  void processControls(const std::string& boxText);
  // Puts the UV/visible and NMR words back into the option line while they fit.
  void repack();

  // The chain of menu drivers.
  void handleTaskChoice();
  void handleMajorMethodChoice();
  void handleMinorMethodChoice(int depth = 0);
  void displayBasisMenu();
  void handleBasisChoice();
  void displayStartFromGroup();
  void handleStartFromGeomChoice();
  // Typed words into menus and boxes; they leave the option line.
  void scanOptionLine();
};

// The option line as the scan keeps it: letters, digits and # ( ) * + , - . : _, single blanks
// between words, "=" only inside a word; at most 255 characters.
std::string NormaliseOptionLine(const std::string& line);

// The charge field's text (-10..10; -2..2 as words) and the multiplicity's (1..10, as words).
std::string ChargeFieldText(int charge);
std::string MultiplicityFieldText(int multiplicity);

// One molecule the commit applies to.
struct CommitTarget {
  qv::molecule::MoleculeRecord* molecule = nullptr;
  std::string name;
  NewSetup* setup = nullptr;  // the molecule's own set-up, replaced on success
  CmdListHistory history;
  int mode = 0;               // the command-list check's molecule mode, filled by the commit
};

// The reduced calculation dialog: a task popup, one method popup fixing family, method and basis,
// three boxes, and the option box only when Option was held at opening.
class ReducedCalcModel {
 public:
  NewSetup setup{};
  bool freq = false, printMO = false, thermo = false, applyToAll = false;
  bool optionGroupVisible = false, energyProfileEnabled = true;
  CalcMenu task, method;

  void open(const NewSetup& s, bool anyDynamicConstraint, bool anyConstraint, bool applyAll, bool optionHeld);
  void handleTaskChoice();
  void handleMajorMethodChoice();
  void chooseTask(const std::string& name);
  void chooseMethodItem(const std::string& item);
  // Scans the option box (lower case turned into capitals); answers what the box shows.
  std::string scanOptionBox(const std::string& boxText);
  void processControls(const std::string& boxText);
};

// Checks every target and stores the working copy, as both dialogs commit: the checks for each
// molecule (-128 at the first refusal), beforeLists (may be empty), the command-list check for
// each, then the copy into each set-up keeping its energies.
int CommitSetupToTargets(NewSetup& working, const std::string& chargeText, const std::string& multiplicityText,
                         bool optionHeld, const std::string& paramsDir, std::vector<CommitTarget>& targets,
                         SetupCheck* refusal, const std::function<void()>& beforeLists);
int CommitReducedCalcDialog(ReducedCalcModel& model, const std::string& boxText, const std::string& chargeText,
                            const std::string& multiplicityText, bool optionHeld, const std::string& paramsDir,
                            std::vector<CommitTarget>& targets, SetupCheck* refusal);

// Checks every target (stopping at the first refusal: -128, with the alert in refusal), then
// runs the command-list check for each and copies the working copy into its set-up keeping its
// energies. A check's error is returned at once.
int CommitCalcDialog(CalcDialogModel& model, const std::string& boxText, const std::string& chargeText,
                     const std::string& multiplicityText, bool optionHeld, const std::string& paramsDir,
                     std::vector<CommitTarget>& targets, SetupCheck* refusal);

}  // namespace qv::calc
