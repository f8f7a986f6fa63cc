// The calculation dialogs without Qt: the working copy of the set-up, the chains that lay out
// their menus from it, the scan that turns typed option words into menu choices and boxes, and
// the commit over the molecules it applies to. The windows (gui/jobwin) only draw this state.
#pragma once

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

// What both calculation dialogs keep: the working copy, the task and method menus, the three
// boxes they share, and the scan that turns typed words into menu choices and boxes.
class SetupDialogModel {
 public:
  virtual ~SetupDialogModel() = default;
  NewSetup setup{};
  bool freq = false, printMO = false, thermo = false, applyToAll = false;
  bool energyProfileEnabled = true;
  CalcMenu task, method;

  // A task chosen in its popup: the menus follow.
  void chooseTask(const std::string& name);
  // Selects the working copy's task (any other becomes the first item), then lays out the rest.
  void handleTaskChoice();
  virtual void handleMajorMethodChoice() = 0;
  // Reads the option box as the dialog reads it; answers what the box shows.
  virtual std::string readOptionBox(const std::string& boxText) = 0;
  // The boxes into the working copy (after reading the option box).
  virtual void processControls(const std::string& boxText) = 0;
  // Words the boxes stand for, put back into the option line before the command lists.
  virtual void repack() {}

 protected:
  // The working copy from the molecule's set-up; "Energy Profile" only with a dynamic constraint.
  void load(const NewSetup& s, bool anyDynamicConstraint);
  // The shared boxes from the set-up, and back.
  void loadSharedBoxes();
  void storeSharedBoxes();
  // The task popup's items and the task words naming them, position for position.
  virtual const char* taskNames() const = 0;
  virtual const char* taskWords() const = 0;
  // A basis typed while one is set.
  virtual void basisTyped() = 0;
  // A word other than a task, method or basis: checks or unchecks its box, or false when it
  // names none.
  virtual bool controlWord(const std::string& word);
  // Each word of the (normalised) line in turn; task, method, basis and control words move the
  // menus and boxes and leave the line. Answers what is left.
  std::string scanWords(const std::string& line);
};

class CalcDialogModel : public SetupDialogModel {
 public:
  // Boxes.
  bool constrain = false, partial = false, converge = false, symmetry = true;
  bool printFreq = false, pop = false;
  bool localized = false, stdEcp = false, onlyEnergy = true, uvVis = false, nmr = false;  // hidden boxes
  bool constrainActive = false, partialActive = false, startFromActive = true;
  CalcMenu family, basis, startFrom, preopt;
  std::string solventMenu;

  // Loads the working copy from the molecule's set-up. The list's facts decide which boxes and
  // the "Energy Profile" item are active.
  void open(const NewSetup& s, bool anyDynamicConstraint, bool anyFrozenAtom, bool anyConstraint, bool applyAll);

  // A choice in a popup: the item's text goes into the working copy, and the menus follow.
  void chooseFamily(const std::string& name);
  void chooseMethod(const std::string& name);
  void chooseBasis(const std::string& name);
  void chooseStartFrom(const std::string& name);
  void choosePreopt(const std::string& name);

  // Reads the option box (at most 255 characters) and scans it; answers what the box shows.
  std::string processOptionBox(const std::string& boxText);
  std::string readOptionBox(const std::string& boxText) override { return processOptionBox(boxText); }
  void processControls(const std::string& boxText) override;
  // Puts the UV/visible and NMR words back into the option line while they fit.
  void repack() override;

  // The chain of menu drivers.
  void handleMajorMethodChoice() override;
  void handleMinorMethodChoice(int depth = 0);
  void displayBasisMenu();
  void handleBasisChoice();
  void displayStartFromGroup();
  void handleStartFromGeomChoice();
  // Typed words into menus and boxes; they leave the option line.
  void scanOptionLine();

 private:
  const char* taskNames() const override;
  const char* taskWords() const override;
  void basisTyped() override { displayBasisMenu(); }
  bool controlWord(const std::string& word) override;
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
class ReducedCalcModel : public SetupDialogModel {
 public:
  bool optionGroupVisible = false;

  void open(const NewSetup& s, bool anyDynamicConstraint, bool anyConstraint, bool applyAll, bool optionHeld);
  void handleMajorMethodChoice() override;
  void chooseMethodItem(const std::string& item);
  // Scans the option box (lower case turned into capitals); answers what the box shows.
  std::string scanOptionBox(const std::string& boxText);
  std::string readOptionBox(const std::string& boxText) override { return scanOptionBox(boxText); }
  void processControls(const std::string& boxText) override;

 private:
  const char* taskNames() const override;
  const char* taskWords() const override;
  void basisTyped() override { handleMajorMethodChoice(); }
};

// Commits the dialog: its controls into the working copy, then the checks for every target
// (stopping at the first refusal: -128, with the alert in refusal), the words put back, the
// command-list check for each (its error returned at once), and the copy into each set-up
// keeping its energies.
int CommitCalcDialog(SetupDialogModel& model, const std::string& boxText, const std::string& chargeText,
                     const std::string& multiplicityText, bool optionHeld, const std::string& paramsDir,
                     std::vector<CommitTarget>& targets, SetupCheck* refusal);

}  // namespace qv::calc
