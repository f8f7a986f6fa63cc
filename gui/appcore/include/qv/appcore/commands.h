// Every command of the application: its id, menu and title, what it needs that is not built yet,
// and the enabling rules over a snapshot of the application's state. GUI-free, so the rules are
// tested as a table and the menus are built from the same table.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "qv/appcore/codes.h"

namespace qv::appcore {

struct CommandDef {
  const char* id;        // four characters
  const char* menu;      // menu title the item sits in
  const char* title;     // item text when nothing changes it
  const char* shortcut;  // a standard key name ("Open", "Save", ...) or ""
  const char* need;      // what the command waits for; null when it works
};

std::span<const CommandDef> commandTable();
const CommandDef* findCommand(qv::molecule::OSType id);

// What the rules look at. "Current" is the current molecule of the main view, its list and the
// list's document.
struct CommandState {
  bool haveView = false;        // a current molecule view
  int atoms = 0;                // atoms of the current molecule
  bool writable = false;        // the current molecule's document is writable
  int listCount = 0;            // molecules in the current list
  int listCurrent = -1;         // the current molecule's place in it
  bool animating = false;       // the list plays its molecules in turn
  bool multipleShown = false;   // the list shows all its molecules at once
  int heavyAtoms = 0;           // atoms of the current molecule other than hydrogens
  int frozenAtoms = 0, frozenHeavyAtoms = 0;
  bool listHasStructure = false;
  bool listChanged = false;     // the current list has changes to save
  bool haveDoc = false;
  qv::molecule::OSType docKind = 0;
  bool docWritable = false;
  int residues = 0;
  int style = -1;               // model style index of the current molecule, -1 none
  bool showsHydrogens = false, showsHBonds = false, showsLabels = false, showsRibbons = false;
  bool globalModel = false, coupled = false;
  bool tautomerCandidate = false;
  bool reactionArrows = false;  // the current molecule holds completed reaction arrows
  bool plotPicked = false;      // the view's pick is a plot or one of its curves
  bool nameDatabaseLoaded = false;
  bool minimiserRunning = false;
  bool recording = false;
  bool somethingVisible = false;
  bool focus3D = true;
  qv::molecule::OSType mode = 0;
  bool scrapHasStructure = false;
  bool undoRecorded = false;
  std::string undoTitle;        // the recorded step's title ("Undo Add Fragment"), "" for none
  bool vibrations = false;
  int spreadsheetDataColumns = 0;
  bool spreadsheetFrontWithRows = false;
  int selectedRows = 0;
  bool findCanFind = false, findCanFindNext = false;
  bool shift = false, option = false;
};

struct CommandStatus {
  bool treated = false;   // false: the item keeps the state the menu gives it
  bool ruleEnabled = false;
  bool enabled = false;   // the rule, and nothing the command needs is missing
  bool checked = false;
  bool checkable = false;  // the item shows a mark, set or not
  std::string text;       // empty: keep the title
  std::string why;        // why it is disabled, for the tooltip
};

// The enabling of one command. menuShown false (keyboard matching) leaves text and mark alone.
CommandStatus commandStatus(qv::molecule::OSType id, const CommandState& s, bool menuShown = true);

}  // namespace qv::appcore
