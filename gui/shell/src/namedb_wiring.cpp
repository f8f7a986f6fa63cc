// The name database in the application: its worker's events become 'Qvtn' events of the main
// thread; look-ups answer only once the load has finished.
#include "qv/shell/namedb_wiring.h"

#include <dirent.h>

#include <QFileDialog>
#include <QTimer>
#include <memory>

#include "qv/appcore/app_prefs.h"
#include "qv/appcore/debug_log.h"
#include "qv/formats/smiles.h"
#include "qv/molecule/lists.h"
#include "qv/namedb/database.h"
#include "qv/namedb/retrieve_dialog.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/events.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/windows.h"

namespace qv::shell {

using appcore::Mpreferences;

namespace {

std::unique_ptr<namedb::NameDatabase> gDatabase;
std::string gLoadingPath;

bool holdsIndexFile(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) found = found || std::string(e->d_name).find(".qvindex") != std::string::npos;
  ::closedir(d);
  return found;
}

void post(const namedb::DatabaseEvent& e) {
  // Values only: the path travels as a handle the main thread resolves.
  if (e.kind == namedb::DatabaseEvent::kLoaded) {
    auto* ev = new qtgui::QvEvent(kEvDatabaseLoaded);
    ev->setParam(kParDatabase, static_cast<std::int64_t>(qtgui::registerHandle(&gLoadingPath, kTagText)));
    qtgui::postQvEvent(QuorvelEventTarget(), ev);
  }
}

// The locate dialog: where the database is, not now, or never ask again (which gives up too).
int runLocateDialog(std::string& chosen) {
  for (;;) {
    const int answer = qtgui::NewCenteredAlert(qtgui::kCautionAlert, "The molecule name database could not be found.",
                                               "Without it molecules are not named and cannot be retrieved by name.",
                                               "Locate\u2026", "Not Now", "Don't Ask Again");
    if (answer == 3) {
      Mpreferences.alertNagFlags |= 1;
      appcore::SetMainPrefNum(Mpreferences.alertNagFlags, "AlertNagFlags");
      appcore::WriteMainPreferences();
      return -128;
    }
    if (answer != 1) return -128;
    const QString dir = QFileDialog::getExistingDirectory(app().mainWindow, "Locate the Molecule Name Database");
    if (dir.isEmpty()) continue;  // the question comes back
    chosen = dir.toStdString();
    return 0;
  }
}

}  // namespace

namedb::NameDatabase* GetStandardNamesDB() { return gDatabase.get(); }

std::string DatabaseFolder() {
  const std::string stored = Mpreferences.stdNamesDatabasePath;
  if (!stored.empty() && holdsIndexFile(stored)) return stored;
  return SharedSupportFolder() + "/../Resources/StandardNames_Kestrin.qvdatabase";
}

void StartDatabase() {
  if (gDatabase) return;
  gDatabase = std::make_unique<namedb::NameDatabase>(post, [](const std::string& line) { appcore::log_msg(line); });
  QTimer::singleShot(1000, QuorvelEventTarget(), [] { LoadStandardNames(DatabaseFolder(), true); });
}

void StopDatabase() { gDatabase.reset(); }

int LoadStandardNames(const std::string& start, bool mayAsk) {
  if (!gDatabase) return -50;
  std::string folder = start;
  for (;;) {
    gLoadingPath = folder;
    const int st = gDatabase->LoadStandardNames(folder);
    if (st != namedb::kNoIndexFile) return st;
    if ((Mpreferences.alertNagFlags & 1) || !mayAsk) return namedb::kNoIndexFile;
    std::string chosen;
    if (int r = runLocateDialog(chosen)) return r;
    folder = chosen;
  }
}

void DatabaseFinishedLoading() {
  for (auto& e : app().lists) {
    molecule::MoleculeList* list = e->list.record();
    for (int i = 0; list && i < list->moleculeCount; ++i) molecule::LookupMoleculeInNameDatabase(list->molecules[i]);
  }
  if (app().mainWindow) app().mainWindow->refresh();
}

std::string MoleculeSmiles(molecule::MoleculeRecord* m) {
  if (!m || !m->mainStructure || m->mainStructure->centerCount == 0) return {};
  formats::CSmilesWriter writer;
  return writer.PutToSmiles(m);
}

bool DatabaseNameFor(const char* smiles, std::string& name, void** cluster) {
  if (!gDatabase || !gDatabase->loaded() || !smiles) return false;
  const namedb::NameCluster* c = nullptr;
  name = gDatabase->NameForSmiles(smiles, &c);
  *cluster = const_cast<namedb::NameCluster*>(c);
  return c != nullptr;
}

int RetrieveByNameCommand() {
  namedb::NameDatabase* db = GetStandardNamesDB();
  if (!db || !db->loaded()) return 0;
  switchMainMode(molecule::fourCC("View"));
  namedb::RetrieveDialog dialog(db, [db](const namedb::NameEntry* e) { RetrieveEntryToNewList(*db, *e); },
                                app().mainWindow);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.exec();
  return 0;
}

}  // namespace qv::shell
