// The tables that decide what the user may do and where things go: command enabling, modes,
// status-bar layout, choice strings, the periodic-table menu and image placement.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qv/appcore/capture.h"
#include "qv/appcore/commands.h"
#include "qv/appcore/modes.h"
#include "qv/appcore/periodic.h"
#include "qv/appcore/status_layout.h"
#include "qv/appcore/tilde.h"

using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kErrParam;

using namespace qv;
using namespace qv::appcore;

namespace {

// The base state with each field at its default. The builders below set just the fields their
// situation needs, and tests change single fields on the copy they get.
CommandState noDocument() { return CommandState{}; }
// A writable list with one entry but no atoms set, already in the "Addf" mode. It separates
// commands that need a document from those that need atoms.
CommandState emptyMolecule() {
  CommandState s;
  s.haveView = true, s.writable = true, s.listCount = 1, s.haveDoc = true, s.docKind = fourCC("Qlst");
  s.docWritable = true, s.mode = fourCC("Addf");
  return s;
}
// The one writable flag goes to both molecule and document. The list counts as changed and as
// having structure even with 0 atoms, so a command refused for listOf(0, true) is refused on the
// atom count or visibility, not for lack of a document.
CommandState listOf(int atoms, bool writable, int count = 3) {
  CommandState s;
  s.haveView = true, s.atoms = atoms, s.writable = writable, s.listCount = count, s.listHasStructure = true;
  s.haveDoc = true, s.docKind = fourCC("Qlst"), s.docWritable = writable, s.somethingVisible = atoms > 0;
  s.mode = fourCC("View"), s.listChanged = true;
  return s;
}
// Takes the state by value, so the caller's state keeps its changed flag.
CommandState saved(CommandState s) {
  s.listChanged = false;
  return s;
}

// Unlike listOf, the structure flag follows the atom count, so openedFile(0) has nothing to save
// while openedFile(3) has.
CommandState openedFile(int atoms) {
  CommandState s = listOf(atoms, true, 1);
  s.docKind = fourCC("Qmol"), s.listHasStructure = atoms > 0;
  return s;
}

// Most rules are tested on both sides of their limit: "Dist" fails with 1 atom and passes with 2,
// "Angl" needs 3 and "Dihd" 4. Measuring also passes on a read-only list, while "Bbnd" and "Dele"
// need a writable one.
TEST(Commands, RulesByState) {
  struct Case {
    const char* id;
    // An unchanged list turns "save" off but leaves "svas" on. An opened file keeps "save" on even
    // when unchanged, because its document kind differs from a list's.
    CommandState state;
    bool enabled;
  } cases[] = {
      {"View", noDocument(), false},          {"View", emptyMolecule(), true},
      {"Dist", listOf(1, true), false},       {"Dist", listOf(2, false), true},
      {"Angl", listOf(2, true), false},       {"Angl", listOf(3, false), true},
      {"Dihd", listOf(3, true), false},       {"Dihd", listOf(4, false), true},
      {"Bbnd", listOf(3, false), false},      {"Bbnd", listOf(3, true), true},
      {"Dele", listOf(2, true), true},        {"Dele", listOf(2, false), false},
      {"Algn", listOf(3, true, 1), false},    {"Algn", listOf(3, true, 2), true},
      {"Addf", emptyMolecule(), false},       {"Addf", listOf(3, true), true},
      {"Addf", listOf(3, false), false},      {"new ", emptyMolecule(), false},
      {"new ", noDocument(), true},           {"new ", listOf(3, false), true},
      {"open", noDocument(), true},           {"save", listOf(3, true), true},
      {"save", noDocument(), false},          {"svas", emptyMolecule(), false},
      {"save", saved(listOf(3, true)), false}, {"svas", saved(listOf(3, true)), true},
      {"save", saved(openedFile(3)), true},
      {"clos", noDocument(), false},          {"clos", emptyMolecule(), true},
      {"PNGf", emptyMolecule(), false},       {"PNGf", listOf(3, false), true},
      {"JPEG", listOf(3, false), true},       {"prnt", emptyMolecule(), false},
      {"prnt", listOf(3, true), true},        {"copy", listOf(3, true), true},
      {"pref", noDocument(), true},           {"abou", noDocument(), true},
      {"pTab", noDocument(), true},           {"Cntr", listOf(3, true), true},
      {"Prop", noDocument(), false},          {"Prop", listOf(3, false), true},
      // A list is started from an empty one; a read-only list takes nothing.
      {"Nmol", emptyMolecule(), true},        {"Amol", emptyMolecule(), true},
      {"Nmol", noDocument(), false},          {"Amol", listOf(3, false), false},
      // An opened molecule or foreign file saves (as a list, through the dialog).
      {"save", openedFile(3), true},          {"save", openedFile(0), false},
  };
  for (const Case& c : cases) {
    // The id is packed from exactly four characters, so shorter names carry a trailing space, as
    // in "new ".
    const CommandStatus st = commandStatus(fourCC(c.id), c.state);
    EXPECT_EQ(st.enabled, c.enabled) << c.id;
  }
}

// Separates the two verdicts: ruleEnabled says what the state allows, enabled what the user gets.
// For a waiting command they differ, and the reason text explains it.
TEST(Commands, WaitingCommandsAreDisabledWithAReasonEvenWhenTheRuleAllows) {
  CommandState s = listOf(5, true);
  // Sets the flags other rules ask for, so that the refusal can come from nothing but the waiting.
  s.nameDatabaseLoaded = true, s.findCanFind = true;
  const CommandStatus st = commandStatus(fourCC("Qvnt"), s);
  EXPECT_TRUE(st.ruleEnabled);
  EXPECT_FALSE(st.enabled);
  EXPECT_NE(st.why.find("Not available yet"), std::string::npos);
  // The database search needs a molecule view and the loaded name database, nothing more.
  struct Case {
    bool view, loaded, enabled;
  };
  // One condition is dropped at a time: view without database, then database without view. Each
  // alone must turn the command off.
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    CommandState d = c.view ? listOf(5, true) : noDocument();
    d.nameDatabaseLoaded = c.loaded;
    const CommandStatus db = commandStatus(fourCC("SrDB"), d);
    EXPECT_EQ(db.enabled, c.enabled) << c.view << c.loaded;
    // Stays empty for the disabled cases too: the reason text is not used for a refusal by an
    // ordinary rule.
    EXPECT_TRUE(db.why.empty());
  }
  // The release notes ship with the application.
  EXPECT_TRUE(commandStatus(fourCC("rNot"), noDocument()).enabled);
  // The export kinds the export dialog writes wait for nothing: a list with atoms exports.
  for (const char* id : {"pdb ", "Syb2", "Smil", "tgz ", "QLST", "PNGf", "PICT", "devi", "Stab"}) {
    // The list is read-only here: exporting changes nothing, so it needs atoms but no write
    // permission.
    EXPECT_TRUE(commandStatus(fourCC(id), listOf(5, false)).enabled) << id;
    // The opposite pair, writable but without atoms, has to be refused.
    EXPECT_FALSE(commandStatus(fourCC(id), listOf(0, true)).enabled) << id;
  }
  // Global Model and Coupled act on the list's model record: a view, and several molecules.
  EXPECT_TRUE(commandStatus(fourCC("Gmod"), listOf(0, false)).enabled);
  // The default count of 3 molecules satisfies the rule; the same list with 1 does not.
  EXPECT_TRUE(commandStatus(fourCC("Cupl"), listOf(5, true)).enabled);
  EXPECT_FALSE(commandStatus(fourCC("Cupl"), listOf(5, true, 1)).enabled);
}

TEST(Commands, TheViewsAndTheBuildersCommandsFollowTheirRulesAlone) {
  CommandState s = listOf(5, true);
  // "Fnd?" depends on this flag, not on atoms or write permission, as clearing it further down
  // shows.
  s.findCanFind = true;
  for (const char* id : {"Fnd?", "Hydr", "HBnd", "sLab", "Spfl", "MooV", "Mnmz", "Colr"}) {
    const CommandStatus st = commandStatus(fourCC(id), s);
    EXPECT_TRUE(st.enabled) << id;
    EXPECT_TRUE(st.why.empty()) << id;
  }
  s.findCanFind = false;
  EXPECT_FALSE(commandStatus(fourCC("Fnd?"), s).enabled);
  EXPECT_FALSE(commandStatus(fourCC("Mnmz"), listOf(2, true)).enabled);  // fewer than three atoms
  EXPECT_FALSE(commandStatus(fourCC("Mnmz"), listOf(5, false)).enabled);  // read-only
  // Undo names the step it takes back, and is off without one.
  EXPECT_FALSE(commandStatus(fourCC("undo"), s).enabled);
  // A refused undo still gets a text of its own, so the menu does not keep the title of an earlier
  // step.
  EXPECT_EQ(commandStatus(fourCC("undo"), s).text, "Can't Undo");
  s.undoRecorded = true, s.undoTitle = "Undo Add Fragment";
  EXPECT_TRUE(commandStatus(fourCC("undo"), s).enabled);
  EXPECT_EQ(commandStatus(fourCC("undo"), s).text, "Undo Add Fragment");
  // The third argument says whether the menu is shown. With false the text stays empty although
  // the command is enabled.
  EXPECT_EQ(commandStatus(fourCC("undo"), s, false).text, "");
}

TEST(Commands, TextsAndMarksChangeOnlyWhenTheMenuIsShown) {
  CommandState s = listOf(3, true);
  // A held modifier key selects an alternative text; the command's id stays the same.
  s.shift = true;
  EXPECT_EQ(commandStatus(fourCC("Dfpt"), s).text, "Define Ligand");
  EXPECT_EQ(commandStatus(fourCC("Dfpt"), s, false).text, "");
  // Style 3 puts the mark on "Blsp" and leaves "Wire" without one, so the mark follows the current
  // style.
  s.style = 3;
  EXPECT_TRUE(commandStatus(fourCC("Blsp"), s).checked);
  EXPECT_FALSE(commandStatus(fourCC("Blsp"), s, false).checked);
  EXPECT_FALSE(commandStatus(fourCC("Wire"), s).checked);
  s.option = true;
  EXPECT_EQ(commandStatus(fourCC("xyz "), s).text, "XYZ (JMol)\u2026");
  // The text is set even though the list has no atoms: wording does not depend on the command
  // being enabled.
  EXPECT_EQ(commandStatus(fourCC("MooV"), listOf(0, true)).text, "QuickTime Recording\u2026");
}

TEST(Commands, EditCommandsAreLeftAloneWithoutViewFocus) {
  CommandState s = listOf(3, true);
  s.focus3D = false;
  // Not treated means that the rules gave no verdict, which a caller must not confuse with
  // disabled. It has three causes here: focus outside the view, a command left to others, and an
  // unknown id.
  EXPECT_FALSE(commandStatus(fourCC("copy"), s).treated);
  EXPECT_FALSE(commandStatus(fourCC("pTab"), s).treated);  // not decided by the rules
  EXPECT_FALSE(commandStatus(fourCC("ABCD"), s).treated);  // unknown
}

TEST(Commands, TheBuildersEditCommandsFollowTheModeTheScrapAndTheDocument) {
  // Gives three atoms in the "Addf" mode. Comparing it with a plain listOf, which is in "View",
  // shows that the mode decides.
  auto building = [](bool writable, bool scrap) {
    CommandState s = listOf(3, writable);
    s.mode = fourCC("Addf"), s.scrapHasStructure = scrap;
    return s;
  };
  // "cut " needs the building mode and a writable list but no scrap; "past" needs the scrap as
  // well. "sall" passes on a read-only list but not on an empty one.
  struct Case {
    const char* id;
    CommandState state;
    bool enabled;
  } cases[] = {
      {"cut ", building(true, false), true},  {"cut ", listOf(3, true), false}, {"cut ", building(false, false), false},
      {"past", building(true, true), true},   {"past", building(true, false), false},
      {"past", listOf(3, true), false},       {"sall", listOf(3, false), true}, {"sall", listOf(0, true), false},
      {"Labl", listOf(3, true), true},        {"Labl", noDocument(), false},
  };
  for (const Case& c : cases) {
    const CommandStatus st = commandStatus(fourCC(c.id), c.state);
    EXPECT_EQ(st.enabled, c.enabled) << c.id << " in " << std::hex << c.state.mode;
    EXPECT_TRUE(st.why.empty()) << c.id;
  }
}

// The tautomer list needs the tautomer mode, not a writable molecule (it makes a new list); the
// transition search needs the reaction mode, arrows and a molecule it may change.
TEST(Commands, TheTautomerListAndTheTransitionSearchFollowTheirModes) {
  struct Case {
    const char* id;
    OSType mode;
    // The braces fill these flags in this order: writable, arrows, minimiser running, expected
    // result. The "Tsch" rows start from the one that passes and change one condition at a time.
    bool writable, arrows, minimising, enabled;
  } cases[] = {
      {"Tlst", fourCC("Taut"), true, false, false, true},  {"Tlst", fourCC("Taut"), false, false, false, true},
      {"Tlst", fourCC("View"), true, false, false, false}, {"Tlst", fourCC("Taut"), true, false, true, false},
      {"Tsch", fourCC("Reac"), true, true, false, true},   {"Tsch", fourCC("Reac"), true, false, false, false},
      {"Tsch", fourCC("Reac"), false, true, false, false}, {"Tsch", fourCC("View"), true, true, false, false},
      {"Tsch", fourCC("Reac"), true, true, true, false},
  };
  for (const Case& c : cases) {
    CommandState s = listOf(5, c.writable);
    s.mode = c.mode;
    s.reactionArrows = c.arrows;
    s.minimiserRunning = c.minimising;
    const CommandStatus st = commandStatus(fourCC(c.id), s);
    EXPECT_EQ(st.enabled, c.enabled) << c.id << " " << c.writable << c.arrows << c.minimising;
    // Binds enabled commands only: they must carry no reason, while a disabled one may or may not.
    EXPECT_TRUE(st.why.empty() || !c.enabled) << c.id;
  }
  // The mode is right here, so it is the missing atoms that turn the command off.
  CommandState empty = listOf(0, true);
  empty.mode = fourCC("Taut");
  EXPECT_FALSE(commandStatus(fourCC("Tlst"), empty).enabled);
}

// Checks in two directions: each table entry is well formed and unique, then the ids named below
// must be present. Entries that are not named here pass.
TEST(Commands, EveryIdIsInTheTableOnce) {
  std::set<std::string> ids;
  for (const CommandDef& c : commandTable()) {
    EXPECT_EQ(std::string(c.id).size(), 4u) << c.id;
    // insert reports false in second when the id was already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(ids.insert(c.id).second) << c.id;
  }
  for (const char* id : {"View", "Dfpt", "Addf", "SrDB", "Mnmz", "Wire", "Cupl", "Sing", "Fwd ", "Play", "new ",
                         "Nmol", "Amol", "open", "save", "clos", "cLst", "Dmol", "QINP", "xyz ", "MooV", "Subm",
                         "Calc", "Kclc", "Stop", "Tsch", "Tbak", "Frz ", "!Con", "Con ", "Dfld", "aLst", "Cntr",
                         "DBsh", "undo", "Spct", "Vibr", "Surf", "Jmon", "pTab", "pref", "Colr", "Plot", "Rtrv",
                         "abou", "rNot", "page", "prnt", "copy", "cut ", "clea", "past", "sall", "Fnd?", "FndN",
                         "More", "Help"})
    EXPECT_TRUE(ids.count(id)) << id;
}

TEST(Modes, TableAndGroups) {
  // The index is a position in the mode tables, so adding or moving a row shifts these numbers and
  // the tables that share the index.
  EXPECT_EQ(modeIndexOf(fourCC("View")), 1);
  EXPECT_EQ(modeIndexOf(fourCC("SrDB")), 19);
  EXPECT_EQ(modeIndexOf(0), -1);  // never entered: index 0 and 16 have no code
  EXPECT_EQ(modeIndexOf(fourCC("Nope")), -1);
  // The result is used as an array index without a test. That works for a code in the table; an
  // unknown one gives -1 and must be caught first.
  EXPECT_STREQ(kMainModeInfo[modeIndexOf(fourCC("Dist"))].label2, "Angstroms");
  EXPECT_EQ(kMainModeInfo[modeIndexOf(fourCC("Mnmz"))].toolIndex, 9);
  EXPECT_EQ(kModeSelectivity[modeIndexOf(fourCC("Dele"))].pickMask, 0x5E00FFu);
  EXPECT_TRUE(IsBuildModeCode(fourCC("Mnmz")));
  // The two groups are independent: "Reac" is no build mode, yet it can invalidate the archive.
  EXPECT_FALSE(IsBuildModeCode(fourCC("Reac")));
  EXPECT_TRUE(ModeCanInvalidateArchiveCode(fourCC("Reac")));
  EXPECT_FALSE(ModeCanInvalidateArchiveCode(fourCC("Dist")));
}

TEST(Modes, StartingMessages) {
  std::string info, message;
  // Indices 0 and 16 have no mode and 20 lies beyond 19, the index of "SrDB"; all three are
  // refused with an error code.
  EXPECT_EQ(InitInfoMessage(0, 3, info, message), kErrParam);
  EXPECT_EQ(InitInfoMessage(16, 3, info, message), kErrParam);
  EXPECT_EQ(InitInfoMessage(20, 3, info, message), kErrParam);
  // Mode 8 words its message by the atom count: with 0 atoms a click places the fragment, with 3 a
  // valence must be chosen.
  ASSERT_EQ(InitInfoMessage(8, 0, info, message), 0);
  EXPECT_EQ(message, "Click in the window to place the selected fragment.");
  ASSERT_EQ(InitInfoMessage(8, 3, info, message), 0);
  EXPECT_EQ(message, "Select an unfilled valence.");
  EXPECT_EQ(info, "Add Fragment ");
  ASSERT_EQ(InitInfoMessage(2, 3, info, message), 0);
  EXPECT_EQ(info, "Distance ");
  // What the molecule holds: frozen atoms, a transition's tail, atoms marked for alignment.
  InfoFacts f;
  // This form takes a record of facts in place of the bare atom count. The same record is extended
  // step by step below, and each mode reads the facts it needs.
  f.atoms = 12, f.frozen = 3;
  ASSERT_EQ(InitInfoMessage(12, f, info, message), 0);
  EXPECT_EQ(info, "3 of 12 atoms frozen");
  EXPECT_EQ(message, "Select atom to freeze / thaw.");
  ASSERT_EQ(InitInfoMessage(17, f, info, message), 0);
  EXPECT_EQ(message, "Select atom or bond as tail.");
  // Moves the transition mode to its second step: the message changes from asking for the tail to
  // asking for the head.
  f.tailPicked = true;
  ASSERT_EQ(InitInfoMessage(17, f, info, message), 0);
  EXPECT_EQ(message, "Select atom, bond or SHIFT-click two atoms as head.");
  // Without labels the info is the bare title with its trailing space. The labels are then
  // appended to it, joined by hyphens.
  ASSERT_EQ(InitInfoMessage(18, f, info, message), 0);
  EXPECT_EQ(info, "Align Molecule ");
  f.alignLabels = {"C1", "C4", "O7"};
  ASSERT_EQ(InitInfoMessage(18, f, info, message), 0);
  EXPECT_EQ(info, "Align Molecule C1-C4-O7");
}

// The mode supplies base bits and the show settings add theirs: "View" goes from 0x3C00 to 0x3C3E
// when all five are on, which is 0x3E. An unknown mode has no base bits and returns just those. In
// "Dist" a writable molecule adds 0x40, from 0x4 to 0x44.
TEST(Modes, DrawFlags) {
  const ShowFlags all;
  ShowFlags none;
  none.constraints = none.frozens = none.points = none.planes = none.bondOrder = false;
  struct Case {
    const char* mode;
    const ShowFlags* show;
    bool writable;
    unsigned flags;
  } cases[] = {{"View", &none, true, 0x3C00},  {"View", &all, true, 0x3C3E},  {"Dist", &none, false, 0x4},
               {"Dist", &none, true, 0x44},    {"Dele", &none, true, 0x1C7F}, {"Addf", &none, true, 0xFF},
               {"Nope", &all, true, 0x3E}};
  for (const Case& c : cases)
    EXPECT_EQ(modelDisplayFlagsForMode(fourCC(c.mode), *c.show, c.writable), c.flags) << c.mode;
}

// The frame widths fit W less the popup less 385, but at least 50: 800 - 100 - 385 is 315, while
// 448 - 85 - 385 is negative and gives 50. The title width T is held within limits for the popup:
// 60 becomes 85 and 400 becomes 250.
TEST(StatusBar, Layouts) {
  struct Case {
    int W, T, status, info, popup, frame;
  } cases[] = {{800, 100, 371, 221, 100, 315}, {500, 100, 120, 172, 65, 50}, {448, 100, 120, 120, 85, 50},
               {600, 60, 192, 200, 85, 130},   {1200, 400, 571, 421, 250, 565}, {529, 85, 121, 200, 85, 59}};
  for (const Case& c : cases) {
    const StatusWidths w = statusBarWidths(c.W, c.T);
    EXPECT_EQ(w.status, c.status) << c.W;
    EXPECT_EQ(w.info, c.info) << c.W;
    EXPECT_EQ(w.popup, c.popup) << c.W;
    EXPECT_EQ(w.databaseFrame, c.frame) << c.W;
  }
}

// A main name that fits needs no new layout, even at equality (200 in 200) or beside a longer list
// name (80 in 85 with a list of 200). At a popup of 250, the widest in the layouts above, 300 asks
// for none either, since it could not grow further.
TEST(StatusBar, ANewLayoutOnlyForNamesThatDoNotFit) {
  struct Case {
    int main, list, popup;
    bool redo;
  } cases[] = {{80, 200, 85, false},  {100, 90, 100, false}, {200, 205, 200, false},
               {300, 300, 250, false}, {200, 200, 120, true}, {300, 300, 200, true}};
  for (const Case& c : cases)
    EXPECT_EQ(ResizeStatusIfTitleNeeds(c.main, c.list, c.popup), c.redo) << c.main << " " << c.list << " " << c.popup;
}

TEST(StatusBar, GroupsShowTheirControls) {
  // One record serves all the calls, so each call has to clear what the previous group set. Group
  // 4 would otherwise still show the value box of group 3.
  InfoGroupShows g;
  ASSERT_TRUE(infoGroupShows(2, g));
  EXPECT_TRUE(g.valueBox && g.infoRightAligned);
  ASSERT_TRUE(infoGroupShows(3, g));
  EXPECT_TRUE(g.valueBox && !g.infoRightAligned);
  ASSERT_TRUE(infoGroupShows(4, g));
  EXPECT_TRUE(g.freezeButtons && !g.valueBox);
  // The fold mode's count stands in the value box between its two texts, without a unit.
  ASSERT_TRUE(infoGroupShows(7, g));
  EXPECT_TRUE(g.valueBox && g.foldTexts && !g.unit);
  // An index outside the groups, above or below, returns false, so the caller must test the result
  // before using the record.
  EXPECT_FALSE(infoGroupShows(9, g));
  EXPECT_FALSE(infoGroupShows(-1, g));
}

TEST(Tilde, ChoicesAndFields) {
  // The tilde ends an item rather than separating two, so the unterminated "c" is not a choice.
  EXPECT_EQ(tildeChoices("a~b~c"), (std::vector<std::string>{"a", "b"}));
  std::string f;
  // Fields are counted from 1 and, unlike choices, include the text after the last tilde; 0 and 4
  // lie outside and are refused.
  EXPECT_TRUE(getStringChoice("a~b~c", 3, f));
  EXPECT_EQ(f, "c");
  EXPECT_FALSE(getStringChoice("a~b~c", 4, f));
  EXPECT_FALSE(getStringChoice("a~b~c", 0, f));
  // Searching follows the choices, so "c" is not found although field 3 returns it.
  EXPECT_EQ(findStringChoice("a~b~c", "c"), -1);
  EXPECT_EQ(findStringChoice("a~b~c", "b"), 2);
  EXPECT_EQ(countTildeStringItems("~~"), 2);
  // Keeps the selection by its text, not its position. When the text is gone, as in the next
  // check, the first item is selected.
  EXPECT_EQ(reselectAfterRebuild("256 MB~512 MB~", "512 MB"), 2);
  EXPECT_EQ(reselectAfterRebuild("1~2~", "512 MB"), 1);
  EXPECT_TRUE(tildeChoices("").empty());
}

// The fixed sizes are 256, 384, 512 and 768. A recommended size between them is inserted in order
// with its mark; one above them, such as 1000, goes to the end after a "-" line. A current size
// that is not in the list, such as 600, is inserted too. When recommended and current are both
// 300, there is one item. The selection counts from 1, so 600 is item 4.
TEST(Tilde, JobMemoryMenus) {
  using V = std::vector<std::string>;
  struct Case {
    long recommended, current;
    V items;
    int selected;
  } cases[] = {
      {300, 256, V{"256 MB", "300 MB (max recommended)", "384 MB", "512 MB", "768 MB"}, 1},
      {1000, 512, V{"256 MB", "384 MB", "512 MB", "768 MB", "-", "1000 MB (max recommended)"}, 3},
      {512, 512, V{"256 MB", "384 MB", "512 MB", "768 MB"}, 3},
      {512, 600, V{"256 MB", "384 MB", "512 MB", "600 MB", "768 MB"}, 4},
      {300, 300, V{"256 MB", "300 MB (max recommended)", "384 MB", "512 MB", "768 MB"}, 2},
  };
  for (const Case& c : cases) {
    const NumericMenu m = PrefPaletteBuildMaxMemoryMenu(c.recommended, c.current);
    EXPECT_EQ(m.items, c.items) << c.recommended << " " << c.current;
    EXPECT_EQ(m.selected, c.selected) << c.recommended << " " << c.current;
  }
}

// The squares are 20 wide and start at 10: (70, 110) is column 3, row 5 from zero, which is
// element 72. The left edge belongs to a square and the right one does not, so 369 hits and 370
// misses. The two separate rows begin at y 160, leaving a gap at 150. (10, 130) lies on element 87
// and gives 0, as that one is not available.
TEST(PeriodicTable, MenuHits) {
  struct Case {
    double x, y;
    int z;
  } cases[] = {{10, 10, 1},   {369, 10, 2},  {70, 160, 58}, {70, 150, 0}, {9, 10, 0},    {370, 10, 0},
               {30, 10, 0},   {10, 130, 0},  {10, 110, 55}, {50, 130, 0}, {70, 199, 90}, {330, 199, 103}, {50, 160, 0},
               {350, 30, 10}, {70, 110, 72}, {90, 110, 73}};
  for (const Case& c : cases) EXPECT_EQ(periodicMenuHit(c.x, c.y), c.z) << c.x << "," << c.y;
}

TEST(PeriodicTable, CellsColoursAndAvailability) {
  // Indexed by atomic number; entry 0 is the placeholder "?", so loops over elements start at 1.
  const ElementEntry* e = elementLUT();
  EXPECT_STREQ(e[0].symbol, "?");
  EXPECT_STREQ(e[6].name, "Carbon");
  EXPECT_NEAR(e[6].weight, 12.011, 1e-3);  // bodr
  // Cells sit 2 inside the square that reacts to the mouse: 12 against 10. Element 58 starts at
  // 72, and 13 steps of 20 take element 71 to 332.
  EXPECT_EQ(e[1].cell.top, 12);
  EXPECT_EQ(e[1].cell.left, 12);
  EXPECT_EQ(e[2].cell.left, 352);
  EXPECT_EQ(e[58].cell.top, 162);
  EXPECT_EQ(e[58].cell.left, 72);
  EXPECT_EQ(e[71].cell.left, 332);
  EXPECT_EQ(e[103].cell.top, 182);
  EXPECT_EQ(e[57].cell.left, 52);
  EXPECT_EQ(e[72].cell.left, 72);
  // Elements 87 to 89 are the ones that cannot be chosen; those from 90 on can be.
  for (int z = 1; z < kElementCount; ++z) EXPECT_EQ(e[z].available, (z < 87 || z > 89) ? 1 : 0) << z;
  EXPECT_FLOAT_EQ(e[10].fill[0], 1.0f);   // noble gas orange
  EXPECT_FLOAT_EQ(e[57].fill[1], 0.733f);  // lanthanum green
  EXPECT_FLOAT_EQ(e[35].fill[0], 0.666f);  // bromine grey
  EXPECT_FLOAT_EQ(e[60].fill[2], 1.0f);   // lanthanide violet
}

TEST(Capture, CropsAndResolutions) {
  const IRect content{100, 50, 200, 150};
  // Without a box the crop is the content plus 2 on each side: 100 becomes 98 and 200 becomes 202.
  IRect r = captureCrop(400, 300, nullptr, content);
  EXPECT_EQ(r.left, 98);
  EXPECT_EQ(r.right, 202);
  const IRect edge{0, 0, 400, 299};
  // The margin stops at the view's border: 0 - 2 stays 0, and 299 + 2 is cut to 300.
  r = captureCrop(400, 300, nullptr, edge);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 300);
  const IRect nothing{};
  // Empty content gives the whole view, so a capture never has zero size.
  r = captureCrop(400, 300, nullptr, nothing);
  EXPECT_EQ(r.width(), 400);
  EXPECT_EQ(r.height(), 300);
  const IRect box{10, 20, 30, 40};
  // A given box wins over the content and gets no margin.
  r = captureCrop(400, 300, &box, content);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 40);
  // The clip resolution is a multiple of 72: 4 gives 288.
  EXPECT_EQ(imageFileDPI(4), 288);
  EXPECT_EQ(imageFileDPI(1), 72);
}

TEST(Printing, MagnificationPlacementAndPages) {
  // The whole number of times 72 fits into the printer's resolution: 600 / 72 is 8.3, so 8.
  EXPECT_EQ(printMagnification(600), 8);
  EXPECT_EQ(printMagnification(300), 4);
  EXPECT_EQ(printMagnification(72), 1);
  // No resolution in this list is the same in both directions, and the magnification still comes
  // out as 1, not 0.
  EXPECT_EQ(printMagnification(maxSquareResolution({{300, 600}, {600, 1200}})), 1);
  // 1200 by 600 is passed over because its two values differ, although it has the largest number.
  EXPECT_EQ(maxSquareResolution({{300, 300}, {600, 600}, {1200, 600}}), 600);
  struct Case {
    int pw, ph, iw, ih;
    IRect r;
  } cases[] = {{600, 800, 200, 100, {200, 350, 400, 450}},
               {600, 800, 400, 1600, {200, 0, 400, 800}},
               {600, 800, 1200, 200, {0, 350, 600, 450}},
               {600, 800, 1200, 3200, {150, 0, 450, 800}},
               {600, 800, 2400, 1600, {0, 200, 600, 600}}};
  // A smaller image is centred at its own size: 200 by 100 on 600 by 800 leaves 200 at the sides
  // and 350 above and below. A larger one shrinks by the tighter of the two ratios: 1200 by 3200
  // needs a quarter for its height, becomes 300 by 800 and starts at 150.
  for (const Case& c : cases) {
    const IRect r = placeImageOnPage(c.pw, c.ph, c.iw, c.ih);
    EXPECT_EQ(r.left, c.r.left) << c.iw << "x" << c.ih;
    EXPECT_EQ(r.top, c.r.top) << c.iw << "x" << c.ih;
    EXPECT_EQ(r.right, c.r.right) << c.iw << "x" << c.ih;
    EXPECT_EQ(r.bottom, c.r.bottom) << c.iw << "x" << c.ih;
  }
  // A request that starts beyond the single page gives a range whose first page is after its last,
  // so a loop from first to last prints nothing.
  const PageRange none = pagesToPrint(2, 2);
  EXPECT_GT(none.first, none.last);
  // The end is cut to the one page there is: 1 to 9 becomes 1 to 1.
  const PageRange one = pagesToPrint(1, 9);
  EXPECT_EQ(one.first, 1);
  EXPECT_EQ(one.last, 1);
}

}  // namespace
