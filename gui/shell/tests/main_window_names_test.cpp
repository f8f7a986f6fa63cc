// The name database in the application: a second after the main window opens it loads, and the
// status bar names the molecule shown; the Retrieve command waits for it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <fstream>

#include <QCheckBox>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include "gui_test_main.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/commands.h"
#include "qv/colorpalette/color_palette.h"
#include "qv/formats/smiles.h"
#include "qv/namedb/browser.h"
#include "qv/namedb/browser_options.h"
#include "qv/namedb/database.h"
#include "qv/namedb/entry.h"
#include "qv/namedb/mini_browser.h"
#include "qv/namedb/preview.h"
#include "qv/namedb/retrieve_dialog.h"
#include "qv/qtgui/controls.h"
#include "qv/shell/namedb_wiring.h"
#include "shell_fixture.h"

using namespace guitest;

namespace {

class MainWindowNames : public Shell {
 protected:
  QString databaseName() { return qtgui::controlById<QLabel>(status(), 1129 + 34)->text(); }
  bool waitLoaded() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      processEvents(20);
      if (GetStandardNamesDB() && GetStandardNamesDB()->loaded() && GetStandardNamesDB()->state() == 0) return true;
    }
    return false;
  }
  // Benzene whose first hydrogen is a wildcard: a phenyl on anything.
  static void makePhenyl(molecule::MoleculeRecord* q) {
    ASSERT_EQ(molecule::initMolecule(q, 1), 0);
    formats::CSmilesReader reader;
    std::string error;
    int position = 0;
    ASSERT_EQ(reader.GetFromSmiles(q, "c1ccccc1", error, &position), 0);
    for (int i = 0; i < q->mainStructure->centerCount; ++i)
      if (q->mainStructure->centers[i]->atomicNumber == 1) {
        q->mainStructure->centers[i]->flags |= molecule::kCenterOpenValence | molecule::kCenterSearch;
        break;
      }
    molecule::verifyFragments(q);
  }
  // Runs a search to its end: the status text.
  QString searchToEnd(namedb::DatabaseBrowser* b, const molecule::MoleculeRecord* q) {
    if (b->search(q) != 0) return "not started";
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && b->status()->text().isEmpty()) processEvents(20);
    return b->status()->text();
  }
  // Opens the colour palette and clicks the atom under `at`: the palette takes up that atom's element
  // colour. The palette is left open for the caller.
  static colorpalette::ColorPalette* clickWithThePaletteOpen(namedb::MoleculePreview* view, QPoint at) {
    EXPECT_EQ(QuorvelCommandHandler(molecule::fourCC("Colr")), 0);
    colorpalette::ColorPalette* palette = colorpalette::IsColorPaletteVisible();
    const viewer::PickResult under = view->pickAt(at.x(), at.y());
    if (!palette || under.kind != viewer::kPickAtom) {
      ADD_FAILURE() << "no palette, or no atom under the point";
      return palette;
    }
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    processEvents(20);
    EXPECT_EQ(palette->target().record,
              &appcore::atomLUT[static_cast<molecule::CenterRecord*>(under.object)->atomicNumber]);
    return palette;
  }
  // The atoms of the view's molecule that carry a mark.
  static std::vector<int> markedAtoms(namedb::MoleculePreview* p) {
    std::vector<int> out;
    molecule::StructureRecord* s = p->molecule()->mainStructure;
    for (int i = 0; s && i < p->atomCount(); ++i)
      if (s->centers[i]->pickMark) out.push_back(i);
    return out;
  }
};

TEST_F(MainWindowNames, StatusBarNamesTheMoleculeShown) {
  const std::string ethanol = dir / "ethanol.xyz";
  std::ofstream(ethanol) << "9\nbuilt\nC -0.0017 -0.0011 0.0015\nC 1.5137 -0.0011 0.0015\nO 1.9901 1.3472 0.0015\n"
                            "H -0.3845 1.0203 0.0015\nH -0.3811 -0.5138 -0.8892\nH -0.3811 -0.5138 0.8922\n"
                            "H 1.8964 -0.5234 0.8922\nH 1.8964 -0.5234 -0.8892\nH 2.9540 1.3253 0.0015\n";
  ASSERT_TRUE(waitLoaded());
  EXPECT_TRUE(currentCommandState().nameDatabaseLoaded);
  ASSERT_EQ(DoAEOpenDocuments({ethanol}), 0);
  processEvents(50);
  app().mainWindow->refresh();
  processEvents(20);
  EXPECT_EQ(databaseName(), "Ethanol");
  // The water of the fixture is in the database too, under the package's IUPAC name.
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(50);
  app().mainWindow->refresh();
  EXPECT_EQ(databaseName(), "Oxidane");
}

TEST_F(MainWindowNames, MissingFolderAsksUntilToldNotTo) {
  const std::string none = dir / "no database";
  alerts().clear();
  alerts().answers = {"Not Now"};
  EXPECT_EQ(LoadStandardNames(none, true), -128);
  EXPECT_TRUE(alerts().sawMessage("could not be found"));
  EXPECT_EQ(LoadStandardNames(none, false), qv::namedb::kNoIndexFile);  // may not ask: no question
  EXPECT_EQ(alerts().shown.size(), 1u);
  alerts().answers = {"Don't Ask Again"};
  EXPECT_EQ(LoadStandardNames(none, true), -128);
  EXPECT_TRUE(qv::shell::app().workspace.settings().mainPreferences.alertNagFlags & 1);
  EXPECT_EQ(LoadStandardNames(none, true), qv::namedb::kNoIndexFile);
  EXPECT_EQ(alerts().shown.size(), 2u);
}

TEST_F(MainWindowNames, AChosenDatabaseStaysChosen) {
  qvtest::TempDir other;
  std::filesystem::copy(std::string(QV_SUPPORT_DIR) + "/../Resources/StandardNames_Kestrin.qvdatabase", other.path());
  qv::shell::app().workspace.settings().mainPreferences.stdNamesDatabasePath = other.path().string();
  EXPECT_EQ(DatabaseFolder(), other.path().string());
  qv::shell::app().workspace.settings().mainPreferences.stdNamesDatabasePath = (dir / "nothing here");
  EXPECT_NE(DatabaseFolder().find("/Resources/StandardNames_Kestrin.qvdatabase"), std::string::npos);
}

TEST_F(MainWindowNames, RetrieveFollowsTypingAndMakesANamedList) {
  ASSERT_TRUE(waitLoaded());
  namedb::NameDatabase* db = GetStandardNamesDB();
  namedb::RetrieveDialog d(db, [db](const namedb::NameEntry* e) { RetrieveEntryToNewList(*db, *e); }, app().mainWindow);
  d.show();
  processEvents(20);
  const int all = d.table()->count();
  EXPECT_EQ(all, static_cast<int>(db->GetNumEntriesforTheory("3-21G")));
  EXPECT_FALSE(d.retrieveButton()->isEnabled());
  QTest::keyClicks(d.searchField(), "benz");
  processEvents(100);
  EXPECT_EQ(d.table()->count(), all);  // the table waits half a second after the last key
  processEvents(600);
  const int n = d.table()->count();
  ASSERT_GT(n, 5);
  EXPECT_LT(n, all);
  int benzene = -1, lastStarting = -1;
  for (int r = 0; r < n; ++r) {
    const QString t = d.table()->item(r)->text();
    // A row matches by its stored name or by one of its common names.
    bool byName = t.contains("benz", Qt::CaseInsensitive);
    if (const std::vector<std::string>* common = db->synonymsOf(t.toStdString()))
      for (const std::string& c : *common) byName = byName || QString::fromStdString(c).contains("benz", Qt::CaseInsensitive);
    EXPECT_TRUE(byName) << t.toStdString();
    if (t == "Benzene") benzene = r;
    if (t.startsWith("benz", Qt::CaseInsensitive)) lastStarting = r;
  }
  ASSERT_GE(benzene, 0);
  ASSERT_GE(lastStarting, 0);
  // The last-listed row that starts with the text is in view.
  EXPECT_TRUE(d.table()->viewport()->rect().intersects(d.table()->visualItemRect(d.table()->item(lastStarting))));
  d.table()->setCurrentRow(benzene);
  EXPECT_TRUE(d.retrieveButton()->isEnabled());
  const size_t lists = app().lists.size();
  d.retrieveButton()->click();
  processEvents(50);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_EQ(app().lists.size(), lists + 1);
  ASSERT_NE(app().current, nullptr);
  EXPECT_EQ(app().current->list.name(), "Benzene");
  ASSERT_EQ(app().current->list.count(), 1);
  EXPECT_EQ(atomsOf(app().current->list.molecule(0)).size(), 12u);
  app().mainWindow->refresh();
  EXPECT_EQ(databaseName(), "Benzene");
}

TEST_F(MainWindowNames, MiniBrowserRowsPerTheory) {
  namedb::NameCluster c;
  c.name = "Water";
  for (auto [theory, energy] : {std::pair{"3-21G", -76.0}, {"3-21G", -75.9}, {"6-31G*", -76.4}}) {
    auto e = std::make_unique<namedb::NameEntry>();
    e->theory = theory, e->energy = energy, e->cluster = &c;
    c.entries.push_back(std::move(e));
  }
  namedb::MiniBrowser mini(nullptr, {}, {});
  mini.setCluster(&c, true);
  QTreeWidget* t = mini.table();
  ASSERT_EQ(t->topLevelItemCount(), 2);
  EXPECT_EQ(t->topLevelItem(0)->text(0), "3-21G");
  ASSERT_EQ(t->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(t->topLevelItem(0)->child(0)->text(0), "rel.Energy:262.550000");
  EXPECT_EQ(t->topLevelItem(1)->text(0), "6-31G*");
  EXPECT_EQ(t->topLevelItem(1)->childCount(), 0);
  // Entries without a file to read: nothing to replace with.
  EXPECT_EQ(mini.windowTitle(), "No Match");
  EXPECT_FALSE(mini.replaceButton()->isEnabled());
  mini.setCluster(nullptr, true);
  EXPECT_EQ(t->topLevelItemCount(), 0);
  EXPECT_EQ(mini.windowTitle(), "No Match");
}

TEST_F(MainWindowNames, ReplaceTakesTheStoredStructureAsOneUndoStep) {
  ASSERT_TRUE(waitLoaded());
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(50);
  app().mainWindow->refresh();
  molecule::MoleculeRecord* m = currentMolecule();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->nameCluster, nullptr);
  const std::vector<AtomRec> before = atomsOf(m);
  ToggleMiniDBBrowser();
  processEvents(20);
  namedb::MiniBrowser* mini = MiniDBBrowser();
  ASSERT_NE(mini, nullptr);
  EXPECT_TRUE(mini->isVisible());
  ASSERT_EQ(mini->table()->topLevelItemCount(), 1);
  EXPECT_EQ(mini->table()->topLevelItem(0)->text(0), "3-21G");
  EXPECT_EQ(mini->windowTitle(), "Oxidane");
  ASSERT_TRUE(mini->replaceButton()->isEnabled());
  mini->replaceButton()->click();
  processEvents(20);
  m = currentMolecule();
  const std::vector<AtomRec> after = atomsOf(m);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_NE(after[0].x + after[0].y + after[0].z, before[0].x + before[0].y + before[0].z);
  std::string title;
  ASSERT_TRUE(undoRecorded(&title));
  EXPECT_EQ(title, "Undo Replace");
  app().mainWindow->refresh();
  EXPECT_EQ(databaseName(), "Oxidane");
  ToggleMiniDBBrowser();
  EXPECT_FALSE(mini->isVisible());
}

TEST_F(MainWindowNames, BrowserSearchForAPhenylFragment) {
  ASSERT_TRUE(waitLoaded());
  ASSERT_EQ(ShowDBBrowser(), 0);
  namedb::DatabaseBrowser* b = DBBrowser();
  ASSERT_NE(b, nullptr);
  // Benzene whose first hydrogen is a wildcard: a phenyl on anything.
  molecule::MoleculeRecord q{};
  ASSERT_EQ(molecule::initMolecule(&q, 1), 0);
  formats::CSmilesReader reader;
  std::string error;
  int position = 0;
  ASSERT_EQ(reader.GetFromSmiles(&q, "c1ccccc1", error, &position), 0);
  for (int i = 0; i < q.mainStructure->centerCount; ++i)
    if (q.mainStructure->centers[i]->atomicNumber == 1) {
      q.mainStructure->centers[i]->flags |= molecule::kCenterOpenValence | molecule::kCenterSearch;
      break;
    }
  molecule::verifyFragments(&q);
  ASSERT_EQ(b->search(&q), 0);
  EXPECT_TRUE(b->stopButton()->isVisibleTo(b));
  // A stale event changes nothing.
  namedb::DatabaseEvent stale{namedb::DatabaseEvent::kHits};
  stale.searchNumber = GetStandardNamesDB()->searchNumber() - 1, stale.first = 0, stale.count = 1;
  b->handle(stale);
  EXPECT_EQ(b->table()->topLevelItemCount(), 0);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000 && b->status()->text().isEmpty()) processEvents(20);
  EXPECT_EQ(b->status()->text(), "Search completed.");
  const int rows = b->table()->topLevelItemCount();
  ASSERT_GT(rows, 10);
  EXPECT_EQ(b->hitCount()->text(), QString("Hits: %1").arg(rows));
  bool toluene = false;
  for (int r = 0; r < rows; ++r) {
    EXPECT_EQ(b->table()->topLevelItem(r)->text(2), "3-21G");  // the default filter lists 3-21G only
    toluene = toluene || b->table()->topLevelItem(r)->text(0) == "Toluene";
  }
  EXPECT_TRUE(toluene);
  // The default row is selected and its six ring carbons and five hydrogens are marked.
  ASSERT_EQ(b->table()->selectedItems().size(), 1);
  EXPECT_EQ(b->matchedAtoms().size(), 11u);
  EXPECT_FALSE(b->candidateName()->text().isEmpty());
  EXPECT_TRUE(b->retrieveButton()->isEnabled());
  // Retrieving two hits makes a new list of both, built on this thread while the worker waits.
  b->table()->clearSelection();
  b->table()->topLevelItem(0)->setSelected(true);
  b->table()->topLevelItem(1)->setSelected(true);
  const QString first = b->table()->topLevelItem(0)->text(0), second = b->table()->topLevelItem(1)->text(0);
  const size_t lists = app().lists.size();
  b->retrieveButton()->click();
  t.restart();
  while (t.elapsed() < 10000 && (GetStandardNamesDB()->state() != 0 || !b->searchButton()->isEnabled())) processEvents(20);
  ASSERT_EQ(app().lists.size(), lists + 1);
  ListEntry* made = app().lists.back().get();
  ASSERT_EQ(made->list.count(), 2);
  EXPECT_EQ(QString::fromUtf8(made->list.molecule(0)->name), first);
  EXPECT_EQ(QString::fromUtf8(made->list.molecule(1)->name), second);
  EXPECT_GT(atomsOf(made->list.molecule(1)).size(), 6u);
  molecule::freeMoleculeData(&q);
  delete b;
}

// Another database chosen in the preferences replaces the loaded one: the browser goes, the
// molecules lose their links into the old clusters, and the new folder loads and is stored.
TEST_F(MainWindowNames, AnotherDatabaseReplacesTheLoadedOne) {
  ASSERT_TRUE(waitLoaded());
  const size_t shipped = GetStandardNamesDB()->clusterCount();
  ASSERT_GT(shipped, 400u);
  ASSERT_EQ(ShowDBBrowser(), 0);
  EXPECT_EQ(ChooseNameDatabase("/nonexistent"), -43);
  EXPECT_EQ(GetStandardNamesDB()->clusterCount(), shipped);  // a folder without an index changes nothing
  const std::string folder = std::string(QV_EXAMPLES_DIR) + "/../tests/reference/namedb/index_le";
  ASSERT_EQ(ChooseNameDatabase(folder), 0);
  EXPECT_EQ(DBBrowser(), nullptr);
  ASSERT_TRUE(waitLoaded());
  EXPECT_LT(GetStandardNamesDB()->clusterCount(), 20u);
  processEvents(50);
  EXPECT_EQ(qv::shell::app().workspace.settings().mainPreferences.stdNamesDatabasePath, folder);
  EXPECT_EQ(DatabaseFolder(), folder);
}

// The search mode is the browser's: entering it shows the browser, closing the browser leaves it.
TEST_F(MainWindowNames, SearchModeShowsTheBrowserAndClosingItLeavesTheMode) {
  ASSERT_TRUE(waitLoaded());
  switchMainMode(molecule::fourCC("SrDB"));
  namedb::DatabaseBrowser* b = DBBrowser();
  ASSERT_NE(b, nullptr);
  processEvents(20);
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(app().mode, molecule::fourCC("SrDB"));
  b->close();
  processEvents(20);
  EXPECT_FALSE(b->isVisible());
  EXPECT_EQ(app().mode, molecule::fourCC("View"));
  // Closing it in another mode keeps that mode.
  switchMainMode(molecule::fourCC("Addf"));
  ASSERT_EQ(ShowDBBrowser(), 0);
  b->close();
  processEvents(20);
  EXPECT_EQ(app().mode, molecule::fourCC("Addf"));
  delete b;
}

// The options dialog: the theories it lists by, and where retrieved molecules go, stored in the
// preferences and used by the browser from then on; Cancel changes nothing.
TEST_F(MainWindowNames, BrowserOptionsChooseTheoriesAndDestination) {
  ASSERT_TRUE(waitLoaded());
  appcore::SetMainPrefString("3-21G~1~Other~0~", "DBTheoryFilterOptions");
  appcore::SetMainPrefString("NewDocument", "DBRetrieveDestination");
  ASSERT_EQ(ShowDBBrowser(), 0);
  namedb::DatabaseBrowser* b = DBBrowser();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->options().Matches("B3LYP/6-31G*"));
  auto answer = [](bool ok) {
    QTimer::singleShot(50, [ok] {
      auto* d = dynamic_cast<namedb::DatabaseOptionsDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(d->theoryBox(0)->isChecked());   // 3-21G
      EXPECT_FALSE(d->theoryBox(1)->isChecked());  // 6-31G*, not an option yet
      d->theoryBox(1)->setChecked(true);
      d->theoryBox(5)->setChecked(true);  // Other
      d->currentDocument()->setChecked(true);
      EXPECT_FALSE(d->newDocument()->isChecked());
      ok ? d->accept() : d->reject();
    });
  };
  answer(false);
  b->optionsButton()->click();
  EXPECT_EQ(appcore::GetMainPrefString(nullptr, "DBTheoryFilterOptions"), "3-21G~1~Other~0~");
  EXPECT_EQ(b->options().destination, 0);

  answer(true);
  b->optionsButton()->click();
  const std::string stored = appcore::GetMainPrefString(nullptr, "DBTheoryFilterOptions");
  EXPECT_EQ(stored, "3-21G~1~Other~1~6-31G*~1~EDF1/6-31G*~0~B3LYP/6-31G*~0~MP2/6-31G*~0~");
  EXPECT_EQ(appcore::GetMainPrefString(nullptr, "DBRetrieveDestination"), "CurrDocument");
  EXPECT_EQ(b->options().destination, 1);
  EXPECT_TRUE(b->options().Matches("6-31G*"));
  EXPECT_TRUE(b->options().Matches("PM3"));  // through Other
  EXPECT_FALSE(b->options().Matches("B3LYP/6-31G*"));
  delete b;
}

}  // namespace

namespace {

// The browser's view shows the selected hit fitted, its matched atoms marked, and nothing once no
// hit is selected; it stands left of the table, laid out from the window's size.
TEST_F(MainWindowNames, BrowserViewShowsTheCandidateWithItsMatch) {
  ASSERT_TRUE(waitLoaded());
  ASSERT_EQ(ShowDBBrowser(), 0);
  namedb::DatabaseBrowser* b = DBBrowser();
  ASSERT_NE(b, nullptr);
  namedb::MoleculePreview* view = b->preview();
  EXPECT_EQ(view->atomCount(), 0);  // nothing before the first search
  EXPECT_EQ(view->view()->curView, nullptr);
  molecule::MoleculeRecord q{};
  makePhenyl(&q);
  ASSERT_EQ(searchToEnd(b, &q), "Search completed.");
  ASSERT_EQ(b->table()->selectedItems().size(), 1);
  // The shown molecule is the candidate, whole, and the one the view draws.
  const namedb::NameEntry* shown = b->selectedEntries().at(0);
  molecule::MoleculeRecord decoded{};
  ASSERT_EQ(molecule::initMolecule(&decoded, 1), 0);
  namedb::QVEntryToQmol(*GetStandardNamesDB(), *shown, &decoded);
  ASSERT_GT(view->atomCount(), 6);
  EXPECT_EQ(view->atomCount(), decoded.mainStructure->centerCount);
  molecule::freeMoleculeData(&decoded);
  ASSERT_NE(view->view()->curView, nullptr);
  EXPECT_EQ(view->view()->curView->molecule, view->molecule());
  // Fitted: the molecule's enclosing sphere fills nine tenths of the view's starting scale.
  const float radius = view->view()->curView->state.radius;
  ASSERT_GT(radius, 0.5f);
  EXPECT_NEAR(view->view()->globalScale, 0.9f * 14.0f / (2 * std::max(radius, 1.0f)), 1e-5);
  EXPECT_EQ(markedAtoms(view), b->matchedAtoms());
  EXPECT_EQ(markedAtoms(view).size(), 11u);

  // Another hit: its own marks, none left over from the last one.
  int other = -1;
  for (int r = 0; r < b->table()->topLevelItemCount() && other < 0; ++r)
    if (b->table()->topLevelItem(r)->text(0) == "Toluene") other = r;
  ASSERT_GE(other, 0);
  b->table()->setCurrentItem(b->table()->topLevelItem(other));
  EXPECT_EQ(b->candidateName()->text(), "Toluene");
  EXPECT_EQ(view->atomCount(), 15);
  EXPECT_EQ(markedAtoms(view), b->matchedAtoms());
  EXPECT_GE(markedAtoms(view).size(), 11u);  // at least the ring and its five hydrogens
  EXPECT_LT(markedAtoms(view).size(), 15u);  // not the methyl's hydrogens
  // A click on an atom of the view picks nothing: the marks stay those of the match.
  QPoint onAtom(-1, -1);
  for (int y = 4; y < view->height() && onAtom.x() < 0; y += 6)
    for (int x = 4; x < view->width() && onAtom.x() < 0; x += 6) {
      const viewer::PickResult r = view->pickAt(x, y);
      if (r.status == 5 && r.kind == viewer::kPickAtom) onAtom = QPoint(x, y);
    }
  ASSERT_GE(onAtom.x(), 0);
  const std::vector<int> marks = markedAtoms(view);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, onAtom);
  processEvents(20);
  EXPECT_EQ(markedAtoms(view), marks);
  // With the colour palette open the same click takes up the atom's colour, and still marks nothing.
  colorpalette::ColorPalette* palette = clickWithThePaletteOpen(view, onAtom);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(markedAtoms(view), marks);
  palette->controlHit(4530);  // Cancel
  processEvents(20);

  // Drags: the left button turns the molecule, the right one (Option) moves it, the middle one
  // (Command-Option) zooms.
  struct Drag {
    Qt::MouseButton button;
    bool turns, moves, zooms;
    Qt::CursorShape cursor;  // while the button is down
  };
  for (Drag d : {Drag{Qt::LeftButton, true, false, false, Qt::ArrowCursor},
                 Drag{Qt::RightButton, false, true, false, Qt::SizeAllCursor},
                 Drag{Qt::MiddleButton, false, false, true, Qt::SizeVerCursor}}) {
    const viewer::GLXView before = view->view()->curView->state;
    const float scale = view->view()->globalScale;
    const QPoint from = view->rect().center();
    QTest::mousePress(view, d.button, Qt::NoModifier, from);
    EXPECT_EQ(view->cursor().shape(), d.cursor) << d.button;
    for (int step = 1; step <= 4; ++step) {
      QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(6 * step, 4 * step)),
                       view->mapToGlobal(QPointF(from + QPoint(6 * step, 4 * step))), Qt::NoButton, d.button,
                       Qt::NoModifier);
      QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, d.button, Qt::NoModifier, from + QPoint(24, 16));
    processEvents(20);
    const viewer::GLXView& after = view->view()->curView->state;
    const bool turned = !std::equal(before.rotation, before.rotation + 16, after.rotation);
    const bool moved = !std::equal(before.trans, before.trans + 3, after.trans) ||
                       view->view()->globalTransX != 0 || view->view()->globalTransY != 0;
    const bool zoomed = view->view()->globalScale != scale || after.scale != before.scale;
    EXPECT_EQ(turned, d.turns) << d.button;
    EXPECT_EQ(moved, d.moves) << d.button;
    EXPECT_EQ(zoomed, d.zooms) << d.button;
    EXPECT_EQ(markedAtoms(view), marks);  // a drag picks nothing
  }

  b->table()->clearSelection();
  processEvents(20);
  EXPECT_EQ(view->atomCount(), 0);
  EXPECT_EQ(view->view()->curView, nullptr);
  EXPECT_TRUE(b->candidateName()->text().isEmpty());

  // The layout: view at left (right edge at 0.4 W + 20, bottom at H - 80), the table 8 to its
  // right up to W - 20 and ending 24 above the view's bottom.
  EXPECT_EQ(b->minimumSize(), QSize(488, 200));
  struct Size {
    int w, h;
  };
  for (Size s : {Size{800, 500}, Size{488, 200}, Size{1000, 700}}) {
    b->resize(s.w, s.h);
    processEvents(20);
    const QRect v = view->geometry(), t = b->table()->geometry();
    EXPECT_EQ(v.right() + 1, static_cast<int>(0.4 * s.w) + 20) << s.w;
    EXPECT_EQ(v.bottom() + 1, s.h - 80) << s.h;
    EXPECT_EQ(t.left(), v.right() + 1 + 8);
    EXPECT_EQ(t.right() + 1, s.w - 20);
    EXPECT_EQ(t.bottom() + 1, v.bottom() + 1 - 24);
    EXPECT_EQ(b->candidateName()->geometry().top(), v.bottom() + 1 + 8);
    EXPECT_EQ(b->hitCount()->geometry().top(), t.bottom() + 1 + 8);
  }
  molecule::freeMoleculeData(&q);
  delete b;
}

// The rotation of the view's molecule.
std::vector<float> rotationOf(namedb::MoleculePreview* p) {
  const float* r = p->view()->curView->state.rotation;
  return std::vector<float>(r, r + 16);
}

// Turning: a 0.1 s timer while the window is shown, each tick -0.06 rad about y, under the flag the
// contextual menu turns over and stores. The browser's view starts still whatever is stored.
TEST_F(MainWindowNames, BrowserViewTurnsUnderTheStoredFlag) {
  ASSERT_TRUE(waitLoaded());
  namedb::StoreTumble(true);
  ASSERT_EQ(ShowDBBrowser(), 0);
  namedb::DatabaseBrowser* b = DBBrowser();
  ASSERT_NE(b, nullptr);
  namedb::MoleculePreview* view = b->preview();
  EXPECT_FALSE(view->turning());
  processEvents(20);
  EXPECT_TRUE(view->timerActive());
  molecule::MoleculeRecord q{};
  makePhenyl(&q);
  ASSERT_EQ(searchToEnd(b, &q), "Search completed.");
  ASSERT_GT(view->atomCount(), 0);
  const std::vector<float> start = rotationOf(view);
  view->tick();
  processEvents(350);
  EXPECT_EQ(rotationOf(view), start);  // still while the flag is off

  // The menu's item turns it on, and the preference follows at once.
  auto chooseTumble = [](bool checkedBefore) {
    QTimer::singleShot(50, [checkedBefore] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      ASSERT_EQ(menu->actions().size(), 1);
      EXPECT_EQ(menu->actions().first()->isChecked(), checkedBefore);
      menu->setActiveAction(menu->actions().first());
      QTest::keyClick(menu, Qt::Key_Return);
    });
  };
  namedb::StoreTumble(false);
  chooseTumble(false);
  view->openContextMenu(view->mapToGlobal(QPoint(10, 10)));
  EXPECT_TRUE(view->turning());
  std::int32_t stored = -1;
  appcore::GetMainPrefNum(stored, "DatabaseBrowserTumble");
  EXPECT_EQ(stored, 1);
  EXPECT_TRUE(namedb::StoredTumble());

  // One tick composes a turn of -0.06 rad about the view's y axis with the rotation.
  const std::vector<float> before = rotationOf(view);
  view->tick();
  const std::vector<float> after = rotationOf(view);
  const double c = std::cos(-0.06), s = std::sin(-0.06);
  for (int col = 0; col < 4; ++col) {
    EXPECT_NEAR(after[col * 4 + 0], c * before[col * 4 + 0] + s * before[col * 4 + 2], 1e-6);
    EXPECT_NEAR(after[col * 4 + 1], before[col * 4 + 1], 1e-6);
    EXPECT_NEAR(after[col * 4 + 2], -s * before[col * 4 + 0] + c * before[col * 4 + 2], 1e-6);
  }
  // The timer turns it on its own while shown.
  processEvents(350);
  EXPECT_NE(rotationOf(view), after);

  // A cancelled menu changes nothing.
  QTimer::singleShot(50, [] {
    if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
  });
  view->openContextMenu(view->mapToGlobal(QPoint(10, 10)));
  EXPECT_TRUE(view->turning());

  // Holding the button still for two seconds opens the menu; this time it turns the flag off.
  bool opened = false;
  QTimer::singleShot(2300, [&opened] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    opened = true;
    menu->setActiveAction(menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  processEvents(2600);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_TRUE(opened);
  EXPECT_FALSE(view->turning());
  appcore::GetMainPrefNum(stored, "DatabaseBrowserTumble");
  EXPECT_EQ(stored, 0);
  const std::vector<float> still = rotationOf(view);
  processEvents(350);
  EXPECT_EQ(rotationOf(view), still);

  // Hidden, the timer stops.
  b->hide();
  processEvents(20);
  EXPECT_FALSE(view->timerActive());
  molecule::freeMoleculeData(&q);
  delete b;
}

// The mini browser draws its candidate in its view, takes the turning flag from the preference (as
// the browser's view does not) and lays the view out at left with the table in whole rows at its right.
TEST_F(MainWindowNames, MiniBrowserViewShowsTheCandidate) {
  ASSERT_TRUE(waitLoaded());
  namedb::StoreTumble(true);
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(50);
  app().mainWindow->refresh();
  ToggleMiniDBBrowser();
  processEvents(20);
  namedb::MiniBrowser* mini = MiniDBBrowser();
  ASSERT_NE(mini, nullptr);
  namedb::MoleculePreview* view = mini->preview();
  EXPECT_EQ(mini->windowTitle(), "Oxidane");
  EXPECT_EQ(view->atomCount(), 3);
  ASSERT_NE(view->view()->curView, nullptr);
  EXPECT_TRUE(view->turning());
  EXPECT_TRUE(view->timerActive());
  EXPECT_EQ(mini->minimumSize(), QSize(280, 100));
  struct Size {
    int w, h;
  };
  for (Size s : {Size{400, 300}, Size{280, 100}, Size{600, 333}}) {
    mini->resize(s.w, s.h);
    processEvents(20);
    const QRect v = view->geometry(), t = mini->table()->geometry();
    EXPECT_EQ(v.right() + 1, static_cast<int>(0.4 * s.w) + 20) << s.w;
    EXPECT_EQ(v.bottom() + 1, s.h - 20) << s.h;
    EXPECT_EQ(t.left(), v.right() + 1 + 15);
    EXPECT_EQ(t.right() + 1, s.w - 20);
    EXPECT_EQ(t.height(), (s.h - 80) / 24 * 24) << s.h;
  }
  // A click on an atom picks it (marked); a click on nothing clears the mark.
  mini->resize(400, 300);
  processEvents(20);
  QPoint onAtom(-1, -1), onNothing(-1, -1);
  for (int y = 4; y < view->height() && (onAtom.x() < 0 || onNothing.x() < 0); y += 5)
    for (int x = 4; x < view->width(); x += 5) {
      const viewer::PickResult r = view->pickAt(x, y);
      if (r.status == 5 && r.kind == viewer::kPickAtom && onAtom.x() < 0) onAtom = QPoint(x, y);
      if (r.status != 5 && onNothing.x() < 0) onNothing = QPoint(x, y);
    }
  ASSERT_GE(onAtom.x(), 0);
  ASSERT_GE(onNothing.x(), 0);
  EXPECT_TRUE(markedAtoms(view).empty());
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, onAtom);
  processEvents(20);
  EXPECT_EQ(markedAtoms(view).size(), 1u);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, onNothing);
  processEvents(20);
  EXPECT_TRUE(markedAtoms(view).empty());
  // With the colour palette open: the picked atom's element colour, then this view's own background
  // (not the main view's), whose edit reaches this view and leaves the main view's background alone.
  // The view holds still meanwhile, so the atom stays under the point.
  view->stopTurning();
  onAtom = QPoint(-1, -1);
  for (int y = 4; y < view->height() && onAtom.x() < 0; y += 5)
    for (int x = 4; x < view->width() && onAtom.x() < 0; x += 5)
      if (const viewer::PickResult r = view->pickAt(x, y); r.status == 5 && r.kind == viewer::kPickAtom)
        onAtom = QPoint(x, y);
  ASSERT_GE(onAtom.x(), 0);
  colorpalette::ColorPalette* palette = clickWithThePaletteOpen(view, onAtom);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(markedAtoms(view).size(), 1u);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, onNothing);
  processEvents(20);
  ASSERT_TRUE(palette->target().background);
  ASSERT_NE(palette->target().record, nullptr);
  EXPECT_STREQ(palette->target().record->name, view->view()->background.name);
  const std::string mainBackground = app().mainWindow->view()->view()->background.name;
  ASSERT_NE(mainBackground, view->view()->background.name);
  {
    const std::uint32_t mainColour = app().mainWindow->view()->view()->background.color;
    const std::uint32_t before = view->view()->background.color;
    auto* red = qtgui::controlById<QSlider>(palette, 4510);
    ASSERT_NE(red, nullptr);
    red->setValue(red->value() == 10 ? 20 : 10);  // a click on the track: the views follow at once
    processEvents(20);
    EXPECT_NE(view->view()->background.color, before);
    EXPECT_EQ(view->view()->background.color, palette->target().record->color);
    EXPECT_EQ(app().mainWindow->view()->view()->background.color, mainColour);
  }
  palette->controlHit(4530);  // Cancel
  processEvents(20);
  view->startTurning();

  // A molecule without a match: nothing in the view.
  mini->setCluster(nullptr, true);
  EXPECT_EQ(view->atomCount(), 0);
  EXPECT_EQ(view->view()->curView, nullptr);
  EXPECT_EQ(mini->windowTitle(), "No Match");
  ToggleMiniDBBrowser();
  processEvents(20);
  EXPECT_FALSE(view->timerActive());
}

}  // namespace
