// Molecule lists, views, documents and names as the user meets them: titles, name rules, undo,
// focus, scale, cloning.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app_fixture.h"
#include "model_fixture.h"

using qv::molecule::AnyStructurePotentiallyVisible;
using qv::molecule::CurrentMoleculeIsEmpty;
using qv::molecule::DocInfo;
using qv::molecule::fourCC;
using qv::molecule::FSRef;
using qv::molecule::GetCurrentMoleculeView;
using qv::molecule::GetMainGLX;
using qv::molecule::GLXView;
using qv::molecule::kDocReadOnly;
using qv::molecule::kDocRunning;
using qv::molecule::kTextEncodingUTF8;
using qv::molecule::moleculeFileName;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::MoleculeViewRecord;
using qv::molecule::MoleculeWriteDocument;
using qv::molecule::MolEntityPools;
using qv::molecule::rewriteFormulaName;
using qv::molecule::ToggleMultiple;
using qv::molecule::validMolecule;
using qv::molecule::validMoleculeView;
using qv::molecule::ViewerGLX;

using namespace qv;

namespace {

// kind is exactly four characters, blank-padded as in "pdb ", and state combines the document's
// read-only bits.
struct TitleCase {
  const char* listName;
  const char* molName;
  const char* kind;
  int model;
  int state;
  const char* title;
};

// Read-only hides running when both bits are set. Display model 5 adds [Hidden], while 0 and 3 add
// nothing. "Qmol" and the unknown "XXXX" print no kind.
TEST(MoleculeWindowTitle, ListNameMoleculeNameKindAndState) {
  const TitleCase cases[] = {
      {"untitled 1", "Water", "pdb ", 5, kDocReadOnly, "untitled 1:Water <PDB> [Hidden] [Read-only]"},
      {"untitled 1", "Water", "Qmol", 3, kDocReadOnly | kDocRunning, "untitled 1:Water [Read-only]"},
      {"L", "M1", "Qmol", 3, kDocRunning, "L:M1 [Running]"},
      {"L", "A", "Syb2", 0, 0, "L:A <SybylMol2>"},
      {"L", "A", "tgf ", 0, 0, "L:A <MDL Sketch>"},
      {"L", "A", "skc ", 0, 0, "L:A <MDL Sketch>"},
      {"L", "A", "Qani", 0, 0, "L:A <QUORVEL Exchange>"},
      {"L", "A", "XXXX", 5, 0, "L:A [Hidden]"},
  };
  for (const TitleCase& c : cases) {
    AppWorld w;
    MoleculeList* list = w.newList(c.listName, 1);
    MoleculeRecord* m = list->molecules[0];
    MoleculeCopyName(m, c.molName);
    std::memcpy(m->kind, c.kind, 4);
    m->mainStructure->display.model = c.model;
    moleculeDocument(m)->readOnlyFlags = c.state;
    SetMoleculeWindowName(m);
    EXPECT_STREQ(m->windowTitle, c.title) << c.title;
  }
}

TEST(MoleculeWindowTitle, SavedListUsesItsPackageFolderName) {
  AppWorld w;
  MoleculeList* list = w.newList("ignored", 1);
  list->document->writableFileRef = std::make_unique<FSRef>("/x/Set.qlst");
  list->listDir = strdup("/x/Set.qlst");
  SetMoleculeWindowName(list->molecules[0]);
  EXPECT_STREQ(list->molecules[0]->windowTitle, "Set:M1");
}

// The first offending character chooses the message: "a\tb/c" is refused for the tab, "a/b\tc" for
// the slash. Taken names are compared without regard to case, so "water" collides with "Water".
TEST(MoleculeNames, ValidationMessages) {
  // The limit is on the bytes of the file name: 250 plus the five of ".qmol" make 255, and one
  // more is refused.
  const std::string longName(251, 'a');
  const std::string fitting(250, 'a');
  // 126 two-byte characters: 252 bytes, too long as a file name though only 126 characters.
  std::string accents;
  for (int i = 0; i < 126; ++i) accents += "\xC3\xA9";
  const struct {
    std::string name;
    const char* message;  // null: accepted
  } cases[] = {
      {"", "Molecule names cannot be blank. Please supply a non-blank name."},
      {longName, "This name is too long (Names must be less than 255 characters)."},
      {accents, "This name is too long (Names must be less than 255 characters)."},
      {fitting, nullptr},
      {"a/b", "Slashes are not allowed in molecule names."},
      {"a\tb", "Control characters are not allowed in molecule names."},
      {"a\tb/c", "Control characters are not allowed in molecule names."},
      {"a/b\tc", "Slashes are not allowed in molecule names."},
      {"water", "The name \"water\" is already taken. Please use a different name."},
      {"Gone", "The name \"Gone\" is reserved by a deleted molecule. Please use a different name."},
      {"Caf\xC3\xA9", nullptr},
      {"M2", nullptr},  // its own name
  };
  AppWorld w;
  RecordingHost alerts;
  MoleculeList* list = w.newList("L", 3);
  list->molecules[1]->services = alerts.services();
  MoleculeCopyName(list->molecules[0], "Water");
  MoleculeCopyName(list->molecules[2], "Gone");
  // Deleting with 0 leaves the name "Gone" reserved, which has a message of its own in the table.
  ASSERT_EQ(DeleteListMolecule(list->molecules[2], list, 0), 0);
  MoleculeRecord* m = list->molecules[1];
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(MoleculeValidateNameChange(list, m, c.name.c_str(), 1, &why), c.message ? 0 : 1) << c.name;
    EXPECT_EQ(why, c.message ? c.message : "") << c.name;
  }
  // Nine of the twelve rows carry a message; the three accepted names must not add an alert.
  EXPECT_EQ(alerts.alerts.size(), 9u);
}

// One existing file, Benzene.qmol, is judged by the molecule's own file reference: without a
// reference the name passes, with M2.qmol it is refused, and with Benzene.qmol itself it passes.
TEST(MoleculeNames, PackageFileOfAnotherMoleculeBlocksTheName) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  char dir[] = "/tmp/qvnamesXXXXXX";
  // mkdtemp replaces the X's in place, so dir has to be a writable array and holds the real path
  // only after this call.
  ASSERT_NE(mkdtemp(dir), nullptr);
  list->listDir = strdup(dir);
  list->document->writableFileRef = std::make_unique<FSRef>(dir);
  const std::string taken = std::string(dir) + "/Benzene.qmol";
  std::ofstream(taken) << "x";
  MoleculeRecord* m = list->molecules[1];
  EXPECT_EQ(MoleculeValidateNameChange(list, m, "Benzene", 0), 1) << "a molecule that was never saved";
  moleculeDocument(m)->fileRef = std::make_unique<FSRef>((std::string(dir) + "/M2.qmol"));
  std::ofstream(std::string(dir) + "/M2.qmol") << "y";
  std::string why;
  EXPECT_EQ(MoleculeValidateNameChange(list, m, "Benzene", 0, &why), 0);
  EXPECT_EQ(
      why,
      "The name \"Benzene\" is in use by a file in the molecule list package. Please use a different name.");
  moleculeDocument(m)->fileRef = std::make_unique<FSRef>(taken);
  EXPECT_EQ(MoleculeValidateNameChange(list, m, "Benzene", 0), 1) << "its own file";
  unlink(taken.c_str());
  unlink((std::string(dir) + "/M2.qmol").c_str());
  rmdir(dir);
}

// A trailing " copy" or " copy N" is counted up instead of being added again, and only as a whole
// word, so "Benzene copyist" is an ordinary name. For "Taken", both "Taken copy" and "Taken copy
// 1" are in the list, so the search stops at 2.
TEST(MoleculeNames, DerivedNames) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {{"Benzene", "Benzene copy"},     {"Benzene copy", "Benzene copy 1"},
               {"Benzene copy 3", "Benzene copy 4"}, {"Benzene copyist", "Benzene copyist copy"},
               {"Taken", "Taken copy 2"}};
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  MoleculeCopyName(list->molecules[0], "Taken copy");
  MoleculeCopyName(list->molecules[1], "Taken copy 1");
  for (const auto& c : cases) {
    std::string name = c.from;
    EXPECT_EQ(getDerivMolName(list, name), 0);
    EXPECT_EQ(name, c.to);
  }
}

TEST(MoleculeNames, PastAHundredCopiesTheDefaultStemTakesOver) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 102);  // M1 ... M102
  MoleculeCopyName(list->molecules[0], "X copy");
  for (int i = 1; i <= 100; ++i)
    MoleculeCopyName(list->molecules[i], ("X copy " + std::to_string(i)).c_str());
  std::string name = "X";
  EXPECT_EQ(getDerivMolName(list, name), 0);
  // All of "X copy" and "X copy 1" to "X copy 100" are taken, so a default name is used. It is
  // M103 and not M1 because MoleculeCopyName changed only the text: the labels M1 to M102 still
  // count as used.
  EXPECT_EQ(name, "M103");
}

// A file in the temporary list folder blocks a derived name even when no molecule has it. The call
// then returns -48 instead of going on to "Water copy 1".
TEST(MoleculeNames, DerivedNameMetByAFileInTheListFolder) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 1);
  char dir[] = "/tmp/qvderivXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  list->tempListDir = strdup(dir);
  const std::string item = std::string(dir) + "/Water copy";
  std::ofstream(item) << "x";
  std::string name = "Water";
  EXPECT_EQ(getDerivMolName(list, name), -48);
  // With "Water" reserved, the name cannot be used as it stands, so the second call also derives
  // "Water copy" and meets the same file.
  ASSERT_TRUE(reserveLabel(&list->labels, "Water"));
  name = "Water";
  EXPECT_EQ(MoleculeGetUniqueSignificantMolName(list, name), -48);
  unlink(item.c_str());
}

// Only text starting with '=' is a formula, and a name must match whole: M22 and xM2 are left
// alone. Blanks before an operator do no harm, but in "=M2 x" another word follows and nothing
// changes.
TEST(MoleculeNames, FormulaRewrite) {
  const struct {
    const char* formula;
    const char* from;
    const char* to;
    const char* result;
  } cases[] = {
      {"=M2+M22", "M2", "Water", "=Water+M22"},
      {"=xM2+M2", "M2", "Water", "=xM2+Water"},
      {"=M2 x", "M2", "W", "=M2 x"},
      {"= M2 +1", "M2", "W", "= W +1"},
      {"M2", "M2", "W", "W"},
      {"=M2*M2", "M2", "W", "=W*W"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewriteFormulaName(c.formula, c.from, c.to), c.result) << c.formula;
}

// Renaming M2 has to reach the sheet's formula, the document's dirty mark and the label pool. The
// new molecule shows the last of these: index 2 is the lowest free one again, so it becomes M2
// rather than M4.
TEST(MoleculeNames, RenamingReleasesTheDefaultLabel) {
  struct Sheet : RecordingServices {
    std::string formula = "=M2+M22";
    void spreadsheetRename(MoleculeList*, MoleculeRecord*, const char* from, const char* to) override {
      formula = rewriteFormulaName(formula, from, to);
    }
  };
  AppWorld w;
  Sheet sheet;
  w.answerWith(sheet);
  MoleculeList* list = w.newList("L", 3);
  list->spreadsheet = list;  // any sheet
  ASSERT_TRUE(reserveLabel(&list->labels, "Water"));
  MoleculeUpdateName(list->molecules[1], "Water");
  EXPECT_STREQ(list->molecules[1]->name, "Water");
  EXPECT_EQ(sheet.formula, "=Water+M22");
  EXPECT_EQ(moleculeDocument(list->molecules[1])->dirty, 1);
  MoleculeRecord* next = NewPlainListMolecule(list, w.glx, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next->name, "M2");
}

// The replacement applies only while the name is still the stem "M" with its number. An empty
// suggestion builds the name from the list, "Set" plus ".1"; a given one is used as it is.
TEST(MoleculeNames, DefaultNameReplacedOnSave) {
  AppWorld w;
  MoleculeList* list = w.newList("Set", 2);
  list->spreadsheet = list;
  MoleculeReplaceDefaultName(list->molecules[0], list, "M", "");
  EXPECT_STREQ(list->molecules[0]->name, "Set.1");
  MoleculeReplaceDefaultName(list->molecules[1], list, "M", "Benzene");
  EXPECT_STREQ(list->molecules[1]->name, "Benzene");
  MoleculeReplaceDefaultName(list->molecules[1], list, "M", "Toluene");
  EXPECT_STREQ(list->molecules[1]->name, "Benzene") << "no longer a default name";
}

TEST(MoleculeList, UndoWithoutStateSaysCantUndo) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 1);
  EXPECT_EQ(UndoList(list), 0);
  EXPECT_EQ(w.host.undoMenu.back(), "Can't Undo");
}

// Passing 1 disposes the molecule as well as removing it. The survivors keep their slots, the
// vacated slot becomes null, and the popup is told 3 for index 2.
TEST(MoleculeList, DeletingTheLastOfThree) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 3);
  MoleculeRecord* a = list->molecules[0];
  MoleculeRecord* b = list->molecules[1];
  ASSERT_EQ(DeleteListMolecule(list->molecules[2], list, 1), 0);
  EXPECT_EQ(list->moleculeCount, 2);
  EXPECT_EQ(list->molecules[0], a);
  EXPECT_EQ(list->molecules[1], b);
  EXPECT_EQ(list->molecules[2], nullptr);
  EXPECT_EQ(w.host.popupDeleted.back(), 3);
  EXPECT_EQ(w.glx->pools->moleculeCount, 2) << "disposed with its document";
}

TEST(MoleculeList, ToggleMultipleOnOneMoleculeOnlyMarksDirty) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 1);
  // Cleared first, since a mark left over from building the list would make the later check pass
  // by itself.
  list->document->dirty = 0;
  EXPECT_EQ(ToggleMultiple(moleculeView(list->molecules[0]), list), 0);
  EXPECT_EQ(list->showMultiple, 0);
  EXPECT_EQ(list->document->dirty, 1);
  EXPECT_EQ(ToggleMultiple(nullptr, nullptr), -1);
}

TEST(MoleculeList, NextListOfAViewWithOneListIsItself) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 1);
  EXPECT_EQ(GetGLXNextMoleculeList(w.glx, list, 1), list);
  EXPECT_EQ(GetGLXNextMoleculeList(w.glx, list, -1), list);
}

TEST(MoleculeList, HiddenAtomsWithoutRibbonsAreNotVisible) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  // Model 5 hides an atom. Both molecules start hidden, so showing the one atom of the second
  // molecule is the sole cause of the answer turning to 1.
  for (int i = 0; i < 2; ++i) addAtom(list->molecules[i], 6, i, 0, 0)->model = 5;
  EXPECT_EQ(AnyStructurePotentiallyVisible(), 0);
  list->molecules[1]->mainStructure->centers[0]->model = 0;
  EXPECT_EQ(AnyStructurePotentiallyVisible(), 1);
}

// The question is asked for the first molecule, while the state belongs to the second one's
// document. The read-only bit settles it: running alone still blocks with -48, but read-only
// together with running does not.
TEST(MoleculeDocument, AlreadyOpenOnlyAgainstWritableOrRunningDocuments) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  DocInfo* other = moleculeDocument(list->molecules[1]);
  other->fileRef = std::make_unique<FSRef>("/data/w.qmol");
  const struct {
    int state;
    int result;
  } cases[] = {{0, -48}, {kDocRunning, -48}, {kDocReadOnly, 0}, {kDocReadOnly | kDocRunning, 0}};
  for (const auto& c : cases) {
    other->readOnlyFlags = c.state;
    EXPECT_EQ(IsMolAlreadyOpen(list->molecules[0], "/data/w.qmol"), c.result) << c.state;
  }
  EXPECT_EQ(IsMolAlreadyOpen(list->molecules[0], "/data/v.qmol"), 0);
}

// The write checks its molecule and the kind, then leaves the file to the collection's documents.
TEST(MoleculeDocument, WriteHandsALiveMoleculesDocumentToTheWriter) {
  struct Writer : RecordingServices {
    DocInfo* seen = nullptr;
    int writeMoleculeFile(DocInfo* doc) override {
      seen = doc;
      return 414;
    }
  };
  AppWorld w;
  MoleculeRecord* m = w.newList("L", 1)->molecules[0];
  DocInfo* d = moleculeDocument(m);
  ASSERT_NE(d, nullptr);
  using WriteProc = int (*)(DocInfo*);
  // target returns null unless the stored callable has exactly this function pointer type, so it
  // is checked before being dereferenced. A lambda wrapping the same call would fail here.
  ASSERT_NE(d->Write.target<WriteProc>(), nullptr);
  ASSERT_EQ(*d->Write.target<WriteProc>(), &MoleculeWriteDocument);
  // A foreign kind is set so that the change back to "Qmol" is visible. The change happens even
  // though these services write nothing and the call returns -1.
  d->kind = fourCC("Syb2");
  EXPECT_EQ(d->Write(d), -1) << "documents that write nothing";
  EXPECT_EQ(d->kind, fourCC("Qmol"));
  Writer writer;
  w.answerWith(writer);
  EXPECT_EQ(d->Write(d), 414);
  EXPECT_EQ(writer.seen, d);
  // A molecule outside every open view's collection, or none, is refused before the writer.
  writer.seen = nullptr;
  // This record was never added to a collection, which is enough to refuse it. Because seen was
  // reset just before, the final check shows that the writer was not reached.
  MoleculeRecord loose{};
  DocInfo stray{};
  stray.content = &loose;
  EXPECT_EQ(MoleculeWriteDocument(&stray), -1);
  stray.content = nullptr;
  EXPECT_EQ(MoleculeWriteDocument(&stray), -1);
  EXPECT_EQ(writer.seen, nullptr);
}

TEST(MoleculeDocument, ScaleShrinksToFitAndForceSetsIt) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 1);
  MoleculeRecord* m = list->molecules[0];
  addAtom(m, 1, 0, 0, 0);
  w.glx->scale = 1.0f;
  const int sets = w.glx->nearFarSets;
  SetScaleForMolecule(m, 0);
  EXPECT_EQ(w.glx->scale, 1.0f) << "fits at the current scale";
  EXPECT_EQ(w.glx->nearFarSets, sets);
  // The lone atom sits at the origin, so the extent now comes from the cell, stored as its minimum
  // corner followed by its maximum: x runs from -10 to 10.
  m->hasUnitCell = 1;
  const float box[6] = {-10, -5, -5, 10, 5, 5};  // 20 by 10 by 10 about the origin
  std::memcpy(m->unitCell, box, sizeof box);
  SetScaleForMolecule(m, 1);
  EXPECT_NEAR(w.glx->scale, 0.495, 1e-4);
  EXPECT_EQ(w.glx->nearFarSets, sets + 1);
}

// When b joins a's state the share count goes to 2. Freeing a lowers it to 1 but must leave the
// state alive, because b still points at it. Unsharing b drops the last share and returns b to its
// own state.
TEST(MoleculeViews, FreeingOneOfTwoSharingViewsKeepsTheState) {
  AppWorld w;
  MolEntityPools* p = w.glx->pools;
  MoleculeViewRecord* a = nullptr;
  MoleculeViewRecord* b = nullptr;
  ASSERT_EQ(addMoleculeView(&a, p), 0);
  ASSERT_EQ(addMoleculeView(&b, p), 0);
  a->glx = b->glx = w.glx;
  GLXView* shared = a->glxView;
  MoleculeViewShareGLXView(b, shared);
  EXPECT_EQ(shared->shareCount, 2);
  freeMoleculeView(&a, p);
  EXPECT_EQ(shared->shareCount, 1);
  EXPECT_EQ(b->glxView, shared);
  // Changed only after a is gone, so finding 3 in b's own state later shows that unsharing copies
  // the current values, not ones saved when sharing began.
  shared->scale = 3;
  MoleculeViewUnshareGLXView(b);
  EXPECT_EQ(b->glxView, b->ownGlxView);
  EXPECT_EQ(b->glxView->scale, 3);
  EXPECT_EQ(p->glxViewCount, 1) << "the shared state went back to the pool";
  freeMoleculeView(&b, p);
  EXPECT_EQ(p->glxViewCount, 0);
  EXPECT_EQ(p->viewCount, 0);
}

// The host reports an editing mode in both rounds. Focusing a writable document leaves it alone;
// focusing a read-only one sends exactly one mode change, to "View".
TEST(MoleculeViews, FocusOnReadOnlyDocumentLeavesAnEditingMode) {
  for (int state : {0, kDocReadOnly}) {
    AppWorld w;
    w.host.invalidatingMode = true;
    MoleculeList* list = w.newList("L", 2);
    moleculeDocument(list->molecules[1])->readOnlyFlags = state;
    setCurrentMoleculeView(moleculeView(list->molecules[1]));
    EXPECT_EQ(GetCurrentMoleculeView(), moleculeView(list->molecules[1]));
    EXPECT_EQ(list->currentIndex, 1);
    EXPECT_EQ(moleculeView(list->molecules[1])->selected, 1);
    EXPECT_EQ(w.host.modes.size(), state ? 1u : 0u);
    if (state) {
      EXPECT_EQ(w.host.modes[0], "View");
    }
    // The focused view is on top of the stacking order.
    EXPECT_EQ(w.glx->pools->viewStack[w.glx->pools->viewCount - 1], moleculeView(list->molecules[1]));
  }
}

// While one molecule is shown at a time, focusing the second view takes the selected mark from the
// first. Once ToggleMultiple has turned on the display of several, the mark stays.
TEST(MoleculeViews, FocusMovesTheSelectionUnlessSeveralAreShown) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  setCurrentMoleculeView(moleculeView(list->molecules[0]));
  setCurrentMoleculeView(moleculeView(list->molecules[1]));
  EXPECT_EQ(moleculeView(list->molecules[0])->selected, 0);
  ASSERT_EQ(ToggleMultiple(moleculeView(list->molecules[1]), list), 0);
  setCurrentMoleculeView(moleculeView(list->molecules[0]));
  EXPECT_EQ(moleculeView(list->molecules[1])->selected, 1) << "several shown: the other keeps its mark";
}

TEST(MoleculeViews, LastViewOfAnEmptyGLXClearsTheCurrentView) {
  AppWorld w;
  SetToLastView(w.glx);
  EXPECT_EQ(GetCurrentMoleculeView(), nullptr);
  EXPECT_EQ(validMoleculeView(nullptr), 0);
  EXPECT_EQ(validMolecule(nullptr), 0);
  freeMolecule(nullptr, w.glx->pools);
  // This record lives on the stack and belongs to no collection. Freeing it without pools must do
  // nothing, and returning normally is part of the check.
  MoleculeRecord stray{};
  freeMolecule(&stray, nullptr);
  EXPECT_EQ(validMolecule(&stray), 0);
}

// The stem is cut to 250 bytes so that ".qmol" fits within 255, and never inside a UTF-8
// character. With the leading "x", the 125th accent covers bytes 250 and 251, so it is dropped
// whole and 249 bytes remain: the x and 124 accents.
TEST(MoleculeNames, FileNamesKeepWholeCharacters) {
  std::string accented;  // 125 two-byte characters and one more: the cut falls inside it
  for (int i = 0; i < 126; ++i) accented += "\xC3\xA9";
  const struct {
    std::string name;
    std::string file;
  } cases[] = {
      {"Water", "Water.qmol"},
      {"Water.qmol", "Water.qmol"},
      {std::string(254, 'a'), std::string(250, 'a') + ".qmol"},
      {std::string(255, 'b') + "c", std::string(250, 'b') + ".qmol"},
      {accented, accented.substr(0, 250) + ".qmol"},
      {"x" + accented, "x" + accented.substr(0, 248) + ".qmol"},
  };
  for (const auto& c : cases) {
    const std::string f = moleculeFileName(c.name.c_str());
    EXPECT_EQ(f, c.file);
    EXPECT_LE(f.size(), 255u);
  }
}

}  // namespace

namespace {

// Opening a molecule file builds a list around it, and the services' reader creates the molecule
// in the list it is handed. The list's document starts dirty although nothing was edited, and its
// one molecule gets the focus.
TEST(ListDocuments, AMoleculeFileOpensAsADirtyListOfOne) {
  struct Reader : RecordingServices {
    int openMoleculeFileInList(MoleculeList* list, const char* path, MoleculeRecord** out) override {
      opened = path;
      *out = CreateMoleculeForList(list, GetMainGLX());
      MoleculeCopyName(*out, "Water");
      return 0;
    }
    std::string opened;
  };
  AppWorld w;
  Reader reader;
  w.answerWith(reader);
  DocInfo* file = reader.newDocument("Qmol");
  MoleculeInitDocument(file);
  file->fileRef = std::make_unique<FSRef>("/data/sets/Water.qmol");
  DocInfo* listDoc = nullptr;
  ASSERT_TRUE(file->Read);
  ASSERT_EQ(MoleculeNewListWithSingleMol(file, &listDoc), 0);
  ASSERT_NE(listDoc, nullptr);
  w.lists.push_back(listDoc);
  auto* list = static_cast<MoleculeList*>(listDoc->content);
  EXPECT_EQ(listDoc->dirty, 1);
  EXPECT_STREQ(list->name, "Water");
  EXPECT_EQ(reader.opened, "/data/sets/Water.qmol");
  ASSERT_EQ(list->moleculeCount, 1);
  EXPECT_EQ(list->currentIndex, 0);
  EXPECT_EQ(GetCurrentMoleculeView(), moleculeView(list->molecules[0]));
  // The file's document is separate from the list's, so it is disposed on its own, by the services
  // that made it.
  reader.disposeDocument(file);
}

}  // namespace

namespace {

TEST(EntityCollection, StalePointersAreRefusedAndViewsMoveTogether) {
  AppWorld w;
  MoleculeList* list = w.newList("L", 2);
  MoleculeRecord* gone = list->molecules[1];
  // Fetched before the delete, while the molecule can still be asked for its view.
  MoleculeViewRecord* goneView = moleculeView(gone);
  EXPECT_EQ(validMolecule(gone), 1);
  EXPECT_EQ(validMoleculeView(goneView), 1);
  ASSERT_EQ(DeleteListMolecule(gone, list, 1), 0);
  // These addresses are asked about after the molecule was disposed, so the answer has to come
  // from membership in the open views' collections, not from the record's contents.
  EXPECT_EQ(validMolecule(gone), 0) << "a freed molecule is no molecule of any view";
  EXPECT_EQ(validMoleculeView(goneView), 0);
  ViewGainingFocus(goneView);  // ignored: treated as no view
  EXPECT_EQ(GetCurrentMoleculeView(), nullptr);
  ViewerGLX other{};
  // Cleared so that the 1 found below can only come from the swap.
  list->molecules[0]->mainStructure->needsRebuild = 0;
  SwapMolEntityGLXs(w.glx->pools, &other);
  EXPECT_EQ(moleculeView(list->molecules[0])->glx, &other);
  EXPECT_EQ(list->molecules[0]->mainStructure->needsRebuild, 1);
  // Swapped back because other is destroyed before w at the end of the test, and the views would
  // otherwise be left pointing at it.
  SwapMolEntityGLXs(w.glx->pools, w.glx);
}

}  // namespace

namespace {

// New lists start coupled, so centring one view of A also zeroes x in the other. After
// ToggleCoupled only the given view changes, and B's view keeps its x of 1 throughout.
TEST(MoleculeViews, CentringFollowsCouplingAndTheStackKeepsOtherLists) {
  AppWorld w;
  MoleculeList* a = w.newList("A", 2);
  MoleculeList* b = w.newList("B", 1);
  for (MoleculeList* l : {a, b})
    for (int i = 0; i < l->moleculeCount; ++i) {
      GLXView* g = moleculeView(l->molecules[i])->glxView;
      g->translation[0] = 1, g->translation[1] = 2, g->translation[2] = 3;
    }
  MoleculeViewCenterModel(moleculeView(a->molecules[0]));
  EXPECT_EQ(moleculeView(a->molecules[1])->glxView->translation[0], 0) << "a coupled list centres all";
  EXPECT_EQ(moleculeView(a->molecules[1])->glxView->translation[2], 3) << "z is kept";
  ToggleCoupled(a);
  // The first centring had zeroed this y. It needs a nonzero value again, or the next check could
  // not tell a skipped view from a centred one.
  moleculeView(a->molecules[1])->glxView->translation[1] = 2;
  MoleculeViewCenterModel(moleculeView(a->molecules[0]));
  EXPECT_EQ(moleculeView(a->molecules[1])->glxView->translation[1], 2) << "uncoupled: only its own view";
  EXPECT_EQ(moleculeView(b->molecules[0])->glxView->translation[0], 1);
  // Stack from the bottom: A.M1, A.M2, B.M1. Raising A.M1 swaps it with A.M2 only.
  MolEntityPools* p = w.glx->pools;
  MoleculeViewRecord* a1 = moleculeView(a->molecules[0]);
  MoleculeViewRecord* a2 = moleculeView(a->molecules[1]);
  MoleculeViewRecord* b1 = moleculeView(b->molecules[0]);
  // The view rises to the highest place held by its own list, not to the top of the stack: A.M1,
  // A.M2, B.M1 becomes A.M2, A.M1, B.M1.
  sortMVStackListItems(a1);
  EXPECT_EQ(p->viewStack[0], a2);
  EXPECT_EQ(p->viewStack[1], a1);
  EXPECT_EQ(p->viewStack[2], b1) << "other lists keep their places";
}

}  // namespace
