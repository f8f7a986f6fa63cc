// The name database in the application: a second after the main window opens it loads, and the
// status bar names the molecule shown; the Retrieve command waits for it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "gui_test_main.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/commands.h"
#include "qv/namedb/database.h"
#include "qv/namedb/retrieve_dialog.h"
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
  EXPECT_TRUE(appcore::Mpreferences.alertNagFlags & 1);
  EXPECT_EQ(LoadStandardNames(none, true), qv::namedb::kNoIndexFile);
  EXPECT_EQ(alerts().shown.size(), 2u);
}

TEST_F(MainWindowNames, AChosenDatabaseStaysChosen) {
  qvtest::TempDir other;
  std::filesystem::copy(std::string(QV_SUPPORT_DIR) + "/../Resources/StandardNames_Kestrin.qvdatabase", other.path());
  appcore::Mpreferences.stdNamesDatabasePath = other.path().string();
  EXPECT_EQ(DatabaseFolder(), other.path().string());
  appcore::Mpreferences.stdNamesDatabasePath = (dir / "nothing here");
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
    EXPECT_TRUE(t.contains("benz", Qt::CaseInsensitive)) << t.toStdString();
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

}  // namespace
