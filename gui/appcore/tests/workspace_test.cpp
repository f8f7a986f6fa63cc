// The workspace's list commands: new lists and molecules, copies of molecules into lists and the
// list of a molecule's tautomer candidates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app_fixture.h"
#include "model_fixture.h"
#include "qv/appcore/workspace.h"
#include "qv/molecule/tautomers.h"
#include "tautomer_fixture.h"

using qv::appcore::Workspace;
using qv::molecule::CenterRecord;
using qv::molecule::CountNeighborHydrogens;
using qv::molecule::CreateMoleculeForList;
using qv::molecule::DocInfo;
using qv::molecule::FSRef;
using qv::molecule::GetMainGLX;
using qv::molecule::MoleculeCopyName;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::insertAtom;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkSingle;
using qv::molecule::kMaxTautomerListMolecules;
using qv::molecule::moleculeDocument;
using qv::molecule::moleculeView;
using qv::molecule::CurrentMoleculeIsEmpty;
using qv::molecule::GetCurrentMoleculeView;
using qv::molecule::IsAnyListObjectDirty;
using qv::molecule::kListGlobalCalc;
using qv::molecule::kListGlobalModel;
using qv::molecule::kListGlobalSurf;
using qv::molecule::kTextEncodingUTF8;
using qv::molecule::ListHasNoStructure;
using qv::molecule::setCurrentMoleculeView;
using qv::molecule::UndoList;

namespace {

TEST(ListCommands, NewListCommandMakesOneEmptyMolecule) {
  AppWorld w;
  Workspace ws;
  DocInfo* d = nullptr;
  ASSERT_EQ(ws.newListDocument(&d, nullptr), 0);
  w.lists.push_back(d);
  auto* list = static_cast<MoleculeList*>(d->content);
  // Searching backwards from position 0 can match only there, so this tests the prefix and leaves
  // the rest of the name open.
  EXPECT_EQ(std::string(list->name).rfind("untitled ", 0), 0u);
  ASSERT_EQ(list->moleculeCount, 1);
  EXPECT_STREQ(list->molecules[0]->name, "M1");
  EXPECT_EQ(list->textEncoding, kTextEncodingUTF8);
  // The command also makes the new molecule the current one, which the question about the current
  // molecule below relies on.
  EXPECT_EQ(GetCurrentMoleculeView(), moleculeView(list->molecules[0]));
  EXPECT_EQ(CurrentMoleculeIsEmpty(), 1);
  // A new list counts as changed from the start, although it holds no structure yet.
  EXPECT_EQ(IsAnyListObjectDirty(d), 1);
  EXPECT_EQ(ListHasNoStructure(d), 1);
  EXPECT_EQ(w.host.popupAdded, std::vector<std::string>{"M1"});
}

TEST(ListCommands, AddMoleculeUndoesAndRedoesAndRefusesASecondEmptyOne) {
  AppWorld w;
  Workspace ws;
  MoleculeList* list = w.newList("L", 1);
  // The atom is needed: with an empty current molecule the command would be refused, as at the end
  // of this test.
  addAtom(list->molecules[0], 8, 0, 0, 0);
  setCurrentMoleculeView(moleculeView(list->molecules[0]));
  MoleculeRecord* added = ws.addNewListMolecule(list);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(list->moleculeCount, 2);
  EXPECT_EQ(list->currentIndex, 1);
  EXPECT_EQ(w.host.undoMenu.back(), "Undo Add Molecule");
  // The same call undoes and redoes in turn; the menu title tells which one comes next.
  UndoList(list);
  EXPECT_EQ(list->moleculeCount, 1);
  // The molecule taken out is kept among the deleted ones, not freed, so the redo can bring back
  // the very same record.
  EXPECT_EQ(list->deletedCount, 1);
  EXPECT_EQ(w.host.undoMenu.back(), "Redo Add Molecule");
  UndoList(list);
  EXPECT_EQ(list->moleculeCount, 2);
  EXPECT_EQ(list->molecules[1], added);
  EXPECT_EQ(list->deletedCount, 0);
  EXPECT_EQ(w.host.undoMenu.back(), "Undo Add Molecule");
  // The current molecule is empty now: Add Molecule beeps and takes no undo state.
  setCurrentMoleculeView(moleculeView(added));
  // The refusal shows in three ways: a null result, one beep and an unchanged count.
  EXPECT_EQ(ws.addNewListMolecule(list), nullptr);
  EXPECT_EQ(w.host.beeps, 1);
  EXPECT_EQ(list->moleculeCount, 2);
}

// What a new molecule takes over from the list's current one follows the list's global flags,
// and only a molecule that was there before it gives anything; the sheet is redrawn each time.
TEST(ListCommands, ANewMoleculeTakesOverWhatTheGlobalFlagsSayFromTheCurrentOne) {
  // Notes which setups are copied and from which molecule, so a row can tell a copy from M1 from
  // one from M2.
  struct Setups : RecordingServices {
    std::vector<std::string> copied;
    int redraws = 0;
    void copyCalcSetup(const MoleculeRecord* from, MoleculeRecord*) override { note("calc", from); }
    void copyLabelFont(const MoleculeRecord* from, MoleculeRecord*) override { note("font", from); }
    void copyIsoEntities(const MoleculeRecord* from, MoleculeRecord*) override { note("surfaces", from); }
    void redrawSpreadsheet(MoleculeList*) override { ++redraws; }
    void note(const char* what, const MoleculeRecord* from) {
      // A missing record or name becomes "?", because a null pointer must not be added to a
      // string.
      copied.push_back(std::string(what) + " from " + (from && from->name ? from->name : "?"));
    }
  };
  const struct {
    unsigned flags;
    int current;  // the list's current index before the new molecule (-1: none)
    // The copies come in the order calc, font, surfaces.
    std::vector<std::string> copied;
  } cases[] = {
      {kListGlobalCalc | kListGlobalModel | kListGlobalSurf, 0, {"calc from M1", "font from M1", "surfaces from M1"}},
      {kListGlobalCalc, 1, {"calc from M2"}},
      {kListGlobalSurf | kListGlobalModel, 1, {"font from M2", "surfaces from M2"}},
      {0, 1, {}},
      {kListGlobalCalc | kListGlobalModel | kListGlobalSurf, -1, {}},
  };
  for (const auto& c : cases) {
    AppWorld w;
    Workspace ws;
    Setups setups;
    MoleculeList* list = w.newList("L", 2);
    // Swapped in once the list and its two molecules exist, so the notes and the redraw count
    // begin with the molecule under test.
    w.answerWith(setups);
    list->globalFlags = c.flags;
    list->currentIndex = c.current;
    // The number belongs to the prefix, not to the length of the list: the third molecule becomes
    // X1, not X3.
    MoleculeRecord* m = ws.newListMolecule(list, w.glx, "X");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "X1");
    EXPECT_EQ(setups.copied, c.copied) << c.flags << " " << c.current;
    // One redraw is due even where nothing is copied.
    EXPECT_EQ(setups.redraws, 1);
  }
}

TEST(CloneMolecule, DefaultNameAndStructureThroughTheTextInterface) {
  AppWorld w;
  Workspace ws;
  MoleculeList* from = w.newList("A", 1);
  MoleculeRecord* source = from->molecules[0];
  addAtom(source, 8, 0, 0, 0);
  addAtom(source, 1, 0.96, 0, 0);
  // Marks the source's view, so the check on the copy below shows that the view settings came
  // along with the atoms.
  moleculeView(source)->glxView->scale = 2.5f;
  MoleculeList* to = w.newList("B", 2);
  MoleculeRecord* copy = nullptr;
  // The last argument asks for a default name when it is 1; with 0 the clone takes the source's
  // name, as further down. The source has no file here, so without structure text there is nothing
  // to clone from.
  EXPECT_EQ(ws.cloneMolecule(source, to, &copy, 1), -1) << "no structure text registered";
  w.host.structureText = true;
  ASSERT_EQ(ws.cloneMolecule(source, to, &copy, 1), 0);
  ASSERT_NE(copy, nullptr);
  // The target began with M1 and M2, and the failed attempt used up M3; its number is not given
  // out again.
  EXPECT_STREQ(copy->name, "M4") << "M3 went to the clone that had no structure text";
  EXPECT_EQ(copy->mainStructure->centerCount, 2);
  EXPECT_EQ(copy->mainStructure->centers[1]->atomicNumber, 1);
  EXPECT_EQ(moleculeView(copy)->glxView->scale, 2.5f);
  EXPECT_NE(to->tempListDir, nullptr);
  MoleculeRecord* named = nullptr;
  MoleculeCopyName(source, "Water");
  ASSERT_EQ(ws.cloneMolecule(source, to, &named, 0), 0);
  EXPECT_STREQ(named->name, "Water");
  // The list already has a "Water" from the call before, so the second clone gets " copy" added.
  ASSERT_EQ(ws.cloneMolecule(source, to, &named, 0), 0);
  EXPECT_STREQ(named->name, "Water copy");
}

TEST(CloneMolecule, SavedMoleculeFileIsCopiedUnderTheNewName) {
  // Plays the reader of molecule files: it notes the path and adds a molecule with one atom,
  // without looking at the file. The path tells whether a clone went through a file at all.
  struct Opener : RecordingServices {
    std::string opened;
    int openMoleculeFileInList(MoleculeList* list, const char* path, MoleculeRecord** out) override {
      opened = path;
      *out = CreateMoleculeForList(list, GetMainGLX());
      insertAtom(*out, nullptr, 6, 4, 0, 0, 0, 0);
      MoleculeCopyName(*out, "read");
      return 0;
    }
  };
  AppWorld w;
  Workspace ws;
  Opener host;
  w.answerWith(host);
  MoleculeList* from = w.newList("A", 1);
  MoleculeRecord* source = from->molecules[0];
  // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char dir[] = "/tmp/qvcloneXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/src.qmol";
  // The stream is a temporary that closes at the end of this statement, so the content is on disk
  // before the clone reads it. The text is no molecule, so only a plain copy of the file can
  // reproduce it.
  std::ofstream(file) << "whole content\n";
  // This makes the source a saved molecule, and its unchanged state lets the clone use the file.
  moleculeDocument(source)->fileRef = std::make_unique<FSRef>(file);
  MoleculeList* to = w.newList("B", 0);
  // The target has a directory of its own, and the copy goes there under the default name: the
  // list is empty, so M1, with the extension of the source file.
  to->listDir = strdup(dir);
  MoleculeRecord* copy = nullptr;
  ASSERT_EQ(ws.cloneMolecule(source, to, &copy, 1), 0);
  EXPECT_EQ(host.opened, std::string(dir) + "/M1.qmol");
  std::ifstream in(host.opened);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "whole content\n");
  // The copy has to go as well, since rmdir at the end removes only an empty directory.
  unlink(host.opened.c_str());
  // A changed molecule's file no longer holds what it shows, nor does a file without a path:
  // both are cloned from the structure.
  host.structureText = true;
  // Gives the source its one atom, which the clones below must show.
  addAtom(source, 8, 0, 0, 0);
  // Each pass breaks one condition alone: first the molecule is changed while its path is good,
  // then it is unchanged but the path is empty.
  for (bool changed : {true, false}) {
    host.opened.clear();
    moleculeDocument(source)->dirty = changed ? 1 : 0;
    if (!changed) moleculeDocument(source)->fileRef = std::make_unique<FSRef>("");
    MoleculeRecord* clone = nullptr;
    ASSERT_EQ(ws.cloneMolecule(source, to, &clone, 1), 0);
    // This check decides, because the opener would also have made a molecule with one centre.
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(clone->mainStructure->centerCount, 1);
  }
  unlink(file.c_str());
  rmdir(dir);
}

// The place of the moving hydrogen tells the two forms apart: on the nitrogen (7) in the first
// molecule, on the oxygen (8) in the second. The name of the new list is that of the source's list
// with "[Tautomers]" added.
TEST(Tautomers, ListOfAllCandidates) {
  AppWorld w;
  w.host.structureText = true;
  Workspace ws;
  MoleculeRecord* m = w.newList("A", 1)->molecules[0];
  Hydroxypyridine mol(m);
  DocInfo* d = nullptr;
  ASSERT_EQ(ws.makeTautomerCandidateList(m, &d), 0);
  w.lists.push_back(d);
  auto* list = static_cast<MoleculeList*>(d->content);
  EXPECT_STREQ(list->name, "A[Tautomers]");
  ASSERT_EQ(list->moleculeCount, 2) << "the pyridone, then the clone that came back to the base";
  EXPECT_EQ(CountNeighborHydrogens(atomOf(list->molecules[0], 7)), 1);
  EXPECT_EQ(CountNeighborHydrogens(atomOf(list->molecules[1], 8)), 1);
}


// Ten units with two forms each give 2 to the power of 10, or 1,024 candidates, just above the
// limit, so 24 have to be left out and the user is told so once.
TEST(Tautomers, TheListOfAllCandidatesStopsAtAThousand) {
  // Ten imidic acid units H-O-CH=N-H: 1,024 candidates (each unit either way), 60 atoms.
  AppWorld w;
  w.host.structureText = true;
  Workspace ws;
  RecordingHost alerts;
  MoleculeRecord* m = w.newList("A", 1)->molecules[0];
  // Sends the molecule's alerts to a recorder of their own, where the message about the limit is
  // counted.
  m->services = alerts.services();
  for (int u = 0; u < 10; ++u) {
    // Units start 6 apart. The last atom of one lies at x + 3.3 and the first of the next at x +
    // 5.1, so they do not overlap, and no link joins them: each changes form independently.
    const double x = 6.0 * u;
    CenterRecord* o = addAtom(m, 8, x, 0, 0);
    CenterRecord* c = addAtom(m, 6, x + 1.3, 0.5, 0);
    CenterRecord* n = addAtom(m, 7, x + 2.4, -0.2, 0);
    // This is the hydrogen that can move to the nitrogen, with the double bond changing places
    // from C=N to C=O.
    insertLink(m, o, addAtom(m, 1, x - 0.9, 0.3, 0), kLinkSingle);
    insertLink(m, o, c, kLinkSingle);
    insertLink(m, c, addAtom(m, 1, x + 1.3, 1.6, 0), kLinkSingle);
    insertLink(m, c, n, kLinkDouble);
    insertLink(m, n, addAtom(m, 1, x + 3.3, 0.3, 0), kLinkSingle);
  }
  DocInfo* d = nullptr;
  ASSERT_EQ(ws.makeTautomerCandidateList(m, &d), 0);
  w.lists.push_back(d);
  const auto* list = static_cast<MoleculeList*>(d->content);
  EXPECT_EQ(list->moleculeCount, kMaxTautomerListMolecules);
  ASSERT_EQ(alerts.alerts.size(), 1u);
  // The alert must name the limit; the rest of its wording is free.
  EXPECT_NE(alerts.alerts[0].find("1000"), std::string::npos);
}

}  // namespace

namespace {

// Status answers that count the progress reports they get.
struct CountingStatus : qv::molecule::StatusSink {
  int reports = 0;
  void listProgress(MoleculeList*, const char*, int, int) override { ++reports; }
};

// The application hands its answers over once its views may already be open (a list made before
// start-up finished): those views answer with them too, and a bundle with gaps is completed.
TEST(Workspace, TheApplicationsAnswersReachTheViewsAlreadyOpen) {
  // Nothing has been handed over yet, and still each of the seven services must be there. The
  // casts bring their different pointer types into one list.
  Workspace ws;
  const qv::molecule::ListServices& before = ws.services();
  for (const void* p : {static_cast<const void*>(before.documents), static_cast<const void*>(before.windows),
                        static_cast<const void*>(before.sheet), static_cast<const void*>(before.views),
                        static_cast<const void*>(before.status), static_cast<const void*>(before.setup),
                        static_cast<const void*>(before.names)})
    EXPECT_NE(p, nullptr);
  qv::molecule::ViewerGLX* main = ws.mainView();
  ASSERT_NE(main, nullptr);
  // The view is made once; asking again gives the same one.
  EXPECT_EQ(ws.mainView(), main);
  DocInfo* d = nullptr;
  // Made from the main view's pools before the answers arrive, so it is the list that was already
  // open.
  ASSERT_EQ(qv::molecule::NewListDocument(&d, main->pools), 0);
  auto* list = static_cast<MoleculeList*>(d->content);
  CountingStatus status;
  qv::molecule::ListServices given;
  // The one service given; the others are left as they are by default and make up the gaps.
  given.status = &status;
  ws.setServices(given);
  // The older list must find the new status, so an answer fixed when the list was made would fail
  // here.
  EXPECT_EQ(qv::molecule::servicesOf(list).status, &status);
  EXPECT_NE(ws.services().documents, nullptr) << "the workspace's own documents fill the gap";
  EXPECT_NE(ws.services().views, nullptr);
  qv::molecule::servicesOf(list).status->listProgress(list, "Reading", 0, 1);
  EXPECT_EQ(status.reports, 1);
  // The list was made without the fixture, so the test disposes of it itself.
  ws.services().documents->disposeDocument(d);
}

// Each collection answers with its own owner's services: two views, two owners, no crossing.
TEST(Workspace, EachCollectionAnswersWithItsOwnersServices) {
  RecordingServices first, second;
  const qv::molecule::ListServices a = first.services(), b = second.services();
  // The views are handed the addresses of a and b, which stay in scope until both views are
  // closed.
  qv::molecule::ViewerGLX* one = qv::molecule::openGLX(&a);
  qv::molecule::ViewerGLX* two = qv::molecule::openGLX(&b);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  DocInfo* d1 = nullptr;
  DocInfo* d2 = nullptr;
  // The pools decide the owner: d1 belongs to the first view and its services, d2 to the second.
  ASSERT_EQ(qv::molecule::NewListDocument(&d1, one->pools), 0);
  ASSERT_EQ(qv::molecule::NewListDocument(&d2, two->pools), 0);
  auto* l1 = static_cast<MoleculeList*>(d1->content);
  auto* l2 = static_cast<MoleculeList*>(d2->content);
  MoleculeRecord* m1 = qv::molecule::NewPlainListMolecule(l1, one, nullptr);
  ASSERT_NE(m1, nullptr);
  qv::molecule::ListRecoverMolecule(l1, m1);  // already listed: nothing
  // Takes the molecule out, so that the same recovery call now has something to put back.
  qv::molecule::DeleteListMolecule(m1, l1, 0);
  qv::molecule::ListRecoverMolecule(l1, m1);
  EXPECT_EQ(first.popupDeleted, std::vector<int>{1});
  // One addition in all: the recovery of a molecule still in its list must not be reported as
  // another.
  EXPECT_EQ(first.popupAdded.size(), 1u);
  EXPECT_TRUE(second.popupAdded.empty());
  EXPECT_TRUE(second.popupDeleted.empty());
  // The second list has nothing to undo, and the menu title for that must reach the second owner
  // alone.
  qv::molecule::UndoList(l2);
  EXPECT_EQ(second.undoMenu, std::vector<std::string>{"Can't Undo"});
  EXPECT_TRUE(first.undoMenu.empty());
  // Each document goes through its own owner, and before the view whose pools it was made from.
  second.disposeDocument(d2);
  first.disposeDocument(d1);
  qv::molecule::closeGLX(two);
  qv::molecule::closeGLX(one);
}

}  // namespace

// The windows hear of a switch of document or molecule once, in the order they asked, and a
// document that went is no longer current: one opened at its address is a switch all the same.
TEST(CurrentMolecule, FollowersHearOfEachSwitchOnce) {
  Workspace w;
  std::vector<std::string> heard;
  // Records whether there was a molecule, so "a0" stands for a switch to nothing. The letters show
  // the order in which the two followers were called.
  w.followCurrent([&](MoleculeRecord* m) { heard.push_back("a" + std::to_string(m ? 1 : 0)); });
  w.followCurrent([&](MoleculeRecord*) { heard.push_back("b"); });
  MoleculeRecord first{}, second{};
  // Only the addresses of these serve, as two distinct documents.
  int docA = 0, docB = 0;
  struct Step {
    const void* document;
    MoleculeRecord* molecule;
    bool forgetFirst;
    std::vector<std::string> heard;
  };
  const Step steps[] = {
      {&docA, &first, false, {"a1", "b"}},   // the first showing
      {&docA, &first, false, {}},            // a refresh of the same
      {&docA, &second, false, {"a1", "b"}},  // another molecule of the list
      {&docB, &second, false, {"a1", "b"}},  // the same record shown by another document
      {&docB, &second, true, {"a1", "b"}},   // the document went, another came at its address
      {nullptr, nullptr, false, {"a0", "b"}},  // nothing open
      {nullptr, nullptr, false, {}},
  };
  // The steps build on each other, so their order matters: the fifth repeats the document and
  // molecule of the fourth and is heard only because forgetCurrent comes first.
  for (const Step& s : steps) {
    heard.clear();
    // Forgetting must itself stay silent, as the list was cleared just before and one pair of
    // calls is expected.
    if (s.forgetFirst) w.forgetCurrent();
    w.showCurrent(s.document, s.molecule);
    EXPECT_EQ(heard, s.heard);
    // Holds after the silent steps too, and gives null once nothing is open.
    EXPECT_EQ(w.currentMolecule(), s.molecule);
  }
}
