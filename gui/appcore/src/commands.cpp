/*
 * Keeps the table of menu commands and works out, for one command at a time, whether it can act
 * now and how its menu item should look. commandStatus looks the id up with findCommand, runs a
 * chain of rules over a CommandState snapshot supplied by the caller, and then applies what holds
 * for every command: the menu text, the check mark and the reason a command is unavailable.
 * Nothing here carries a command out or keeps state between calls, so an answer is only as fresh
 * as the snapshot. A new command needs a table row, and a rule as well unless it should count as
 * always able to act.
 */
#include "qv/appcore/commands.h"

#include <cstring>

using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::appcore {

namespace {
// These reasons are set into "Not available yet: ... ." by commandStatus, so they start in lower
// case and carry no full stop.
constexpr const char* kNoFormat = "this version defines no file format for it";
constexpr const char* kNoHelpBook = "this version ships no help book";

// An id is exactly four characters, padded with spaces where needed, as in "new " or "Frz ". The
// rules compare the whole text, so a lost space would stop a command from matching its rule. The
// last column is null for a command that can work; otherwise it holds the reason it can't, which
// overrules whatever its rule says.
constexpr CommandDef kCommands[] = {
    {"new ", "File", "New", "New", nullptr},
    {"Nmol", "File", "New Molecule", "", nullptr},
    {"open", "File", "Open\u2026", "Open", nullptr},
    {"Amol", "File", "Append Molecules\u2026", "", nullptr},
    {"clos", "File", "Close", "Close", nullptr},
    {"cLst", "File", "Close List", "", nullptr},
    {"save", "File", "Save", "Save", nullptr},
    {"svas", "File", "Save As\u2026", "SaveAs", nullptr},
    {"Dmol", "File", "Delete Molecule", "", nullptr},
    {"QINP", "Export", "Input\u2026", "", nullptr},
    {"QLST", "Export", "List\u2026", "", nullptr},
    {"Qani", "Export", "Exchange\u2026", "", nullptr},
    {"Qstp", "Export", "Collection\u2026", "", nullptr},
    {"Qvnt", "Export", "Windows Document\u2026", "", kNoFormat},
    {"Smil", "Export", "SMILES\u2026", "", nullptr},
    {"Stab", "Export", "Spreadsheet Text\u2026", "", nullptr},
    {"Sybl", "Export", "Sybyl Mol\u2026", "", nullptr},
    {"Syb2", "Export", "Sybyl Mol2\u2026", "", nullptr},
    {"pdb ", "Export", "PDB\u2026", "", nullptr},
    {"sdf ", "Export", "MDL SD\u2026", "", nullptr},
    {"tgf ", "Export", "MDL Molfile\u2026", "", nullptr},
    {"skc ", "Export", "ISIS Sketch\u2026", "", nullptr},
    {"tgz ", "Export", "Archive\u2026", "", nullptr},
    {"devi", "Export", "Disk Image\u2026", "", nullptr},
    {"Macr", "Export", "MacroModel\u2026", "", nullptr},
    {"PCss", "Export", "Quorvel for Windows\u2026", "", nullptr},
    {"xyz ", "Export", "XYZ\u2026", "", nullptr},
    {"JPEG", "Export", "JPEG\u2026", "", nullptr},
    {"PNGf", "Export", "PNG\u2026", "", nullptr},
    {"PICT", "Export", "PICT\u2026", "", nullptr},
    {"MooV", "Export", "QuickTime Recording\u2026", "", nullptr},
    {"page", "File", "Page Setup\u2026", "", nullptr},
    {"prnt", "File", "Print\u2026", "Print", nullptr},
    {"undo", "Edit", "Undo", "Undo", nullptr},
    {"cut ", "Edit", "Cut", "Cut", nullptr},
    {"copy", "Edit", "Copy", "Copy", nullptr},
    {"past", "Edit", "Paste", "Paste", nullptr},
    {"clea", "Edit", "Clear", "Delete", nullptr},
    {"sall", "Edit", "Select All", "SelectAll", nullptr},
    {"Fnd?", "Edit", "Find\u2026", "Find", nullptr},
    {"FndN", "Edit", "Find Next", "FindNext", nullptr},
    {"Cntr", "Edit", "Center", "", nullptr},
    {"pref", "Edit", "Preferences\u2026", "Preferences", nullptr},
    {"Wire", "Model", "Wire", "", nullptr},
    {"Blwr", "Model", "Ball and Wire", "", nullptr},
    {"Tube", "Model", "Tube", "", nullptr},
    {"Blsp", "Model", "Ball and Spoke", "", nullptr},
    {"Spfl", "Model", "Space Filling", "", nullptr},
    {"Hide", "Model", "Hide", "", nullptr},
    {"Gmod", "Model", "Global Model", "", nullptr},
    {"Cupl", "Model", "Coupled", "", nullptr},
    {"Hydr", "Model", "Hydrogens", "", nullptr},
    {"HBnd", "Model", "Hydrogen Bonds", "", nullptr},
    {"sLab", "Model", "Labels", "", nullptr},
    {"Ribn", "Model", "Ribbons", "", nullptr},
    {"Sing", "Model", "Single", "", nullptr},
    {"Mult", "Model", "Multiple", "", nullptr},
    {"Fwd ", "Model", "Next Molecule", "", nullptr},
    {"Back", "Model", "Previous Molecule", "", nullptr},
    {"Play", "Model", "Play", "", nullptr},
    {"Paus", "Model", "Pause", "", nullptr},
    {"View", "Geometry", "View", "", nullptr},
    {"Dist", "Geometry", "Measure Distance", "", nullptr},
    {"Angl", "Geometry", "Measure Angle", "", nullptr},
    {"Dihd", "Geometry", "Measure Dihedral", "", nullptr},
    {"Frez", "Geometry", "Freeze Center", "", nullptr},
    {"Dfpt", "Geometry", "Define Point", "", nullptr},
    {"Dfpl", "Geometry", "Define Plane", "", nullptr},
    {"Acnf", "Geometry", "Alter Conformer", "", nullptr},
    {"Algn", "Geometry", "Align", "", nullptr},
    {"Frz ", "Geometry", "Freeze", "", nullptr},
    {"FrzH", "Geometry", "Freeze Heavy Atoms", "", nullptr},
    {"Thaw", "Geometry", "Thaw", "", nullptr},
    {"ThwH", "Geometry", "Thaw Heavy Atoms", "", nullptr},
    {"!Con", "Geometry", "Constrain", "", nullptr},
    {"Con ", "Geometry", "Delete Constraint", "", nullptr},
    {"Dfld", "Geometry", "Default Folds", "", nullptr},
    {"aLst", "Geometry", "Align Molecules", "", nullptr},
    {"Addf", "Build", "Add Fragment", "", nullptr},
    {"Dele", "Build", "Delete", "", nullptr},
    {"Mbnd", "Build", "Make Bond", "", nullptr},
    {"Bbnd", "Build", "Break Bond", "", nullptr},
    {"Mnmz", "Build", "Minimize", "", nullptr},
    {"Stop", "Build", "Stop", "", nullptr},
    {"Reac", "Build", "Reaction", "", nullptr},
    {"Taut", "Build", "Tautomers", "", nullptr},
    {"Tsch", "Build", "Transition Search", "", nullptr},
    {"Tbak", "Build", "Previous Tautomer", "", nullptr},
    {"Tfwd", "Build", "Next Tautomer", "", nullptr},
    {"Tlst", "Build", "All Tautomers", "", nullptr},
    {"SrDB", "Search", "Search Database", "", nullptr},
    {"Rtrv", "Search", "Retrieve\u2026", "", nullptr},
    {"DBsh", "Search", "Database Browser", "", nullptr},
    {"Calc", "Setup", "Calculations\u2026", "", nullptr},
    {"Kclc", "Setup", "Calculations (Kestrin)\u2026", "", nullptr},
    {"Surf", "Setup", "Surfaces", "", nullptr},
    {"Subm", "Setup", "Submit", "", nullptr},
    {"SubO", "Setup", "Submit Options\u2026", "", nullptr},
    {"Outp", "Display", "Output", "", nullptr},
    {"Prop", "Display", "Properties", "", nullptr},
    {"Sprd", "Display", "Spreadsheet", "", nullptr},
    {"Plot", "Display", "Plots\u2026", "", nullptr},
    {"Rgrs", "Display", "Regression", "", nullptr},
    {"Spct", "Display", "Spectra", "", nullptr},
    {"Vibr", "Display", "Vibrations", "", nullptr},
    {"Labl", "Display", "Labels Palette", "", nullptr},
    {"Colr", "Display", "Colors", "", nullptr},
    {"Jmon", "Window", "Monitor", "", nullptr},
    {"pTab", "Help", "Periodic Table", "", nullptr},
    {"abou", "Help", "About Quorvel", "", nullptr},
    {"rNot", "Help", "Release Notes", "", nullptr},
    {"More", "Help", "More", "", kNoHelpBook},
    {"Help", "Help", "Quorvel Help", "", kNoHelpBook},
};
}  // namespace

// The span and the pointers findCommand returns refer to static storage, so callers may keep them
// for the life of the program.
std::span<const CommandDef> commandTable() { return kCommands; }

// A linear search in which the first match wins, so a second row with the same id would never be
// found. An unknown id gives null.
const CommandDef* findCommand(OSType id) {
  for (const CommandDef& c : commandTable())
    if (fourCC(c.id) == id) return &c;
  return nullptr;
}

// One long else-if chain in which the first matching rule decides and later ones are not tried. A
// rule sets whether the command can act and, where it applies, the item's text and check mark; the
// lines after the chain add what all commands share. An id outside the table returns a default
// status, before treated is set.
CommandStatus commandStatus(OSType id, const CommandState& s, bool menuShown) {
  CommandStatus r;
  const CommandDef* def = findCommand(id);
  if (!def) return r;
  // A std::string, so that == compares characters; two const char pointers would be compared by
  // address.
  const std::string c = def->id;
  auto is = [&](std::initializer_list<const char*> ids) {
    for (const char* x : ids)
      if (c == x) return true;
    return false;
  };
  // Zero without a view, so the atom thresholds below imply that a view exists. With three atoms,
  // angle and plane are on while the dihedral, which needs four, is off.
  const int n = s.haveView ? s.atoms : 0;
  const bool hasAtoms = s.haveView && s.atoms > 0;
  // The view can be changed. Rules that alter the molecule ask for this, while those that only
  // measure or display do not.
  const bool W = s.haveView && s.writable;
  bool on = false;
  // Taken as handled from here on; just two places below take it back.
  r.treated = true;
  if (c == "View") on = s.haveView;
  else if (c == "Dist") on = n >= 2;
  else if (is({"Angl", "Dfpl"})) on = n >= 3;
  else if (c == "Dihd") on = n >= 4;
  else if (c == "Algn") on = s.haveView && s.listCount > 1;
  else if (c == "Taut") on = s.haveView && s.tautomerCandidate;
  else if (is({"Reac", "Bbnd", "Mbnd", "Acnf", "Mnmz"})) on = n >= 3 && W;
  else if (is({"Dele", "Frez"})) on = n >= 2 && W;
  else if (c == "Dfpt") {
    on = n >= 2;
    // Shift changes the wording only, not whether the item is enabled.
    r.text = s.shift ? "Define Ligand" : "Define Point";
  } else if (c == "Addf") on = W && s.mode != fourCC("Addf");
  else if (c == "SrDB") on = s.haveView && s.nameDatabaseLoaded;
  // Each changes something: an atom to freeze or to thaw.
  else if (is({"Frz ", "FrzH", "Thaw", "ThwH"})) {
    // Compares what is frozen with what could be. With 10 atoms, 4 of them heavy, and just those 4
    // frozen, Freeze is on (4 < 10), Freeze Heavy Atoms is off (4 < 4 fails), and both Thaw
    // commands are on.
    const bool can = c == "Frz "   ? s.frozenAtoms < s.atoms
                     : c == "FrzH" ? s.frozenHeavyAtoms < s.heavyAtoms
                     : c == "Thaw" ? s.frozenAtoms > 0
                                   : s.frozenHeavyAtoms > 0;
    on = W && s.atoms > 0 && !s.minimiserRunning && can;
  }
  // Stepping and playing need a molecule to go to; Pause, a list that plays.
  else if (c == "Fwd ") on = s.haveView && !s.animating && s.listCurrent + 1 < s.listCount;
  else if (c == "Back") on = s.haveView && !s.animating && s.listCurrent > 0;
  else if (c == "Play") on = s.haveView && !s.animating && s.listCount > 1;
  else if (c == "Paus") on = s.haveView && s.animating;
  else if (is({"Sing", "Mult"})) {
    on = s.haveView;
    r.checkable = true;
    // Exactly one of the pair is checked: when multipleShown is true the comparison holds for
    // "Mult" and fails for "Sing", and the other way round when it is false.
    r.checked = s.multipleShown == (c == "Mult");
  }
  // Folds and alignment change what the molecules of a writable list hold.
  else if (c == "Dfld") on = W && s.atoms > 1 && !s.minimiserRunning;
  else if (c == "aLst") on = W && s.listCount > 1 && !s.minimiserRunning;
  // The tautomer mode steps through the candidates of a molecule it may change.
  else if (is({"Tbak", "Tfwd"})) on = W && s.mode == fourCC("Taut") && !s.minimiserRunning;
  // The list of all candidates is a new list: the molecule itself stays as it is.
  else if (c == "Tlst") on = hasAtoms && s.mode == fourCC("Taut") && !s.minimiserRunning;
  // The search rewrites the molecule's bonds and geometry from its arrows.
  else if (c == "Tsch") on = W && hasAtoms && s.mode == fourCC("Reac") && s.reactionArrows && !s.minimiserRunning;
  // A constraint is made on, or taken from, what a measuring mode picked.
  else if (is({"!Con", "Con "}))
    on = W && s.atoms > 1 && (s.mode == fourCC("Dist") || s.mode == fourCC("Angl") || s.mode == fourCC("Dihd")) &&
         !s.minimiserRunning;
  else if (is({"Wire", "Blwr", "Tube", "Blsp", "Spfl", "Hide"})) {
    on = s.haveView;
    r.checkable = true;
    // The position in this list is the style number, so its order must match the values of
    // s.style; style 3, for instance, checks "Blsp".
    static const char* styles[] = {"Wire", "Blwr", "Tube", "Blsp", "Spfl", "Hide"};
    // The range test comes first, so a style outside 0 to 5 leaves all six unchecked and never
    // indexes the array.
    r.checked = s.style >= 0 && s.style < 6 && c == styles[s.style];
  } else if (is({"Hydr", "HBnd", "Gmod"})) {
    on = s.haveView;
    r.checkable = true;
    r.checked = c == "Hydr" ? s.showsHydrogens : c == "HBnd" ? s.showsHBonds : s.globalModel;
  } else if (c == "sLab") {
    on = hasAtoms;
    r.checkable = true;
    r.checked = s.showsLabels;
  } else if (c == "Ribn") {
    on = s.haveView && s.residues > 1;
    r.checkable = true;
    r.checked = s.showsRibbons;
  } else if (c == "Cupl") {
    // Depends on the list alone, so unlike its neighbours it doesn't ask for a view.
    on = s.listCount > 1;
    r.checkable = true;
    r.checked = s.coupled;
  } else if (c == "new ") on = !(s.haveView && s.atoms == 0);
  // A list is started from nothing: an empty one takes new and appended molecules.
  else if (is({"Nmol", "Amol"})) on = s.haveDoc && s.docWritable;
  else if (c == "svas") on = s.listHasStructure;
  else if (c == "open") on = true;
  // A molecule or foreign file is saved as a list, through the save dialog.
  // A list with nothing to save would be written as it is; another file is saved as a list.
  else if (c == "save") on = s.listHasStructure && s.haveDoc && (s.listChanged || s.docKind != fourCC("Qlst"));
  else if (c == "clos") on = s.haveDoc;
  else if (c == "Dmol") {
    // Works on rows of the spreadsheet in front, not on the molecule in the view, and so tests the
    // document's writability instead of W.
    on = s.docWritable && s.spreadsheetFrontWithRows;
    // The plural needs at least two selected rows; none or one gives the singular.
    r.text = s.selectedRows > 1 ? "Delete Molecules" : "Delete Molecule";
  } else if (is({"QINP", "QLST", "Qani", "Qstp", "Qvnt", "Smil", "Stab", "Sybl", "Syb2", "pdb ", "sdf ",
                 "tgf ", "skc ", "tgz ", "devi", "Macr", "PCss", "JPEG", "PICT", "PNGf"}))
    on = hasAtoms;
  else if (c == "xyz ") {
    on = hasAtoms;
    // The option key picks the other wording, and the item is enabled by the same rule either way.
    r.text = s.option ? "XYZ (JMol)\u2026" : "XYZ\u2026";
  } else if (c == "MooV") {
    on = hasAtoms;
    // Without atoms the neutral title shows, even if a recording is marked as running; otherwise
    // the title names what choosing the item will do next.
    r.text = !on ? "QuickTime Recording\u2026"
                 : s.recording ? "End QuickTime Recording\u2026" : "Start QuickTime Recording";
  } else if (c == "Subm") on = s.listHasStructure && s.docWritable;
  else if (is({"Calc", "Kclc", "Surf", "Prop", "Sprd", "Outp", "Labl"})) on = s.haveView;
  else if (c == "Cntr") on = s.somethingVisible;
  else if (c == "undo") {
    on = s.undoRecorded;
    // The recorded title is used only when there is something to undo.
    r.text = on ? s.undoTitle : "Can't Undo";
  }
  else if (is({"Spct", "Vibr"})) on = s.haveView && s.vibrations;
  else if (c == "Rgrs") on = s.spreadsheetDataColumns > 2;
  else if (is({"Jmon", "pref", "Colr", "abou", "rNot"})) on = true;
  else if (c == "Plot") on = s.spreadsheetDataColumns > 1;
  else if (c == "Rtrv" || c == "DBsh") on = s.nameDatabaseLoaded;
  else if (is({"page", "prnt"})) on = s.somethingVisible;
  else if (is({"copy", "cut ", "clea", "past", "sall"})) {
    // Without focus in the 3D view these commands are reported as not treated, and since no rule
    // below runs they also stay disabled in this status. The caller can tell that apart from a
    // rule that said no by looking at treated.
    if (!s.focus3D) {
      r.treated = false;
    } else if (is({"copy", "sall"})) {
      // Copy and Select All leave the molecule as it is, so neither the mode nor writability
      // matters.
      on = s.somethingVisible;
    } else if (c == "clea" && s.plotPicked) {
      // A picked plot or curve is cleared away whatever the mode: its list holds it, not the molecule.
      on = s.docWritable;
    } else if (is({"cut ", "clea"})) {
      // Cutting and clearing atoms is limited to the "Addf" mode. In any other mode a writable
      // molecule can still be copied, but Cut stays off, and so does Clear unless a plot is
      // picked.
      on = s.mode == fourCC("Addf") && s.somethingVisible && W;
    } else {
      // Paste is the one command left at this point. It doesn't need anything visible, so it also
      // works in an empty view, as long as the clipboard holds a structure.
      on = s.mode == fourCC("Addf") && W && s.scrapHasStructure;
    }
  } else if (c == "Fnd?") on = s.findCanFind;
  else if (c == "Stop") on = s.minimiserRunning;
  else if (c == "FndN") on = s.findCanFindNext;
  else {
    // Commands whose items keep the state the menu gives them: enabled when they can act.
    r.treated = false;
    // Reached by "cLst", "SubO" and "pTab", for example. "More" and "Help" come here too, and are
    // then switched off by the reason in their table row.
    on = true;
  }
  // Text and check marks matter only while a menu is on show. They are dropped here in one place,
  // so the rules above can set them freely; the enabled state is kept for callers without a menu.
  if (!menuShown) r.text.clear(), r.checked = false, r.checkable = false;
  // Holds the rule's own answer, before the table's reason is applied. For "Qvnt" with atoms in
  // view this is true while enabled is false, which separates a command that could never run from
  // one that merely can't run now.
  r.ruleEnabled = on;
  r.enabled = on && def->need == nullptr;
  // Filled in whether or not the rule passed, so the explanation doesn't depend on the current
  // state. For "Help" it reads "Not available yet: this version ships no help book."
  if (def->need) r.why = std::string("Not available yet: ") + def->need + ".";
  return r;
}

}  // namespace qv::appcore
